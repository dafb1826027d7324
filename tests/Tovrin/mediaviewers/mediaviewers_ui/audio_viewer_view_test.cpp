// The audio viewer on the offscreen platform over an application state
// whose audio model holds its players without sounding: header and detail
// line, the adaptive rows, the panel width, the span lane, the slider, the
// retrieval card, leaving the screen, the host; at the widths the library
// window's tiers give it nothing cut or overlapping; and its key map over
// recording commands.
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/audio_viewer_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/audio_viewer_key_map.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_audio_player.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace tovrin {
namespace {

// Runs what is posted now (layouts, deferred refreshes), without waiting.
void settle() {
    // Work handled in one pass may post more, so several are run. The number is fixed, so a result
    // that needs real time to arrive has to be awaited with runEventsUntil instead.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Holds an application state with its services and a temporary folder. Tests build the window
// themselves through showWindow, which lets them change the state or replace the audio model
// before the viewer is constructed.
class AudioViewerViewTest : public ::testing::Test {
protected:
    AudioViewerViewTest() {
        // Comes before any widget exists, because later checks compare label texts and pixel
        // widths.
        test::useFixedFontAndLocale();
        appState = std::make_unique<AppState>(services.inputs);
        // The model the application state already uses, shared with it. A test that installs
        // another model must update this pointer too, or loaded() would watch the old one.
        audio = appState->viewers().audioViewerState();
    }
    // The window owns the viewer, which was built on the application state, so the widgets go
    // before any member is destroyed. In tests that never showed a window this does nothing.
    ~AudioViewerViewTest() override { window.reset(); }

    void showWindow(QSize size = {1000, 640}) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the viewer is exactly as wide as the window, which the width tests rely
        // on.
        layout->setContentsMargins(0, 0, 0, 0);
        viewer = new AudioViewerView(*appState);
        // Adding the viewer to the layout makes the window its parent and owner; the raw pointer
        // is good only as long as the window lives.
        layout->addWidget(viewer);
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::eventWaitMs()));
    }
    // Makes a file on disk and an item describing it. Size and duration are set on the item and
    // have no relation to the four bytes written, so a test can leave either unknown by passing
    // nullopt.
    FileItem item(const std::string& name, std::optional<std::int64_t> size, std::optional<double> duration = 60) {
        const auto path = folder / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anyone opens it.
        std::ofstream(path) << "RIFF";
        FileItem i = FileItem::placeholder(path, name, false, MediaKind::audio, false, std::nullopt);
        i.fileSize = size;
        i.durationSeconds = duration;
        return i;
    }
    // Opens a file purely by changing the application state: mode, detached item, then selection.
    // The viewer is not called, so tests also cover that it notices the change by itself.
    void open(const FileItem& file) {
        appState->browserPresentation().setViewerMode(ViewerMode::audio);
        appState->viewers().setDetachedViewerItem(file);
        appState->browserSelection().setSelectedItemID(file.url);
    }
    // Runs events until the model reports this file as loaded, and returns whether that happened.
    // The view may still lag behind the model, so its widgets are often awaited separately.
    bool loaded(const FileItem& file) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.url.string()));
        return test::runEventsUntil([&] { return audio->loadedURL() == url; });
    }

    // First, so that it outlives every model given its players.
    test::ScriptedAudioBench bench;
    test::TempFolder folder;
    // Built from paths inside the temporary folder, so it has to be declared after it.
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> appState;
    std::shared_ptr<AudioViewerState> audio;
    std::unique_ptr<QWidget> window;
    AudioViewerView* viewer = nullptr;
};

TEST_F(AudioViewerViewTest, HeaderShowsNameAndSizeElseTheShortFormatLabelAndNothingWithoutASelection) {
    showWindow();
    EXPECT_FALSE(viewer->header()->isVisible()) << "no selected item";
    EXPECT_EQ(audio->loadedURL(), std::nullopt);
    EXPECT_TRUE(viewer->transportRow()->isVisible()) << "the controls stay in place";

    const FileItem sized = item("Talk.wav", 1234567);
    open(sized);
    ASSERT_TRUE(loaded(sized));
    // The model being loaded does not yet mean the header was updated, hence a second wait.
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->header()->isVisible(); }));
    EXPECT_EQ(viewer->nameLabel()->text(), "Talk.wav");
    // The expected text comes from the same formatter the program offers, so the check is about
    // which value is shown and not about its spelling.
    EXPECT_EQ(viewer->detailLabel()->text().toStdString(), formatByteCount(1234567));

    const FileItem unsized = item("Note.m4a", std::nullopt);
    open(unsized);
    ASSERT_TRUE(loaded(unsized));
    const std::string label = appState->browserListing().fileTypeFacts(unsized.url).shortFormatLabel();
    // An empty label would let the wait below succeed on a blank detail line.
    ASSERT_FALSE(label.empty());
    EXPECT_TRUE(test::runEventsUntil([&] { return viewer->detailLabel()->text().toStdString() == label; }));
}

