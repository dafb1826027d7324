// The coordinator's maintenance operations over real stores, sidecars, links
// and the freedesktop Trash in a temporary folder: the folder transcription
// setting, the index rebuild job, the single-folder rescan, turning a folder
// off with its transcripts deleted, and the transcript panel's segments.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/fileops/freedesktop_trash.h"
#include "Tovrin/search/transcript_search_error.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/volumes/volumes.h"
#include "folder_test_support.h"
#include "stores_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_transcriptioncoordinator_operations_tests");

namespace tovrin {
namespace {

namespace fs = std::filesystem;
namespace tm = transcription_maintenance;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Kind = TranscriptStatus::Kind;
using Stage = TranscriptDeletionFailure::Stage;
using S = TranscriptionCoordinator::DirectoryControlState;
using std::chrono::seconds;
using test::await;
using test::failuresLogged;
using test::finishes;
using test::processUntil;
using test::setModified;
using test::trashFolder;
using test::writeBytes;

// Media files get this time and their sidecars one ten seconds later. indexRow writes the same
// pair into the index, so row and files agree about their age.
const SystemTime kBase = SystemTime(seconds(1'700'000'000));

// The error a failed future holds, as its what(); empty when it succeeded.
std::string failureOf(QFuture<void> future) {
    // Waits through the test helper first. The waitForFinished below is there for its other
    // effect: it rethrows the error that the future holds.
    finishes(future);
    try {
        future.waitForFinished();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Always two segments, the given text and then "there". A test that writes different texts to the
// index and to the sidecar can tell from the first segment which of them was read.
TranscriptDocument document(const std::string& text = "hello") {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.languageCode = "en-US";
    d.createdAt = kBase;
    d.durationSeconds = 2;
    d.fullText = text + " there";
    d.segments.push_back({0, 0, 1, std::nullopt, text});
    d.segments.push_back({1, 1, 1, std::nullopt, "there"});
    return d;
}

std::vector<std::string> texts(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> out;
    for (const auto& segment : segments) out.push_back(segment.text);
    return out;
}

// Whether the Trash holds a record of the original path, and its file.
bool trashed(const fs::path& original) {
    // The whole line is compared, with its line break. Without the break, the record of
    // a.mov.transcript.json would also match a search for a.mov.
    const std::string wanted = "Path=" + trashInfoPathEncoded(original.string()) + "\n";
    std::error_code error;
    // With the error code a Trash that does not exist yet gives an empty loop and the answer
    // false, where the plain form would throw.
    for (const auto& entry : fs::directory_iterator(trashFolder() / "info", error)) {
        std::ifstream in(entry.path());
        const std::string record((std::istreambuf_iterator<char>(in)), {});
        if (record.find(wanted) == std::string::npos) continue;
        // The record's name is the trashed file's name plus .trashinfo, so the stem of
        // both.mov.transcript.json.trashinfo is the name to look for under files. The first
        // matching record decides.
        return fs::exists(trashFolder() / "files" / entry.path().stem());
    }
    return false;
}

// The stores' world with a jobs centre that publishes every phase at once,
// and the enabled-folder notices counted.
struct World : test::StoresWorld {
    std::shared_ptr<BackgroundActivityCenter> center = std::make_shared<BackgroundActivityCenter>(
        support / "jobs-history.json", 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, 0.0);
    // The coordinator tells of its enabled folders in two ways: the signal counts here, the plain
    // callback in enabledCallbacks.
    int enabledNotices = 0;
    int enabledCallbacks = 0;

    // The observers capture this, so they must not be called once the counters are gone; the
    // destructor sees to that.
    World() {
        coordinator->setActivityCenter(center);
        coordinator->setEnabledDirectoriesDidChange([this] { ++enabledCallbacks; });
        QObject::connect(coordinator.get(), &TranscriptionCoordinator::enabledDirectoriesChanged,
                         [this] { ++enabledNotices; });
    }
    // Members of this struct are destroyed before those of its base, which holds the coordinator.
    // The call here lets the base finish while the centre, the counters and the phase lists are
    // still alive.
    ~World() { finish(); }  // before the centre goes

    // Media with a valid sidecar, and with its index row unless said otherwise.
    std::string transcribed(const fs::path& path, bool indexed = true, const std::string& text = "hello") {
        writeBytes(path, "RIFF-stand-in-media");
        // The time is set after the write, because writing stamps the file with the present time.
        // The same holds for the sidecar below.
        setModified(path, kBase);
        EXPECT_TRUE(TranscriptSidecar::write(document(text), path));
        setModified(TranscriptSidecar::url(path), kBase + seconds(10));
        if (indexed) indexRow(path.string(), text);
        return path.string();
    }
    // Writes the row straight into the store and looks at no file, so a test can have a row whose
    // media and sidecar do not exist. The folder column is the parent of the path as given.
    void indexRow(const std::string& path, const std::string& text = "hello") {
        const TranscriptDocument d = document(text);
        store->indexTranscript(path, fs::path(path).parent_path().string(), d, kBase, kBase + seconds(10),
                               d.effectiveCompletion());
    }
    // Sorted by path, so the tests can compare with a list in fixed order.
    std::vector<std::string> indexedPaths() {
        std::vector<std::string> paths;
        store->writer()->read([&](Connection& c) {
            Statement s = c.prepare("SELECT file_path FROM transcripts ORDER BY file_path");
            while (s.step()) paths.push_back(s.columnText(0));
        });
        return paths;
    }
    // Every later write of a folder setting fails, on the library's one writer.
    void refuseSettings() {
        // A temporary trigger belongs to the connection that creates it, so it has to be made
        // through the library's writer. Both kinds are needed, since a setting may be inserted or
        // updated. Reading still works, and dropping refuse_INSERT and refuse_UPDATE makes the
        // table writable again.
        library->write([](Connection& c) {
            for (const char* when : {"INSERT", "UPDATE"})
                c.execute(std::string("CREATE TEMP TRIGGER refuse_") + when + " BEFORE " + when +
                          " ON directory_capabilities BEGIN SELECT RAISE(ABORT, 'read-only'); END");
        });
    }
    // The -1 defaults cannot be mistaken for a stored 0 or 1.
    struct CapabilityRow {
        std::int64_t enabled = -1;
        std::int64_t configurationVersion = -1;
        std::string updatedAt;
        std::optional<std::string> bookmarkPath;
    };
    // Empty when the folder has no transcription row, which a test can tell from a row with
    // enabled = 0. The folder has to be given as its canonical path; a link to it finds nothing.
    std::optional<CapabilityRow> capability(const std::string& folder) {
        std::optional<CapabilityRow> row;
        library->read([&](Connection& c) {
            Statement s = c.prepare(
                "SELECT dc.enabled, dc.configuration_version, dc.updated_at, md.bookmark FROM directory_capabilities dc"
                " JOIN monitored_directories md USING (directory_id) WHERE md.canonical_path = ?1"
                " AND dc.capability_id = 'transcription'");
            s.bind(1, folder);
            if (!s.step()) return;
            row = CapabilityRow{s.columnInt64(0), s.columnInt64(1), s.columnText(2), std::nullopt};
            // A missing bookmark, or one that does not decode, leaves only bookmarkPath empty; the
            // other columns are still reported.
            if (!s.isNull(3))
                if (const auto locator = FolderLocator::decode(s.columnBlob(3))) row->bookmarkPath = locator->path;
        });
        return row;
    }
    // Builds a request by hand, with no stored work behind it. A one-time request gets a random
    // batch id, so it belongs to no activity of the coordinator.
    TranscriptionCoordinator::PendingRequestContext pending(const std::string& path, bool continuous) {
        TranscriptionCoordinator::PendingRequestContext context;
        context.id = Uuid::random();
        context.work.assetID = "asset-" + fs::path(path).filename().string();
        context.path = path;
        context.directoryPath = fs::path(path).parent_path().string();
        context.origin = continuous ? TranscriptionRequestOrigin::continuousDirectory()
                                    : TranscriptionRequestOrigin::explicitSelection(Uuid::random());
        return context;
    }
    // A folder job as the enqueue starts it, with its five handlers.
    TranscriptionCoordinator::DirectoryActivity folderJob(S state, std::int64_t total, std::int64_t completed) {
        // Activity and job share one id, by which the coordinator finds the job again. The caller
        // still has to hand the activity to setDirectoryActivities. The given state goes to the
        // activity alone: the job starts as running, so a paused folder also needs markPaused. The
        // handlers are empty, because the tests call the coordinator directly.
        TranscriptionCoordinator::DirectoryActivity activity;
        activity.id = Uuid::random();
        activity.controlState = state;
        activity.totalCount = total;
        activity.completedCount = completed;
        center->start(activity.id, BackgroundActivityKind::transcription, "Transcribe Media",
                      TranscriptionCoordinator::kContinuousFolderMagnitude, "Waiting to start",
                      std::chrono::system_clock::now(),
                      {.cancel = [] {}, .pause = [] {}, .resume = [] {}, .runNow = [] {}, .skipCurrent = [] {}});
        return activity;
    }
    // Null when the centre has no record of the id. Ask again after a change and do not keep the
    // pointer.
    const BackgroundActivityRecord* job(const Uuid& id) const {
        for (const auto& record : center->records())
            if (record.id == id) return &record;
        return nullptr;
    }
    std::vector<const BackgroundActivityRecord*> jobsOf(BackgroundActivityKind kind) const {
        std::vector<const BackgroundActivityRecord*> found;
        for (const auto& record : center->records())
            if (record.kind == kind) found.push_back(&record);
        return found;
    }
    // The phases each job published, in order, and those of the rebuild jobs;
    // atPhase hears of each new one.
    std::map<Uuid, std::vector<std::string>> phasesByJob;
    // Kept apart from the map because a rebuild makes its own job id, which a test does not know
    // beforehand. A test that runs several rebuilds has to clear this list between them.
    std::vector<std::string> rebuildPhases;
    std::function<void(const std::string&)> atPhase;
    void tracePhases() {
        // The centre reports that something changed, not what, so each notice goes through all the
        // records. Call this before the work starts, or its first phases are missed.
        center->addObserver([this] {
            for (const auto& record : center->records()) {
                auto& phases = phasesByJob[record.id];
                // Only the last noted phase is compared: notices that repeat a phase add nothing,
                // but a phase that returns later is noted again. A, A, B, A becomes A, B, A.
                if (!record.phase || (!phases.empty() && phases.back() == *record.phase)) continue;
                phases.push_back(*record.phase);
                if (record.kind == BackgroundActivityKind::indexing) rebuildPhases.push_back(*record.phase);
                // The hook runs inside the loop over the centre's records, so it should not add or
                // remove jobs. It is called in the middle of the running operation, which lets a
                // test step in at an exact phase.
                if (atPhase) atPhase(*record.phase);
            }
        });
    }
};

// The world is a base of the fixture, so each test starts with its own folders, stores,
// coordinator and jobs centre.
struct Operations : ::testing::Test, World {};

// --- The folder setting ---

TEST_F(Operations, TurningOnSavesTheSettingReconcilesTheGivenItemsAndAnnouncesLast) {
    fs::create_directory_symlink(media, root / "Link");
    // A sidecar without an index row gives the pass something to adopt. That adoption is the first
    // of the two changes expected below.
    const std::string adopted = transcribed(media / "a.mov", /*indexed*/ false);
    const std::string folder = media.string();
    const std::vector<FileItem> items = FileCatalogService::listFolderNow(media).items;

    // Through the link: memory and library both key the folder by its target.
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled((root / "Link").string(), true, items)));
    EXPECT_EQ(coordinator->enabledDirectories(), std::set<std::string>{folder});
    const auto row = capability(folder);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->enabled, 1);
    // The bookmark holds the target's path too, although the folder was given through the link.
    EXPECT_EQ(row->bookmarkPath, folder);
    EXPECT_EQ(kind(adopted), Kind::transcribed) << "the given items were reconciled";
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].reason, TranscriptCorpusChangeReason::sidecarAdopted);
    EXPECT_EQ(changes[1].reason, TranscriptCorpusChangeReason::directoryEligibilityChanged) << "announced after the pass";
    EXPECT_EQ(changes[1].affectedScope, TranscriptCorpusAffectedScope::directories({folder}));
    EXPECT_THAT(coordinator->directoryEnqueueBatchCounts(), IsEmpty()) << "the batch is closed again";

