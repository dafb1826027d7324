// The inspector on the offscreen platform: folder tag rows and their
// Moments links, section flags kept in the state, keyed loads that never
// show a late result for another file, the ranges under a scripted playhead,
// and the cloud badge's states.
#include "Tovrin/appstate/window/window_state.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/inspector_scene.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/browserui/cloud_availability_badge_view.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tovrin {
namespace {

using test::settle;

// m_view stays null until a test calls showInspector(), and titles() dereferences it without a
// check, so showInspector() has to come first. Tests that need just the tags section build an
// InspectorTagsSection on the scene's state and leave m_view empty.
class InspectorViewTest : public ::testing::Test {
protected:
    // The tests compare visible words, tooltips and accessible names letter for letter, so the
    // font and locale are pinned before each body runs. The scene is a fixture member and is
    // therefore already constructed by then.
    void SetUp() override { test::useFixedFontAndLocale(); }

    // A second call would destroy the earlier view, so the returned reference is good just until
    // then. The event turn at the end lets work queued by the construction and the first show run
    // before a test looks at the sections.
    InspectorView& showInspector() {
        m_view = std::make_unique<InspectorView>(*m_scene.state);
        m_view->resize(320, 700);
        m_view->show();
        QCoreApplication::processEvents();
        return *m_view;
    }
    // Copies the titles in the view's own order, so comparing the whole vector checks which
    // sections exist, their sequence and that nothing extra is there.
    std::vector<std::string> titles() const {
        std::vector<std::string> shown;
        for (const InspectorSection& section : m_view->sections()) shown.push_back(section.title);
        return shown;
    }
    QAbstractButton* button(QWidget* root, const QString& identifier) {
        return qobject_cast<QAbstractButton*>(test::find(root, identifier));
    }
    // Clicks the row once it is there: a filter change rebuilds the rows on a later turn.
    void clickWhenShown(QWidget* root, const QString& identifier) {
        // The lookup is repeated on each poll and the pointer overwritten, because a row found
        // before a rebuild may be gone after it. No events run between the successful lookup and
        // the click, so the pointer is still current.
        QAbstractButton* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            found = qobject_cast<QAbstractButton*>(findByIdentifier(root, identifier));
            return found != nullptr;
        }, test::eventWaitMs());  // only a bound: two busy cores took over 5 s
        // ADD_FAILURE records the miss without ending the test, and the return keeps the null
        // pointer from being clicked. The caller's next expectations still run.
        if (!shown) {
            ADD_FAILURE() << "no button " << identifier.toStdString();
            return;
        }
        // click() emits its signal before it returns, so callers can compare the filter straight
        // afterwards. The rows themselves follow on a later turn.
        found->click();
    }

    // Members are destroyed in reverse order: the view goes first, while the state it was built on
    // is still alive in the scene. Swapping these two lines would leave the view with a dead state
    // during its destruction.
    test::InspectorScene m_scene;
    std::unique_ptr<InspectorView> m_view;
};

