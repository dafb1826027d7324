/*
 * Runs the coordinator's upkeep work against real files, SQLite stores and a jobs centre, then
 * checks what is left on disk, in the tables and in memory. One world object owns all of these;
 * the fixture inherits a world, and several table tests build a new one per case so that cases do
 * not affect each other. Operations return futures whose continuations need this thread, so tests
 * pump the Qt event loop instead of blocking, and often drain late events before checking.
 * Failures are provoked with temporary SQL triggers, removed folders or a store factory that
 * throws.
 */
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/volumes/volumes.h"
#include "folder_test_support.h"
#include "stores_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/room_to_spare.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <thread>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_transcriptioncoordinator_maintenance_tests");

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace tm = transcription_maintenance;

// Pumps events until the future has finished and only then reads it. Calling result() straight
// away would block this thread, and a continuation that has to run here could then never complete
// the future. An exception held by the future is rethrown to the caller.
template <typename T>
T await(QFuture<T> future) {
    while (!future.isFinished()) test::awaitEvents();
    // QFuture<void> has no result(), so waitForFinished() takes its place. It returns at once by
    // now, but it is still needed because it rethrows a stored exception.
    if constexpr (!std::is_void_v<T>) return future.result();
    else future.waitForFinished();
}

// Drains what is already queued, in 20 rounds of at most 5 ms each. A round returns early when the
// queue is empty, so this is no delay and guarantees nothing about work still running on another
// thread; waitUntil is for that.
void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop, sleeping until each next event, until done() holds;
// false after 30 s. The jobs' records change in continuations on this thread,
// so each change arrives as an event.
bool waitUntil(const std::function<bool()>& done) {
    bool expired = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] { expired = true; });
    // The timer does two jobs: it sets the limit, and its timeout is itself an event that wakes
    // the wait below. Without it, a condition that never comes true would leave the loop asleep
    // for good if no other event arrived.
    bound.start(std::chrono::seconds(30));
    // The condition is tested before the limit, so if it becomes true in the same round as the
    // timeout the answer is still true.
    while (!done()) {
        if (expired) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The real catalogue, noting which folders were listed, in order.
class NotingCatalog final : public FileCataloging {
public:
    // The name is noted when the listing is asked for, before the outcome is known. A folder that
    // cannot be listed therefore still appears, as Zebra does in the rescan test.
    std::future<FolderSnapshot> listFolder(const std::filesystem::path& folder) override {
        {
            // The lock covers only the list of names and is released before the real listing
            // starts, so a slow folder does not hold up a reader of listed().
            std::lock_guard lock(m_mutex);
            m_listed.push_back(folder.filename().string());
        }
        return m_inner.listFolder(folder);
    }
    // Passed on without being noted, so the expectations on listed() concern listFolder calls
    // alone.
    std::future<LiveFolderSnapshot> folderSnapshot(const std::filesystem::path& folder) override {
        return m_inner.folderSnapshot(folder);
    }
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop) override {
        return m_inner.enrichMetadata(std::move(item), stop);
    }
    // Returns a copy made under the lock, so the caller's list cannot change while a matcher walks
    // it.
    std::vector<std::string> listed() {
        std::lock_guard lock(m_mutex);
        return m_listed;
    }

private:
    FileCatalogService m_inner;
    std::mutex m_mutex;
    std::vector<std::string> m_listed;
};

// The two segments matter: the trash and relink tests expect exactly 2 rows in the segments table
// for each file indexed with this document.
TranscriptDocument document() {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.languageCode = "en-US";
    d.durationSeconds = 2;
    d.fullText = "hello there";
    d.segments.push_back({0, 0, 1, std::nullopt, "hello"});
    d.segments.push_back({1, 1, 1, std::nullopt, "there"});
    return d;
}

// Creates the file or truncates an existing one. The temporary stream is destroyed at the end of
// the statement, so the content is written and the file closed before the next line runs.
void touch(const std::filesystem::path& path) { std::ofstream(path) << "media"; }

// Stores, jobs centre and a coordinator over a fresh folder; one per table case.
struct CoordinatorWorld {
    // Declared first because the paths below are built from it, and members are initialised in
    // order of declaration. For the same reason it is destroyed last, after the stores whose files
    // lie inside it.
    test::TempFolder folder;
    std::filesystem::path media = folder / "Media";
    std::filesystem::path other = folder / "Other";
    std::filesystem::path support = folder / "Support";
    std::shared_ptr<TranscriptStore> store;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<NotingCatalog> catalog = std::make_shared<NotingCatalog>();
    std::shared_ptr<BackgroundActivityCenter> center;
    // Looked at when the store factory is called, not when the world is built. A test can
    // therefore set it after writing rows, provided that the coordinator has not yet asked for its
    // store.
    bool storeFails = false;
    std::unique_ptr<TranscriptionCoordinator> coordinator;
    std::vector<TranscriptCorpusChange> changes;