TEST_F(AudioViewerViewTest, RowsNarrowInTurnAsTheViewNarrows) {
    // With the panel hidden, the rows' width depends on the window's width alone.
    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::hidden);
    showWindow({1100, 640});
    open(item("Talk.wav", 1000));
    // Below the first index, so the first comparison in the loop passes.
    int previousControls = -1;
    int previousToolbar = -1;
    std::set<int> controlsSeen;
    std::set<int> toolbarSeen;
    for (int width = 1100; width >= 260; width -= 20) {
        window->resize(width, 640);
        // Resizing leads to layout work that may be posted, so the current alternatives are read
        // only after it has run.
        settle();
        const int controls = viewer->controlsRows()->currentAlternative();
        const int toolbar = viewer->toolbarRows()->currentAlternative();
        // Alternatives are numbered from widest to narrowest, so the index may stay or rise as the
        // width falls, but not drop. Equal values are expected on neighbouring steps and where the
        // window can shrink no further.
        EXPECT_GE(controls, previousControls) << width;
        EXPECT_GE(toolbar, previousToolbar) << width;
        previousControls = controls;
        previousToolbar = toolbar;
        controlsSeen.insert(controls);
        toolbarSeen.insert(toolbar);
    }
    // The card's transport row holds the window at a width where the toolbar
    // still fits whole; the controls row narrows before that.
    EXPECT_EQ(*controlsSeen.begin(), 0) << "the 160 pt volume row when wide";
    EXPECT_GE(controlsSeen.size(), 2u) << "a narrower volume row as it narrows";
    EXPECT_EQ(*toolbarSeen.begin(), 0);
}

