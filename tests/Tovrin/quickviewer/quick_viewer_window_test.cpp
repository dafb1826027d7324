// The quick viewer window offscreen over a real router, history and
// session, with fixture files made at test time.
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transcript_panel.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transport.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_window.h"
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "Tovrin/uikit/escape_monitor_host_view.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"

#include "tests/support/event_wait.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/quick_viewer_window_fixture.h"
#include "tests/support/temp_folder.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

// Submits files made in a temporary folder, steers the window through its session, transport,
// panels and keys, and reads the result from the models and from widgets found by identifier.
// Models often change at once while labels and buttons follow on a later pass of the event loop,
// so the tests check models directly and wait for widgets. The window fixture records
// presentations, opened links and revealed files, which lets a test count them. The widgets need
// the QApplication this line asks for.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_quickviewer_window_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Waits for a condition the event loop brings about; false when it never holds.
bool eventually(const std::function<bool()>& holds) { return QTest::qWaitFor(holds, test::eventWaitMs()); }
// Asks the window for its pane on each poll and compares the case shown at that moment. A
// document's case can settle some time after its selection, so tests wait for it before they use
// the find bar or the preview.
bool documentCaseBecomes(QuickViewerWindow* window, QuickViewerDocumentCase expected) {
    return eventually([&] { return window->documentPane()->documentCase() == expected; });
}

// Gives null when no widget has the identifier or when the widget is not a T. Hidden widgets are
// found too, which is what lets tests ask about the visibility of controls that are not on show.
template <typename T = QWidget>
T* byID(QWidget* root, const char* id) {
    return qobject_cast<T*>(findByIdentifier(root, QString::fromUtf8(id)));
}

// The folder is declared before the window fixture, which is built on its path. It therefore
// outlives the windows and is removed only after they are gone.
class QuickViewerWindowTest : public ::testing::Test {
protected:
    QuickViewerWindowTest() { applyFixedLook(); }
    fs::path path(const std::string& name) const { return m_folder.path() / name; }
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before the path is returned. Using a name twice overwrites the earlier file.
    fs::path text(const std::string& name, const std::string& body = "Harbour notes\nThe harbour wall.\n") const {
        std::ofstream(path(name)) << body;
        return path(name);
    }
    // Looks up the window of the last presentation. A request that joins an open window repeats
    // that window's id, so this finds the same window again. It needs at least one earlier submit.
    QuickViewerWindow* newest() { return qv.windowFor(qv.presentations.back()); }

    test::TempFolder m_folder;
    test::QuickViewerWindowFixture qv{m_folder.path()};
};

TEST_F(QuickViewerWindowTest, FileMenuRequestsOpenOneWindowAndLaterOnesJoinTheNewest) {
    qv.submit({test::writeSplitPNG(path("a.png"), QSize(40, 20))});
    ASSERT_EQ(qv.openWindowCount(), 1);
    QuickViewerWindow* window = newest();
    ASSERT_TRUE(window && window->session());
    EXPECT_EQ(window->windowTitle(), "Quick Viewer");
    EXPECT_EQ(window->minimumSize(), QSize(720, 420));
    // This identifier belongs to the label with the file's name. The window's own title stays
    // "Quick Viewer" whatever is shown.
    ASSERT_TRUE(eventually([&] { return byID<QLabel>(window, "quick-viewer.window")->text() == QString("a.png"); }));
    // isVisibleTo asks whether the label would show if the window did, so the answer does not
    // depend on whether the window itself is on screen.
    EXPECT_FALSE(byID(window, "quick-viewer.position")->isVisibleTo(window)) << "one file: no position";

    qv.submit({text("b.txt")}, ExternalOpenSource::recentItem);
    EXPECT_EQ(qv.openWindowCount(), 1) << "the newest window absorbs the request";
    // Each request leaves an entry, even one that opens no window, so two entries with one id mean
    // one window was presented twice.
    ASSERT_EQ(qv.presentations.size(), 2u);
    EXPECT_EQ(qv.presentations[1], qv.presentations[0]) << "the router raises the window it absorbed into";
    EXPECT_EQ(window->session()->items().size(), 2u);
    // Joining also selects: the added file becomes the current one, at index 1, shown as "2 of 2".
    ASSERT_TRUE(eventually([&] { return byID<QLabel>(window, "quick-viewer.position")->text() == QString("2 of 2"); }));
    EXPECT_EQ(byID<QLabel>(window, "quick-viewer.window")->text(), QString("b.txt"));
}