    CoordinatorWorld() {
        // The support folder has to exist before the stores below open their database files in it.
        for (const auto& dir : {media, other, support}) std::filesystem::create_directories(dir);
        store = std::make_shared<TranscriptStore>(support / "transcripts.sqlite");
        library = std::make_shared<LibraryStore>(LibraryStore::open(support / "library.sqlite"));
        center = std::make_shared<BackgroundActivityCenter>(support / "jobs-history.json", 50,
                                                            std::chrono::system_clock::now(),
                                                            [] { return std::chrono::system_clock::now(); }, 2.0);
        // The callbacks capture this, so a world must stay at the address where it was built;
        // copying or moving one would leave them pointing at the old object.
        coordinator = std::make_unique<TranscriptionCoordinator>(
            nullptr, catalog, std::make_shared<FileActionService>(), test::schedulerWithRoomToSpare(),
            [this]() -> std::shared_ptr<TranscriptStore> {
                if (storeFails) throw std::runtime_error("no index");
                // Hands the coordinator the very store that the test holds. Rows and triggers put
                // in through the test's own pointer are therefore what the coordinator meets.
                return store;
            },
            [this] { return library; }, nullptr, TranscriptionCoordinator::defaultBookmarkResolver);
        coordinator->setActivityCenter(center);
        coordinator->setCorpusDidChange([this](const TranscriptCorpusChange& change) { changes.push_back(change); });
    }
    // Late continuations run first, while the coordinator is still alive. The coordinator is then
    // released by hand, because the list its corpus callback appends to is declared after it and
    // would otherwise be destroyed before it.
    ~CoordinatorWorld() {
        settle();
        coordinator.reset();
    }

    // Builds a fully indexed file: media, sidecar and index row. It writes to the store directly,
    // so the coordinator records no status and reports no corpus change, and tests can count
    // changes from zero. The times of 100 s and 200 s are fixed values, not the files' real dates.
    std::string indexed(const std::filesystem::path& file) {
        touch(file);
        const auto d = document();
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(TranscriptSidecar::write(d, file));
        store->indexTranscript(file.string(), file.parent_path().string(), d, SystemTime(std::chrono::seconds(100)),
                               SystemTime(std::chrono::seconds(200)), d.effectiveCompletion());
        return file.string();
    }
    std::int64_t count(const std::string& sql, const std::string& bound = {}) { return test::queryInt(*store, sql, bound); }
    // The triggers that tests create through this are TEMP triggers. SQLite keeps those on the
    // connection that made them and never writes them to the database file, so they work only
    // because the coordinator uses the same store.
    void sql(const std::string& text) { test::executeSql(*store, text); }
    static std::filesystem::path trashFolder() { return test::trashFolder(); }
    // Matches by the beginning of the name, since the Trash may alter a name that is already
    // taken. The first match decides, and it counts only if its .trashinfo record exists too. The
    // Trash folder is shared between worlds, so callers need names that no other case uses.
    static bool inTrash(const std::string& name) {
        for (const auto& entry : std::filesystem::directory_iterator(trashFolder() / "files"))
            if (entry.path().filename().string().starts_with(name)) {
                const auto info = trashFolder() / "info" / (entry.path().filename().string() + ".trashinfo");
                return std::filesystem::exists(info);
            }
        return false;
    }
};

// Inheriting the world lets a test use its members without a prefix. GoogleTest builds a new
// fixture for each test, so each starts with fresh folders and stores.
struct CoordinatorFixture : ::testing::Test, CoordinatorWorld {};

// --- The companion-move guard ---

TEST_F(CoordinatorFixture, CompanionBarrierCounts) {
    // Gives one folder two spellings. The counts are expected under the real path only, so the
    // link must be resolved before counting; otherwise a move begun through the link would be held
    // under a separate key.
    std::filesystem::create_directory_symlink(media, folder / "MediaLink");
    const std::string a = media.string(), b = other.string(), link = (folder / "MediaLink").string();
    using Counts = std::map<std::string, std::int64_t>;
    // The steps share one coordinator and build on each other, so their order is part of the test.
    // Writing the counts as (a, b), they run (1, 1), (2, 2), then (3, 2) because a rename inside
    // one folder adds one and not two. Two refusals leave (3, 2), and the ends bring it to (2, 1),
    // (1, 1) and nothing.
    struct Step {
        const char* name;
        std::function<bool()> run;
        bool result;
        Counts counts;
    } steps[] = {
        {"both folders free", [&] { return coordinator->tryBeginCompanionMutation(a, b); }, true, {{a, 1}, {b, 1}}},
        {"the same pair again", [&] { return coordinator->tryBeginCompanionMutation(a, b); }, true, {{a, 2}, {b, 2}}},
        {"a rename inside one folder, through a link",
         [&] { return coordinator->tryBeginCompanionMutation(link, a); }, true, {{a, 3}, {b, 2}}},
        {"destination under a deletion barrier",
         [&] {
             // The barrier stays in force after this step, and the next one relies on it to be
             // refused with the same folder as the source.
             coordinator->setDeletionBarriers({b});
             return coordinator->tryBeginCompanionMutation(a, b);
         },
         false, {{a, 3}, {b, 2}}},
        {"source under a deletion barrier", [&] { return coordinator->tryBeginCompanionMutation(b, a); }, false,
         {{a, 3}, {b, 2}}},
        {"ending one move",
         [&] {
             coordinator->setDeletionBarriers({});
             // An end need not repeat its begin word for word. The rename begun as (link, a) is
             // ended as (a, link), and a move begun as (a, b) is ended as (b, a); only the set of
             // real folders counts.
             coordinator->endCompanionMutationBarrier(a, b);
             return true;
         },
         true, {{a, 2}, {b, 1}}},
        {"ending the rename", [&] { coordinator->endCompanionMutationBarrier(a, link); return true; }, true, {{a, 1}, {b, 1}}},
        {"the last end removes the entries", [&] { coordinator->endCompanionMutationBarrier(b, a); return true; }, true, {}},
        {"an end without a begin changes nothing", [&] { coordinator->endCompanionMutationBarrier(b, a); return true; }, true, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.run(), step.result);
        // Checked after refusals too: a refused begin must leave both counts alone, not raise the
        // free folder and stop at the blocked one.
        EXPECT_EQ(coordinator->companionMutationBarrierCounts(), step.counts);
    }
}