TEST_F(InspectorViewTest, FolderTagRowsToggleTheFilterAndLinkToMoments) {
    const Uuid interview = Uuid::random(), harbour = Uuid::random(), roll = Uuid::random();
    AppStateAreas& state = *m_scene.state;
    // The folder's own tag refresh would replace the hand-set summaries when it lands.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !state.tags().isRefreshingFolderTags() && !state.browserListing().isLoadingFolder(); },
        test::eventWaitMs()));
    // The last number of each summary is the Moments count the links show: 0 gives Interview no
    // link, 1 gives "1 Moment" and 3 gives "3 Moments". Row identifiers use the lower-cased name
    // with its space kept, as in "harbour life".
    state.tags().setFolderTagSummaries(
        {{interview, "Interview", 1, 0}, {harbour, "Harbour Life", 2, 1}, {roll, "B-roll", 2, 3}});
    // Interview is listed twice on purpose. One click has to take {interview, roll, interview} to
    // {roll}; removing just the first match would leave {roll, interview}.
    state.tags().setBrowserTagFilter({interview, roll, interview});
    InspectorTagsSection section(state);
    section.show();
    QCoreApplication::processEvents();

    // Counts, singular and plural, and a Moments link only with Moments.
    QAbstractButton* interviewRow = button(&section, "inspector.folderTags.interview");
    ASSERT_NE(interviewRow, nullptr);
    EXPECT_EQ(findByIdentifier(&section, "inspector.folderTags.interview.moments"), nullptr);
    EXPECT_NE(interviewRow->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively), nullptr);
    // Tooltip and description depend on whether the tag is in the filter: Interview is, so its row
    // offers to stop, while Harbour Life is not, so its row offers to add.
    EXPECT_EQ(interviewRow->toolTip(), "Stop filtering by Interview");
    EXPECT_EQ(interviewRow->accessibleDescription(), "Filtering");
    QAbstractButton* harbourRow = button(&section, "inspector.folderTags.harbour life");
    ASSERT_NE(harbourRow, nullptr);
    EXPECT_EQ(harbourRow->toolTip(), "Also show files tagged Harbour Life");
    EXPECT_EQ(harbourRow->accessibleDescription(), "");
    QAbstractButton* harbourMoments = button(&section, "inspector.folderTags.harbour life.moments");
    ASSERT_NE(harbourMoments, nullptr);
    EXPECT_EQ(harbourMoments->text(), "1 Moment");
    EXPECT_EQ(harbourMoments->toolTip(), "Show the Moments tagged Harbour Life in this folder");
    EXPECT_EQ(button(&section, "inspector.folderTags.b-roll.moments")->text(), "3 Moments");

    // Every occurrence goes; a second click puts it back at the end.
    interviewRow->click();
    EXPECT_EQ(state.tags().browserTagFilter(), std::vector<Uuid>{roll});
    QCoreApplication::processEvents();
    // interviewRow is not reused here, since the filter change may have replaced the row it points
    // to. The button is looked up again by its identifier.
    clickWhenShown(&section, "inspector.folderTags.interview");
    EXPECT_EQ(state.tags().browserTagFilter(), (std::vector<Uuid>{roll, interview}));
    QCoreApplication::processEvents();

    // The Moments link adds a missing tag first; a present one stays put.
    clickWhenShown(&section, "inspector.folderTags.harbour life.moments");
    EXPECT_EQ(state.tags().browserTagFilter(), (std::vector<Uuid>{roll, interview, harbour}));
    QCoreApplication::processEvents();
    // The first link switched to the Moments search, whose folder tag refresh
    // may already have replaced these hand-set summaries: the rule is the state's.
    state.tags().showTaggedMomentsForTag(roll);
    // Roll is already first in the filter, so the order must come out unchanged. A rule that
    // removed and appended it would give {interview, harbour, roll}.
    EXPECT_EQ(state.tags().browserTagFilter(), (std::vector<Uuid>{roll, interview, harbour}));
}

// With no summaries the section shows a sentence in place of the list, so the list's identifier
// must be absent, while the button that opens tag management still has to work.
TEST_F(InspectorViewTest, EmptyFolderSummaryStillOffersManageTags) {
    AppStateAreas& state = *m_scene.state;
    state.tags().setFolderTagSummaries({});
    InspectorTagsSection section(state);
    section.show();
    QCoreApplication::processEvents();
    bool said = false;
    for (QLabel* label : section.findChildren<QLabel*>()) said = said || label->text() == "No tagged files in this folder";
    EXPECT_TRUE(said);
    EXPECT_EQ(findByIdentifier(&section, InteractionID::FolderTags::list), nullptr);
    button(&section, InteractionID::TagManager::openFromInspector)->click();
    EXPECT_TRUE(state.tags().isManageTagsPresented());
}

