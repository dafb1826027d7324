// Tags and time in the state over a real tag database: what the tag
// commands act on, the two-step Moment mark and the instant, the tagged
// ranges of the open file with the load's guards, the Moment edits at an
// audio viewer's playhead with their enablement, and the tag-range actions.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include "tests/Tovrin/appstate/app_state_merge_fixtures.h"
#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// These two stand in for playheads that are not usable times; the Moment mark test feeds them both
// as starts and as ends.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Delivers what is already posted.
void drain() {
    // Several turns, because handling one event can post another. It does not wait for work still
    // running on another thread, so the tests first wait for that work to end and drain
    // afterwards.
    for (int turn = 0; turn < 8; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Re-exports the store fixture's static row helpers so that a class not derived from it can call
// them. It is used for its names only and no object of it is made.
struct TagRows : test::TagStoreTest {
    using TagStoreTest::insertAssignment;
    using TagStoreTest::insertSource;
    using TagStoreTest::insertTag;
};

// Records the one-file clip requests and answers as told.
class RecordedRequests final : public MergeExportCalls {
public:
    // In the order the state made them. The test keeps its own shared pointer to this object, so
    // it can read the list after handing the object to the state.
    std::vector<ClipExportRequest> requests;
    // Reporting no running export lets the state go on to make its request.
    bool isExportRunning(const ClipExportService&) override { return false; }
    // Answers that the export was accepted without touching the service, so nothing is encoded and
    // the placeholder media files are enough.
    bool exportRequest(ClipExportService&, const ClipExportRequest& request) override {
        requests.push_back(request);
        return true;
    }
};

// Sets up a folder of small files and a tag database opened twice: by the state through its
// injected factory, and by the test through store(). Tests write tag rows with addTag and assign,
// drive the state, and read the stored result back with momentsOf. Work in the state finishes
// through the event loop, so load, rangesLoaded and runEdit wait for it before anything is
// checked.
class AppStateTagRangesTest : public ::testing::Test {
protected:
    AppStateTagRangesTest() {
        fs::create_directories(m_clips / "sub");
        fs::create_directories(m_other);
        // Each file holds just its own name as text. Nothing here can be decoded, so playAudio
        // passes the duration in, and the test that needs a real clip makes its own.
        for (const char* name : {"a.mov", "b.mp3", "c.jpg", "talk.mp3"}) std::ofstream(m_clips / name) << name;
        fs::create_symlink(m_clips / "talk.mp3", m_clips / "talk-link.mp3");
        fs::create_directories(m_tagFile.parent_path());
        // The file path and the volume facts are captured by value, so the factory does not refer
        // back to the fixture. The volumes pointer is the one store() uses, so both connections
        // judge files by the same facts. It has to be set before makeState builds the state.
        m_services.inputs.makeUserTagStore = [file = m_tagFile, volumes = m_volumes] {
            return UserTagStore::open(file, volumes);
        };
        m_state = m_services.makeState();
    }

    // The row goes in through the test's own store and not through the state's controller, so it
    // is stored data the state has to read, not a change it made.
    UserTag addTag(const std::string& name) {
        const UserTag made{Uuid::random(), UserTagName::make(name), 700'000'000, 700'000'000};
        store()->write([&](Connection& db) { TagRows::insertTag(db, made); });
        return made;
    }
    // Keeps one source row per real file. The key is the canonical path, so talk.mp3 and
    // talk-link.mp3 share a row, and a second assignment to a file reuses the first one's id. The
    // file must exist, since fs::canonical throws for a missing one.
    UserTagSource sourceOf(const fs::path& file) {
        const std::string path = fs::canonical(file).string();
        if (const auto found = m_sources.find(path); found != m_sources.end()) return found->second;
        const UserTagSource source = UserTagSource::observe(path, Uuid::random(), true, *m_volumes);
        store()->write([&](Connection& db) { TagRows::insertSource(db, source); });
        return m_sources.emplace(path, source).first->second;
    }
    // Without a range the tag covers the whole file, which momentsOf leaves out.
    void assign(const UserTag& tag, const fs::path& file, std::optional<MomentInterval> range = std::nullopt) {
        const UserTagSource source = sourceOf(file);
        const UserTagExtent extent = range ? UserTagExtent::range(*range) : UserTagExtent::wholeFile();
        store()->write([&](Connection& db) { TagRows::insertAssignment(db, {tag.id, {source.id, extent}, 700'000'100}); });
    }
    std::shared_ptr<UserTagStore> store() {
        // Opened on first use and then kept, so all rows of a test go through one connection.
        if (!m_store) m_store = UserTagStore::open(m_tagFile, m_volumes);
        return m_store;
    }
    // Reads the archive anew at each call, so it sees what the state's controller has stored
    // since. Whole-file assignments are skipped, and the result is sorted so that expectations do
    // not depend on row order.
    std::vector<MomentInterval> momentsOf(const UserTag& tag, const fs::path& file) {
        const Uuid source = sourceOf(file).id;
        std::vector<MomentInterval> out;
        for (const UserTagAssignment& a : store()->archive().assignments)
            if (a.tagID == tag.id && a.target.sourceID == source && a.target.extent.interval())
                out.push_back(*a.target.extent.interval());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Waits twice: for the load's own future, then for the folder's tag refresh and the listing's
    // loading flag, which are tracked apart from it. A test that selects files right after this
    // needs both settled.
    void load(const fs::path& folder) {
        QFuture<FolderLoadOutcome> loading = m_state->browserListing().loadFolder(folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loading.isFinished(); }, test::eventWaitMs()));
        ASSERT_EQ(loading.result(), FolderLoadOutcome::loaded);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !m_state->tags().isRefreshingFolderTags() && !m_state->browserListing().isLoadingFolder(); },
            test::eventWaitMs()));
    }
    void rangesLoaded() {
        // Returns at once when no load is running, so it has to be called after
        // loadViewerTagRanges and not before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_state->tags().isLoadingViewerTagRanges(); }, test::eventWaitMs()));
    }
    // The audio viewer in front with the file at the playhead.
    void playAudio(const fs::path& file, double duration, double playhead) {
        // The load comes before the seek because the viewer limits the playhead to the duration it
        // was given.
        m_state->viewers().audioViewerState()->load(QUrl::fromLocalFile(QString::fromStdString(file.string())),
                                                    duration);
        m_state->viewers().audioViewerState()->seek(playhead);
        m_state->browserPresentation().setViewerMode(ViewerMode::audio);
    }
    // Takes the command as a member pointer so that the start, end and split edits share one wait.
    // The completion is expected even when the command changes nothing; the test that seeks past
    // the end relies on that.
    void runEdit(void (TagsState::*command)(std::function<void()>)) {
        bool ended = false;
        (m_state->tags().*command)([&] { ended = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, test::eventWaitMs()));
    }

    test::TempFolder m_folder;
    // Built from the canonical folder so that these paths equal the resolved ones the state
    // reports, even where the temporary folder is reached through a link.
    fs::path m_clips = fs::canonical(m_folder.path()) / "Clips";
    fs::path m_other = fs::canonical(m_folder.path()) / "Other";
    fs::path m_tagFile = m_folder / "tags" / UserTagStore::kFileName;
    std::shared_ptr<InjectedVolumeFacts> m_volumes = test::volumeAt(m_folder.path(), true);
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    // Filled at the end of the constructor, once the tag store factory is in place. Being declared
    // after the services, it is destroyed before them.
    std::unique_ptr<AppState> m_state;
    std::shared_ptr<UserTagStore> m_store;
    // The source rows already inserted, by canonical path; sourceOf fills it.
    std::map<std::string, UserTagSource> m_sources;
};