// What the library window gives the viewer: its centre at 900 px (the
// library pane inline) with the inspector hidden or floating over it, and
// at the 720 px minimum with the library drawer, and with both drawers.
TEST_F(AudioViewerViewTest, AtTheWindowTiersWidthsNothingIsCutOrOverlaps) {
    // One step of the run: the window's width, how much the panes cover at the two sides, and
    // whether the transcript panel is shown.
    struct Case {
        int width;
        AppPaneContentOcclusion occlusion;
        bool panel;
    };
    // The rows run in one window, so each starts from the layout the previous one left. The last
    // row goes back to 1000 and thereby checks growing as well as shrinking.
    const Case cases[] = {
        {670, {0, 0}, true}, {670, {0, 230}, true}, {720, {220, 0}, true}, {720, {220, 220}, true},
        {670, {0, 230}, false}, {1000, {0, 0}, true},
    };
    // The long name is there to need shortening at the narrow widths, and the fractional length
    // shows how the readout treats part of a second.
    const FileItem file = item("Harbour walk interview with the lighthouse keeper, part two.wav", 960000, 12.96);
    showWindow({1000, 640});
    open(file);
    ASSERT_TRUE(loaded(file));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " covered " + std::to_string(int(c.occlusion.leading)) + "/" +
                     std::to_string(int(c.occlusion.trailing)) + (c.panel ? " with the panel" : ""));
        appState->window().setTranscriptSidebarVisibility(c.panel ? TranscriptSidebarVisibility::shown
                                                                  : TranscriptSidebarVisibility::hidden);
        viewer->setContentOcclusion(c.occlusion);
        window->resize(c.width, 640);
        settle();
        // A top-level window is kept at least as large as its layout's minimum, so contents
        // needing more room would show up here as a wider window.
        EXPECT_EQ(window->width(), c.width) << "the viewer asks for no more than it is given";
        // The widgets compared below have different parents, so their positions are first mapped
        // to window coordinates.
        const auto rect = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint()), w->size()); };
        QWidget* card = viewer->header()->parentWidget();
        const QRect cardRect = rect(card);
        // The name: whole, or cut in its middle with the whole name as its tooltip, inside the card.
        QLabel* name = viewer->nameLabel();
        EXPECT_TRUE(cardRect.contains(rect(name))) << "the name lies within the card";
        auto* eliding = qobject_cast<ElidingLabel*>(name);
        // A plain label must have room for its full text. An eliding one may shorten it, but then
        // the tooltip has to carry the whole name; when nothing was cut there is no more to check.
        if (!eliding) EXPECT_GE(name->width(), name->sizeHint().width()) << "the whole name shows";
        else if (eliding->shownText() != eliding->text()) EXPECT_EQ(eliding->shownToolTip(), eliding->text());
        // The transport buttons and the controls: in the card, side by side without overlap.
        std::vector<QWidget*> pieces;
        for (QToolButton* button : viewer->transportRow()->findChildren<QToolButton*>())
            if (button->isVisible()) pieces.push_back(button);
        // Only the alternative now in use counts, and of it only the direct children: a nested
        // child lies inside its parent and would be reported as an overlap.
        QWidget* controls = viewer->controlsRows()->alternative(viewer->controlsRows()->currentAlternative());
        for (QWidget* piece : controls->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (piece->isVisible()) pieces.push_back(piece);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(cardRect.contains(rect(pieces[i]))) << pieces[i]->metaObject()->className();
            // Guards against a piece that stays inside the card only because it was squeezed below
            // its smallest usable width.
            EXPECT_GE(pieces[i]->width(), pieces[i]->minimumSizeHint().width()) << pieces[i]->metaObject()->className();
            // Starting after i compares each pair once and no piece with itself.
            for (std::size_t j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(rect(pieces[i]).intersects(rect(pieces[j])))
                    << pieces[i]->metaObject()->className() << " and " << pieces[j]->metaObject()->className();
        }
        QLabel* time = viewer->timeReadout();
        // 12.96 seconds reads 00:12, as the part of a second is dropped.
        EXPECT_EQ(time->text(), "00:00 / 00:12");
        EXPECT_GE(time->width(), time->sizeHint().width()) << "the time is not cut";
        if (c.panel) {
            EXPECT_FALSE(rect(viewer->transcriptPanel()).intersects(cardRect)) << "the panel beside the card";
            // QRect's right edge is left + width - 1, so the last column inside the window is its
            // width less one.
            EXPECT_LE(rect(viewer->transcriptPanel()).right(), window->width() - 1);
        }
    }
}