    // On again: saved again, observers told again, reconciled again (here with no items).
    sql("DELETE FROM transcripts");
    // A version set by hand, to see whether later saves touch the column: it must still be 7 after
    // the folder is turned off.
    library->write([&](Connection& c) { c.execute("UPDATE directory_capabilities SET configuration_version = 7"); });
    const int notices = enabledNotices;
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, true, std::vector<FileItem>{})));
    EXPECT_EQ(enabledNotices, notices + 1);
    // One callback for the first turning on and one for this, although the set of enabled folders
    // is the same as before.
    EXPECT_EQ(enabledCallbacks, 2);
    // The index was emptied above while a.mov still has its sidecar. Had the folder been listed,
    // the sidecar would have been adopted and the count would be 1. An empty list is therefore not
    // the same as no list, which makes the coordinator list the folder itself.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts"), 0) << "an empty item list lists nothing";

    // Off: on conflict only enabled and updated_at change.
    const std::string before = capability(folder)->updatedAt;
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, false)));
    EXPECT_THAT(coordinator->enabledDirectories(), IsEmpty());
    // Turning off keeps the row with enabled = 0 and does not delete it;
    // forgetTranscriptionCapability is what removes it.
    EXPECT_EQ(capability(folder)->enabled, 0);
    EXPECT_EQ(capability(folder)->configurationVersion, 7);
    // Not strictly greater, because two quick saves can carry the same time.
    EXPECT_GE(capability(folder)->updatedAt, before);
    EXPECT_EQ(enabledCallbacks, 3);
    EXPECT_EQ(changes.back().reason, TranscriptCorpusChangeReason::directoryEligibilityChanged);

    // Without the change flag nothing is announced.
    const auto announced = changes.size();
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, false, std::nullopt, false)));
    EXPECT_EQ(changes.size(), announced);
}

TEST_F(Operations, TurningOnAFolderThatCannotBeListedReconcilesNothingAndStillSucceeds) {
    const std::string gone = (root / "Unplugged").string();
    // No items are given, so the coordinator has to list the folder itself, and that fails. The
    // setting is saved all the same, and the enqueue batch it opened must be closed on this way
    // out too.
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(gone, true)));
    EXPECT_EQ(coordinator->enabledDirectories(), std::set<std::string>{gone});
    EXPECT_EQ(capability(gone)->enabled, 1);
    EXPECT_FALSE(capability(gone)->bookmarkPath) << "no bookmark of a folder that cannot be read";
    EXPECT_THAT(coordinator->directoryEnqueueBatchCounts(), IsEmpty());
}