// The order given is the order expected, since the tests compare whole vectors.
std::vector<UserTagSelection> wholeFiles(const std::vector<fs::path>& files) {
    std::vector<UserTagSelection> out;
    for (const auto& file : files) out.push_back({file, UserTagExtent::wholeFile()});
    return out;
}

TEST_F(AppStateTagRangesTest, TagCommandsActOnTheSelectedFilesOrTheViewersFile) {
    load(m_clips);
    // Three files and a folder selected: the folder is dropped, display order kept.
    m_state->browserSelection().setSelectedItemIDs(
        {m_clips / "c.jpg", m_clips / "sub", m_clips / "a.mov", m_clips / "b.mp3"});
    // The ids were given as c, sub, a, b, and the answer comes back as a, b, c.
    EXPECT_EQ(m_state->tags().currentTagSelections(),
              wholeFiles({m_clips / "a.mov", m_clips / "b.mp3", m_clips / "c.jpg"}));
    // Nothing selected: the focused file alone, else nothing; a focused folder is nothing.
    m_state->browserSelection().setSelectedItemIDs({});
    m_state->browserSelection().setSelectedItemID(m_clips / "b.mp3");
    EXPECT_EQ(m_state->tags().currentTagSelections(), wholeFiles({m_clips / "b.mp3"}));
    m_state->browserSelection().setSelectedItemID(m_clips / "sub");
    EXPECT_EQ(m_state->tags().currentTagSelections(), std::vector<UserTagSelection>{});
    m_state->browserSelection().setSelectedItemID(std::nullopt);
    EXPECT_EQ(m_state->tags().currentTagSelections(), std::vector<UserTagSelection>{});

    // A viewer open: its file, whatever the browser has selected.
    m_state->browserSelection().setSelectedItemIDs({m_clips / "a.mov", m_clips / "c.jpg"});
    // The viewer gets b.mp3 while a.mov and c.jpg are selected, so the two possible sources give
    // different answers.
    m_state->viewers().openDirectViewer(m_clips / "b.mp3", std::nullopt, false, false);
    ASSERT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::audio);
    EXPECT_EQ(m_state->tags().currentTagSelections(), wholeFiles({m_clips / "b.mp3"}));
}