TEST_F(QuickViewerWindowTest, NavigationExistsOnlyWithTwoItemsAndStepsWithItsKeys) {
    qv.submit({text("one.txt")});
    QuickViewerWindow* single = newest();
    // The shortcuts may not exist yet when the window is first returned, so the test waits for one
    // before asking about either.
    ASSERT_TRUE(eventually([&] { return single->previousShortcut() != nullptr; }));
    for (const char* id : {"quick-viewer.previous", "quick-viewer.next", "quick-viewer.position"})
        EXPECT_FALSE(byID(single, id)->isVisibleTo(single)) << id;
    // Checked apart from the buttons, because a shortcut works without its button: hiding the
    // button alone would leave the key active.
    EXPECT_FALSE(single->previousShortcut()->isEnabled());
    EXPECT_FALSE(single->nextShortcut()->isEnabled());
    single->close();
    ASSERT_TRUE(eventually([&] { return qv.openWindowCount() == 0; }));

    // The new window goes through every file opened this run: one.txt too.
    qv.submit({text("a.txt"), text("b.txt"), text("c.txt")});
    QuickViewerWindow* window = newest();
    QuickViewerSession& session = *window->session();
    ASSERT_EQ(session.items().size(), 4u);
    struct Row {
        std::size_t index;
        bool previous, next;
        const char* position;
    };
    // The position is the index plus one, so index 3 of four files reads "4 of 4". The two ends
    // switch off one direction each, and index 1 leaves both on.
    for (const Row& row :
         {Row{0, false, true, "1 of 4"}, Row{1, true, true, "2 of 4"}, Row{3, true, false, "4 of 4"}}) {
        session.select(static_cast<std::ptrdiff_t>(row.index));
        ASSERT_TRUE(eventually([&] { return byID<QLabel>(window, "quick-viewer.position")->text() == row.position; }))
            << byID<QLabel>(window, "quick-viewer.position")->text().toStdString();
        EXPECT_EQ(byID(window, "quick-viewer.previous")->isEnabled(), row.previous) << row.position;
        EXPECT_EQ(byID(window, "quick-viewer.next")->isEnabled(), row.next) << row.position;
    }
    // The help shows the table's Linux key; the written Ctrl+[ / Ctrl+] step too.
    EXPECT_EQ(byID(window, "quick-viewer.previous")->toolTip(), "Previous Opened File (Alt+Left)");
    EXPECT_EQ(byID(window, "quick-viewer.next")->toolTip(), "Next Opened File (Alt+Right)");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::eventWaitMs()));
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        std::size_t index;  // selected after the press
    };
    const Qt::KeyboardModifier ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    // The loop above ended on index 3. The presses then lead through 2, 1, 0, 0, 1, 2, 3, 3 and 2,
    // which takes both pairs of keys in both directions and pushes once against each end.
    for (const Press& press : {Press{Qt::Key_BracketLeft, ctrl, 2}, Press{Qt::Key_Left, alt, 1},
                               Press{Qt::Key_BracketLeft, ctrl, 0},
                               Press{Qt::Key_BracketLeft, ctrl, 0},  // the first stays the first
                               Press{Qt::Key_BracketRight, ctrl, 1}, Press{Qt::Key_Right, alt, 2},
                               Press{Qt::Key_BracketRight, ctrl, 3},
                               Press{Qt::Key_BracketRight, ctrl, 3},  // the last stays the last
                               Press{Qt::Key_Left, alt, 2}}) {
        QTest::keyClick(window, press.key, press.modifier);
        // For a press against an end the condition already holds, so the wait returns at once. The
        // following press then confirms it: after the second 0 comes 1, which a wrap to the last
        // file would not give.
        ASSERT_TRUE(eventually([&] { return session.selectedIndex() == press.index; }))
            << QKeySequence(QKeyCombination(press.modifier, press.key)).toString().toStdString() << " to "
            << press.index << ", at " << session.selectedIndex();
    }
}