// The insets may use only the width left over once the card and panel have their least. With 100
// to spare and 220 covered at both sides, the trailing inset falls to 0 first and the leading one
// keeps the 100.
TEST(AudioViewerLayoutTest, PanesCoverTheViewsEdgesOnlyPastWhatTheCardAndPanelNeed) {
    struct Case {
        int width;
        AppPaneContentOcclusion occlusion;
        bool panel;
        AudioContentInsets insets;
    };
    // The least total width when both the card and the panel show, including one further pixel.
    // Rows are written relative to it, so they hold if the constants change.
    const int least = kAudioLeastPlayerWidth + kAudioLeastPanelWidth + 1;
    const Case cases[] = {
        {1000, {0, 230}, true, {0, 230}},                 // room for both: inset by the inspector
        {670, {0, 230}, true, {0, 230}},                  // 440 left, enough
        {least + 100, {0, 230}, true, {0, 100}},          // the inspector's inset gives way first
        {least + 100, {220, 220}, true, {100, 0}},        // then the library's
        {least - 10, {220, 0}, true, {0, 0}},             // nothing to spare: both panes cover
        {kAudioLeastPlayerWidth + 50, {0, 230}, false, {0, 50}},  // without the panel only the card counts
        {800, {-5, 0}, true, {0, 0}},                     // a negative width covers nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(audioContentInsets(c.width, c.occlusion, c.panel), c.insets)
            << c.width << " " << c.occlusion.leading << "/" << c.occlusion.trailing;
}

// Side margins take 112 in all when roomy (28 four times) and 56 when tight (12 twice and 16
// twice). Between those ends the margins absorb the narrowing: with 300 to keep, columns from 412
// down to 356 all leave 300 for the content. Below that the content itself shrinks.
TEST(AudioViewerLayoutTest, TheCardsMarginsNarrowSoItsContentNeverWidensAsTheColumnNarrows) {
    const int kept = 300;
    EXPECT_EQ(audioCardMargins(1000, kept), (AudioCardMargins{28, 28, 28, 28})) << "roomy";
    EXPECT_EQ(audioCardMargins(kept + 56, kept), (AudioCardMargins{12, 16, 16, 16})) << "tight";
    EXPECT_EQ(audioCardMargins(100, kept), (AudioCardMargins{12, 16, 16, 16})) << "no tighter";
    // The largest int, so the first column tried cannot fail the comparison.
    int previous = std::numeric_limits<int>::max();
    for (int column = 700; column >= 150; --column) {
        const AudioCardMargins m = audioCardMargins(column, kept);
        // The player's margin counts on both sides, the card's left and right margins once each.
        const int content = column - 2 * m.player - m.cardLeft - m.cardRight;
        EXPECT_LE(content, previous) << column;
        // Checks the flat stretch exactly; the comparison above would also accept content that
        // shrank too early.
        if (column >= kept + 56 && column <= kept + 112) EXPECT_EQ(content, kept) << column;
        previous = content;
    }
}

// 45 percent of 400 is 180, raised to 200; of 600 it is 270, used as is; of 1000 it is 450,
// lowered to 300. An area of 0 still gives 200.
TEST_F(AudioViewerViewTest, ThePanelIsFortyFivePercentOfTheMainAreaWithinTwoAndThreeHundred) {
    struct Case {
        double area;
        double panel;
    };
    for (const Case c : {Case{400, 200}, Case{600, 270}, Case{1000, 300}, Case{0, 200}})
        EXPECT_DOUBLE_EQ(audioTranscriptPanelWidth(c.area), c.panel) << c.area;

    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
    showWindow({900, 640});
    EXPECT_TRUE(test::runEventsUntil([&] { return viewer->transcriptPanel()->isVisible(); }));
    QWidget* area = viewer->transcriptPanel()->parentWidget();
    // Compares the real panel with the function applied to its parent's actual width, cut to whole
    // pixels as widget widths are integers.
    EXPECT_TRUE(test::runEventsUntil(
        [&] { return viewer->transcriptPanel()->width() == int(audioTranscriptPanelWidth(area->width())); }))
        << area->width();
    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::hidden);
    EXPECT_TRUE(test::runEventsUntil([&] { return !viewer->transcriptPanel()->isVisible(); }));
}

TEST_F(AudioViewerViewTest, TheSpanLaneShowsOnlyWithSpansAndAKnownDurationAndTheSliderHasARangeWithNothingLoaded) {
    showWindow();
    EXPECT_EQ(viewer->timelineSlider()->minimum(), 0);
    // The slider counts hundredths of a second, so the 60 second file below gives 6000. With
    // nothing loaded it keeps a small range instead of an empty one.
    EXPECT_EQ(viewer->timelineSlider()->maximum(), 10) << "0 to 0.1 s, in hundredths";
    const std::vector<ClipSelectionSpan> spans = {ClipSelectionSpan{{2, 4}, "hello"}};
    // The spans are set once, before any file. They stay through both opens below, so the lane's
    // appearance then depends only on the duration.
    viewer->setSelectionSpans(spans);
    EXPECT_FALSE(viewer->spanLane()->isVisible()) << "no duration yet";

    const FileItem unknown = item("Unknown.wav", 10, std::nullopt);
    open(unknown);
    ASSERT_TRUE(loaded(unknown));
    // Refreshing directly brings the view up to date, so the lane is not hidden merely because an
    // update was still pending.
    viewer->refresh();
    EXPECT_FALSE(viewer->spanLane()->isVisible()) << "the length is not known";

    const FileItem known = item("Known.wav", 10, 60);
    open(known);
    ASSERT_TRUE(loaded(known));
    viewer->refresh();
    EXPECT_TRUE(viewer->spanLane()->isVisible());
    EXPECT_EQ(viewer->timelineSlider()->maximum(), 6000);
    viewer->setSelectionSpans({});
    EXPECT_FALSE(viewer->spanLane()->isVisible());
}