TEST_F(AppStateTagRangesTest, TheMomentKeyMarksAStartThenOpensTheSheetForTheRange) {
    const fs::path a = m_clips / "a.mov", b = m_clips / "b.mp3";
    const Uuid host = Uuid::random();
    using Selections = std::optional<std::vector<UserTagSelection>>;
    // Wraps one file's range as the sheet's expected selection; equal start and end stand for an
    // instant.
    const auto range = [](const fs::path& file, double start, double end) {
        return Selections(std::vector<UserTagSelection>{{file, UserTagExtent::range(MomentInterval(start, end))}});
    };
    // The text names the stored start, not the playhead tried, so it is the same for the rows at
    // 5, 4, not a number and infinity.
    const std::string early5 = "Move past the Moment start (00:05) before tagging the Moment.";
    // Each row starts from the mark the row before left. Marking b at 12 replaces the start of a,
    // so the next mark of a at 10 is a first mark again, and the one at 12 opens the sheet for 10
    // to 12. The sheet then takes the start with it, which is why the row at -3 is a first mark
    // too.
    const struct {
        const char* what;
        bool instant;
        fs::path file;
        double playhead;
        // What markTagRangeBoundary returns; it is not looked at for the instant rows.
        bool opened;
        std::optional<double> pending;  // afterwards, of the step's file
        Selections sheet;
        std::optional<std::string> message;
    } steps[] = {
        {"a first mark", false, a, 5, false, 5, std::nullopt, std::nullopt},
        {"again at the same playhead", false, a, 5, false, 5, std::nullopt, early5},
        {"earlier", false, a, 4, false, 5, std::nullopt, early5},
        {"not a number", false, a, kNaN, false, 5, std::nullopt, early5},
        {"an infinite end", false, a, kInf, false, 5, std::nullopt, early5},
        {"another file replaces the start", false, b, 12, false, 12, std::nullopt, std::nullopt},
        {"so the first file has none", false, a, 10, false, 10, std::nullopt, std::nullopt},
        {"later: the sheet for the range", false, a, 12, true, std::nullopt, range(a, 10, 12), std::nullopt},
        {"a negative playhead starts at 0", false, a, -3, false, 0, std::nullopt, std::nullopt},
        {"an instant clears the start", true, a, 7.25, false, std::nullopt, range(a, 7.25, 7.25), std::nullopt},
        {"not a number starts at 0", false, a, kNaN, false, 0, std::nullopt, std::nullopt},
        {"an instant of not a number is at 0", true, a, kNaN, false, std::nullopt, range(a, 0, 0), std::nullopt},
        {"an infinite start is no mark", false, a, kInf, false, std::nullopt, std::nullopt, std::nullopt},
        {"a start to keep", false, a, 2, false, 2, std::nullopt, std::nullopt},
        {"an infinite instant is nothing", true, a, kInf, false, 2, std::nullopt, std::nullopt},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // The message and the sheet are reset before each step so that a row sees only its own
        // effect. The pending start is left alone, because the rows are a sequence over it.
        m_state->desktop().setLastErrorMessage(std::nullopt);
        m_state->userTags().setPresented(false);
        if (s.instant) m_state->tags().tagAtPlayhead(s.file, host, s.playhead);
        else EXPECT_EQ(m_state->tags().markTagRangeBoundary(s.file, host, s.playhead), s.opened);
        EXPECT_EQ(m_state->tags().pendingTagRangeStartSeconds(s.file), s.pending);
        // The sheet has to stay closed in every row without an expected range, including those
        // that only report a message.
        EXPECT_EQ(m_state->userTags().isPresented(), s.sheet.has_value());
        if (s.sheet) {
            EXPECT_EQ(m_state->userTags().sheetSelections(), *s.sheet);
            EXPECT_EQ(m_state->userTags().presentationHost(), host);
        }
        EXPECT_EQ(m_state->desktop().lastErrorMessage(), s.message);
    }
    // The start is the path as given: another spelling of the file is another file.
    m_state->tags().markTagRangeBoundary(a, host, 3);
    EXPECT_EQ(m_state->tags().pendingTagRangeStartSeconds(m_clips / "." / "a.mov"), std::nullopt);
    EXPECT_EQ(m_state->tags().pendingTagRangeStartSeconds(std::nullopt), std::nullopt);
    // 3725 s is 1 h, 2 min and 5 s. The hours field shows up here, while a start of 5 s is written
    // 00:05.
    EXPECT_EQ(TagsState::tagRangeBoundaryMessage(3725),
              "Move past the Moment start (01:02:05) before tagging the Moment.");
}