TEST_F(Operations, TurningOffWithdrawsOnlyTheFoldersContinuousRequests) {
    const std::string folder = media.string();
    const std::string queued = (media / "queued.mov").string();
    const std::string done = (media / "done.mov").string();
    const std::string once = (media / "once.mov").string();
    const std::string elsewhere = (other / "else.mov").string();
    // The second folder stays enabled, so its request can only go if the withdrawal reaches beyond
    // the folder that was turned off.
    coordinator->setEnabledDirectories({folder, other.string()});
    // Of the four requests q and d are continuous and in the folder, so these two go. o is in the
    // folder but one-time, e is continuous but elsewhere. What is left comes out as e, o because
    // the map is sorted by key.
    coordinator->setPendingRequestContexts({{"q", pending(queued, true)},
                                            {"d", pending(done, true)},
                                            {"o", pending(once, false)},
                                            {"e", pending(elsewhere, true)}});
    coordinator->setStatus(TranscriptStatus::queued(), queued);
    // This request is withdrawn like the queued one, but its file already shows a failure, which
    // the withdrawal must not wipe out.
    coordinator->setStatus(TranscriptStatus::failed("no longer queued"), done);
    coordinator->setStatus(TranscriptStatus::queued(), once);

    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, false)));
    std::vector<std::string> left;
    for (const auto& [key, context] : coordinator->pendingRequestContexts()) left.push_back(key);
    EXPECT_THAT(left, ElementsAre("e", "o"));
    EXPECT_EQ(kind(queued), std::nullopt);
    EXPECT_EQ(kind(done), Kind::failed) << "only a queued status is reset";
    EXPECT_EQ(kind(once), Kind::queued) << "one-time work of the folder stays";
}

TEST_F(Operations, PauseStopAndResumeMoveTheFoldersActivityAndJob) {
    const std::string folder = media.string();
    const auto continuous = TranscriptionRequestOrigin::continuousDirectory();
    struct Case {
        const char* name;
        std::optional<S> activity;   // nothing: the folder has no activity
        bool workRuns;               // the folder's continuous work is active
        bool enable, pause;
        std::optional<S> after;      // nothing: no activity afterwards
        std::optional<BackgroundActivityState> jobState;
        std::optional<std::string> phase;
        // How far the folder's work generation rises: 1 where running work is interrupted, by a
        // pause with an activity or by a stop, and 0 otherwise. A pause that finds no activity has
        // nothing to pause and leaves the running work alone.
        std::int64_t generationBump;
    } cases[] = {
        {"pause with nothing running", S::running, false, false, true, S::paused, BackgroundActivityState::paused,
         "Paused \u00B7 7 remaining", 0},
        {"pause while the folder's work runs", S::running, true, false, true, S::pausing,
         BackgroundActivityState::running, std::nullopt, 1},
        {"pause without an activity", std::nullopt, true, false, true, std::nullopt, std::nullopt, std::nullopt, 0},
        {"stop without an activity", std::nullopt, true, false, false, std::nullopt, std::nullopt, std::nullopt, 1},
        {"stop with nothing left", S::running, false, false, false, std::nullopt, BackgroundActivityState::cancelled,
         std::nullopt, 0},
        {"resume of a paused folder", S::paused, false, true, false, S::running, BackgroundActivityState::running,
         "Resuming\u2026", 0},
    };
    // A file without a transcript, for the resumed folder to queue.
    writeBytes(media / "new.mov", "media");
    // Traced from before the first job, because a phase may be replaced by a later one before the
    // call's future ends.
    tracePhases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Uuid> jobID;
        coordinator->setDirectoryActivities({});
        if (c.activity) {
            // The phase texts in the table follow from these counts: 10 files less 3 completed
            // leaves 7 remaining.
            auto activity = folderJob(*c.activity, 10, 3);
            // folderJob starts the job as running, so for a paused folder the job has to be
            // brought into line with its activity.
            if (*c.activity == S::paused) center->markPaused(activity.id, "Paused \u00B7 7 remaining");
            jobID = activity.id;
            coordinator->setDirectoryActivities({{folder, activity}});
        }
        // The folder starts in the opposite setting, so the call has something to switch in every
        // row.
        coordinator->setEnabledDirectories(c.enable ? std::set<std::string>{} : std::set<std::string>{folder});
        // The active work is only noted, nothing runs and a.mov need not exist. That is why the
        // folder can stay in the state pausing: no work ends to complete the pause.
        coordinator->setActiveWork(c.workRuns ? std::optional<std::string>(folder + "/a.mov") : std::nullopt,
                                   c.workRuns ? std::optional<std::string>(folder) : std::nullopt,
                                   c.workRuns ? std::optional(continuous) : std::nullopt, 0);
        // All rows use the same folder and the number carries over from one to the next, so only
        // the difference is checked.
        const auto generation = coordinator->workGeneration(folder);
        const auto items = c.enable ? FileCatalogService::listFolderNow(media).items : std::vector<FileItem>{};
        ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, c.enable, items, true, c.pause)));
        const auto& activities = coordinator->directoryActivities();
        if (c.after) {
            ASSERT_TRUE(activities.contains(folder));
            EXPECT_EQ(activities.at(folder).controlState, *c.after);
        } else {
            EXPECT_FALSE(activities.contains(folder));
        }
        // Only the resumed folder is given items, and it is the last row, so its pending request
        // does not reach another one.
        if (c.enable) {
            EXPECT_EQ(coordinator->pendingRequestContexts().size(), 1u) << "the new file is queued";
        }
        if (jobID) {
            ASSERT_NE(job(*jobID), nullptr);
            EXPECT_EQ(job(*jobID)->state, c.jobState);
            if (c.phase) {
                // The list of phases is searched, not the job's present phase: queueing new.mov
                // may already have moved the job on from Resuming.
                EXPECT_THAT(phasesByJob[*jobID], ::testing::Contains(*c.phase));
            }
        }
        EXPECT_EQ(coordinator->workGeneration(folder) - generation, c.generationBump);
        // Takes the noted work away again, so the next row and the teardown do not find it.
        coordinator->setActiveWork(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
}