TEST_F(AudioViewerViewTest, AFileBeingRetrievedShowsTheOverlayAndIsNotLoaded) {
    showWindow();
    const FileItem cloud = item("Cloud.wav", 10);
    // Set before the file is opened, so the viewer finds the retrieval already under way when the
    // selection arrives.
    appState->viewers().setViewerRetrievalState(
        ViewerRetrievalState{cloud.url, ViewerRetrievalState::Status::retrieving, {}, {}});
    open(cloud);
    // There is no event to wait for when checking that nothing loads, so the posted work is simply
    // run, giving a wrongly started load the chance to show.
    settle();
    viewer->refresh();
    EXPECT_TRUE(viewer->retrievalOverlay()->isVisible());
    EXPECT_EQ(audio->loadedURL(), std::nullopt);
    EXPECT_FALSE(audio->isLoading());
    // Ending the retrieval is the only change made here; the load has to follow without the file
    // being opened again.
    appState->viewers().setViewerRetrievalState(std::nullopt);
    EXPECT_TRUE(loaded(cloud)) << "loaded once the retrieval is over";
    EXPECT_TRUE(test::runEventsUntil([&] { return !viewer->retrievalOverlay()->isVisible(); }));
}

TEST_F(AudioViewerViewTest, AFailedFileShowsTheModelsMessageInPlaceOfTheTransport) {
    // Reports failure from within open itself, with no player and an error, so the model must cope
    // with an answer that arrives before the call returns.
    struct Failing final : AudioPlayerOpener {
        void open(const QUrl&, std::optional<double>, Done done) override { done({nullptr, {"FFmpeg", -1}}); }
    };
    AudioViewerState::Services s;
    s.opener = std::make_shared<Failing>();
    // Takes the failure and drops it, since this test looks only at what the viewer shows.
    s.reportFailure = [](const TovrinFailure&) {};
    audio = std::make_shared<AudioViewerState>(s);
    // Installed before showWindow, so that the viewer is constructed with this model in place.
    appState->viewers().setAudioViewerState(audio);
    showWindow();
    open(item("Broken.wav", 10));
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->errorLabel()->isVisible(); }));
    // The viewer shows the model's sentence and code; the opener's own error domain and number do
    // not appear.
    EXPECT_EQ(viewer->errorLabel()->text(), "This audio file could not be played.\n\nCode: TVR-MED-0001");
    EXPECT_FALSE(viewer->transportRow()->isVisible());
    EXPECT_TRUE(viewer->header()->isVisible()) << "the header stays";
}

TEST_F(AudioViewerViewTest, TheReadoutAndSliderFollowALengthThePlayerLearnsAfterTheOpen) {
    // Unlike the fixture's model, this one gets players whose opening, position and timer the test
    // drives by hand.
    audio = std::make_shared<AudioViewerState>(bench.services());
    appState->viewers().setAudioViewerState(audio);
    showWindow();
    // The item carries no duration, so the length can come only from the player.
    const FileItem file = item("Stream.m4a", 10, std::nullopt);
    open(file);
    // The open must be waiting before it can be completed; the index 0 in the next step refers to
    // this one request.
    ASSERT_TRUE(test::runEventsUntil([&] { return bench.pendingOpens() == 1; }));
    ASSERT_TRUE(bench.completeOpen(0));
    ASSERT_TRUE(loaded(file));
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->timeReadout()->text() == "00:00 / 00:00"; }))
        << viewer->timeReadout()->text().toStdString();
    EXPECT_EQ(viewer->timelineSlider()->maximum(), 10) << "the least range while the length is unknown";

    audio->play();
    test::ScriptedAudioPlayer* player = bench.lastPlayer();
    ASSERT_NE(player, nullptr);
    // The length becomes known only now, after the file was loaded and playback began.
    player->setDuration(8);
    player->advance(1.5);
    // Firing the timer by hand, after both changes to the player, keeps real time out of the test,
    // so the expected values are exact.
    ASSERT_TRUE(bench.fireTimer());
    // A position of 1.5 seconds reads 00:01, while the slider below keeps the half second as 150
    // hundredths.
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->timeReadout()->text() == "00:01 / 00:08"; }))
        << viewer->timeReadout()->text().toStdString();
    EXPECT_EQ(viewer->timelineSlider()->maximum(), 800);
    EXPECT_EQ(viewer->timelineSlider()->value(), 150);
}