TEST_F(AppStateTagRangesTest, TheOpenFilesRangesLoadAndOnlyTheNewestFileWrites) {
    const UserTag beach = addTag("Beach"), sunset = addTag("Sunset");
    const fs::path a = m_clips / "a.mov", b = m_clips / "b.mp3";
    // The rows are stored before the first load, so no tag change has to reach the state for them
    // to be found.
    assign(beach, a, MomentInterval(1, 2));
    assign(sunset, a);  // whole file: no range
    assign(sunset, b, MomentInterval(3, 4));
    // A range carries its interval, the tag names and the tag ids. The Sunset tag on a.mov covers
    // the whole file and so must not appear here.
    const std::vector<ViewerTagRange> ofA{{MomentInterval(1, 2), {"Beach"}, {beach.id.string()}}};
    const std::vector<ViewerTagRange> ofB{{MomentInterval(3, 4), {"Sunset"}, {sunset.id.string()}}};

    m_state->tags().loadViewerTagRanges(a, false);
    rangesLoaded();
    EXPECT_EQ(m_state->tags().tagRangesForMedia(a), ofA);
    EXPECT_EQ(m_state->tags().tagRangesForMedia(b), std::vector<ViewerTagRange>{}) << "never drawn on another file";
    EXPECT_EQ(m_state->tags().tagRangesForMedia(std::nullopt), std::vector<ViewerTagRange>{});

    // Another file while a's load runs: the lane starts empty and a's result is dropped.
    std::vector<std::vector<ViewerTagRange>> written;
    // Collects each announced value, because a brief wrong write would not show in the final one.
    QObject::connect(&m_state->tags(), &ObservableObject::changed, m_state.get(), [&](PropertyId id) {
        if (id == TagsProperty::viewerTagRanges) written.push_back(m_state->tags().viewerTagRanges());
    });
    // a.mov is already the shown file, so this reload leaves its ranges in place. The switch to
    // b.mp3 then announces an empty list and later b's ranges, which gives exactly the two entries
    // expected; a write of a's late result would add a third.
    m_state->tags().loadViewerTagRanges(a, false);
    m_state->tags().loadViewerTagRanges(b, false);
    EXPECT_EQ(m_state->tags().viewerTagRanges(), std::vector<ViewerTagRange>{});
    rangesLoaded();
    // The loading flag has cleared, but a dropped result might still be queued; it is delivered
    // here, before the list is compared.
    drain();
    EXPECT_EQ(written, (std::vector<std::vector<ViewerTagRange>>{{}, ofB}));

    // The same file again: its ranges stay shown while they reload, and the
    // reload after a tag change drops that file's transcript decorations.
    m_state->search().setTagMatchTranscriptPath(b.string());
    m_state->search().setTagMatchTranscriptRows({{3, "harbour", {"Sunset"}}});
    assign(beach, b, MomentInterval(3, 4));
    m_state->tags().loadViewerTagRanges(b, true);
    // Read before any event runs, so this is the list as it stands during the reload: still
    // without Beach.
    EXPECT_EQ(m_state->tags().viewerTagRanges(), ofB);
    rangesLoaded();
    // Both tags cover 3 to 4, so they come back as one range, with the ids in the same order as
    // the names.
    const std::vector<std::string> both{beach.id.string(), sunset.id.string()};
    EXPECT_EQ(m_state->tags().viewerTagRanges(), (std::vector<ViewerTagRange>{{MomentInterval(3, 4), {"Beach", "Sunset"}, both}}));
    EXPECT_EQ(m_state->search().tagMatchTranscriptRows(), std::vector<UserTagTranscriptDecoration>{});
    EXPECT_EQ(m_state->search().tagMatchTranscriptPath(), std::nullopt);

    // A file that cannot be observed: empty, and a failed reload keeps what is shown.
    m_state->tags().loadViewerTagRanges(m_clips / "gone.mov", false);
    rangesLoaded();
    EXPECT_EQ(m_state->tags().viewerTagRanges(), std::vector<ViewerTagRange>{});
    // The file is recorded although nothing could be loaded for it; only a load for no file clears
    // it, as the next step shows.
    EXPECT_EQ(m_state->tags().viewerTagRangesURL(), m_clips / "gone.mov");
    m_state->tags().loadViewerTagRanges(std::nullopt, false);
    EXPECT_EQ(m_state->tags().viewerTagRangesURL(), std::nullopt);
}