TEST_F(Operations, ASettingThatCannotBeSavedIsReportedAndChangesNothingInMemory) {
    test::LogCapture log;
    const std::string folder = media.string();
    // A paused activity with a request and a queued status covers what a successful call would
    // change: turning on resumes the folder, turning off ends the activity and withdraws the
    // request. 4 files less 1 completed gives the 3 remaining.
    const auto paused = folderJob(S::paused, 4, 1);
    center->markPaused(paused.id, "Paused \u00B7 3 remaining");
    coordinator->setDirectoryActivities({{folder, paused}});
    coordinator->setPendingRequestContexts({{"q", pending((media / "q.mov").string(), true)}});
    coordinator->setStatus(TranscriptStatus::queued(), (media / "q.mov").string());
    // Only after the arrangement, so that nothing but the two calls below meets the refusal.
    refuseSettings();
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "on" : "off");
        // Starts from the opposite setting, so an unchanged set really shows that the failed save
        // was not taken over into memory.
        coordinator->setEnabledDirectories(enabled ? std::set<std::string>{} : std::set<std::string>{folder});
        const auto folders = coordinator->enabledDirectories();
        const int notices = enabledNotices;
        EXPECT_FALSE(await(coordinator->setTranscriptionEnabled(folder, enabled)));
        EXPECT_EQ(coordinator->enabledDirectories(), folders);
        EXPECT_EQ(enabledNotices, notices);
        EXPECT_EQ(coordinator->directoryActivities().at(folder).controlState, S::paused);
        EXPECT_EQ(job(paused.id)->state, BackgroundActivityState::paused);
        EXPECT_EQ(coordinator->pendingRequestContexts().size(), 1u);
        EXPECT_EQ(kind((media / "q.mov").string()), Kind::queued);
    }
    EXPECT_THAT(changes, IsEmpty());
    EXPECT_EQ(coordinator->storeErrorMessage(),
              "The transcription folder setting could not be saved.\n\nCode: TVR-IDX-0002");
    // One report for each of the two calls.
    EXPECT_EQ(failuresLogged(log, "TVR-IDX-0002"), 2);
    // Neither call left a row behind; the first insert was refused and so was the second.
    EXPECT_FALSE(capability(folder));
}

TEST_F(Operations, WithoutTheTranscriptStoreTheSettingIsNotSavedAndTheLibraryNotOpened) {
    // The next opening of the store fails. The library's call count then shows that the store is
    // asked for first and that the call stops there.
    storeFailures = 1;
    EXPECT_FALSE(await(coordinator->setTranscriptionEnabled(media.string(), true)));
    EXPECT_EQ(libraryCalls, 0);
    EXPECT_THAT(coordinator->enabledDirectories(), IsEmpty());
}

// --- The index rebuild ---

TEST_F(Operations, RebuildIndexesTheSidecarsOfTheEnabledFoldersAgainAsOneJob) {
    const fs::path a = root / "Alpha", b = root / "Beta";
    fs::create_directories(a);
    fs::create_directories(b);
    // The files cover the cases: one.mov and three.mov have a row and a sidecar, two.mov only a
    // sidecar, invalid.mov a broken sidecar, and once.mov both but in a folder that is not
    // enabled. The rebuild empties the index for all folders, so once.mov loses its row and does
    // not get it back.
    const std::string a1 = transcribed(a / "one.mov");
    const std::string a2 = transcribed(a / "two.mov", /*indexed*/ false);
    const std::string b1 = transcribed(b / "three.mov");
    const std::string invalid = (b / "invalid.mov").string();
    writeBytes(invalid, "media");
    writeBytes(TranscriptSidecar::url(invalid), "{not json");
    const std::string notEnabled = transcribed(media / "once.mov");
    const std::string running = (a / "running.mov").string();
    // Vectors and their bookkeeping are derived data too.
    sql("INSERT INTO transcript_vector_state (singleton_id, recipe_identifier, dimension, generation)"
        " VALUES (1, 'recipe', 4, 1)");
    // Three indexed files with two segments each give 6 skip rows here; the next line adds one
    // vector row. Both tables, and the state row, have to be empty after the rebuild.
    sql("INSERT INTO transcript_vector_skips (segment_id, recipe_identifier) SELECT id, 'recipe' FROM segments");
    sql("INSERT INTO transcript_vector_rows (segment_id, recipe_identifier) SELECT id, 'recipe' FROM segments LIMIT 1");
    // No such file exists, the status alone stands for work in flight. The rebuild keeps this one
    // and clears the noAudio status of once.mov.
    coordinator->setStatus(TranscriptStatus::transcribing(), running);
    coordinator->setStatus(TranscriptStatus::noAudio(), notEnabled);
    coordinator->setEnabledDirectories({a.string(), b.string()});
    tracePhases();
    changes.clear();
    // The change at the start carries this number as it is and the one at the end carries it plus
    // 1. The three sidecars adopted in between do not raise it.
    const auto revision = coordinator->corpusRevision();

    EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()), "");

    EXPECT_THAT(indexedPaths(), ElementsAre(a1, a2, b1)) << "exactly the valid sidecars of the enabled folders";
    for (const char* table : {"transcript_vector_state", "transcript_vector_skips", "transcript_vector_rows"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    const auto jobs = jobsOf(BackgroundActivityKind::indexing);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->title, "Rebuild Transcript Search");
    EXPECT_EQ(jobs[0]->magnitude, "2 enabled folders");
    EXPECT_EQ(jobs[0]->state, BackgroundActivityState::succeeded);
    EXPECT_EQ(jobs[0]->message, "Rebuilt transcript search from saved transcripts in 2 enabled folders.");
    // A rebuild that succeeded offers no action; Retry is offered only on the failed job, as
    // tested further down.
    EXPECT_FALSE(jobs[0]->capabilities.canCancel || jobs[0]->capabilities.canPause || jobs[0]->capabilities.canRetry);
    EXPECT_THAT(rebuildPhases, ElementsAre("Preparing rebuild\u2026", "Deleting derived search data\u2026",
                                           "Scanning 1 of 2: Alpha", "Scanning 2 of 2: Beta"));
    // One change at the start and one at the end; each adoption's is dropped.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], (TranscriptCorpusChange{static_cast<std::int64_t>(revision), TranscriptCorpusChangeReason::indexRebuild,
                                                  TranscriptCorpusAffectedScope::allDirectories(),
                                                  TranscriptCorpusChangePhase::rebuilding}));
    EXPECT_EQ(changes[1], (TranscriptCorpusChange{static_cast<std::int64_t>(revision + 1),
                                                  TranscriptCorpusChangeReason::indexRebuild,
                                                  TranscriptCorpusAffectedScope::allDirectories(),
                                                  TranscriptCorpusChangePhase::settled}));
    EXPECT_EQ(kind(running), Kind::transcribing) << "work in flight keeps its status";
    EXPECT_EQ(kind(notEnabled), std::nullopt) << "cleared, and not indexed again by the rebuild";
    EXPECT_EQ(kind(a2), Kind::transcribed);
    EXPECT_EQ(kind(invalid), Kind::unreadable) << "an invalid sidecar is told as such, not transcribed over";
    EXPECT_FALSE(coordinator->isRebuildingIndex());
}

TEST_F(Operations, RebuildMagnitudeAndPhasesForNoneOrOneFolder) {
    const fs::path interviews = root / "Interviews";
    fs::create_directories(interviews);
    struct Case {
        std::set<std::string> folders;
        const char* magnitude;
        std::vector<std::string> phases;
    } cases[] = {
        {{}, "0 enabled folders", {"Preparing rebuild\u2026", "Deleting derived search data\u2026"}},
        {{interviews.string()},
         "1 enabled folder",
         {"Preparing rebuild\u2026", "Deleting derived search data\u2026", "Scanning 1 of 1: Interviews"}},
    };
    tracePhases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magnitude);
        // The rebuild of the round before emptied the index, so a row is put back each time. Its
        // folder is enabled in neither case, so nothing adopts the sidecar again and the count has
        // to be 0.
        indexRow(transcribed(media / "a.mov"));
        // The list and the settled jobs of the round before are cleared, so one job and its phases
        // are all that this round can show.
        rebuildPhases.clear();
        center->clearSettled();
        coordinator->setEnabledDirectories(c.folders);
        EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()), "");
        EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts"), 0) << "emptied for every folder";
        const auto jobs = jobsOf(BackgroundActivityKind::indexing);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0]->magnitude, c.magnitude);
        EXPECT_EQ(jobs[0]->message, std::string("Rebuilt transcript search from saved transcripts in ") + c.magnitude + ".");
        // Without folders there is no scanning phase at all, and the job still succeeds.
        EXPECT_EQ(rebuildPhases, c.phases);
    }
}