TEST_F(AudioViewerViewTest, LeavingReportsNoPlaybackAndClearsTheStartMarkAndALoadOfAnotherFileClearsItToo) {
    showWindow();
    const FileItem a = item("A.wav", 10);
    open(a);
    ASSERT_TRUE(loaded(a));
    audio->play();
    // Playback must first be reported, or the later check that the list is empty would prove
    // nothing.
    ASSERT_TRUE(test::runEventsUntil([&] { return !appState->intelligence().activePlaybackSourceIDs().empty(); }));
    // A mark 3 seconds into the first file, which loading the second one has to remove.
    appState->tags().setPendingTagRangeStart(PendingTagRangeStart{a.url, 3});

    const FileItem b = item("B.wav", 10);
    open(b);
    ASSERT_TRUE(loaded(b));
    EXPECT_EQ(appState->tags().pendingTagRangeStart(), std::nullopt) << "the mark belonged to the previous file";

    audio->play();
    // A new mark, this time for the file that stays loaded, so only leaving the screen can be what
    // clears it.
    appState->tags().setPendingTagRangeStart(PendingTagRangeStart{b.url, 2});
    ASSERT_TRUE(test::runEventsUntil([&] { return !appState->intelligence().activePlaybackSourceIDs().empty(); }));
    // Hiding delivers its event before returning, and no events are run afterwards, so playback
    // and mark have to be cleared within this call.
    viewer->hide();
    EXPECT_TRUE(appState->intelligence().activePlaybackSourceIDs().empty());
    EXPECT_EQ(appState->tags().pendingTagRangeStart(), std::nullopt);
}

TEST_F(AudioViewerViewTest, TheHostShowsTheAudioViewerForAudioMode) {
    // Declared before the host that refers to it, so it is destroyed after it. The manual
    // scheduler means no real timer hides the overlay.
    ImmersiveOverlayController overlay{std::make_shared<ManualImmersiveOverlayHideScheduler>()};
    ViewerHostView host(*appState, overlay);
    host.resize(900, 600);
    host.show();
    open(item("Talk.wav", 10));
    // The host creates the audio viewer when the mode calls for it, so the pointer is null until
    // the state change has been handled.
    ASSERT_TRUE(test::runEventsUntil([&] { return host.audioViewer() != nullptr; }));
    EXPECT_EQ(host.position(), ViewerHostPosition::audio);
    AudioViewerView* first = host.audioViewer();
    // Changes the file but not the mode. Comparing addresses shows that the same widget is kept
    // and not rebuilt.
    open(item("Other.wav", 10));
    settle();
    EXPECT_EQ(host.audioViewer(), first) << "the next file in the same mode keeps the view";
    // Leaving audio mode takes the viewer away, so the pointer saved above must not be used from
    // here on.
    appState->browserPresentation().setViewerMode(ViewerMode::browser);
    EXPECT_TRUE(test::runEventsUntil([&] { return host.audioViewer() == nullptr; }));
}

// ---- Key map

class RecordingAudioKeys final : public AudioKeyCommands {
public:
    bool isTranscriptKeyboardFocused() const override { return transcriptFocused; }
    double currentTime() const override { return time; }
    bool isMuted() const override { return muted; }
    std::optional<std::filesystem::path> loadedURL() const override { return url; }
    bool hasTagStore() const override { return tagStore; }
    // An empty optional equals no path, so without a pending start the answer is false for any
    // file.
    bool hasPendingStartOf(const std::filesystem::path& file) const override { return pendingStart == file; }
    bool performTranscriptKey(const VideoKeyPress& press) override {
        // Takes Down alone and returns false for the rest, which lets a test see whether the
        // handler respects the transcript's refusal.
        if (press.key != Qt::Key_Down) return false;
        calls.push_back("transcript");
        return true;
    }
    void moveToTrash() override { calls.push_back("trash"); }
    void showPreviousItem() override { calls.push_back("previous"); }
    void showNextItem() override { calls.push_back("next"); }
    // Records which way the mute was set, so a handler that merely repeated the current state
    // would be noticed.
    void setMuted(bool m) override { calls.push_back(m ? "mute" : "unmute"); }
    void setPendingStart(const std::filesystem::path&, double seconds) override {
        // The seconds are cut to a whole number to keep the expected words short; 7.0 becomes
        // "start 7".
        calls.push_back("start " + std::to_string(int(seconds)));
    }
    // Kept in the same list as the boundary call, because the o key has to pause before it marks.
    void pause() override { calls.push_back("pause"); }
    void markTagRangeBoundary(const std::filesystem::path&, double seconds) override {
        calls.push_back("boundary " + std::to_string(int(seconds)));
    }