TEST_F(QuickViewerWindowTest, EscapeClosesTheFindBarBeforeTheWindowAndLeavesAModalItsOwn) {
    qv.submit({text("notes.txt")});
    QPointer<QuickViewerWindow> window = newest();
    // The find bar is opened only once the text is on show, since it works on the document in the
    // pane.
    ASSERT_TRUE(documentCaseBecomes(window, QuickViewerDocumentCase::textPreview));
    DocumentFindSession& find = window->viewers()->find();
    window->findActions().open();
    ASSERT_TRUE(find.isPresented());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::eventWaitMs()));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(find.isPresented()) << "the first Escape closes the find bar";
    EXPECT_TRUE(window->isVisible()) << "and not the window";

    // Presented again so that Escape would have something to close; only then does a bar that
    // stays open show that the window held back.
    find.present();
    // Held weakly, as the dialog deletes itself on closing.
    QPointer<QDialog> sheet = new QDialog(window, Qt::Sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    ASSERT_TRUE(eventually([&] { return QApplication::activeModalWidget() == sheet.data(); }));
    // Called directly, because a key press sent to the window would be held up by the modal
    // dialog. False means that the window did not take the key, and the find bar must be
    // untouched.
    EXPECT_FALSE(window->handleEscape()) << "a sheet takes its own Escape";
    EXPECT_TRUE(find.isPresented());
    sheet->close();
    // Both must be over: the dialog deleted and no modal widget left, or the window could not get
    // the keyboard back below.
    ASSERT_TRUE(eventually([&] { return sheet.isNull() && QApplication::activeModalWidget() == nullptr; }));
    find.dismiss(false);

    // With the bar closed, Escape is Done (the window has the keyboard again).
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::eventWaitMs()));
    QTest::keyClick(window, Qt::Key_Escape);
    // Escape does more than hide the window here: the weak pointer turns null only when the window
    // has been deleted.
    ASSERT_TRUE(eventually([&] { return window.isNull(); }));
}

// Selects one item of each kind in turn and checks the content state, the message and the
// transport. Two PDFs are added to the same window afterwards, as their result is a document case
// rather than a content state.
TEST_F(QuickViewerWindowTest, TheContentAreaShowsEachStateInItsOrder) {
    fs::create_directory(path("Clips"));
    const auto tone = test::writeSineM4A(path("tone.m4a"), 1);
    const auto clip = test::writeH264Clip(path("clip.mp4"), 1);
    ASSERT_TRUE(tone && clip) << "ffmpeg made no fixture";
    // Two control bytes under an extension of no known media or document kind, to reach the state
    // for everything else.
    std::ofstream(path("blob.bin")) << std::string("\x01\x02", 2);
    const auto plain = test::writePdf(path("plain.pdf"), {"one"}, {});
    const auto locked = test::encryptPdf(plain, path("locked.pdf"));
    // Begins like a PDF but holds no document, so it is not taken for a locked one and fails in
    // the preview instead.
    std::ofstream(path("damaged.pdf")) << "%PDF-1.7 not really";
    ASSERT_TRUE(locked) << "qpdf made no locked PDF";

    struct Row {
        fs::path file;
        QuickViewerContentState state;
        const char* title;  // of the message, when there is one
        bool transport;
    };
    // The position in this table is also the item's index in the session, since the files are
    // submitted in this order to the first window of the test. The file gone.png is never written,
    // so it must count as unavailable in spite of its image extension.
    const std::vector<Row> rows = {
        {test::writeSplitPNG(path("a.png"), QSize(40, 20)), QuickViewerContentState::image, nullptr, false},
        {text("b.txt"), QuickViewerContentState::document, nullptr, false},
        {*tone, QuickViewerContentState::audio, nullptr, true},
        {*clip, QuickViewerContentState::video, nullptr, true},
        {path("gone.png"), QuickViewerContentState::fileUnavailable, "File Unavailable", false},
        {path("Clips"), QuickViewerContentState::folder, "Folder Ready in the File Manager", false},
        {path("blob.bin"), QuickViewerContentState::other, "Preview Not Available", false},
    };
    std::vector<fs::path> files;
    for (const Row& row : rows) files.push_back(row.file);
    qv.submit(files);
    QuickViewerWindow* window = newest();
    QuickViewerSession& session = *window->session();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        session.select(static_cast<std::ptrdiff_t>(i));
        ASSERT_TRUE(eventually([&] { return window->contentState() == rows[i].state; }));
        // Only the states with a message have a title to compare; for the others the message view
        // is not looked at.
        if (rows[i].title) {
            EXPECT_EQ(window->contentMessage()->title(), QString(rows[i].title));
        }
        // Checked for every row, so the transport must also go away again after the video, when an
        // item without playback follows.
        EXPECT_EQ(window->transport()->isVisibleTo(window), rows[i].transport) << rows[i].file;
        if (rows[i].state == QuickViewerContentState::image) {
            EXPECT_TRUE(byID(window, "quick-viewer.image.surface")->isVisibleTo(window));
        }
        if (rows[i].state == QuickViewerContentState::video) {
            EXPECT_TRUE(byID(window, "quick-viewer.video.surface")->isVisibleTo(window));
        }
    }
    EXPECT_EQ(findByIdentifier(window, "viewer.video.open-status"), nullptr) << "no probe outside the UI-testing mode";

    // The PDF check decides before the web preview is made.
    qv.submit({*locked, path("damaged.pdf")});
    ASSERT_TRUE(documentCaseBecomes(window, QuickViewerDocumentCase::lockedPDF));
    EXPECT_EQ(window->documentPane()->unavailableView()->title(), "This PDF is password-protected");
    EXPECT_EQ(window->documentPane()->unavailableView()->description(),
              QString::fromUtf8("Open it in a PDF app to enter the password. Tovrin doesn\u2019t unlock documents."));
    // The fields name the locked file and hold no preview failure, so the two causes stay apart.
    // Moving on to the damaged file must clear the locked path again, as checked at the end.
    EXPECT_EQ(window->documentFields().lockedPDF, *locked);
    EXPECT_FALSE(window->documentFields().webFailure);
    EXPECT_FALSE(window->findActions().canStep);
    session.selectNext();
    ASSERT_TRUE(documentCaseBecomes(window, QuickViewerDocumentCase::webFailed));
    EXPECT_EQ(window->documentPane()->unavailableView()->title(), "Document Preview Failed");
    EXPECT_FALSE(window->documentFields().lockedPDF);
}