TEST_F(InspectorViewTest, SectionsFollowTheSelectionAndCollapseThroughTheState) {
    InspectorView& view = showInspector();
    // With nothing selected the folder's own three sections show, and selecting "Outtakes" gives
    // the same three. A lone picture leaves just Info; adding a movie to the picture brings in
    // Transcription.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Info", "Folder Intelligence", "Output"}));
    m_scene.select({"Outtakes"});
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Info", "Folder Intelligence", "Output"}));
    m_scene.select({"Cover.png"});
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), std::vector<std::string>{"Info"});
    m_scene.select({"Opening.mov", "Cover.png"});
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Info", "Transcription"}));

    auto* header = qobject_cast<DisclosureToggle*>(test::find(&view, "pane.inspector.section.info"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleName(), "Collapse Info");
    EXPECT_EQ(header->accessibleDescription(), "Expanded");
    header->click();
    // The click has to reach two places before any event turn: the window state that the sections
    // read, and the stored default under its key.
    EXPECT_FALSE(m_scene.state->window().isInspectorInfoExpanded());
    EXPECT_EQ(m_scene.defaults()->value(kInspectorInfoExpandedKey).toBool(), false);
    QCoreApplication::processEvents();
    // Another selection keeps the flag: the new Info comes collapsed.
    m_scene.select({"Room tone.wav"});
    QCoreApplication::processEvents();
    header = qobject_cast<DisclosureToggle*>(test::find(&view, "pane.inspector.section.info"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleName(), "Expand Info");
    EXPECT_EQ(header->accessibleDescription(), "Collapsed");
    // isVisibleTo() asks whether the content would show if the view did, so it tells a collapsed
    // section apart from a window that is not on screen. Info is the first section, hence front().
    EXPECT_FALSE(view.sectionViews().front()->content()->isVisibleTo(&view));
    EXPECT_NE(findByIdentifier(&view, "pane.inspector.section.transcription"), nullptr);
}

TEST_F(InspectorViewTest, RedrawsThatChangeNothingRebuildNothing) {
    InspectorView& view = showInspector();
    m_scene.select({"Cover.png"});
    // The file's type facts arrive once and change its Format row, and the
    // folder's enrichment patches its item: those redraws are not these.
    ASSERT_TRUE(settle([&] {
        return m_scene.state->browserListing().inspectedTypeFactsByPath().contains(
                   m_scene.file("Cover.png").string()) &&
               !m_scene.state->browserListing().isEnrichingMetadata();
    }));
    QCoreApplication::processEvents();
    // The baseline is taken after the wait and one more event turn, so redraws already queued by
    // the selection are counted before it and not mistaken for rebuilds caused by the changes
    // below.
    const auto rebuilds = view.rebuildCount();
    // Width and flags: the sections follow their flags themselves.
    m_scene.state->window().setInspectorPreferredWidth(300);
    m_scene.state->window().setInspectorPagesExpanded(false);
    m_scene.state->window().setInspectorInfoExpanded(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.rebuildCount(), rebuilds);
    // The count alone would also hold if the flags were ignored. This shows that the Info flag did
    // reach the existing section without a rebuild.
    EXPECT_FALSE(view.sectionViews().front()->isExpanded());
}

// Every label text under the widget, shown or not.
std::vector<std::string> labelTexts(const QWidget& root) {
    std::vector<std::string> texts;
    // isVisibleTo(&root) leaves out labels that are hidden themselves or sit under a hidden parent
    // below root. It does not need root itself to be on screen.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root)) texts.push_back(label->text().toStdString());
    return texts;
}

// Matches a label's whole text, not a part of it. That is why the long parse error message below
// is searched with starts_with and ends_with instead.
bool shows(const QWidget& root, const std::string& text) {
    const auto texts = labelTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Through the state's own folder pass and type facts: a sidecar that cannot
// be read is told as such by the inspector and the transcript panel, not as
// a file never transcribed, and a WebM file is a video in its own format.
TEST_F(InspectorViewTest, AnUnreadableSidecarAndAWebMVideoAreShownAsWhatTheyAre) {
    const auto opening = m_scene.file("Opening.mov");
    // The JSON stops in the middle of a segment, so it cannot be parsed. The temporary stream is
    // closed at the end of this statement, which puts the bytes in the file before the folder is
    // loaded again.
    std::ofstream(TranscriptSidecar::url(opening)) << "{\"schemaVersion\": 4, \"segments\": [{\"index\": 0, ";
    const auto webm = m_scene.file("clip.webm");
    test::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v libvpx-vp9 -deadline realtime " +
                    test::shellQuote(webm.string()));
    // The folder is loaded again so that its pass meets the broken sidecar and the new WebM file.
    // The future is polled while events run; blocking on it would stop the event loop this thread
    // has to serve.
    auto reloaded = m_scene.state->browserListing().loadFolder(m_scene.folder());
    ASSERT_TRUE(test::runEventsUntil([&] { return reloaded.isFinished(); }));
    // Just the start of the message is fixed here. The parser's own details may follow "parse
    // error", and the ending with the advice and the code is checked separately.
    const std::string reason = "This file\u2019s transcript can\u2019t be read: parse error";

    InspectorView& view = showInspector();
    m_scene.select({"Opening.mov"});
    ASSERT_TRUE(test::runEventsUntil([&] { return shows(view, "Transcript can\u2019t be read"); }))
        << ::testing::PrintToString(labelTexts(view));
    const auto texts = labelTexts(view);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.starts_with(reason) && text.ends_with("Transcribe the file again to replace it.\n\nCode: TVR-TRN-0006");
    })) << ::testing::PrintToString(texts);
    // Once the sidecar probe answers, the choice on offer is to replace it.
    EXPECT_TRUE(test::runEventsUntil([&] {
        // The button is fetched anew on every poll and may be null in between, because the section
        // can be rebuilt while the probe is still out.
        auto* again = button(&view, QString::fromLatin1(InteractionID::Pane::inspectorTranscribe));
        return again && again->text() == "Re-transcribe";
    }));

    TranscriptPanelInteraction interaction;
    TranscriptSidebarView panel;
    TranscriptSidebarParameters parameters;
    // The parameters carry plain pointers. interaction is declared before panel and so outlives
    // it, and the transcription belongs to the scene's state, which outlives both.
    parameters.interaction = &interaction;
    parameters.mediaURL = opening;
    parameters.transcription = &m_scene.state->transcription();
    panel.setParameters(parameters);
    panel.resize(300, 400);
    panel.show();
    // A label that is missing, of another type or not visible gives "<hidden>", which keeps it
    // apart from a visible label with empty text and makes a failure message readable.
    const auto panelShows = [&](const char* identifier) {
        auto* label = qobject_cast<QLabel*>(findByIdentifier(&panel, identifier));
        return label && label->isVisible() ? label->text().toStdString() : std::string("<hidden>");
    };
    ASSERT_TRUE(test::runEventsUntil([&] { return panelShows(kTranscriptNoTranscriptTitleID) == "Transcript Unavailable"; }))
        << panelShows(kTranscriptNoTranscriptTitleID);
    EXPECT_TRUE(panelShows(kTranscriptNoTranscriptMessageID).starts_with(reason)) << panelShows(kTranscriptNoTranscriptMessageID);
    // peek() gives end of file for a missing or emptied sidecar, so '{' shows the file is still
    // there and still begins as it was written.
    EXPECT_EQ(std::ifstream(TranscriptSidecar::url(opening)).peek(), '{') << "the sidecar is left as it was";

    // A file never transcribed still says so.
    m_scene.select({"Harbour walk.mp4"});
    EXPECT_TRUE(test::runEventsUntil([&] { return shows(view, "Not transcribed"); }));

    m_scene.select({"clip.webm"});
    EXPECT_TRUE(test::runEventsUntil([&] { return shows(view, "WebM video"); })) << ::testing::PrintToString(labelTexts(view));
    EXPECT_TRUE(shows(view, "Video")) << ::testing::PrintToString(labelTexts(view));
    EXPECT_FALSE(shows(view, "Other"));
}