TEST_F(AppStateTagRangesTest, WithoutATagStoreThereAreNoRangesAndNoFile) {
    // Changes the inputs for a second state only; the fixture's own state has already been built
    // with its store.
    m_services.inputs.makeUserTagStore = nullptr;
    std::unique_ptr<AppState> storeless = m_services.makeState();
    // An old range is put in place first, so that an empty list afterwards proves the load cleared
    // it.
    storeless->tags().setViewerTagRanges({{MomentInterval(1, 2), {"Old"}, {}}});
    storeless->tags().loadViewerTagRanges(m_clips / "a.mov", false);
    // Checked without waiting: with no store, no background load is started at all.
    EXPECT_FALSE(storeless->tags().isLoadingViewerTagRanges());
    EXPECT_EQ(storeless->tags().viewerTagRanges(), std::vector<ViewerTagRange>{});
    EXPECT_EQ(storeless->tags().viewerTagRangesURL(), std::nullopt);
}

TEST_F(AppStateTagRangesTest, TheMomentCommandsAreEnabledByTheRangeRulesAtTheViewersPlayhead) {
    const fs::path talk = m_clips / "talk.mp3";
    // This Moment is in no store and its tag id is random. Enablement depends only on the
    // interval, the file and the playhead, so no row is needed.
    m_state->tags().setSelectedInspectorMoment(SelectedInspectorMoment{talk, Uuid::random(), MomentInterval(10, 20)});
    // The Moment runs from 10 to 20. At 12 all three edits fit. At 25 only the end can move, since
    // a start cannot pass the end and a split needs a point inside; at 4 only the start can move.
    // At 10.0004 the start counts as unmoved, yet the end may still move there and the split is
    // allowed.
    const struct {
        double playhead;
        bool start, end, split;
    } cases[] = {
        {10.0004, false, true, true},  // within the start's tolerance
        {12, true, true, true},
        {10, false, false, false},     // at the start
        {20, false, false, false},     // at the end
        {20.0003, false, false, false},
        {25, false, true, false},
        {30, false, true, false},      // the viewer holds the playhead to the duration
        {4, true, false, false},
    };
    for (const auto& c : cases) {
        playAudio(talk, 30, c.playhead);
        EXPECT_EQ(m_state->tags().viewerPlaybackPosition(talk), (ViewerPlaybackPosition{c.playhead, 30})) << c.playhead;
        EXPECT_EQ(m_state->tags().canSetMomentStartToPlayhead(), c.start) << c.playhead;
        EXPECT_EQ(m_state->tags().canSetMomentEndToPlayhead(), c.end) << c.playhead;
        EXPECT_EQ(m_state->tags().canSplitMomentAtPlayhead(), c.split) << c.playhead;
    }

    // Found through a link to the file; not in another mode or for another file.
    playAudio(m_clips / "talk-link.mp3", 30, 12);
    // The viewer holds the link's path while the Moment names talk.mp3, so the two are matched as
    // the same file and not by spelling.
    EXPECT_TRUE(m_state->tags().canSplitMomentAtPlayhead());
    // The audio viewer still holds the file at 12 s in each of these modes, so only the mode can
    // be what turns the commands off.
    for (ViewerMode mode : {ViewerMode::browser, ViewerMode::image, ViewerMode::document, ViewerMode::video}) {
        m_state->browserPresentation().setViewerMode(mode);
        EXPECT_EQ(m_state->tags().viewerPlaybackPosition(talk), std::nullopt);
        EXPECT_FALSE(m_state->tags().canSetMomentStartToPlayhead() || m_state->tags().canSetMomentEndToPlayhead() ||
                     m_state->tags().canSplitMomentAtPlayhead());
    }
    // Puts the audio viewer back in front, now with another file, so that the file alone makes the
    // difference.
    playAudio(m_clips / "b.mp3", 30, 12);
    EXPECT_EQ(m_state->tags().viewerPlaybackPosition(talk), std::nullopt);
    EXPECT_FALSE(m_state->tags().canSplitMomentAtPlayhead());
    m_state->tags().setSelectedInspectorMoment(std::nullopt);
    EXPECT_FALSE(m_state->tags().canSplitMomentAtPlayhead());
}