    // The defaults describe the ordinary case: a loaded file at 7 seconds, sound on, a tag store,
    // no pending start and the transcript without focus. Rows change just what they are about.
    bool transcriptFocused = false;
    double time = 7;
    bool muted = false;
    std::optional<std::filesystem::path> url = std::filesystem::path("/m/a.wav");
    bool tagStore = true;
    std::optional<std::filesystem::path> pendingStart;
    std::vector<std::string> calls;
};

// A consumed key must make the listed calls in that order, and a key that passes must make none.
// For i a time of -3 is raised to 0 before it is recorded, while a missing file or tag store lets
// the key pass.
TEST(AudioViewerKeyMapTest, KeysActOrPassAsTheirRowsSay) {
    struct Case {
        const char* what;
        VideoKeyPress press;
        // Adjusts the recorder before the key is handled; rows content with the defaults use the
        // empty function below.
        std::function<void(RecordingAudioKeys&)> setUp;
        bool consumed;
        std::vector<std::string> calls;
    };
    const auto none = [](RecordingAudioKeys&) {};
    const std::vector<Case> cases = {
        {"Delete to Trash", {Qt::Key_Delete, "\x7f", {}}, none, true, {"trash"}},
        {"Shift+Delete passes", {Qt::Key_Delete, "", {.shift = true}}, none, false, {}},
        {"Ctrl+Delete passes", {Qt::Key_Delete, "", {.ctrl = true}}, none, false, {}},
        {"Backspace passes", {Qt::Key_Backspace, "\b", {}}, none, false, {}},
        {"Left", {Qt::Key_Left, "", {}}, none, true, {"previous"}},
        {"Right", {Qt::Key_Right, "", {}}, none, true, {"next"}},
        {"Space is the Playback menu's", {Qt::Key_Space, " ", {}}, none, false, {}},
        {"m mutes", {Qt::Key_M, "m", {}}, none, true, {"mute"}},
        {"m unmutes", {Qt::Key_M, "m", {}}, [](RecordingAudioKeys& k) { k.muted = true; }, true, {"unmute"}},
        {"i marks the start", {Qt::Key_I, "i", {}}, none, true, {"start 7"}},
        {"I acts as i", {Qt::Key_I, "I", {.shift = true}}, none, true, {"start 7"}},
        {"i at a negative time marks 0", {Qt::Key_I, "i", {}}, [](RecordingAudioKeys& k) { k.time = -3; }, true,
         {"start 0"}},
        {"i without a tag store passes", {Qt::Key_I, "i", {}}, [](RecordingAudioKeys& k) { k.tagStore = false; }, false, {}},
        {"i without a file passes", {Qt::Key_I, "i", {}}, [](RecordingAudioKeys& k) { k.url.reset(); }, false, {}},
        {"o without a start marks without pausing", {Qt::Key_O, "o", {}}, none, true, {"boundary 7"}},
        {"o with this file's start pauses first", {Qt::Key_O, "o", {}},
         [](RecordingAudioKeys& k) { k.pendingStart = k.url; }, true, {"pause", "boundary 7"}},
        {"o without a tag store passes", {Qt::Key_O, "o", {}}, [](RecordingAudioKeys& k) { k.tagStore = false; }, false, {}},
        {"Alt+m passes", {Qt::Key_M, "m", {.alt = true}}, none, false, {}},
        {"the focused transcript takes its keys", {Qt::Key_Down, "", {}},
         [](RecordingAudioKeys& k) { k.transcriptFocused = true; }, true, {"transcript"}},
        {"Down without the transcript passes", {Qt::Key_Down, "", {}}, none, false, {}},
        {"other letters pass", {Qt::Key_Q, "q", {}}, none, false, {}},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so neither changed answers nor recorded calls reach the next
        // one.
        RecordingAudioKeys keys;
        c.setUp(keys);
        EXPECT_EQ(handleAudioViewerKey(c.press, keys), c.consumed) << c.what;
        EXPECT_EQ(keys.calls, c.calls) << c.what;
    }
}

}  // namespace
}  // namespace tovrin
