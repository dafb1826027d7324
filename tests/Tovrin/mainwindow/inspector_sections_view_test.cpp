// The inspector's section contents on the offscreen platform: Copy Path's
// clipboard, the file-manager button for files and folders, a capability
// switch that waits for confirmation, the exclusion button following the
// coordinator, outline and page rows, and a playback tick that refreshes
// the viewer rows alone.
#include "tests/support/event_wait.h"
#include "tests/support/inspector_scene.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::settle;

// Holds a prepared scene and the inspector view over it. A test normally selects its item first,
// then calls show, and finds widgets by their automation identifiers.
class InspectorSectionsViewTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }

    // Builds a new view, replacing an earlier one. With recording on, the view's actions go to
    // m_calls, where a test reads them back as lines of text; without it, the tests look at the
    // real effect, such as the clipboard.
    InspectorView& show(bool recording = false) {
        m_view = std::make_unique<InspectorView>(*m_scene.state);
        if (recording) m_view->setActionCalls(m_calls);
        m_view->resize(320, 900);
        m_view->show();
        QCoreApplication::processEvents();
        // A focused file's type facts arrive once and build the sections again: wait for them.
        const auto item = m_scene.state->browserSelection().selectedItem();
        // Folders and an empty selection have no type facts to wait for. For a file, waiting here
        // keeps the later rebuild from deleting widgets that a test has already found, or from
        // raising the rebuild count it compares.
        if (item && !item->isDirectory) {
            EXPECT_TRUE(settle([&] {
                return m_scene.state->browserListing().inspectedTypeFactsByPath().contains(item->url.string());
            }));
        }
        QCoreApplication::processEvents();
        return *m_view;
    }
    // Polls until the view holds a widget with this identifier and type; a widget of another type
    // counts as not found. On a timeout it reports a failure and returns null, so callers assert
    // the result before using it. The pointer lasts only until the sections are built again.
    template <typename T = QWidget>
    T* waitFor(const QString& identifier) {
        T* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (found = qobject_cast<T*>(findByIdentifier(m_view.get(), identifier))) != nullptr; },
            test::eventWaitMs()))
            << "no " << identifier.toStdString();
        return found;
    }
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // list. The row must be laid out and in view.
    void clickRow(QListView* list, int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Declared first and so destroyed last: the view refers to the scene's state.
    test::InspectorScene m_scene;
    std::shared_ptr<InspectorActionRecorder> m_calls = std::make_shared<InspectorActionRecorder>();
    std::unique_ptr<InspectorView> m_view;
};

TEST_F(InspectorSectionsViewTest, CopyPathLeavesOnePlainTextFormat) {
    // Fills the clipboard with two other formats first, so that anything the copy leaves behind
    // shows up in the list of formats. The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData([] {
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<b>old</b>"));
        data->setData(QStringLiteral("application/x-other"), "x");
        return data;
    }());
    m_scene.select({"Opening.mov"});
    show();
    auto* copy = waitFor<QAbstractButton>(InteractionID::Pane::inspectorCopyPath);
    ASSERT_TRUE(copy);
    copy->click();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(data);
    // Comparing the whole list also rules out extra formats beside the plain text.
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(data->text().toStdString(), m_scene.file("Opening.mov").string());
}

// One button with one identifier serves both cases; the kind of the selected item decides its text
// and its action.
TEST_F(InspectorSectionsViewTest, FileManagerButtonRevealsAFileAndOpensAFolder) {
    m_scene.select({"Opening.mov"});
    show(true);
    auto* reveal = waitFor<QAbstractButton>(InteractionID::Pane::inspectorFileManagerAction);
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->text(), "Show in File Manager");
    reveal->click();
    m_scene.select({"Outtakes"});
    // The file's button has the same identifier, so a search right after the selection could still
    // return it. The section title shows that the folder's sections are in place.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_view->sections().size() >= 2 && m_view->sections()[1].title == "Folder Intelligence"; },
        test::eventWaitMs()));
    auto* open = waitFor<QAbstractButton>(InteractionID::Pane::inspectorFileManagerAction);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), "Open in File Manager");
    open->click();
    // The two lines come in click order, each with the path of the item selected at that moment.
    EXPECT_EQ(m_calls->lines(), (std::vector<std::string>{"revealInFileManager " + m_scene.file("Opening.mov").string(),
                                                          "openFolderInFileManager " + m_scene.file("Outtakes").string()}));
}