// --- Trash clean-up ---

TEST_F(CoordinatorFixture, TrashCleanUp) {
    // The cases show the order of the clean-up. A sidecar that cannot be trashed stops it before
    // the index is touched, so the row stays. When the index refuses, the sidecar is already in
    // the Trash. With no store at all there is no failure, and the corpus change is still
    // reported.
    enum class Setup { indexedWithSidecar, neverHadSidecar, sidecarIsFolder, noStore, indexRefuses };
    struct Case {
        const char* name;
        Setup setup;
        std::optional<const char*> failureTitle;
        bool rowRemains;
        bool sidecarInTrash;
        bool corpusChange;
    } cases[] = {
        {"indexed with its sidecar", Setup::indexedWithSidecar, std::nullopt, false, true, true},
        {"never had a sidecar", Setup::neverHadSidecar, std::nullopt, false, false, true},
        {"sidecar that is not a regular file", Setup::sidecarIsFolder, "Transcript Cleanup Needs Attention", true, false,
         false},
        {"no transcript store", Setup::noStore, std::nullopt, true, true, true},
        {"the index refuses the removal", Setup::indexRefuses, "Transcript Index Cleanup Needs Attention", true, true,
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorWorld f;
        // The running number gives each case its own file name, clip1.mov, clip2.mov and so on.
        // Without it the shared Trash could answer for a sidecar that an earlier case put there.
        const auto file = f.media / ("clip" + std::to_string(++n) + ".mov");
        const std::string path = f.indexed(file);
        // Set so that its disappearance can be checked below. The status must go in each case,
        // including those where the clean-up reports a failure.
        f.coordinator->setStatus(TranscriptStatus::queued(), path);
        if (c.setup == Setup::neverHadSidecar) std::filesystem::remove(TranscriptSidecar::url(file));
        if (c.setup == Setup::sidecarIsFolder) {
            std::filesystem::remove(TranscriptSidecar::url(file));
            std::filesystem::create_directory(TranscriptSidecar::url(file));
        }
        // Comes after indexed(), which wrote the row without the coordinator. The row therefore
        // exists, but the coordinator's own request for the store throws.
        if (c.setup == Setup::noStore) f.storeFails = true;
        if (c.setup == Setup::indexRefuses)
            f.sql("CREATE TEMP TRIGGER refuse BEFORE DELETE ON transcripts BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // The media itself has gone to the Trash first, as the Trash action does.
        await(FileActionService{}.moveToTrash(path));

        const auto failure = await(f.coordinator->cleanUpAfterTrash(path));
        EXPECT_EQ(failure.has_value(), c.failureTitle.has_value());
        if (failure && c.failureTitle) {
            EXPECT_EQ(failure->presentation.title, *c.failureTitle);
        }
        EXPECT_FALSE(f.coordinator->statusByPath().contains(path));
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", path), c.rowRemains ? 1 : 0);
        // A file's segments stay or go together with its transcript row: 2 when the removal was
        // refused or never tried, otherwise 0.
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM segments WHERE file_path = ?", path), c.rowRemains ? 2 : 0);
        EXPECT_EQ(inTrash(file.filename().string() + ".transcript.json"), c.sidecarInTrash);
        // An ASSERT, because changes[0] is read below and an empty vector has no such element.
        ASSERT_EQ(f.changes.size(), c.corpusChange ? 1u : 0u);
        if (c.corpusChange) {
            EXPECT_EQ(f.changes[0].reason, TranscriptCorpusChangeReason::transcriptRemoved);
            EXPECT_EQ(f.changes[0].affectedScope, TranscriptCorpusAffectedScope::directories({f.media.string()}));
            EXPECT_EQ(f.changes[0].phase, TranscriptCorpusChangePhase::settled);
        }
    }
}

TEST_F(CoordinatorFixture, TrashSidecarRefusesWhatIsNoSidecarOfTheFolder) {
    touch(media / "a.mov.transcript.json");
    touch(other / "b.mov.transcript.json");
    touch(media / "notes.txt");
    std::filesystem::create_directory(media / "d.mov.transcript.json");
    // The link points to a sidecar that is itself acceptable, so its refusal can only come from
    // its being a link.
    std::filesystem::create_symlink(media / "a.mov.transcript.json", media / "l.mov.transcript.json");
    struct Case {
        std::string sidecar;
        std::optional<bool> result;  // nothing: refused as an invalid sidecar path
    } cases[] = {
        {(media / "notes.txt").string(), std::nullopt},
        {(other / "b.mov.transcript.json").string(), std::nullopt},
        {(media / "d.mov.transcript.json").string(), std::nullopt},
        {(media / "l.mov.transcript.json").string(), std::nullopt},
        {(media / "missing.mov.transcript.json").string(), false},
        {(media / "a.mov.transcript.json").string(), true},
    };
    // The accepted sidecar is last in the table for a reason: the link case points to it, and
    // trashing it earlier would leave that link dangling. A missing sidecar gives false and no
    // exception, since there is nothing to remove.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sidecar);
        auto future = coordinator->trashSidecar(c.sidecar, media.string());
        while (!future.isFinished()) test::awaitEvents();
        if (c.result) {
            EXPECT_EQ(future.result(), *c.result);
        } else {
            try {
                // Rethrows the exception stored in the future. The line after it is reached only
                // when the path was accepted, which is why it records a failure.
                future.waitForFinished();
                ADD_FAILURE() << "accepted";
            } catch (const TranscriptDeletionError& error) {
                EXPECT_EQ(error.kind(), TranscriptDeletionError::Kind::invalidSidecarPath);
                EXPECT_EQ(error.path(), c.sidecar);
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(media / "a.mov.transcript.json"));
    EXPECT_TRUE(inTrash("a.mov.transcript.json"));
}

// --- Relink after a rename or move ---

TEST_F(CoordinatorFixture, RelinkCarriesStateAndIndexRowsOver) {
    // The two cases are the extremes. One has all the state that can travel with a file, the other
    // only index rows, so state made up for the new path would show in the second.
    struct Case {
        const char* name;
        bool hadStatus;
        bool excluded;
        bool skipped;
        bool settled;
    } cases[] = {
        {"everything moves", true, true, true, true},
        {"no status, no exclusion: only the rows move", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorWorld f;
        const std::string oldPath = f.indexed(f.media / "old.mov");
        const std::string newPath = (f.other / "new.mov").string();
        // Read before the move and compared afterwards: the status is carried over as it stood,
        // still holding this earlier summary.
        const auto summary = *f.store->summary(oldPath);
        if (c.hadStatus) f.coordinator->setStatus(TranscriptStatus::transcribed(summary), oldPath);
        // Gives the new path a status of its own. It must be replaced when the old path had one
        // and survive when it had none, so a relink never clears it with an empty value.
        f.coordinator->setStatus(TranscriptStatus::noAudio(), newPath);
        if (c.excluded) await(f.coordinator->setAutomaticTranscriptionExcluded(oldPath, true));
        if (c.skipped) f.coordinator->setSessionSkippedPaths({oldPath});
        // Media and sidecar are moved here, before the relink, which is then handed both paths.
        // The bookmark check further down needs the file to be at its new place.
        std::filesystem::rename(oldPath, newPath);
        std::filesystem::rename(TranscriptSidecar::url(oldPath), TranscriptSidecar::url(newPath));
        int statusSignals = 0;
        QObject::connect(f.coordinator.get(), &TranscriptionCoordinator::statusByPathChanged, [&] { ++statusSignals; });
        int callbacks = 0;
        f.coordinator->setStatusDidChange([&](const std::string&, const TranscriptStatus&) { ++callbacks; });
        // The counters and this list start only after the set-up, so what they hold comes from the
        // relink alone.
        f.changes.clear();

        await(f.coordinator->relinkMovedTranscript(oldPath, newPath));
        settle();

        EXPECT_FALSE(f.coordinator->statusByPath().contains(oldPath));
        EXPECT_EQ(f.coordinator->transcriptStatus(newPath),
                  c.hadStatus ? TranscriptStatus::transcribed(summary) : TranscriptStatus::noAudio());
        // Carrying a status over raises the signal twice; with none to carry it is not raised at
        // all. The status callback stays silent in both cases, so code that listens to it is not
        // told of a relink.
        EXPECT_EQ(statusSignals, c.hadStatus ? 2 : 0);
        EXPECT_EQ(callbacks, 0);
        EXPECT_EQ(f.coordinator->sessionSkippedPaths(), c.skipped ? std::set<std::string>{newPath} : std::set<std::string>{});
        EXPECT_EQ(f.coordinator->automaticExclusionPaths(),
                  c.excluded ? std::set<std::string>{newPath} : std::set<std::string>{});
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", newPath), 1);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM transcripts WHERE directory_path = ?", f.other.string()), 1);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM segments WHERE file_path = ?", newPath), 2);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM segments WHERE file_path = ?", oldPath), 0);
        const auto exclusions = f.store->exclusions();
        if (c.excluded) {
            ASSERT_EQ(exclusions.size(), 1u);
            EXPECT_EQ(exclusions[0].filePath, newPath);
            EXPECT_EQ(exclusions[0].directoryPath, f.other.string());
            ASSERT_TRUE(exclusions[0].bookmark);
            EXPECT_EQ(resolveMediaLocator(*exclusions[0].bookmark), newPath);
        } else {
            EXPECT_THAT(exclusions, IsEmpty());
        }
        // One change names both folders, so a listener that refreshes by folder drops the old
        // entry and picks up the new one from a single report.
        ASSERT_EQ(f.changes.size(), 1u);
        EXPECT_EQ(f.changes[0].reason, TranscriptCorpusChangeReason::sidecarAdopted);
        EXPECT_EQ(f.changes[0].affectedScope,
                  TranscriptCorpusAffectedScope::directories({f.media.string(), f.other.string()}));
    }
}