TEST_F(AppStateTagRangesTest, EditsAtThePlayheadKeepTheInspectorOnTheEditedMoment) {
    const UserTag beach = addTag("Beach");
    const fs::path talk = m_clips / "talk.mp3";
    // Unlike the enablement rules, an edit changes the stored row, so the selected Moment below
    // has to match this file, tag and interval.
    assign(beach, talk, MomentInterval(10, 20));
    m_state->tags().setSelectedInspectorMoment(SelectedInspectorMoment{talk, beach.id, MomentInterval(10, 20)});

    playAudio(talk, 30, 12);
    // Moves the start from 10 to 12. The stored list below has one entry, so the Moment was
    // replaced and not copied.
    runEdit(&TagsState::setMomentStartToPlayhead);
    EXPECT_EQ(m_state->tags().selectedInspectorMoment(),
              (SelectedInspectorMoment{talk, beach.id, MomentInterval(12, 20)}));
    EXPECT_EQ(momentsOf(beach, talk), (std::vector<MomentInterval>{{12, 20}}));

    playAudio(talk, 30, 25);
    // Works on the Moment as the first edit left it, 12 to 20, and moves its end to 25.
    runEdit(&TagsState::setMomentEndToPlayhead);
    EXPECT_EQ(m_state->tags().selectedInspectorMoment(),
              (SelectedInspectorMoment{talk, beach.id, MomentInterval(12, 25)}));

    // The menu was built at 15 s; by the time the command runs the playhead
    // is past the end, where a start cannot go: nothing happens.
    playAudio(talk, 30, 15);
    ASSERT_TRUE(m_state->tags().canSetMomentStartToPlayhead());
    // Moves the playhead between the enablement check and the command. The command has to test the
    // rules again when it runs, because 26 lies past the end at 25.
    m_state->viewers().audioViewerState()->seek(26);
    runEdit(&TagsState::setMomentStartToPlayhead);
    EXPECT_EQ(m_state->tags().selectedInspectorMoment(),
              (SelectedInspectorMoment{talk, beach.id, MomentInterval(12, 25)}));
    // An edit ruled out by the playhead ends without a message, in contrast to the stale Moment at
    // the end of this test.
    EXPECT_EQ(m_state->userTags().errorMessage(), std::nullopt);
    EXPECT_EQ(momentsOf(beach, talk), (std::vector<MomentInterval>{{12, 25}}));

    m_state->viewers().audioViewerState()->seek(15);
    runEdit(&TagsState::splitMomentAtPlayhead);
    EXPECT_EQ(m_state->tags().selectedInspectorMoment(), std::nullopt) << "neither half is selected";
    // 12 to 25 cut at 15 gives two Moments that share the boundary, so no time is lost or covered
    // twice.
    EXPECT_EQ(momentsOf(beach, talk), (std::vector<MomentInterval>{{12, 15}, {15, 25}}));

    // A Moment the store no longer has: the controller says so and the selection stays.
    const SelectedInspectorMoment gone{talk, beach.id, MomentInterval(12, 25)};
    m_state->tags().setSelectedInspectorMoment(gone);
    // 14 lies inside 12 to 25, so the range rules allow the edit and the refusal comes from the
    // stored tags, where the split has left no such Moment.
    m_state->viewers().audioViewerState()->seek(14);
    runEdit(&TagsState::setMomentStartToPlayhead);
    EXPECT_EQ(m_state->tags().selectedInspectorMoment(), gone);
    EXPECT_EQ(m_state->userTags().errorMessage(), std::string(UserTagController::kStaleChangeMessage));
}