TEST_F(Operations, AFolderTurnedOffDuringTheRebuildShowsItsPhaseAndIsSkipped) {
    const fs::path a = root / "Alpha", b = root / "Beta";
    fs::create_directories(a);
    fs::create_directories(b);
    const std::string kept = transcribed(a / "one.mov");
    transcribed(b / "two.mov");
    coordinator->setEnabledDirectories({a.string(), b.string()});
    // Beta is turned off while Alpha is being scanned. The rebuild goes on with the list it began
    // with, so the count stays at 2 of 2, but it looks at the setting again before it scans a
    // folder.
    atPhase = [&](const std::string& phase) {
        if (phase == "Scanning 1 of 2: Alpha") coordinator->setEnabledDirectories({a.string()});
    };
    tracePhases();
    EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()), "");
    EXPECT_THAT(rebuildPhases, ::testing::Contains("Scanning 2 of 2: Beta"));
    // The row of two.mov went with the whole index and its sidecar is not adopted, since Beta is
    // off by then.
    EXPECT_THAT(indexedPaths(), ElementsAre(kept));
}

TEST_F(Operations, RebuildRefusesWhileMaintenanceRunsAndLeavesTheRunningJobAlone) {
    const std::string busy = TranscriptSearchError(TranscriptSearchError::Kind::maintenanceInProgress).what();
    coordinator->setEnabledDirectories({media.string()});
    // Not awaited: the flag has to be set by the call itself, or a second call right after it
    // would get through.
    auto first = coordinator->rebuildTranscriptIndex();
    ASSERT_TRUE(coordinator->isRebuildingIndex());
    // Compared below with the records after the refusal, so a changed phase or message of the
    // running job would show as well as an added job.
    const auto records = center->records();
    EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()), busy);
    EXPECT_EQ(center->records(), records) << "the running job untouched, no second job";
    // Unlike a second rebuild, a refused rescan ends without an error; that no record was added is
    // the only sign.
    await(coordinator->runRescanJob({media.string()}, "Rescan Media", tm::rescanMagnitude(1)));
    EXPECT_EQ(center->records().size(), 1u) << "no user rescan during a rebuild";
    EXPECT_EQ(failureOf(first), "");

    // The other direction: a rescan started by the user holds off a rebuild. The refusal comes
    // before the first announcement, so listeners do not hear of a rebuild that never settles.
    coordinator->setManualRescanRunning(true);
    const auto changed = changes.size();
    EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()), busy);
    EXPECT_EQ(center->records().size(), 1u);
    EXPECT_EQ(changes.size(), changed);
    EXPECT_FALSE(coordinator->isRebuildingIndex());
}

TEST_F(Operations, RebuildWithoutAStoreFailsTheJobAndThrowsIndexUnavailable) {
    test::LogCapture log;
    storeFailures = 2;  // the sticky first opening and the rebuild's second chance
    // Uses up the first of the two failures. The message it leaves is kept to show that the
    // rebuild's own failure does not replace it.
    ASSERT_EQ(coordinator->openStore(), nullptr);
    const std::string opening = *coordinator->storeErrorMessage();
    changes.clear();
    EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()),
              TranscriptSearchError(TranscriptSearchError::Kind::indexUnavailable).what());
    const auto jobs = jobsOf(BackgroundActivityKind::indexing);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->state, BackgroundActivityState::failed);
    EXPECT_EQ(jobs[0]->message, "Index rebuild failed. The derived transcript index could not be rebuilt.");
    EXPECT_EQ(jobs[0]->recoverySuggestion, "Verify enabled folders are reachable, then choose Retry.");
    ASSERT_TRUE(jobs[0]->failure);
    EXPECT_EQ(jobs[0]->failure->code, TovrinErrorCode::indexRebuildFailed);
    EXPECT_TRUE(jobs[0]->capabilities.canRetry);
    EXPECT_EQ(failuresLogged(log, "TVR-IDX-0003"), 1);
    EXPECT_EQ(failuresLogged(log, "TVR-IDX-0001"), 2) << "each opening reports itself";
    EXPECT_EQ(coordinator->storeErrorMessage(), opening) << "the rebuild's failure is the job's alone";
    // A failed rebuild announces its start and its end like a successful one; without the settled
    // change a listener would go on waiting.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].phase, TranscriptCorpusChangePhase::settled);
    EXPECT_FALSE(coordinator->isRebuildingIndex());
}

TEST_F(Operations, RebuildGivesAStoreThatFailedToOpenASecondChance) {
    const fs::path a = root / "Alpha";
    fs::create_directories(a);
    const std::string one = transcribed(a / "one.mov", /*indexed*/ false);
    storeFailures = 1;
    ASSERT_EQ(coordinator->openStore(), nullptr);
    // The one arranged failure is used up, so a real attempt would succeed here. Null shows that
    // the earlier failure is remembered and nothing was tried.
    ASSERT_EQ(coordinator->openStore(), nullptr) << "a plain opening keeps the failure";
    const int callsBefore = storeCalls;
    coordinator->setEnabledDirectories({a.string()});

    EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()), "");
    // Exactly one more attempt: the rebuild forgets the remembered failure once and then uses the
    // store it got.
    EXPECT_EQ(storeCalls, callsBefore + 1);
    EXPECT_THAT(indexedPaths(), ElementsAre(one));
    const auto jobs = jobsOf(BackgroundActivityKind::indexing);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->state, BackgroundActivityState::succeeded);
    EXPECT_NE(coordinator->openStore(), nullptr) << "the store stays open afterwards";
}