TEST_F(CoordinatorFixture, RelinkToTheSamePathOrOntoAnotherRow) {
    const std::string path = indexed(media / "a.mov");
    std::filesystem::create_directory_symlink(media, folder / "Link");
    coordinator->setStatus(TranscriptStatus::queued(), path);
    // Both spellings lead to the same file, so this counts as no move: no corpus change, and the
    // status stays where it is. Comparing the plain strings would see two different paths.
    await(coordinator->relinkMovedTranscript(path, (folder / "Link" / "a.mov").string()));
    EXPECT_THAT(changes, IsEmpty());
    EXPECT_EQ(coordinator->transcriptStatus(path), TranscriptStatus::queued());

    // The new path already has a row: the index keeps the old path, the state has moved.
    const std::string taken = indexed(other / "b.mov");
    coordinator->setSessionSkippedPaths({path});
    // The state in memory moves even though the index refuses, and it is not moved back. Status
    // and skip are therefore found under the new path while the old row remains, and no corpus
    // change is reported because the index did not change.
    await(coordinator->relinkMovedTranscript(path, taken));
    settle();
    EXPECT_EQ(coordinator->storeErrorMessage(),
              "The moved transcript could not be relinked in the derived index.\n\nCode: TVR-TRN-0005");
    EXPECT_EQ(coordinator->transcriptStatus(taken), TranscriptStatus::queued());
    EXPECT_EQ(coordinator->sessionSkippedPaths(), std::set<std::string>{taken});
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", path), 1);
    EXPECT_THAT(changes, IsEmpty());
}