TEST_F(AppStateTagRangesTest, ExportsAndMergesCoverExactlyTheTaggedSecondsInTheGivenOrder) {
    // A padding other than 0 is stored so that the 0 expected in the request cannot simply be the
    // preference passed through.
    m_services.defaults->setValue(kClipExportPaddingSecondsKey, 0.5);
    const fs::path a = m_clips / "a.mov";
    auto recorded = std::make_shared<RecordedRequests>();
    m_state->merge().setMergeExportCalls(recorded);

    // Empty lists are tried first, while nothing has been recorded: neither an export request nor
    // a merge review may come of them.
    m_state->tags().exportTagRanges(a, {});
    m_state->tags().mergeTagRanges(a, {});
    EXPECT_TRUE(recorded->requests.empty());
    EXPECT_FALSE(m_state->merge().pendingMergeReview());

    // The later range is given first, so sorting by time would show up as a changed order.
    m_state->tags().exportTagRanges(a, {MomentInterval(5, 6), MomentInterval(1, 2.5)});
    ASSERT_EQ(recorded->requests.size(), 1u);
    const ClipExportRequest& request = recorded->requests.front();
    EXPECT_EQ(request.mediaURL, a.string());
    EXPECT_EQ(request.ranges, (std::vector<ClipRange>{{5, 6}, {1, 2.5}}));
    EXPECT_FALSE(request.merged);
    EXPECT_EQ(request.options.paddingSeconds, 0) << "the stored 0.5 s is not applied";
    // Only the padding is overridden; the sidecar choice still follows the stored options.
    EXPECT_EQ(request.options.writesSidecar, ClipExportOptions::load(*m_services.defaults).writesSidecar);
    EXPECT_FALSE(request.forceAsk);
    EXPECT_EQ(request.query, std::nullopt);

    m_state->tags().mergeTagRanges(a, {MomentInterval(5, 6), MomentInterval(1, 2.5)});
    // A merge waits in the review and does not go straight to an export, so its order is read from
    // the composition under review.
    ASSERT_TRUE(m_state->merge().pendingMergeReview());
    const auto labels = test::compositionLabels(m_state->merge().pendingMergeReview()->composition);
    // Compares the two ranges and the options and ignores what follows them. The labels must hold
    // at least three entries for this slice.
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
              (std::vector<std::string>{"range:" + a.string() + "@5-6", "range:" + a.string() + "@1-2.5",
                                        "options:webPlayback,0,sidecar,strip"}));
}