// Switching on only leaves a request for the folder in the state. The switch itself shows what the
// capability list says, so it stays off until that list changes.
TEST_F(InspectorSectionsViewTest, TurningTranscriptionOnWaitsForConfirmation) {
    AppStateAreas& state = *m_scene.state;
    show();
    settle([&] { return !m_view->sections().empty(); });
    QCoreApplication::processEvents();
    // Sets the list directly, with transcription available but off, so the test does not depend on
    // the scene's own capabilities.
    state.intelligence().setInspectorFolderIntelligenceCapabilities(
        {{"transcription", "Transcription", "waveform", false, LibraryDirectoryAvailability::available,
          InspectorCapabilityAction::transcription, true}});
    auto* toggle = waitFor<QAbstractButton>(
        QString::fromStdString(InteractionID::Pane::inspectorCapabilityToggle("transcription")));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked()) << "the switch shows the listed value until the list changes";
    ASSERT_TRUE(state.intelligence().pendingTranscriptionEnableDirectory());
    EXPECT_EQ(*state.intelligence().pendingTranscriptionEnableDirectory(), m_scene.folder());
}

TEST_F(InspectorSectionsViewTest, ExclusionButtonFollowsTheCoordinatorsSet) {
    TranscriptionCoordinator& coordinator = m_scene.state->transcription();
    m_scene.select({"Opening.mov"});
    show(true);
    // The transcription controls must be there before the rebuild count is taken, or their first
    // build would be counted as a change.
    ASSERT_TRUE(waitFor(InteractionID::Pane::inspectorTranscribe));
    const auto rebuilds = m_view->rebuildCount();
    // Both sets are given resolved paths, so that they can match the file even when the temporary
    // folder is reached through a link.
    coordinator.setEnabledDirectories({resolvedPath(m_scene.folder())});
    coordinator.setAutomaticExclusionPaths({resolvedPath(m_scene.file("Opening.mov"))});
    QAbstractButton* exclusion = nullptr;
    // Searches again on every poll, since the update may replace the button. The null check comes
    // first because it may be missing for a moment.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        exclusion = qobject_cast<QAbstractButton*>(findByIdentifier(m_view.get(), InteractionID::Pane::inspectorTranscriptionExclusion));
        return exclusion && exclusion->text() == "Allow Automatic Transcription";
    }, test::eventWaitMs()));
    // The file is excluded now, so the click asks for the opposite, and the recorded line ends in
    // allowed. The text changes only once the coordinator's set does, which the test does itself
    // below.
    exclusion->click();
    EXPECT_EQ(m_calls->lines(), (std::vector<std::string>{"setAutomaticTranscriptionExcluded " +
                                                          m_scene.file("Opening.mov").string() + " allowed"}));
    coordinator.setAutomaticExclusionPaths({});
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* now = qobject_cast<QAbstractButton*>(findByIdentifier(m_view.get(), InteractionID::Pane::inspectorTranscriptionExclusion));
        return now && now->text() == "Exclude from Automatic Transcription";
    }, test::eventWaitMs()));
    auto* flipped = waitFor<QAbstractButton>(InteractionID::Pane::inspectorTranscriptionExclusion);
    EXPECT_EQ(flipped->text(), "Exclude from Automatic Transcription");
    // An equal count shows that the new text came from a local update and not from building all
    // sections again.
    EXPECT_EQ(m_view->rebuildCount(), rebuilds) << "only the transcription controls changed";
}

TEST_F(InspectorSectionsViewTest, SidecarBesideTheFileShowsRetranscribe) {
    // The sidecar's name is the whole file name plus the suffix, here Opening.mov.transcript.json.
    // It is written before the file is selected, so the probe finds it.
    std::ofstream(m_scene.file("Opening.mov").string() + ".transcript.json") << "{}";
    m_scene.select({"Opening.mov"});
    show();
    auto* transcribe = waitFor<QAbstractButton>(InteractionID::Pane::inspectorTranscribe);
    ASSERT_TRUE(transcribe);
    // The button can exist before the probe has answered, so the text is polled apart from the
    // button.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* now = qobject_cast<QAbstractButton*>(findByIdentifier(m_view.get(), InteractionID::Pane::inspectorTranscribe));
        return now && now->text() == "Re-transcribe";
    }, test::eventWaitMs())) << "the probe answers off the main thread";
}