// --- Automatic exclusions ---

TEST_F(CoordinatorFixture, ExclusionEffectsOnActivitiesAndStatuses) {
    // The four places differ in what still counts towards the folder's activity. Only a file that
    // is waiting as a pending request is taken out of the totals; an idle or active one leaves the
    // total at 3.
    enum class Where { idle, queuedInActivity, lastOfActivity, active };
    struct Case {
        const char* name;
        Where where;
        std::int64_t totalAfter;
        bool pendingAfter;
    } cases[] = {
        {"neither queued nor running", Where::idle, 3, false},
        {"queued in an activity of 3 with 1 done", Where::queuedInActivity, 2, false},
        {"the last file left of its activity", Where::lastOfActivity, 1, false},
        {"the file being transcribed keeps counting", Where::active, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorWorld f;
        const std::string path = (f.media / "a.mov").string();
        touch(path);
        const std::string folderPath = f.media.string();
        f.coordinator->setStatus(TranscriptStatus::queued(), path);
        f.coordinator->setSessionSkippedPaths({path});
        TranscriptionCoordinator::DirectoryActivity activity;
        activity.id = Uuid::random();
        // The total is set by hand and need not match the two work paths below. Removing one
        // waiting file gives 3 - 1 = 2, or 2 - 1 = 1 for the last file left, which then equals the
        // one already completed.
        activity.totalCount = c.where == Where::lastOfActivity ? 2 : 3;
        activity.completedCount = 1;
        activity.workPaths = {"/elsewhere/done.mov", path};
        activity.completionByPath = {{"/elsewhere/done.mov", 1.0}, {path, 0.0}};
        activity.estimatedWorkByPath = {{path, 12.0}};
        f.coordinator->setDirectoryActivities({{folderPath, activity}});
        // Only these two cases have a pending request. The idle and active files are listed in the
        // activity just the same, which shows that being listed there is not enough to be taken
        // out.
        if (c.where == Where::queuedInActivity || c.where == Where::lastOfActivity) {
            TranscriptionCoordinator::PendingRequestContext context;
            context.id = Uuid::random();
            context.work.assetID = "asset-a";
            context.path = path;
            context.directoryPath = folderPath;
            f.coordinator->setPendingRequestContexts({{"asset-a", context}});
        }
        if (c.where == Where::active) f.coordinator->setActivePath(path);

        await(f.coordinator->setAutomaticTranscriptionExcluded(path, true));
        settle();

        EXPECT_EQ(f.coordinator->automaticExclusionPaths(), std::set<std::string>{path});
        // The lasting exclusion takes over from the skip that held for the session, so the path
        // must not remain in both sets.
        EXPECT_THAT(f.coordinator->sessionSkippedPaths(), IsEmpty());
        EXPECT_EQ(f.coordinator->transcriptStatus(path), TranscriptStatus::queued());
        EXPECT_EQ(f.coordinator->pendingRequestContexts().empty(), !c.pendingAfter);
        const auto& activities = f.coordinator->directoryActivities();
        // The totals are checked only while the folder still has an activity, since taking out its
        // last waiting file may end it. The expectations before and after this block hold either
        // way.
        if (activities.contains(folderPath)) {
            const auto& after = activities.at(folderPath);
            EXPECT_EQ(after.totalCount, c.totalAfter);
            // The path must leave the work list, the completion map and the estimates together. An
            // entry left behind in one of them would still weigh on the folder's progress.
            const bool removed = c.where == Where::queuedInActivity || c.where == Where::lastOfActivity;
            EXPECT_EQ(std::count(after.workPaths.begin(), after.workPaths.end(), path), removed ? 0 : 1);
            EXPECT_EQ(after.completionByPath.contains(path), !removed);
            EXPECT_EQ(after.estimatedWorkByPath.contains(path), !removed);
        }
        const auto rows = f.store->exclusions();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].filePath, path);
        EXPECT_EQ(rows[0].directoryPath, folderPath);
        ASSERT_TRUE(rows[0].bookmark);
        EXPECT_EQ(resolveMediaLocator(*rows[0].bookmark), path);
        EXPECT_TRUE(rows[0].mediaModifiedAt);
    }
}