TEST_F(Operations, ADeletionThatFailsKeepsTheIndexAndFailsTheJob) {
    const std::string kept = transcribed(media / "a.mov");
    coordinator->setEnabledDirectories({media.string()});
    coordinator->setStatus(TranscriptStatus::transcribed(*store->summary(kept)), kept);
    // The abort undoes the whole deletion, and its text becomes the error of the rebuild's future.
    sql("CREATE TEMP TRIGGER refuse BEFORE DELETE ON transcripts BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_EQ(failureOf(coordinator->rebuildTranscriptIndex()), "disk full");
    EXPECT_THAT(indexedPaths(), ElementsAre(kept));
    // The two segments of the one file, as document() makes them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM segments"), 2) << "nothing of the write stays";
    EXPECT_EQ(kind(kept), Kind::transcribed) << "statuses are cleared only after the deletion";
    EXPECT_EQ(center->records().back().state, BackgroundActivityState::failed);
    EXPECT_FALSE(coordinator->isRebuildingIndex());
}

// --- The single-folder rescan ---

TEST_F(Operations, RescanFolderTitlesTheFolderAsGivenAndOnlyRescansAnEnabledOne) {
    fs::create_directory_symlink(media, root / "Interviews");
    coordinator->setEnabledDirectories({media.string()});
    // The title takes the link's name, while the folder is recognised as enabled by the link's
    // target. The slash at the end checks that the name does not come out empty.
    await(coordinator->rescanFolder((root / "Interviews").string() + "/"));
    await(coordinator->rescanFolder(other.string()));
    const auto jobs = jobsOf(BackgroundActivityKind::rescan);
    ASSERT_EQ(jobs.size(), 1u) << "a folder that is not enabled gets no job";
    EXPECT_EQ(jobs[0]->title, "Rescan Interviews");
    EXPECT_EQ(jobs[0]->magnitude, "1 enabled folder");
    EXPECT_EQ(jobs[0]->state, BackgroundActivityState::succeeded);
}

// --- Turning a folder off and deleting its transcripts ---

TEST_F(Operations, CleanupTrashesEverySidecarRemovesTheRowsAndTurnsTheFolderOff) {
    const std::string folder = media.string();
    // Turned on first: a pass would drop the row whose media is gone.
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, true, std::vector<FileItem>{})));
    const std::string both = transcribed(media / "both.mov");
    const std::string rowOnly = (media / "row-only.mov").string();
    indexRow(rowOnly);
    const std::string sidecarOnly = transcribed(media / "sidecar-only.mov", /*indexed*/ false);
    // A linked media file's sidecar is this folder's, keyed by the link's target.
    const std::string target = (other / "target.mov").string();
    writeBytes(target, "media");
    fs::create_symlink(target, media / "link.mov");
    ASSERT_TRUE(TranscriptSidecar::write(document(), media / "link.mov"));
    // A status and a settled time are there beforehand, so their absence afterwards shows that the
    // cleanup cleared them.
    coordinator->setStatus(TranscriptStatus::transcribed(*store->summary(both)), both);
    coordinator->setSettledMediaMtimeByPath({{rowOnly, kBase}});
    changes.clear();

    const auto inventory = await(coordinator->deletionInventory(folder));
    // Rows and sidecars are found separately and may overlap: two rows, for both.mov and
    // row-only.mov, and three sidecars, of which only the one of both.mov has a row as well.
    EXPECT_THAT(inventory.indexedMediaPaths, ElementsAre(both, rowOnly));
    std::vector<std::string> keys;
    for (const auto& [path, sidecar] : inventory.sidecarsByMediaPath) keys.push_back(path);
    EXPECT_THAT(keys, ElementsAre(both, sidecarOnly, target));
    // The key is the link's target in the other folder, but the sidecar to delete is the one
    // beside the link.
    EXPECT_EQ(inventory.sidecarsByMediaPath.at(target), media / "link.mov.transcript.json");

    // The two lists together name 4 paths. Three have a sidecar for the Trash and row-only.mov has
    // none, so 3 trashed and 1 missing add up to 4; the rows removed are counted on their own.
    const auto result = await(coordinator->turnOffAndDeleteTranscripts(folder));
    EXPECT_EQ(result.directoryPath, folder);
    EXPECT_EQ(result.discoveredSidecars, 3);
    EXPECT_EQ(result.discoveredIndexRows, 2);
    EXPECT_EQ(result.trashedSidecars, 3);
    EXPECT_EQ(result.alreadyMissingSidecars, 1) << "the row without a sidecar";
    EXPECT_EQ(result.removedIndexRows, 2);
    EXPECT_THAT(result.failures, IsEmpty());
    for (const auto* name : {"both.mov", "sidecar-only.mov", "link.mov"}) {
        const fs::path sidecar = media / (std::string(name) + ".transcript.json");
        // symlink_status does not follow a link, so even a broken link left in the place of the
        // sidecar would count as still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(sidecar))) << name;
        EXPECT_TRUE(trashed(sidecar)) << name;
    }
    EXPECT_TRUE(fs::exists(both)) << "the media stays";
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts"), 0);
    EXPECT_EQ(capability(folder)->enabled, 0);
    EXPECT_THAT(coordinator->enabledDirectories(), IsEmpty());
    EXPECT_EQ(kind(both), std::nullopt);
    EXPECT_THAT(coordinator->settledMediaMtimeByPath(), IsEmpty());
    EXPECT_THAT(coordinator->deletionBarriers(), IsEmpty());
    ASSERT_EQ(changes.size(), 1u) << "the turn-off announces nothing of its own";
    EXPECT_EQ(changes[0].reason, TranscriptCorpusChangeReason::transcriptRemoved);
    EXPECT_EQ(changes[0].affectedScope, TranscriptCorpusAffectedScope::directories({folder}));

    // Nothing left: all counts 0, no failures, and the folder stays off.
    const auto again = await(coordinator->turnOffAndDeleteTranscripts(folder));
    EXPECT_EQ(again, (TranscriptDirectoryDeletionResult{folder, 0, 0, 0, 0, 0, {}}));
}

TEST_F(Operations, CleanupFailuresOfOneItemLeaveTheOthersToBeProcessed) {
    test::LogCapture log;
    const std::string folder = media.string();
    // Its Trash record's name would pass the file system's name limit: the Trash refuses it.
    const std::string refused = (media / (std::string(232, 'r') + ".mov")).string();
    // 232 letters and .mov make 236 characters, and with .transcript.json 252, which fits the
    // common limit of 255. The Trash record adds .trashinfo and comes to 262. The files are made
    // under a short name and renamed, and the index row is moved after them.
    fs::rename(transcribed(media / "short.mov"), refused);
    fs::rename(TranscriptSidecar::url(media / "short.mov"), TranscriptSidecar::url(refused));
    store->moveTranscript(refused, folder, (media / "short.mov").string());
    const std::string stuck = transcribed(media / "stuck.mov");
    const std::string returns = transcribed(media / "returns.mov");
    const std::string fine = transcribed(media / "fine.mov");
    // The path is written into the statement because SQLite allows no bound parameters inside a
    // trigger.
    sql("CREATE TEMP TRIGGER stuck BEFORE DELETE ON transcripts WHEN old.file_path = '" + stuck +
        "' BEGIN SELECT RAISE(ABORT, 'locked'); END");
    // A row that is written again at once survives its removal.
    sql("CREATE TEMP TRIGGER returns AFTER DELETE ON transcripts WHEN old.file_path = '" + returns +
        "' BEGIN INSERT INTO transcripts (file_path, directory_path, language, engine, duration_seconds, segment_count,"
        " media_mtime, sidecar_mtime, indexed_at) VALUES (old.file_path, old.directory_path, 'en', 'e', 1, 0, 0, 0, 0);"
        " END");

    const auto result = await(coordinator->turnOffAndDeleteTranscripts(folder));
    // Trashed are the sidecars of stuck.mov, returns.mov and fine.mov. The removed rows are those
    // of returns.mov and fine.mov, because the deletion of the first did succeed before its row
    // came back.
    EXPECT_EQ(result.trashedSidecars, 3);
    EXPECT_EQ(result.removedIndexRows, 2);
    // returns.mov sorts before the other two but is reported last, since the check for what still
    // exists follows the work on the paths. The other two still exist as well, yet they are not
    // reported a second time.
    EXPECT_THAT(result.failures,
                ElementsAre(TranscriptDeletionFailure{Stage::trash, refused,
                                                      "A transcript sidecar could not be moved to Trash.\n\nCode: TVR-FIL-0005"},
                            TranscriptDeletionFailure{Stage::index, stuck,
                                                      "A transcript index row could not be removed.\n\nCode: TVR-IDX-0002"},
                            TranscriptDeletionFailure{Stage::verification, returns,
                                                      "The transcript still exists after cleanup and can be retried."}));
    EXPECT_TRUE(TranscriptSidecar::exists(refused));
    // A row is removed only after its sidecar has gone. Otherwise the transcript would vanish from
    // the search while its file stays in the folder.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", refused), 1) << "its row stays with it";
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", fine), 0);
    EXPECT_EQ(failuresLogged(log, "TVR-FIL-0005"), 1);
    EXPECT_EQ(failuresLogged(log, "TVR-IDX-0002"), 1);
    EXPECT_NE(coordinator->storeErrorMessage().value_or(""), result.failures[1].message)
        << "the cleanup's failures reach the user through the result";
}