TEST_F(InspectorSectionsViewTest, OutlineAndPageRowsJump) {
    AppStateAreas& state = *m_scene.state;
    m_scene.select({"Notes.md"});
    state.browserPresentation().setViewerMode(ViewerMode::document);
    // Two headings and five pages; the page list gets its rows from that number alone.
    state.viewers().setDocumentOutline(DocumentOutline({{"Intro", 1, DocumentOutline::Anchor{"intro"}, 0},
                                              {"Detail", 2, DocumentOutline::Anchor{"detail"}, 0}},
                                             5));
    state.viewers().setDocumentOutlineCurrent(DocumentOutline::Anchor{"detail"});
    show(true);
    auto* outline = waitFor<QListView>(InteractionID::Document::outline);
    auto* pages = waitFor<QListView>(InteractionID::Document::pages);
    ASSERT_TRUE(outline && pages);
    EXPECT_EQ(pages->model()->rowCount(), 5);
    // Rows and locations count from 0 and only the visible text counts from 1: row 2 reads Page 3,
    // and clicking it jumps to page 2.
    EXPECT_EQ(pages->model()->index(2, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString(),
              "inspector.document.pages.row.2");
    EXPECT_EQ(pages->model()->index(2, 0).data().toString(), "Page 3");
    // The current section is also given as an accessible description, and the other row's
    // description stays empty.
    EXPECT_EQ(outline->model()->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(), "Current section");
    EXPECT_EQ(outline->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), "");
    clickRow(outline, 1);
    clickRow(pages, 2);
    EXPECT_EQ(m_calls->lines(), (std::vector<std::string>{R"(jumpToOutlineEntry {"anchor":"detail"})",
                                                          R"(jumpToDocumentLocation {"page":2})"}));

    state.viewers().setDocumentOutlineCurrent(DocumentOutline::Anchor{"intro"});
    // The sections may be built again meanwhile (the file's type facts arrive): find the list each time.
    const auto firstIsCurrent = [&] {
        // Both rows are checked, so the mark has to move from the second entry to the first and
        // not merely be added.
        auto* now = qobject_cast<QListView*>(findByIdentifier(m_view.get(), InteractionID::Document::outline));
        return now && now->model()->index(0, 0).data(InspectorOutlineModel::CurrentRole).toBool() &&
               !now->model()->index(1, 0).data(InspectorOutlineModel::CurrentRole).toBool();
    };
    EXPECT_TRUE(QTest::qWaitFor(firstIsCurrent, test::eventWaitMs()));
    // The rows are model items drawn by the list, so a search for widgets finds none, however many
    // pages there are.
    EXPECT_EQ(findByIdentifier(m_view.get(), "inspector.document.pages.row.0"), nullptr) << "no widget per page";
}

// Playback changes the position often, so a tick must not rebuild the inspector. The binder's
// record shows which parts were refreshed.
TEST_F(InspectorSectionsViewTest, PlaybackTickRefreshesOnlyTheViewerRows) {
    AppStateAreas& state = *m_scene.state;
    m_scene.select({"Opening.mov"});
    state.browserPresentation().setViewerMode(ViewerMode::video);
    InspectorView& view = show();
    // Whatever the last turn left to refresh runs first; the rows are found after it.
    view.binder().flush();
    // Taken after the flush, so refreshes still waiting from show do not count as caused by the
    // seek.
    const auto rebuilds = view.rebuildCount();
    auto* rows = view.findChild<InspectorViewerRows*>(QString::fromLatin1(InspectorViewerRows::kObjectName));
    ASSERT_TRUE(rows);
    // Clearing before recording leaves only what the seek sets off.
    view.binder().clearRecording();
    view.binder().setRecording(true);
    state.viewers().videoViewerState()->seek(75);
    // Runs the pending refreshes at once, so no waiting is needed before the checks.
    view.binder().flush();
    // The list has to hold exactly one name: a second refresh, of these rows or another part,
    // fails the test too.
    EXPECT_EQ(view.binder().recordedRefreshes(), std::vector<QString>{QString::fromLatin1(InspectorViewerRows::kObjectName)});
    EXPECT_EQ(view.rebuildCount(), rebuilds);
    const InspectorContent& content = rows->content();
    ASSERT_FALSE(content.rows.empty());
    EXPECT_EQ(content.rows[0].label, "Position");
    // 75 seconds are one minute and 15 seconds, shown with two digits each.
    EXPECT_EQ(content.rows[0].value, "01:15");
}

}  // namespace
}  // namespace tovrin