// The answer carries the path it was made for, so the test can tell whose provenance the view is
// holding. The origin entry gives it something to list, a ten second stretch from 10 to 20.
ClipProvenanceData provenanceOf(const std::filesystem::path& media) {
    ClipProvenanceData data;
    data.mediaURL = media.string();
    ClipOriginEntry entry;
    entry.sourcePath = "/Library/Sources/long take.mov";
    entry.sourceStart = 10;
    entry.sourceEnd = 20;
    data.origin.push_back(entry);
    return data;
}

TEST_F(InspectorViewTest, LateProvenanceOfThePreviousFileIsNeverShown) {
    InspectorView& view = showInspector();
    const auto first = m_scene.file("Opening.mov");
    // The flag is shared and captured by value, so a read still waiting when the test body returns
    // does not look at a dead local variable.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // However the test ends, the held read lets go before the view is destroyed.
    struct Release {
        // A failed ASSERT returns from the body early, past the line that sets the flag. The
        // destructor sets it on that path too, and as a local it runs before the fixture's members
        // are destroyed.
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } releaseAtEnd{release};
    view.setProvenanceReader([release, first](const std::filesystem::path& media, const TranscriptStore*) {
        // The first file's read blocks its thread until released, while the test thread goes on to
        // select the second file. The reader therefore has to run off the GUI thread, or the
        // release would never be reached.
        if (media == first)
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::optional(provenanceOf(media));
    });
    m_scene.select({"Opening.mov"});
    QCoreApplication::processEvents();
    m_scene.select({"Harbour walk.mp4"});
    ASSERT_TRUE(settle([&] { return view.provenance().has_value(); }));
    EXPECT_EQ(view.provenance()->mediaURL, m_scene.file("Harbour walk.mp4").string());
    *release = true;
    // A's answer arrives now and is dropped.
    for (int turn = 0; turn < 20; ++turn) {
        // Twenty turns with a 5 ms sleep each give the released read at least 100 ms to finish and
        // its answer the event turns it needs to be delivered.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(view.provenance()->mediaURL, m_scene.file("Harbour walk.mp4").string());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Info", "Transcription", "Made From"}));

    // A picture clears it at once and reads nothing.
    m_scene.select({"Cover.png"});
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.provenance().has_value());
    EXPECT_EQ(titles(), std::vector<std::string>{"Info"});
}