TEST_F(Operations, CleanupThatCannotStartChangesNothing) {
    test::LogCapture log;
    const std::string folder = media.string();
    const std::string kept = transcribed(media / "a.mov");
    struct Case {
        const char* name;
        // arrange sets up the obstacle and undo takes it away, so that the next row can turn the
        // folder on again.
        std::function<void()> arrange;
        std::function<void()> undo;
        TranscriptDeletionFailure failure;
        bool staysOn;
        // The code expected once in the log, or null where the obstacle is no error and nothing
        // about the log is checked.
        const char* reported;
    } cases[] = {
        {"a media move settles in the folder",
         [&] { ASSERT_TRUE(coordinator->tryBeginCompanionMutation(folder, other.string())); },
         [&] { coordinator->endCompanionMutationBarrier(folder, other.string()); },
         {Stage::configuration, folder, "A file move is still settling in this folder. Try again when it finishes."},
         true, nullptr},
        {"the setting cannot be saved", [&] { refuseSettings(); },
         [&] { library->write([](Connection& c) { c.execute("DROP TRIGGER refuse_INSERT; DROP TRIGGER refuse_UPDATE"); }); },
         {Stage::configuration, folder, "The transcription folder setting could not be saved.\n\nCode: TVR-IDX-0002"},
         true, "TVR-IDX-0002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before arrange: with the settings refused this call would fail too. The last
        // argument keeps it from announcing a change.
        ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, true, std::vector<FileItem>{}, false)));
        c.arrange();
        changes.clear();
        const auto result = await(coordinator->turnOffAndDeleteTranscripts(folder));
        // The only failure names the folder, not a transcript, and all counts are 0: the cleanup
        // stopped before it looked for sidecars or rows.
        EXPECT_EQ(result, (TranscriptDirectoryDeletionResult{folder, 0, 0, 0, 0, 0, {c.failure}}));
        EXPECT_EQ(coordinator->enabledDirectories().contains(folder), c.staysOn);
        EXPECT_TRUE(TranscriptSidecar::exists(kept));
        EXPECT_THAT(changes, IsEmpty());
        EXPECT_THAT(coordinator->deletionBarriers(), IsEmpty());
        if (c.reported) {
            EXPECT_EQ(failuresLogged(log, c.reported), 1);
        }
        c.undo();
    }
}

TEST_F(Operations, CleanupWithoutAStoreStopsBeforeTurningTheFolderOff) {
    test::LogCapture log;
    storeFailures = 1;
    coordinator->setEnabledDirectories({media.string()});
    // The store is asked for before the setting is touched. In the other order the folder would be
    // off with its transcripts still there and no way to clean them up.
    const auto result = await(coordinator->turnOffAndDeleteTranscripts(media.string()));
    EXPECT_EQ(result.failures,
              (std::vector<TranscriptDeletionFailure>{
                  {Stage::discovery, media.string(), "The transcript index is unavailable for cleanup.\n\nCode: TVR-IDX-0001"}}));
    EXPECT_EQ(coordinator->enabledDirectories(), std::set<std::string>{media.string()});
    EXPECT_EQ(libraryCalls, 0);
    EXPECT_EQ(failuresLogged(log, "TVR-IDX-0001"), 2) << "the opening's report and the cleanup's own";
    // The inventory has no result in which to carry a failure, so it throws where the cleanup
    // returns one.
    EXPECT_THROW(await(coordinator->deletionInventory(media.string())), TranscriptDeletionError);
}

TEST_F(Operations, CleanupWaitsForTheFoldersRunningWorkAndACancellationEndsTheWait) {
    const std::string folder = media.string();
    const std::string sidecar = transcribed(media / "a.mov");
    // No engine runs. The work is only noted as active, so the test decides when it ends by
    // calling ended.
    const auto running = [&] {
        coordinator->setActiveWork(sidecar, folder, TranscriptionRequestOrigin::continuousDirectory(), 0);
    };
    const auto ended = [&] { coordinator->setActiveWork(std::nullopt, std::nullopt, std::nullopt, std::nullopt); };

    // The work ends by itself: nothing goes before that, the cleanup goes on then.
    coordinator->setEnabledDirectories({folder});
    running();
    auto waited = coordinator->turnOffAndDeleteTranscripts(folder);
    // The folder is turned off first and then the wait begins. Seeing it off tells the test that
    // the cleanup has come that far, and the unfinished future that it is waiting.
    ASSERT_TRUE(processUntil([&] { return coordinator->enabledDirectories().empty(); }));
    EXPECT_FALSE(waited.isFinished());
    EXPECT_TRUE(TranscriptSidecar::exists(sidecar));
    ended();
    const auto done = await(waited);
    EXPECT_EQ(done.trashedSidecars, 1);
    EXPECT_THAT(done.failures, IsEmpty());

    // The caller gives up: nothing is deleted, the folder stays off, the removal is announced.
    const std::string other = transcribed(media / "b.mov");
    coordinator->setEnabledDirectories({folder});
    running();
    std::stop_source stop;
    auto cancelled = coordinator->turnOffAndDeleteTranscripts(folder, stop.get_token());
    // Again waits until the folder is off, so the stop arrives during the wait and not before the
    // cleanup has begun.
    ASSERT_TRUE(processUntil([&] { return coordinator->enabledDirectories().empty(); }));
    EXPECT_FALSE(cancelled.isFinished());
    // Cleared after the turning off, so the one change counted below belongs to the cancellation.
    changes.clear();
    stop.request_stop();
    const auto result = await(cancelled);
    // The wait comes before the search for transcripts, so the discovered counts are 0 and one
    // failure stands for the whole folder. The cancellation tested next comes later and names each
    // path.
    EXPECT_EQ(result, (TranscriptDirectoryDeletionResult{
                          folder, 0, 0, 0, 0, 0,
                          {{Stage::cancellation, folder,
                            "Transcript cleanup was cancelled while waiting for the active transcription to finish."}}}));
    EXPECT_TRUE(TranscriptSidecar::exists(other));
    EXPECT_THAT(coordinator->enabledDirectories(), IsEmpty());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].reason, TranscriptCorpusChangeReason::transcriptRemoved);
    EXPECT_THAT(coordinator->deletionBarriers(), IsEmpty());
    // The work noted by hand does not end by itself, so it is cleared before the teardown.
    ended();
}