// The state's own service, as the application runs it: a clip of a source
// with a transcript gets the transcript's slice beside it (the stored
// options write a sidecar).
TEST_F(AppStateTagRangesTest, TheStatesExportWritesTheSourcesTranscriptBesideTheClip) {
    // The export really runs here, so it needs a file that can be decoded; a four-second test
    // picture is made for it.
    const fs::path talk = m_clips / "speech.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=25:duration=4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p " +
                    test::shellQuote(talk.string()));
    // The segments cover 0 to 1, 1 to 2 and 3 to 4, leaving a gap from 2 to 3. The cut at 2
    // therefore falls on no segment's inside, and which words belong to the clip is unambiguous.
    auto document = TranscriptSidecar::decodeAndValidate(
        R"({"schemaVersion":4,"engine":"fixture","sourceURL":")" + talk.string() +
        R"(","languageCode":"en-US","createdAt":"2026-01-02T03:04:05Z","durationSeconds":4,"processingSeconds":1,)"
        R"("fullText":"one two three","segments":[{"index":0,"startSeconds":0,"durationSeconds":1,"text":"one"},)"
        R"({"index":1,"startSeconds":1,"durationSeconds":1,"text":"two"},)"
        R"({"index":2,"startSeconds":3,"durationSeconds":1,"text":"three"}]})");
    ASSERT_TRUE(document) << document.failure().description();
    ASSERT_TRUE(TranscriptSidecar::write(document.value(), talk));
    // The sidecar depends on this stored option, so a changed default fails here and not as a
    // missing file further down.
    ASSERT_TRUE(ClipExportOptions::load(*m_services.defaults).writesSidecar);

    m_state->tags().exportTagRanges(talk, {MomentInterval(0, 2)});
    const ClipExportService& exports = m_state->clipExports();
    // Both conditions are needed: the service may not be exporting because it has not begun, and
    // output appears only once a clip is done. On a timeout the service's last note is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.isExporting() && !exports.lastOutputURLs().empty(); }, test::eventWaitMs()))
        << exports.lastNote().value_or("");
    ASSERT_EQ(exports.lastOutputURLs().size(), 1u);
    const fs::path clip = exports.lastOutputURLs().front();
    // The sidecar's name is the clip's full name, extension included, with the suffix added.
    auto sliced = TranscriptSidecar::loadFile(clip.string() + ".transcript.json");
    ASSERT_TRUE(sliced) << "no valid sidecar beside " << clip;
    std::vector<std::string> texts;
    for (const auto& segment : sliced.value().segments) texts.push_back(segment.text);
    // The clip covers 0 to 2, so "three", which starts at 3, is left out.
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
}

TEST_F(AppStateTagRangesTest, AnExportWhileAnotherRunsSaysSoAndStartsNothing) {
    std::atomic<bool> release = false;
    // Keeps the service busy until the flag is set or a stop is requested. The body loops away
    // from the test's thread, which has to go on to the second export, so the flag is atomic.
    TaskHandle running = m_state->clipExports().startOperation(
        BackgroundActivityKind::clipExport, "Export Moments", std::nullopt, "Failed", {},
        [&](const Uuid&, std::stop_token stop) {
            while (!release && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    m_state->tags().exportTagRanges(m_clips / "a.mov", {MomentInterval(1, 2)});
    // Checked without waiting: the refusal is reported during the call itself.
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), std::string(ClipExportService::kAlreadyRunningNote));
    // The operation refers to this local flag, so it is released and waited for before the test
    // returns.
    release = true;
    // The operation ends through the main thread: wait on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.isFinished() && !m_state->clipExports().isExporting(); }, test::eventWaitMs()));
    drain();
}

TEST_F(AppStateTagRangesTest, ShowingATagsMomentsOpensTheFilesFolderFilteredWithItsMomentsSearched) {
    const UserTag beach = addTag("Beach");
    assign(beach, m_clips / "talk.mp3", MomentInterval(1, 2));
    // Another folder is opened first, so that ending up in the clips folder shows a real
    // navigation.
    load(m_other);
    bool ended = false;
    m_state->tags().showMomentsForTag(beach.id, m_clips / "talk.mp3", [&] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, test::eventWaitMs()));
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), m_clips);
    EXPECT_EQ(m_state->tags().browserTagFilter(), std::vector<Uuid>{beach.id});
    EXPECT_EQ(m_state->search().searchScope(), SearchScope::transcripts);
    // The fallback text makes a tag without a query fail here, even if the search field were
    // empty.
    EXPECT_EQ(m_state->search().searchText(), m_state->tags().tagMomentsQuery({beach.id}).value_or("none"));
    EXPECT_EQ(m_state->browserPresentation().viewerMode(), ViewerMode::browser);
}

}  // namespace
}  // namespace tovrin