TEST_F(QuickViewerWindowTest, TheTransportRoutesToTheSelectedKindAndClampsItsSkips) {
    const auto tone = test::writeSineM4A(path("tone.m4a"), 1);
    const auto clip = test::writeH264Clip(path("clip.mp4"), 1);
    ASSERT_TRUE(tone && clip);
    qv.submit({*tone, *clip});
    QuickViewerWindow* window = newest();
    QuickViewerSession& session = *window->session();
    QuickViewerTransport& transport = *window->transport();
    AudioViewerState& audio = window->viewers()->audio();
    VideoViewerState& video = window->viewers()->video();

    session.select(0);
    // The symbol doubles as the sign of where the transport is routed: audio skips by 10 seconds
    // and video by 5. Waiting for it makes sure the calls below reach the audio model.
    ASSERT_TRUE(eventually([&] { return transport.skipBackSymbol() == std::string("gobackward.10"); }));
    EXPECT_EQ(transport.skipBackButton()->toolTip(), "Skip Back 10s");
    EXPECT_EQ(transport.skipForwardButton()->toolTip(), "Skip Forward 10s");
    EXPECT_EQ(transport.slider()->accessibleName(), "Playback Position");
    // A span of 0.1 seconds over 100 slider steps makes one step a millisecond.
    EXPECT_EQ(transport.slider()->maximum(), 100) << "an unknown length spans 0.1 s";
    EXPECT_EQ(transport.durationLabel()->text(), "00:00");
    transport.seek(3);
    transport.skip(-1);
    // From 3 seconds a step back would give 3 - 10 = -7, which is held at 0.
    EXPECT_EQ(audio.currentTime(), 0) << "skipping back from 3 s lands on 0";
    transport.skip(1);
    // From 0 a step forward gives 10, although the file lasts one second: with the length still
    // unknown there is no upper end to hold it to.
    EXPECT_EQ(audio.currentTime(), 10);
    EXPECT_EQ(video.currentTime(), 0) << "the video model is not touched for audio";
    audio.playMoments({ClipRange{1, 2}});
    ASSERT_TRUE(audio.isPlayingMoments());
    // Paused first because the button toggles: on a model that is playing, the call below would
    // pause it instead of starting it.
    audio.pause();
    transport.togglePlayback();
    EXPECT_TRUE(audio.isPlaying());
    EXPECT_FALSE(audio.isPlayingMoments()) << "play ends the Moments loop first";
    EXPECT_EQ(byID<QPushButton>(window, "quick-viewer.play-pause")->text(), "Play") << "until the next redraw";
    ASSERT_TRUE(eventually([&] { return byID<QPushButton>(window, "quick-viewer.play-pause")->text() == "Pause"; }));

    session.selectNext();  // pauses the audio and keeps its place
    EXPECT_FALSE(audio.isPlaying());
    ASSERT_TRUE(eventually([&] { return transport.skipBackSymbol() == std::string("gobackward.5"); }));
    EXPECT_EQ(transport.skipBackButton()->toolTip(), "Skip Back 5s");
    // Five seconds back from a time near the start would be negative, so this tries the lower end
    // for the video as well.
    transport.skip(-1);
    EXPECT_GE(video.currentTime(), 0) << "never a negative time";
    transport.togglePlayback();
    EXPECT_TRUE(video.isPlaying());
    transport.togglePlayback();
    EXPECT_FALSE(video.isPlaying());

    // The volume control sets the routed model's volume and mute, and reads them back.
    ViewerVolumeControl& volume = *transport.volumeControl();
    // Each call returns a fresh pair of volume and mute, so a pair kept from before can be
    // compared with a later one.
    const auto audioLevel = [&] { return std::pair(audio.volume(), audio.isMuted()); };
    const auto videoLevel = [&] { return std::pair(video.volume(), video.isMuted()); };
    struct Route {
        std::size_t index;
        const char* name;
        const char* skipBackSymbol;
        // The first reads the model the control is routed to, the second the model that has to
        // stay as it was.
        std::function<std::pair<float, bool>()> level, otherLevel;  // volume and mute
    };
    for (const Route& route : {Route{0, "audio", "gobackward.10", audioLevel, videoLevel},
                               Route{1, "video", "gobackward.5", videoLevel, audioLevel}}) {
        session.select(static_cast<std::ptrdiff_t>(route.index));
        ASSERT_TRUE(eventually([&] { return transport.skipBackSymbol() == route.skipBackSymbol; }));
        EXPECT_TRUE(volume.isEnabled()) << route.name;
        // Taken after the switch of item and before the slider moves, so a difference later on can
        // only come from using the control.
        const auto before = route.otherLevel();
        volume.slider()->setValue(400);
        // The slider counts in thousandths: 400 gives a volume of 0.4.
        EXPECT_FLOAT_EQ(route.level().first, 0.4f) << route.name;
        QTest::mouseClick(volume.muteButton(), Qt::LeftButton);
        EXPECT_TRUE(route.level().second) << route.name;
        // The model is muted at once, but the control shows it only after reading the model back,
        // hence the wait.
        ASSERT_TRUE(eventually([&] { return volume.isMuted(); })) << route.name << ": the control reads it back";
        EXPECT_EQ(route.otherLevel(), before) << route.name << ": the other model keeps its volume and mute";
        QTest::mouseClick(volume.muteButton(), Qt::LeftButton);
        EXPECT_FALSE(route.level().second) << route.name;
        // Puts the model back to a volume of 1.0, having just been unmuted, before the other model
        // takes its turn.
        volume.slider()->setValue(1000);
    }
}