TEST_F(InspectorViewTest, LateChaptersOfThePreviousFileAreNeverShown) {
    // The map keeps each promise alive, unfinished, until the test answers it. A QPromise
    // destroyed before finish() would cancel its future instead of leaving it waiting.
    std::map<std::string, std::shared_ptr<QPromise<std::optional<DocumentOutline>>>> pending;
    m_scene.state->viewers().setMediaChapterLoad([&](const std::filesystem::path& media) {
        auto promise = std::make_shared<QPromise<std::optional<DocumentOutline>>>();
        promise->start();
        pending[media.filename().string()] = promise;
        return promise->future();
    });
    m_scene.state->browserPresentation().setViewerMode(ViewerMode::video);
    showInspector();
    m_scene.select({"Opening.mov"});
    QCoreApplication::processEvents();
    m_scene.select({"Harbour walk.mp4"});
    QCoreApplication::processEvents();
    // Both loads must have been asked for before any is answered. The check also comes before
    // operator[], which would add a null promise for a name that is missing.
    ASSERT_TRUE(pending.contains("Opening.mov") && pending.contains("Harbour walk.mp4"));
    auto chapters = [](const char* title) {
        return DocumentOutline({{title, 1, DocumentOutline::MediaTime{0}, 0}}, std::nullopt);
    };
    // The current file is answered first and the earlier one last. If the latest arrival simply
    // won, "Opening" would end up in the state instead of "Walk".
    pending["Harbour walk.mp4"]->addResult(chapters("Walk"));
    pending["Harbour walk.mp4"]->finish();
    pending["Opening.mov"]->addResult(chapters("Opening"));
    pending["Opening.mov"]->finish();
    ASSERT_TRUE(settle([&] { return m_scene.state->viewers().mediaChapters().has_value(); }));
    // The wait above may end on the first answer, so ten more turns let the other one arrive
    // before the title is compared.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(m_scene.state->viewers().mediaChapters()->entries.front().title, "Walk");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Info", "Transcription", "Chapters", "Playback"}));
}