TEST_F(CoordinatorFixture, IncludingAgainAndFailedExclusionWrites) {
    const std::string path = (media / "a.mov").string();
    touch(path);
    await(coordinator->setAutomaticTranscriptionExcluded(path, true));
    // Set to show that including a file again clears its session skip as well as its exclusion.
    coordinator->setSessionSkippedPaths({path});
    // The folder is not enabled: only the exclusion goes.
    await(coordinator->setAutomaticTranscriptionExcluded(path, false));
    settle();
    EXPECT_THAT(store->exclusions(), IsEmpty());
    EXPECT_THAT(coordinator->automaticExclusionPaths(), IsEmpty());
    EXPECT_THAT(coordinator->sessionSkippedPaths(), IsEmpty());
    EXPECT_THAT(coordinator->pendingRequestContexts(), IsEmpty());
    EXPECT_THAT(catalog->listed(), IsEmpty());

    // In an enabled folder, including it again runs the folder's status pass.
    coordinator->setQuiescingForOwnershipHandoff(true);  // no worker in this test
    // From here the folder is enabled, so lifting the exclusion has a further effect: it lists the
    // folder again. Setting the exclusion does not, which is why one listing is expected after the
    // pair of calls.
    coordinator->setEnabledDirectories({media.string()});
    await(coordinator->setAutomaticTranscriptionExcluded(path, true));
    await(coordinator->setAutomaticTranscriptionExcluded(path, false));
    settle();
    EXPECT_THAT(catalog->listed(), ElementsAre("Media"));
    // A file that is gone is not looked for.
    await(coordinator->setAutomaticTranscriptionExcluded(path, true));
    std::filesystem::remove(path);
    await(coordinator->setAutomaticTranscriptionExcluded(path, false));
    settle();
    // Still the single listing from before. The exclusion of a deleted file is lifted without
    // another pass over the folder.
    EXPECT_THAT(catalog->listed(), ElementsAre("Media"));
    // Clears the ground for the failure below: no enabled folder that could be listed, and no
    // older message that could be mistaken for the new one.
    coordinator->setEnabledDirectories({});
    coordinator->setStoreErrorMessage(std::nullopt);
    touch(path);

    // Has to exist before the refused write, so that the record looked for below falls within the
    // capture.
    test::LogCapture log;
    sql("CREATE TEMP TRIGGER refuse BEFORE INSERT ON transcription_exclusions BEGIN SELECT RAISE(ABORT, 'refused'); END");
    await(coordinator->setAutomaticTranscriptionExcluded(path, true));
    settle();
    EXPECT_EQ(coordinator->storeErrorMessage(),
              "The automatic transcription exclusion could not be updated.\n\nCode: TVR-IDX-0002");
    // The set in memory must agree with the table. As the insert was refused, the path may not
    // appear as excluded, or the exclusion would vanish at the next start.
    EXPECT_THAT(coordinator->automaticExclusionPaths(), IsEmpty());
    bool reported = false;
    for (const auto& record : log.records())
        reported |= record.category == "Index" && record.line.find("TVR-IDX-0002") != std::string::npos;
    EXPECT_TRUE(reported);
}

// --- Statuses of files and sidecars found beside exports ---

TEST_F(CoordinatorFixture, ExportedSidecarsAreIndexedOrReported) {
    const auto withSidecar = media / "clip.mov";
    touch(withSidecar);
    ASSERT_TRUE(TranscriptSidecar::write(document(), withSidecar));
    const auto without = media / "plain.mov";
    touch(without);
    EXPECT_EQ(coordinator->transcriptStatus((media / "never.mov").string()), TranscriptStatus::none());

    // One call covers both files. The one without a sidecar is passed over without an error and
    // does not keep the other from being indexed.
    await(coordinator->indexExportedSidecars({withSidecar.string(), without.string()}));
    settle();
    const auto summary = store->summary(withSidecar.string());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->directoryPath, media.string());
    // The status is built from the summary that the store returns, so it must match the row just
    // written and not the sidecar's text.
    EXPECT_EQ(coordinator->transcriptStatus(withSidecar.string()), TranscriptStatus::transcribed(*summary));
    EXPECT_FALSE(store->summary(without.string()));
    EXPECT_EQ(coordinator->storeErrorMessage(), std::nullopt);

    // A sidecar that is no transcript is not adopted, silently; only a failing index write is reported.
    const auto broken = media / "broken.mov";
    touch(broken);
    std::ofstream(TranscriptSidecar::url(broken)) << "{ not json";
    await(coordinator->indexExportedSidecars({broken.string()}));
    settle();
    EXPECT_FALSE(store->summary(broken.string()));
    EXPECT_EQ(coordinator->transcriptStatus(broken.string()), TranscriptStatus::none());
    EXPECT_EQ(coordinator->storeErrorMessage(), std::nullopt);
    // Created only now, because the adoption checked above needs inserts to work. From here on a
    // valid sidecar fails at the index write alone.
    sql("CREATE TEMP TRIGGER refuse BEFORE INSERT ON transcripts BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto refused = media / "refused.mov";
    touch(refused);
    ASSERT_TRUE(TranscriptSidecar::write(document(), refused));
    await(coordinator->indexExportedSidecars({refused.string()}));
    settle();
    // A refused index write leaves the file without a status; the error message is the only trace,
    // so the file is not shown as transcribed when the index has no row for it.
    EXPECT_EQ(coordinator->transcriptStatus(refused.string()), TranscriptStatus::none());
    EXPECT_EQ(coordinator->storeErrorMessage(),
              "A transcript sidecar was found but could not be added to the index.\n\nCode: TVR-TRN-0005");
}