TEST_F(QuickViewerWindowTest, TheTranscriptPanelListsRowsThatPlayFromTheirStart) {
    const auto tone = test::writeSineM4A(path("talk.m4a"), 1);
    ASSERT_TRUE(tone);
    // Describes a transcript that stopped early. The 390 seconds appear in the notice as 06:30 (6
    // × 60 + 30), and the 600 passed below as 10:00. The tone lasts only a second, so the notice
    // takes its length from the transcript and not from the audio file.
    TranscriptCompletion partial;
    partial.state = TranscriptCompletion::State::partial;
    partial.finalizedThroughSeconds = 390;
    partial.failureCode = "TVR-TRN-0004";
    partial.sourceRevision = TranscriptSourceRevision{1, SystemTime(std::chrono::seconds(1'740'837'909))};
    // Written before the submit, so the transcript is already beside the file when the window
    // looks for it.
    ASSERT_TRUE(test::writeTranscript(*tone, {{0, "Welcome."}, {12.5, "The wall."}, {300, "The pier."}}, 600, partial));
    const fs::path silent = text("plain.txt");
    qv.submit({*tone, silent});
    QuickViewerWindow* window = newest();
    QuickViewerSession& session = *window->session();
    session.select(0);
    QuickViewerTranscriptPanel& panel = *window->transcriptPanel();
    ASSERT_TRUE(eventually([&] { return panel.body() == QuickViewerTranscriptBody::rows; }));
    EXPECT_TRUE(panel.isVisibleTo(window));
    EXPECT_TRUE(byID(window, "quick-viewer.transcript")->isEnabled());
    EXPECT_EQ(byID(window, "quick-viewer.transcript")->toolTip(), "Hide Transcript");
    QuickViewerTranscriptRows& rows = *panel.rows();
    // Row 0 is the notice, so segment n sits in row n + 1. The third segment, starting at 300
    // seconds, is therefore row 3 and reads "05:00".
    ASSERT_EQ(rows.rowCount(), 4) << "the notice, then one row per segment";
    EXPECT_EQ(rows.index(0).data(Qt::DisplayRole).toString(),
              "Tovrin transcribed through 06:30 of 10:00. The remaining audio could not be completed.");
    EXPECT_EQ(rows.index(0).data(QuickViewerTranscriptRows::noticeErrorRole).toString(), "Error code: TVR-TRN-0004");
    EXPECT_EQ(rows.index(1).data(QuickViewerTranscriptRows::timestampRole).toString(), "00:00");
    EXPECT_EQ(rows.index(3).data(QuickViewerTranscriptRows::timestampRole).toString(), "05:00");

    AudioViewerState& audio = window->viewers()->audio();
    // Row 2 is the second segment, "The wall.", which starts at 12.5 seconds.
    panel.activateRow(2);
    EXPECT_DOUBLE_EQ(audio.currentTime(), 12.5);
    EXPECT_TRUE(audio.isPlaying()) << "a row plays from its start";
    panel.activateRow(0);
    // Row 0 has no start time. Activating it must not be taken for a jump to 0, so the time stays
    // at 12.5.
    EXPECT_DOUBLE_EQ(audio.currentTime(), 12.5) << "the notice is no row to play";

    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    // The session's flag changes with the click itself, while the panel and the button's help
    // follow on a later redraw.
    EXPECT_FALSE(session.isTranscriptPresented());
    ASSERT_TRUE(eventually([&] { return !panel.isVisibleTo(window); }));
    EXPECT_EQ(byID(window, "quick-viewer.transcript")->toolTip(), "Show Transcript");

    session.select(1);
    // The button is disabled rather than hidden when the file has no transcript, so it can still
    // be found by its identifier.
    ASSERT_TRUE(eventually([&] { return !byID(window, "quick-viewer.transcript")->isEnabled(); }));
    EXPECT_FALSE(panel.isVisibleTo(window)) << "no transcript: the panel stays hidden";
}

// Follows one request from its window to its end in the router, then tries windows whose id the
// router cannot match to a request.
TEST_F(QuickViewerWindowTest, ClosingGivesEverythingBackAndAnUnclaimedWindowSaysSo) {
    qv.submit({text("a.txt")});
    QPointer<QuickViewerWindow> window = newest();
    // Copied out, because the window it comes from is deleted before the id is compared with the
    // next one.
    const QUuid id = *window->requestID();
    QPointer<QuickViewerSession> session = window->session();
    ASSERT_TRUE(session);
    // An open window is entered in the router twice over, as a host and as a record under its
    // request id. Closing has to remove both, or a later request could be sent to a window that is
    // gone.
    EXPECT_EQ(qv.router.quickViewerHosts().size(), 1u);
    EXPECT_TRUE(qv.router.records().contains(id));
    QTest::mouseClick(byID<QPushButton>(window, "quick-viewer.done"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return window.isNull(); }));
    EXPECT_TRUE(session.isNull()) << "the session goes with the window";
    EXPECT_TRUE(qv.router.quickViewerHosts().empty());
    EXPECT_TRUE(qv.router.records().empty());

    qv.submit({text("b.txt")});
    EXPECT_EQ(qv.openWindowCount(), 1) << "a request after the close opens a new window";
    // The new window comes with an id of its own; the closed one is not used again.
    EXPECT_NE(qv.presentations.back(), id);

    // A valid id that no request was made for. claimNow is called directly, so the outcome can be
    // checked without waiting for the event loop.
    QuickViewerWindow stray(qv.options(), QUuid::createUuid());
    stray.claimNow();
    EXPECT_EQ(stray.session(), nullptr);
    EXPECT_EQ(stray.unavailableView()->title(), "Open Request Unavailable");
    EXPECT_EQ(stray.unavailableView()->description(),
              "This Quick Viewer request has already closed or could not be claimed.");
    // No id at all ends like an unknown one: no session. Both windows live on the stack and are
    // destroyed before the fixture and its router.
    QuickViewerWindow valueless(qv.options(), std::nullopt);
    valueless.claimNow();
    EXPECT_EQ(valueless.session(), nullptr);
    // The one host is the window of b.txt.
    EXPECT_EQ(qv.router.quickViewerHosts().size(), 1u) << "an unclaimed window registers nothing";
}

TEST_F(QuickViewerWindowTest, LinksLeaveOnlyForTheWebAndLocalOnesAreRevealed) {
    qv.submit({text("page.md", "# Page\n[web](https://example.org) [here](other.md) [run](x-app:run)\n")});
    QuickViewerWindow* window = newest();
    // The links are activated directly, each with the page's path as the base. Of the four, the
    // web address is opened, the relative one is resolved against the page's folder and revealed,
    // and the other two schemes must do neither.
    window->activateLink(QUrl("https://example.org"), path("page.md"));
    window->activateLink(QUrl("other.md"), path("page.md"));
    window->activateLink(QUrl("x-app:run"), path("page.md"));
    window->activateLink(QUrl("mailto:me@example.org"), path("page.md"));
    // The exact counts carry the refusals: an opened mailto or x-app link would make a second
    // entry here.
    ASSERT_EQ(qv.openedExternally.size(), 1u);
    EXPECT_EQ(qv.openedExternally[0], QUrl("https://example.org"));
    ASSERT_EQ(qv.revealed.size(), 1u);
    // The file other.md is never written, so a local link is handed over for revealing by its path
    // alone.
    EXPECT_EQ(qv.revealed[0], QUrl::fromLocalFile(QString::fromStdString(path("other.md").string())));
}

TEST_F(QuickViewerWindowTest, ATextDocumentComesBackAtItsReadingPlace) {
    std::string body;
    // Long enough for a place well inside the text: the lines run to 30 to 32 characters, about
    // 12,700 in all, and character 2400 falls in the line numbered 77.
    for (int i = 0; i < 400; ++i) body += "Line " + std::to_string(i) + " of the harbour survey.\n";
    qv.submit({text("long.txt", body), text("short.txt")});
    QuickViewerWindow* window = newest();
    QuickViewerSession& session = *window->session();
    session.select(0);
    ASSERT_TRUE(documentCaseBecomes(window, QuickViewerDocumentCase::textPreview));
    // The history files reading places under the standardized path, so the test has to look them
    // up in the same form.
    const fs::path key = QuickViewerHistory::standardized(path("long.txt"));
    // Calls the preview's own callback with a position instead of scrolling, so the number to
    // expect does not depend on fonts or window size.
    window->documentPane()->textPreview()->onTopCharacter(2400);
    EXPECT_EQ(qv.history->documentTops[key], 2400);
    session.selectNext();
    // The other file has to be selected for real before going back; otherwise the document would
    // never have been left and the check would show nothing.
    ASSERT_TRUE(eventually([&] { return session.selectedIndex() == 1u; }));
    session.select(0);
    // Selecting the short file and coming back must not overwrite the stored place, for instance
    // with the 0 of a freshly loaded text.
    EXPECT_EQ(qv.history->documentTops[key], 2400) << "kept in the run's history";
}

}  // namespace
}  // namespace tovrin