TEST_F(InspectorViewTest, ActiveRangesFollowAScriptedPlayhead) {
    AppStateAreas& state = *m_scene.state;
    const auto file = m_scene.file("Room tone.wav");
    m_scene.select({"Room tone.wav"});
    state.browserPresentation().setViewerMode(ViewerMode::audio);
    InspectorTagsSection section(state);
    section.show();
    UserTagEditor& editor = state.services().userTags().inspector();
    // The editor's own load has to be over before the archive is adopted by hand, as a load
    // landing later could replace it.
    ASSERT_TRUE(settle([&] { return !editor.selection().empty() && !editor.isLoading(); }));

    // The file's Moments, as the editor shows them: 10–20, a point at 0.5,
    // one at 59.5 and one at 30.
    const UserTagArchive archive = test::momentArchive(
        file, {MomentInterval(10, 20), MomentInterval(0.5, 0.5), MomentInterval(59.5, 59.5), MomentInterval(30, 30)});
    editor.adoptState(archive);
    QCoreApplication::processEvents();
    ASSERT_EQ(section.intervals().size(), 4u);

    AudioViewerState& audio = *state.viewers().audioViewerState();
    // A load lands on a later turn, and seeks before it find no player; the
    // file loaded again keeps its player, so a new length needs an unload.
    const auto loadAudio = [&](double duration) {
        audio.unload();
        audio.load(QUrl::fromLocalFile(QString::fromStdString(file.string())), duration);
        // Waiting for the duration as well as the loading flag makes sure the new length is in
        // force, since the windows around points depend on it.
        return settle([&] { return !audio.isLoading() && audio.duration() == duration; });
    };
    ASSERT_TRUE(loadAudio(60));
    using Set = std::set<MomentInterval>;
    // A range counts from its start up to but not including its end: 10 and 19.99 are in, 20 is
    // out. A point gets one second each way under the same rule, so 30 is active at 29 but not at
    // 31. The window is also cut to the file: 59.5 would reach 60.5, yet at 60, the end of the
    // file, nothing is active.
    const struct {
        double time;
        Set active;
    } steps[] = {
        {0, {MomentInterval(0.5, 0.5)}},
        {1.49, {MomentInterval(0.5, 0.5)}},
        {1.5, {}},
        {9.99, {}},
        {10, {MomentInterval(10, 20)}},
        {19.99, {MomentInterval(10, 20)}},
        {20, {}},
        {29, {MomentInterval(30, 30)}},
        {31, {}},
        {58.5, {MomentInterval(59.5, 59.5)}},
        {60, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        audio.seek(step.time);
        // No events are processed after the seek, so the section and its editor view both have to
        // be up to date by the time seek() returns.
        EXPECT_EQ(section.activeRanges(), step.active);
        ASSERT_NE(section.editorView(), nullptr);
        EXPECT_EQ(section.editorView()->activeRanges(), step.active);
    }
    // The same set again writes nothing.
    audio.seek(14);
    // Positions 14, 15 and 16 all lie in 10–20, so the active set stays the same and the write
    // counter must stand still, although the playhead moves.
    const auto writes = section.activeRangeWrites();
    audio.seek(15);
    audio.seek(16);
    EXPECT_EQ(section.activeRangeWrites(), writes);

    // A zero length: no window for a point, the general rule for ranges.
    ASSERT_TRUE(loadAudio(0));
    audio.seek(0);
    // In a 60 second file, position 0 makes the point at 0.5 active, as the first step shows. With
    // length zero the same position gives an empty set.
    EXPECT_EQ(section.activeRanges(), Set{});
    // Another viewer: nothing is under a playhead.
    ASSERT_TRUE(loadAudio(60));
    audio.seek(12);
    EXPECT_EQ(section.activeRanges(), Set{MomentInterval(10, 20)});
    state.browserPresentation().setViewerMode(ViewerMode::image);
    // The audio still stands at 12, inside 10–20. The change of viewer mode alone empties the set,
    // and does so without an event turn.
    EXPECT_EQ(section.activeRanges(), Set{});
}

// The inspector follows the viewed file: from a tagged video to a picture in
// the image viewer, the video's tags are never shown for the picture, while
// its own tags are read or after the read failed.
TEST_F(InspectorViewTest, TheViewedFilesTagsReplaceThePreviousFilesAtOnce) {
    AppStateAreas& state = *m_scene.state;
    const auto video = m_scene.file("Opening.mov");
    const auto picture = m_scene.file("Cover.png");
    // Moves all three things the inspector may follow: the detached item, the selection and the
    // viewer mode. Each is a separate change to the state, so the section can be told of a file
    // before the mode matches it.
    const auto view = [&](const std::filesystem::path& file, MediaKind kind, ViewerMode mode) {
        state.viewers().setDetachedViewerItem(
            FileItem::placeholder(file, file.filename().string(), false, kind, false, std::nullopt));
        state.browserSelection().setSelectedItemID(file);
        state.browserPresentation().setViewerMode(mode);
    };
    const auto shows = [](const UserTagEditor& editor, const std::filesystem::path& file) {
        return editor.selection().size() == 1 && editor.selection().front().url == file;
    };
    view(video, MediaKind::video, ViewerMode::video);
    InspectorTagsSection section(state);
    section.show();
    UserTagEditor& editor = state.services().userTags().inspector();
    ASSERT_TRUE(settle([&] { return shows(editor, video) && !editor.isLoading(); }));
    editor.adoptState(test::momentArchive(video, {MomentInterval(10, 20)}));
    ASSERT_EQ(section.intervals().size(), 1u);

    // Every change the editor makes while it holds the picture's selection.
    int staleChanges = 0;
    // Guards the other counter: without a single change seen under the picture's selection, zero
    // stale changes would prove nothing.
    int pictureChanges = 0;
    // The editor belongs to the state and outlives this body. watch is declared after the counters
    // and so destroyed before them, which ends the connection while the captured references are
    // still good.
    QObject watch;
    QObject::connect(&editor, &ObservableObject::changed, &watch, [&](PropertyId) {
        if (!shows(editor, picture)) return;
        ++pictureChanges;
        // The slot runs inside the change itself, so even a state that lasts for one signal is
        // caught. Waiting for the end of the load would miss it.
        if (!editor.state().assignments.empty() || !editor.state().sources.empty() || !section.intervals().empty())
            ++staleChanges;
    });
    view(picture, MediaKind::image, ViewerMode::image);
    ASSERT_TRUE(settle([&] { return shows(editor, picture) && !editor.isLoading(); }));
    EXPECT_GT(pictureChanges, 0);
    EXPECT_EQ(staleChanges, 0) << "the video's Moments showed under the picture";
    EXPECT_TRUE(section.intervals().empty());

    // Reading the same selection again keeps what it shows meanwhile.
    editor.adoptState(test::momentArchive(picture, {MomentInterval(1, 2)}));
    // The controller's state is applied again with the picture still selected. The one source from
    // the archive adopted just above has to survive, unlike after a change of file.
    editor.applyControllerState(state.services().userTags().state());
    EXPECT_EQ(editor.state().sources.size(), 1u);
}

TEST_F(InspectorViewTest, TwoSelectedFilesGetNoPlayheadAndNoActiveRanges) {
    AppStateAreas& state = *m_scene.state;
    m_scene.select({"Room tone.wav", "Opening.mov"});
    InspectorTagsSection section(state);
    section.show();
    ASSERT_TRUE(settle([&] { return state.services().userTags().inspector().selection().size() == 2; }));
    ASSERT_NE(section.editorView(), nullptr);
    EXPECT_EQ(section.editorView()->playhead(), std::nullopt);
    EXPECT_TRUE(section.activeRanges().empty());
    // The counter is read once both files are in the editor. The search text then forces a redraw
    // that must not raise it, and going from two files to one must raise it by exactly one.
    const auto loads = section.editorLoads();
    // A redraw with the same selection does not load again; another one does.
    state.search().setSearchText("x");
    QCoreApplication::processEvents();
    EXPECT_EQ(section.editorLoads(), loads);
    m_scene.select({"Room tone.wav"});
    ASSERT_TRUE(settle([&] { return section.editorLoads() == loads + 1; }));
}

TEST(CloudAvailabilityBadgeViewTest, StatesToggleChildrenAndKeepTheSide) {
    test::useFixedFontAndLocale();
    QWidget host;
    // The badge lives on the stack although it has a parent. It is declared after host and so
    // destroyed first, taking itself out of the host's children before the host deletes those that
    // remain.
    CloudAvailabilityBadgeView badge(11, 6, 20, &host);
    host.resize(100, 100);
    host.show();
    EXPECT_TRUE(badge.isHidden());
    EXPECT_EQ(badge.size(), QSize(20, 20));
    QLabel* icon = badge.iconView();
    ActivitySpinner* spinner = badge.spinner();
    const auto childrenBefore = badge.findChildren<QWidget*>().size();

    // The order of the steps matters. A hidden state keeps the identifier and role of the state
    // before it: local follows unavailable and still reads "browser.cloudUnavailable", and unknown
    // follows retrieving and still reads "browser.cloudLoading" as a progress bar. Tooltip and
    // accessible name are emptied instead.
    const struct {
        FileAvailabilityState state;
        bool shown, icon, spinning;
        const char* identifier;
        QAccessible::Role role;
    } steps[] = {
        {FileAvailabilityState::cloudOnly(CloudProviderIdentity::named("Nextcloud")), true, true, false,
         "browser.cloudBadge", QAccessible::Graphic},
        {FileAvailabilityState::retrieving(std::nullopt), true, false, true, "browser.cloudLoading",
         QAccessible::ProgressBar},
        {FileAvailabilityState::cloudOnly(std::nullopt), true, true, false, "browser.cloudBadge", QAccessible::Graphic},
        {FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline)),
         true, true, false, "browser.cloudUnavailable", QAccessible::Graphic},
        {FileAvailabilityState::local(), false, false, false, "browser.cloudUnavailable", QAccessible::Graphic},
        {FileAvailabilityState::retrieving(CloudProviderIdentity::named("Nextcloud")), true, false, true,
         "browser.cloudLoading", QAccessible::ProgressBar},
        {FileAvailabilityState::unknown(), false, false, false, "browser.cloudLoading", QAccessible::ProgressBar},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.state.displayText());
        badge.update(step.state);
        EXPECT_EQ(badge.isVisible(), step.shown);
        EXPECT_EQ(icon->isVisibleTo(&badge), step.icon);
        EXPECT_EQ(spinner->isVisibleTo(&badge), step.spinning);
        EXPECT_EQ(spinner->isSpinning(), step.spinning);
        EXPECT_EQ(automationIdentifier(&badge), step.identifier);
        EXPECT_EQ(badge.accessibleRole(), step.role);
        EXPECT_EQ(badge.toolTip().toStdString(), step.shown ? step.state.displayText() : "");
        EXPECT_EQ(badge.accessibleName().toStdString(), step.shown ? step.state.accessibilityText().value_or("") : "");
        EXPECT_EQ(badge.size(), QSize(20, 20));
        // The same icon and spinner must serve every state, with no child added or removed. An
        // update switches their visibility and does not build new widgets.
        EXPECT_EQ(badge.iconView(), icon);
        EXPECT_EQ(badge.spinner(), spinner);
        EXPECT_EQ(badge.findChildren<QWidget*>().size(), childrenBefore);
    }
    // The last step left the progress bar role behind, so this update has to change it back. The
    // role is then read through Qt's accessibility interface, as a screen reader would get it, and
    // not from the badge's own accessor.
    badge.update(FileAvailabilityState::cloudOnly(std::nullopt));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&badge);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);

    // Another design is applied in place.
    TovrinDesignContext dark;
    dark.colorScheme = TovrinColorScheme::dark;
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(dark);
    badge.applyDesign(snapshot);
    // The scrim colour is compared with the snapshot just applied, while the icon and the size
    // must be the same as before: a new design recolours the badge without rebuilding it.
    EXPECT_EQ(badge.designSnapshot().color(TovrinColorRole::badgeScrim), snapshot.color(TovrinColorRole::badgeScrim));
    EXPECT_EQ(badge.iconView(), icon);
    EXPECT_EQ(badge.size(), QSize(20, 20));
}

}  // namespace
}  // namespace tovrin