TEST_F(CoordinatorFixture, SidecarListingBookmarkResolverAndBackfill) {
    // The files are made in reverse order of name. Directory iteration promises no order, so the
    // sorted result expected below has to come from the listing function.
    touch(media / "b.mov.transcript.json");
    touch(media / "a.mov.transcript.json");
    EXPECT_THAT(await(TranscriptionCoordinator::listSidecarFiles(media.string())),
                ElementsAre((media / "a.mov.transcript.json").string(), (media / "b.mov.transcript.json").string()));
    auto missing = TranscriptionCoordinator::listSidecarFiles((media / "nope").string());
    while (!missing.isFinished()) test::awaitEvents();
    // The wait above is written out so that only this call may throw. A missing folder is an error
    // and not an empty list, which lets callers tell the two apart.
    EXPECT_THROW(missing.waitForFinished(), std::filesystem::filesystem_error);

    const std::string path = indexed(media / "clip.mov");
    const auto bytes = makeFolderLocator(path);
    ASSERT_TRUE(bytes);
    // This constructor copies the bytes, so the array does not depend on the locator's buffer.
    const QByteArray bookmark(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    EXPECT_EQ(TranscriptionCoordinator::defaultBookmarkResolver(bookmark), QUrl::fromLocalFile(QString::fromStdString(path)));
    // Bytes that are no locator give an empty optional and not an exception.
    EXPECT_EQ(TranscriptionCoordinator::defaultBookmarkResolver("garbage"), std::nullopt);

    // Needs both halves: the summaries say which rows exist, and the fresh listing says which
    // files are there. indexed() hands the store no bookmark, so this call is what the check below
    // is about.
    await(coordinator->backfillMediaBookmarks(store->summaries(media.string()),
                                              FileCatalogService::listFolderNow(media).items, media.string(), store));
    const auto stored = store->bookmarks(media.string());
    ASSERT_TRUE(stored.contains(path));
    EXPECT_EQ(resolveMediaLocator(stored.at(path)), path);
}

// --- The rescan job ---

TEST_F(CoordinatorFixture, RescanOrderMessagesGuardAndRetry) {
    std::vector<std::string> folders;
    for (const char* name : {"archive", "Music", "Zebra"}) {
        std::filesystem::create_directories(folder / name);
        touch(folder / name / "notes.txt");
        folders.push_back((folder / name).string());
    }
    // The path stays in the enabled set although the folder is gone. That makes one of three
    // folders fail while the other two can still be reconciled.
    std::filesystem::remove_all(folder / "Zebra");  // cannot be listed
    coordinator->setEnabledDirectories({folders.begin(), folders.end()});
    int rescanSignals = 0;
    QObject::connect(coordinator.get(), &TranscriptionCoordinator::isManualRescanRunningChanged, [&] { ++rescanSignals; });

    // Nothing has pumped events yet when the flag is checked, so it must be set inside the call.
    // That is also what lets the second call see a running rescan and finish at once.
    auto first = coordinator->rescanAllFolders();
    EXPECT_TRUE(coordinator->isManualRescanRunning());
    auto second = coordinator->rescanAllFolders();  // starts nothing while the first runs
    EXPECT_TRUE(second.isFinished());
    await(first);
    settle();

    EXPECT_FALSE(coordinator->isManualRescanRunning());
    EXPECT_EQ(rescanSignals, 2);
    // Capitals come before small letters in byte order, so archive is last even though it was
    // created first. The failing Zebra in the middle does not stop the pass.
    EXPECT_THAT(catalog->listed(), ElementsAre("Music", "Zebra", "archive"));
    ASSERT_EQ(center->records().size(), 1u);
    // A copy, because the Retry below removes this record from the centre while its id, title and
    // magnitude are still needed.
    const auto job = center->records()[0];
    EXPECT_EQ(job.kind, BackgroundActivityKind::rescan);
    EXPECT_EQ(job.title, "Rescan Transcription Folders");
    EXPECT_EQ(job.magnitude, "3 enabled folders");
    EXPECT_EQ(job.state, BackgroundActivityState::failed);
    EXPECT_EQ(job.message, "Rescan could not reconcile 1 folder. Reconciled 2 other folders.");
    EXPECT_EQ(job.recoverySuggestion, "Reconnect or unlock unavailable folders, then choose Retry.");
    ASSERT_TRUE(job.failure);
    EXPECT_EQ(job.failure->code, TovrinErrorCode::folderLoadFailed);
    EXPECT_EQ(job.failure->diagnosticContext.itemCount(), 1);
    EXPECT_TRUE(job.capabilities.canRetry);

    // Retry rescans the first run's folders, whatever is enabled now.
    coordinator->setEnabledDirectories({folders[0]});
    center->requestRetry(job.id);
    settle();
    // The centre drops the failed record as it hands the Retry over.
    EXPECT_TRUE(waitUntil([&] {
        // The list may be empty for a moment between the dropped record and the new one, so
        // emptiness is ruled out before the first element is read.
        return !center->records().empty() && center->records()[0].state != BackgroundActivityState::running;
    }));
    ASSERT_EQ(center->records().size(), 1u);
    const auto retried = center->records()[0];
    // The Retry is a new job with its own id. It keeps the title and the magnitude of 3 folders
    // although only one is enabled by now.
    EXPECT_NE(retried.id, job.id);
    EXPECT_EQ(retried.title, job.title);
    EXPECT_EQ(retried.magnitude, job.magnitude);
    // Only the first folder is enabled now, so the other two count as unreconciled.
    EXPECT_EQ(retried.message, "Rescan could not reconcile 2 folders. Reconciled 1 other folder.");
    // The Retry listed archive alone. Folders that are no longer enabled are counted as
    // unreconciled without being opened.
    EXPECT_THAT(catalog->listed(), ElementsAre("Music", "Zebra", "archive", "archive"));
}

TEST_F(CoordinatorFixture, RescanWithoutFoldersOneFolderOrDuringARebuild) {
    // With no enabled folders the call finishes without creating a job, so the user sees no empty
    // rescan in the list.
    await(coordinator->rescanAllFolders());
    EXPECT_THAT(center->records(), IsEmpty());

    const std::string one = (folder / "Interviews").string();
    std::filesystem::create_directories(one);
    coordinator->setEnabledDirectories({one});
    await(coordinator->runRescanJob({one}, tm::singleFolderRescanTitle(one), tm::rescanMagnitude(1)));
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_EQ(center->records()[0].title, "Rescan Interviews");
    EXPECT_EQ(center->records()[0].state, BackgroundActivityState::succeeded);
    EXPECT_EQ(center->records()[0].message.value_or("none"),
              "Reconciled 1 enabled folder. Newly queued transcriptions continue as separate Jobs.");

    std::filesystem::remove_all(one);
    await(coordinator->runRescanJob({one}, tm::singleFolderRescanTitle(one), tm::rescanMagnitude(1)));
    ASSERT_EQ(center->records().size(), 2u);
    // Looked up by state because the centre now holds the earlier success too, and the test does
    // not depend on the order of the records.
    const auto failed = std::find_if(center->records().begin(), center->records().end(),
                                     [](const auto& r) { return r.state == BackgroundActivityState::failed; });
    ASSERT_NE(failed, center->records().end());
    EXPECT_EQ(failed->message, "Rescan could not reconcile 1 folder. No enabled folders were reconciled.");

    // Left running on purpose, so that the rescan request below arrives while the index is being
    // rebuilt. The flag must already be set when the call returns.
    auto rebuild = coordinator->rebuildTranscriptIndex();
    EXPECT_TRUE(coordinator->isRebuildingIndex());
    // Counted after the rebuild has started, so that its own job is included and any increase
    // could only come from the rescan.
    const auto before = center->records().size();
    await(coordinator->rescanAllFolders());
    EXPECT_EQ(center->records().size(), before + 0);  // the rebuild's own job only
    await(rebuild);
    EXPECT_FALSE(coordinator->isRebuildingIndex());
}

TEST_F(CoordinatorFixture, IndexRebuildFromSidecarsAndItsRetry) {
    const std::string kept = indexed(media / "kept.mov");
    // A row whose media and sidecar do not exist. Since a rebuild starts from the sidecars it
    // finds, this row must be gone afterwards: 2 rows before, 1 after.
    sql("INSERT INTO transcripts (file_path, directory_path, language, engine, duration_seconds, segment_count,"
        " media_mtime, sidecar_mtime, indexed_at) VALUES ('/gone/x.mov', '/gone', 'en', 'e', 1, 0, 0, 0, 0)");
    coordinator->setEnabledDirectories({media.string()});
    changes.clear();
    await(coordinator->rebuildTranscriptIndex());
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", kept), 1);
    // Listeners are told twice, once when the rebuild begins and once when the index is settled
    // again, so the order of the phases is checked as well as their number.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].phase, TranscriptCorpusChangePhase::rebuilding);
    EXPECT_EQ(changes[1].phase, TranscriptCorpusChangePhase::settled);
    EXPECT_EQ(changes[1].reason, TranscriptCorpusChangeReason::indexRebuild);
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_EQ(center->records()[0].title, "Rebuild Transcript Search");
    EXPECT_EQ(center->records()[0].state, BackgroundActivityState::succeeded);

    // A failing rebuild reports itself, throws, and its Retry runs it again.
    sql("CREATE TEMP TRIGGER refuse BEFORE DELETE ON transcripts BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto failing = coordinator->rebuildTranscriptIndex();
    while (!failing.isFinished()) test::awaitEvents();
    // The failure reaches two places: the caller through the future, and the user through the
    // failed job that the lines below look for.
    EXPECT_ANY_THROW(failing.waitForFinished());
    settle();
    const auto isFailed = [](const BackgroundActivityRecord& r) { return r.state == BackgroundActivityState::failed; };
    const auto found = std::find_if(center->records().begin(), center->records().end(), isFailed);
    ASSERT_NE(found, center->records().end());
    // Copied out before the Retry, as the centre drops the failed record and the iterator would
    // then no longer be valid.
    const auto failed = *found;
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(failed.failure->code, TovrinErrorCode::indexRebuildFailed);
    // The trigger has to go before the Retry, or the second run would be refused in the same way.
    sql("DROP TRIGGER refuse");
    center->requestRetry(failed.id);
    const auto succeeded = [&] {
        return std::count_if(center->records().begin(), center->records().end(), [](const auto& r) {
            return r.state == BackgroundActivityState::succeeded;
        });
    };
    // Two successes are the first rebuild and the retried one. The wait is needed because
    // requestRetry returns no future that the test could await.
    EXPECT_TRUE(waitUntil([&] { return succeeded() == 2; }));
    EXPECT_EQ(succeeded(), 2);
    EXPECT_EQ(std::count_if(center->records().begin(), center->records().end(), isFailed), 0);
}

}  // namespace
}  // namespace tovrin