TEST_F(Operations, ACancellationDuringTheLoopLeavesTheRemainingPathsUntouched) {
    const std::string folder = media.string();
    // The paths are worked through in sorted order, so a.mov is the one that is finished when the
    // stop comes.
    const std::string first = transcribed(media / "a.mov");
    const std::string second = transcribed(media / "b.mov");
    const std::string third = transcribed(media / "c.mov");
    const std::string cancelled = "Cleanup was cancelled before this transcript was processed.";

    // Cancelled once the first path is done.
    std::stop_source stop;
    // The callback is called from within the cleanup when the status of a.mov changes. The stop
    // takes effect before the next path, not in the middle of this one, so its sidecar and its row
    // both go.
    coordinator->setStatusDidChange([&](const std::string& path, const TranscriptStatus&) {
        if (path == first) stop.request_stop();
    });
    const auto result = await(coordinator->turnOffAndDeleteTranscripts(folder, stop.get_token()));
    EXPECT_EQ(result.trashedSidecars, 1);
    EXPECT_EQ(result.removedIndexRows, 1);
    EXPECT_THAT(result.failures, ElementsAre(TranscriptDeletionFailure{Stage::cancellation, second, cancelled},
                                             TranscriptDeletionFailure{Stage::cancellation, third, cancelled}));
    EXPECT_TRUE(TranscriptSidecar::exists(second) && TranscriptSidecar::exists(third));
    EXPECT_THAT(indexedPaths(), ElementsAre(second, third));

    // Cancelled before it starts: every path is told, nothing counted or verified.
    coordinator->setStatusDidChange({});
    std::stop_source before;
    before.request_stop();
    // No work is active, so there is no wait to cancel and the search still runs: 2 sidecars and 2
    // rows are discovered, the other counts stay 0.
    const auto none = await(coordinator->turnOffAndDeleteTranscripts(folder, before.get_token()));
    EXPECT_EQ(none, (TranscriptDirectoryDeletionResult{folder, 2, 2, 0, 0, 0,
                                                       {{Stage::cancellation, second, cancelled},
                                                        {Stage::cancellation, third, cancelled}}}));
}

TEST_F(Operations, TheInventoryCountsTheFoldersContinuousRequestsAndItsRunningWork) {
    const std::string folder = media.string();
    // Only a is counted: b is one-time work and c lies in the other folder. The active d.mov is
    // told through the flag and does not raise the queued count.
    coordinator->setPendingRequestContexts({{"a", pending((media / "a.mov").string(), true)},
                                            {"b", pending((media / "b.mov").string(), false)},
                                            {"c", pending((other / "c.mov").string(), true)}});
    coordinator->setActiveWork((media / "d.mov").string(), folder, TranscriptionRequestOrigin::continuousDirectory(), 0);
    const auto inventory = await(coordinator->deletionInventory(folder));
    EXPECT_EQ(inventory.queuedCount, 1);
    EXPECT_TRUE(inventory.hasActiveTranscription);
    EXPECT_FALSE(await(coordinator->deletionInventory(other.string())).hasActiveTranscription);
    coordinator->setActiveWork(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The folder was never created, so listing it fails and the error reaches the caller through
    // the future. An empty inventory would wrongly say that there is nothing to delete.
    auto missing = coordinator->deletionInventory((root / "Missing").string());
    finishes(missing);
    EXPECT_THROW(missing.waitForFinished(), std::filesystem::filesystem_error);
}

TEST_F(Operations, ForgettingTheCapabilityRemovesOnlyTheRowOfAFolderThatIsOff) {
    const std::string folder = media.string();
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, true, std::vector<FileItem>{})));
    // The call ends without an error although it does nothing; the row that is still there is the
    // only sign.
    await(coordinator->forgetTranscriptionCapability(folder));
    EXPECT_TRUE(capability(folder)) << "an enabled folder keeps its record";
    ASSERT_TRUE(await(coordinator->setTranscriptionEnabled(folder, false)));
    const std::string kept = transcribed(media / "a.mov");
    await(coordinator->forgetTranscriptionCapability(folder));
    EXPECT_FALSE(capability(folder));
    std::int64_t folders = 0;
    library->read([&](Connection& c) {
        Statement s = c.prepare("SELECT COUNT(*) FROM monitored_directories");
        if (s.step()) folders = s.columnInt64(0);
    });
    // Only the transcription record goes. The folder's own row, the sidecar and the index stay as
    // they were.
    EXPECT_EQ(folders, 1);
    EXPECT_TRUE(TranscriptSidecar::exists(kept));
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts"), 1);
}

// --- Segments for the transcript panel ---

TEST_F(Operations, SegmentsComeFromTheIndexElseFromTheSidecarBesideTheMediaAsGiven) {
    // The sidecar and the index row get different texts on purpose, so the first segment that
    // comes back names its source.
    const std::string both = transcribed(media / "both.mov", /*indexed*/ false, "sidecar");
    indexRow(both, "index");
    const std::string sidecarOnly = transcribed(media / "sidecar-only.mov", /*indexed*/ false, "sidecar");
    const std::string none = (media / "none.mov").string();
    writeBytes(none, "media");
    const std::string invalid = (media / "invalid.mov").string();
    writeBytes(invalid, "media");
    // Readable JSON, but of a schema version that is not accepted, so it gives no segments, the
    // same as no sidecar.
    writeBytes(TranscriptSidecar::url(invalid), "{\"schemaVersion\": 99}");
    const std::string linkedSidecar = (media / "linked-sidecar.mov").string();
    writeBytes(linkedSidecar, "media");
    // The sidecar's name is here itself a link to a valid transcript. It is not followed, so the
    // expected result is empty.
    fs::create_symlink(TranscriptSidecar::url(sidecarOnly), TranscriptSidecar::url(linkedSidecar));
    // A link to indexed media: the index by the target, the sidecar beside the link.
    fs::create_symlink(both, other / "link.mov");
    ASSERT_TRUE(TranscriptSidecar::write(document("beside the link"), other / "link.mov"));
    // Three texts could come back for this link. The index has no row for the target, so the
    // sidecar beside the link is used, and the text "target" beside the real file must not appear.
    const std::string unindexedTarget = transcribed(media / "target.mov", /*indexed*/ false, "target");
    fs::create_symlink(unindexedTarget, other / "link-to-unindexed.mov");
    ASSERT_TRUE(TranscriptSidecar::write(document("beside the other link"), other / "link-to-unindexed.mov"));

    const struct {
        std::string media;
        std::vector<std::string> texts;
    } cases[] = {
        {both, {"index", "there"}},
        {sidecarOnly, {"sidecar", "there"}},
        {none, {}},
        {invalid, {}},
        {linkedSidecar, {}},
        {(other / "link.mov").string(), {"index", "there"}},
        {(other / "link-to-unindexed.mov").string(), {"beside the other link", "there"}},
    };
    // Missing, invalid and linked sidecars all end in an empty list; none of them makes the future
    // throw.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        EXPECT_EQ(texts(await(coordinator->transcriptSegments(c.media))), c.texts);
    }
}

TEST_F(Operations, SegmentsComeFromTheSidecarWhenTheStoreCannotBeOpened) {
    const std::string both = transcribed(media / "both.mov", /*indexed*/ false, "sidecar");
    indexRow(both, "index");
    // The index row is there but cannot be reached, so the text "sidecar" shows that a store that
    // fails to open is treated like a missing row and not as an error.
    storeFailures = 1;
    EXPECT_THAT(texts(await(coordinator->transcriptSegments(both))), ElementsAre("sidecar", "there"));
}

}  // namespace
}  // namespace tovrin
