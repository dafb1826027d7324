// The retention service over a real "library.sqlite" and "transcripts.sqlite"
// in a temp folder, with media folders on disk whose files must survive.

#include "tests/Tovrin/library/library_test_support.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::at;
using test::insertAsset;
using test::insertLocation;
using test::rows;
using test::scalar;
using Stage = LibraryForgetStage;
using Rows = std::vector<std::vector<std::string>>;
using ::testing::ElementsAre;

// Checks that forgetting a monitored folder removes its library, transcript and visual data in
// recorded stages while the media files stay as they were. The fixture fills both stores, and
// service() builds a retention service whose injected operations write to a shared call log and
// can be told to fail. Tests run a forget, then compare the returned counts, the log order and the
// rows left in the two databases. The interrupted runs break one step, check the stage left in the
// intent, mend the break and let a second service resume on the same stores. expectForgotten()
// holds the end state that complete, resumed and concurrent runs must reach alike.
struct InjectedFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every file under a folder with its size, modification time and bytes.
std::string treeDigest(const fs::path& root) {
    // The paths are collected and sorted first because directory iteration has no fixed order, and
    // two digests of an unchanged tree must be equal as strings.
    std::ostringstream out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        // Each file gets a buffer of its own. Inserting the rdbuf of an empty file sets failbit on
        // the receiving stream, so feeding out directly would drop whatever comes after that file.
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out << file.string() << ' ' << fs::file_size(file) << ' '
            << fs::last_write_time(file).time_since_epoch().count() << ' ' << bytes.str() << '\n';
    }
    return out.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes and the modification
    // time are settled before a digest is taken.
    std::ofstream(path, std::ios::binary) << text;
}

// Two monitored folders A and B on disk. A holds "only-a" (two paths),
// "shared" (also twice in B) and an unknown asset; B holds "other".
// Transcripts: A/one.mov (only-a), A/s.mov (shared), A/loose.mov (no asset),
// A/x.mov (an asset the library does not know), B/o.mov (other).
class LibraryRetention : public ::testing::Test {
public:
    // The order matters: media first, then the digest, then the stores, then rows that refer to
    // the directory ids setCapability returns. A forget of A should then answer 2 transcript rows
    // (one.mov and loose.mov), 3 locations (l1 to l3) and 1 orphan (only-a).
    void SetUp() override {
        folderA = (temp / "A").string();
        folderB = (temp / "B").string();
        for (const char* name : {"one.mov", "copy/one.mov", "s.mov", "loose.mov", "x.mov"}) {
            writeFile(fs::path(folderA) / name, std::string("media ") + name);
            writeFile(fs::path(folderA) / (std::string(name) + ".transcript.json"), "{\"assetID\":null}");
        }
        for (const char* name : {"a.mov", "z.mov", "o.mov"}) writeFile(fs::path(folderB) / name, name);
        // Covers A and B but not temp itself, because the two databases next to them change during
        // a run. Paths are part of the digest, so a file that is added, renamed or removed shows
        // up as well as an edited one.
        mediaBefore = treeDigest(temp / "A") + treeDigest(temp / "B");

        library = std::make_shared<LibraryStore>(LibraryStore::open(temp / "library.sqlite"));
        transcripts = std::make_shared<TranscriptStore>(temp / "transcripts.sqlite");
        a = library->setCapability("transcription", true, folderA, {}, t0);
        // A gets a second capability so that the later checks cover more than one row: both must
        // be switched off while a forget is pending, and both must be gone afterwards.
        library->setCapability("visual-search", true, folderA, {}, t0);
        b = library->setCapability("transcription", true, folderB, {}, t0);
        library->write([&](Connection& db) {
            for (const char* id : {"only-a", "shared", "other"}) insertAsset(db, id);
            insertLocation(db, "l1", "only-a", a, folderA + "/one.mov");
            insertLocation(db, "l2", "only-a", a, folderA + "/copy/one.mov");
            insertLocation(db, "l3", "shared", a, folderA + "/s.mov");
            // z.mov is inserted before a.mov and has the lower location id. Taking the first
            // surviving row would therefore pick z.mov, and only a choice by smallest path gives
            // the a.mov that expectForgotten() wants.
            insertLocation(db, "l4", "shared", b, folderB + "/z.mov");
            insertLocation(db, "l5", "shared", b, folderB + "/a.mov");
            insertLocation(db, "l6", "other", b, folderB + "/o.mov");
            // Both assets get a revision and a state row, so the checks can tell the cleanup of
            // the orphan only-a from the rows of shared, which has to keep its own. The single
            // event belongs to only-a, which is why the event table must end up empty.
            db.execute(
                "INSERT INTO asset_revisions VALUES ('r-only', 'only-a', '2025-01-01 00:00:00.000', 1, NULL, 'r', x'01');"
                "INSERT INTO asset_revisions VALUES ('r-shared', 'shared', '2025-01-01 00:00:00.000', 1, NULL, 'r', x'01');"
                "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state,"
                " priority, attempt_count, generation) VALUES"
                " ('only-a', 'transcription', 'x', 'r-only', 'queued', 'nearline', 0, 0),"
                " ('shared', 'transcription', 'x', 'r-shared', 'queued', 'nearline', 0, 0);"
                "INSERT INTO intelligence_events (asset_id, event_kind, occurred_at, source) VALUES"
                " ('only-a', 'queued', '2025-01-01 00:00:00.000', 't');");
            db.prepare("INSERT INTO change_cursors VALUES (?1, 1, 5, 0, '2025-01-01 00:00:00.000')").bind(1, a).step();
        });
        transcripts->writer()->write([&](Connection& db) {
            transcript(db, folderA + "/one.mov", folderA, "only-a");
            transcript(db, folderA + "/s.mov", folderA, "shared");
            transcript(db, folderA + "/loose.mov", folderA, std::nullopt);
            transcript(db, folderA + "/x.mov", folderA, "unknown");
            transcript(db, folderB + "/o.mov", folderB, "other");
        });
        // A rule for A gives the forget something to remove in output_rules, and expectForgotten()
        // wants that table empty.
        transcripts->saveOutputRule(folderA, "srt", "alongside", std::nullopt);
    }

    static void transcript(Connection& db, const std::string& file, const std::string& folder,
                           const std::optional<std::string>& assetID) {
        Statement t = db.prepare(
            "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count,"
            " media_mtime, sidecar_mtime, indexed_at, asset_id) VALUES (?, ?, 'en', 'e', 1, 1, 1, 1,"
            " '2025-01-01 00:00:00.000', ?)");
        t.bind(1, file).bind(2, folder);
        // A parameter that is never bound is NULL in SQLite, which is how loose.mov gets a
        // transcript without an asset.
        if (assetID) t.bind(3, *assetID);
        t.step();
        // One segment per transcript lets expectForgotten() see that segments follow when a
        // transcript row moves to another path.
        Statement s = db.prepare(
            "INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text) VALUES (?, 0, 0, 1, 'hi')");
        s.bind(1, file).step();
    }

    // A service whose injected operations log their calls; deleteVisual
    // answers what is left of a pretend vector store and empties it.
    std::unique_ptr<LibraryDataRetentionService> service() {
        // The operations capture the fixture, so a service must not outlive the test. Log, clock,
        // failure switches and pretend vectors live in the fixture, and a second service therefore
        // carries on where the first one stopped.
        LibraryDataRetentionOperations operations;
        operations.prepare = [this](const std::string& id, const std::string& path) {
            // Logged before the possible throw, so a failing prepare appears in calls too. The "
            // ok" ending means the service passed the folder's path along with its id; another
            // path would be logged as " ?".
            calls.push_back("prepare " + name(id) + (path == folderA || path == folderC ? " ok" : " ?"));
            if (failingPrepare.contains(id)) throw InjectedFailure("prepare failed");
        };
        operations.deleteVisual = [this](const std::string&) {
            calls.push_back("visual");
            // Thrown before the vectors are taken, so a failed deletion leaves all 7 for the rerun
            // to count.
            if (failVisual) throw InjectedFailure("visual failed");
            // The first deletion answers 7 and later ones 0. That is how the counts show whether a
            // rerun found the vectors still there.
            return std::exchange(visualLeft, 0);
        };
        operations.removePresentation = [this](const std::string&, const std::string&) {
            calls.push_back("presentation");
            if (failPresentation) throw InjectedFailure("presentation failed");
        };
        // Time moves one second per reading and does not start over with a new service, so the
        // timestamps in an intent tell which reading they came from.
        operations.now = [this] { return clock += std::chrono::seconds(1); };
        operations.didCheckpoint = [this](Stage stage) {
            calls.push_back(std::string("checkpoint ") + std::string(rawValue(stage)));
            // An empty optional equals no stage, so nothing fails here unless a test has chosen a
            // checkpoint.
            if (failCheckpointAt == stage) throw InjectedFailure("checkpoint observer failed");
        };
        return std::make_unique<LibraryDataRetentionService>(library, transcripts, std::move(operations));
    }

    // Values come back as text, which is why counts are compared with strings such as "0".
    std::string librarySQL(const std::string& query) const {
        std::string out;
        library->read([&](Connection& db) { out = scalar(db, query); });
        return out;
    }
    Rows libraryRows(const std::string& query) const {
        Rows out;
        library->read([&](Connection& db) { out = rows(db, query); });
        return out;
    }
    Rows transcriptRows() const {
        Rows out;
        transcripts->writer()->read([&](Connection& db) {
            out = rows(db, "SELECT file_path, directory_path FROM transcripts ORDER BY file_path");
        });
        return out;
    }
    std::string stageOf(const std::string& id) const {
        return librarySQL("SELECT stage FROM library_forget_intents WHERE directory_id = '" + id + "'");
    }
    void libraryTrigger(const std::string& sql) { library->write([&](Connection& db) { db.execute(sql); }); }

    // Everything a finished forget of A leaves behind.
    void expectForgotten() {
        // The intent row outlives the folder it names: the stage must still be readable when the
        // monitored_directories row is gone.
        EXPECT_EQ(stageOf(a), "completed");
        EXPECT_EQ(librarySQL("SELECT count(*) FROM monitored_directories WHERE directory_id = '" + a + "'"), "0");
        EXPECT_EQ(librarySQL("SELECT count(*) FROM directory_capabilities WHERE directory_id = '" + a + "'"), "0");
        // The whole table is counted because the setup inserts a cursor for A alone.
        EXPECT_EQ(librarySQL("SELECT count(*) FROM change_cursors"), "0");
        // only-a had both of its locations in A and goes. shared keeps l4 and l5 in B, so the
        // asset stays together with its revision and its state.
        EXPECT_EQ(libraryRows("SELECT asset_id FROM assets ORDER BY asset_id"), (Rows{{"other"}, {"shared"}}));
        EXPECT_EQ(libraryRows("SELECT revision_id FROM asset_revisions"), (Rows{{"r-shared"}}));
        EXPECT_EQ(libraryRows("SELECT asset_id FROM intelligence_state"), (Rows{{"shared"}}));
        EXPECT_EQ(librarySQL("SELECT count(*) FROM intelligence_events"), "0");
        EXPECT_EQ(libraryRows("SELECT location_id FROM asset_locations ORDER BY location_id"),
                  (Rows{{"l4"}, {"l5"}, {"l6"}}));
        // B's capability is untouched.
        EXPECT_EQ(librarySQL("SELECT enabled FROM directory_capabilities WHERE directory_id = '" + b + "'"), "1");
        // The shared asset's transcript moved to its surviving location with the
        // smallest path; the one of an asset in neither set stays.
        EXPECT_EQ(transcriptRows(), (Rows{{folderA + "/x.mov", folderA},
                                          {folderB + "/a.mov", folderB},
                                          {folderB + "/o.mov", folderB}}));
        transcripts->writer()->read([&](Connection& db) {
            // With one matching segment group_concat is just that path. A segment left behind, or
            // one copied twice, would change the text.
            EXPECT_EQ(scalar(db, "SELECT group_concat(file_path) FROM segments WHERE file_path LIKE '%/a.mov'"),
                      folderB + "/a.mov");
            EXPECT_EQ(scalar(db, "SELECT count(*) FROM output_rules"), "0");
        });
        EXPECT_EQ(treeDigest(temp / "A") + treeDigest(temp / "B"), mediaBefore);
    }

    // Declared before the stores, so it is destroyed after them and the folder outlasts the
    // database handles this fixture holds. The members are public because the lambdas in
    // kInterruptions and the trigger helpers reach them from outside the class.
    test::TempFolder temp;
    // Directory ids are known only at run time. Turning them into letters lets the expected call
    // lists be plain literals.
    std::string name(const std::string& id) const { return id == a ? "A" : id == c ? "C" : id; }

    std::string folderA, folderB, folderC, a, b, c, mediaBefore;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<TranscriptStore> transcripts;
    const SystemTime t0 = at("2025-03-01 00:00:00.000");
    SystemTime clock = at("2025-03-02 00:00:00.000");
    std::vector<std::string> calls;
    std::int64_t visualLeft = 7;
    std::set<std::string> failingPrepare;
    bool failVisual = false, failPresentation = false;
    std::optional<Stage> failCheckpointAt;
};

TEST_F(LibraryRetention, AFullRunRemovesTheFoldersDataInStagesAndLeavesMediaAlone) {
    auto retention = service();
    const LibraryForgetResult result = retention->forget(a).get();
    // The counts are visual vectors, transcript rows, locations and orphans. Transcript rows are 2
    // and not 4: s.mov is moved to B and x.mov stays, so neither counts as removed.
    EXPECT_EQ(result, (LibraryForgetResult{a, folderA, 7, 2, 3, 1}));
    // The full order of one run. The transcript stage has no injected operation, so it appears by
    // its checkpoint alone.
    EXPECT_THAT(calls, ElementsAre("prepare A ok", "visual", "checkpoint visual_data_removed",
                                   "checkpoint transcript_data_removed", "presentation",
                                   "checkpoint presentation_removed", "checkpoint completed"));
    expectForgotten();
    // Six clock readings: prepare, three advances, the finalization and the in-memory completion.
    EXPECT_EQ(librarySQL("SELECT created_at || ' ' || updated_at FROM library_forget_intents"),
              "2025-03-02 00:00:01.000 2025-03-02 00:00:05.000");

    // A completed intent answers zero counts and calls nothing.
    calls.clear();
    EXPECT_EQ(retention->forget(a).get(), (LibraryForgetResult{a, folderA, 0, 0, 0, 0}));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(retention->resumePendingForgets().get().empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(LibraryRetention, BadIdentifiersFailBeforeAnythingIsWritten) {
    auto retention = service();
    // Caught by hand and not with EXPECT_THROW because the kind has to be checked as well. An
    // exception of another type would leave the test body and fail it.
    try {
        retention->forget("").get();
        ADD_FAILURE() << "no error";
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), LibraryStoreError::Kind::invalidIdentifier);
    }
    try {
        retention->forget("no-such-folder").get();
        ADD_FAILURE() << "no error";
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), LibraryStoreError::Kind::missingDirectory);
    }
    // An unknown id must leave no intent behind, or later resumptions would pick it up. A must
    // also stay available, as a forget switches a folder offline at its start.
    EXPECT_EQ(librarySQL("SELECT count(*) FROM library_forget_intents"), "0");
    EXPECT_EQ(librarySQL("SELECT availability FROM monitored_directories WHERE directory_id = '" + a + "'"), "available");
    EXPECT_TRUE(calls.empty());
}

// One way a run stops: what to break, the stage the intent is left at, and
// what the next run calls and answers once the break is mended.
struct Interruption {
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Runs before the first forget, and disarm runs before the second. Whatever arm sets up,
    // disarm must take away completely, because the rerun has to finish on the same stores.
    std::function<void(LibraryRetention&)> arm;
    std::function<void(LibraryRetention&)> disarm;
    const char* stageLeft;
    std::vector<std::string> rerunCalls;
    // What the rerun itself removed, not the total over both runs. Work done before the
    // interruption counts as 0 here.
    std::array<std::int64_t, 4> rerunCounts;  // visual, transcript rows, locations, orphans
};

class LibraryRetentionInterrupted : public LibraryRetention, public ::testing::WithParamInterface<Interruption> {};

// Must stay above kInterruptions, whose initializer reads it: globals in one source file are
// initialized in the order they are defined.
const std::vector<std::string> kAfterVisual = {"checkpoint transcript_data_removed", "presentation",
                                               "checkpoint presentation_removed", "checkpoint completed"};

std::vector<std::string> join(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Makes the write of one stage fail inside the database while updates to other stages pass, so the
// run gets exactly as far as that checkpoint. RAISE(ABORT) undoes the statement, and the intent
// keeps the stage before it.
void onIntentStage(LibraryRetention& fixture, const std::string& stage) {
    fixture.libraryTrigger("CREATE TRIGGER break_checkpoint BEFORE UPDATE ON library_forget_intents WHEN NEW.stage = '" +
                                 stage + "' BEGIN SELECT RAISE(ABORT, 'checkpoint write failed'); END");
}
void dropLibraryTrigger(LibraryRetention& fixture, const char* name) {
    fixture.libraryTrigger(std::string("DROP TRIGGER ") + name);
}

// The visual count is 7 only where the break comes before the vectors are taken, and the row count
// is 2 only where the transcript stage has not yet taken effect. Locations and orphans stay at 3
// and 1 in every case but the completed one, since they are removed in the finalization. Each
// rerun of an unfinished forget calls prepare again, whatever stage was recorded.
const std::vector<Interruption> kInterruptions = {
    // After a checkpoint: the observer fails once the stage is recorded.
    {"AfterVisualCheckpoint", [](LibraryRetention& f) { f.failCheckpointAt = Stage::visualDataRemoved; },
     [](LibraryRetention& f) { f.failCheckpointAt.reset(); }, "visual_data_removed",
     join({"prepare A ok"}, kAfterVisual), {0, 2, 3, 1}},
    {"AfterTranscriptCheckpoint", [](LibraryRetention& f) { f.failCheckpointAt = Stage::transcriptDataRemoved; },
     [](LibraryRetention& f) { f.failCheckpointAt.reset(); }, "transcript_data_removed",
     {"prepare A ok", "presentation", "checkpoint presentation_removed", "checkpoint completed"}, {0, 0, 3, 1}},
    {"AfterPresentationCheckpoint",
     [](LibraryRetention& f) { f.failCheckpointAt = Stage::presentationRemoved; },
     [](LibraryRetention& f) { f.failCheckpointAt.reset(); }, "presentation_removed",
     {"prepare A ok", "checkpoint completed"}, {0, 0, 3, 1}},
    {"AfterCompletedCheckpoint", [](LibraryRetention& f) { f.failCheckpointAt = Stage::completed; },
     [](LibraryRetention& f) { f.failCheckpointAt.reset(); }, "completed", {}, {0, 0, 0, 0}},
    // Inside a stage, before its checkpoint.
    {"Prepare", [](LibraryRetention& f) { f.failingPrepare.insert(f.a); },
     [](LibraryRetention& f) { f.failingPrepare.clear(); }, "prepared",
     join({"prepare A ok", "visual", "checkpoint visual_data_removed"}, kAfterVisual), {7, 2, 3, 1}},
    {"DeleteVisual", [](LibraryRetention& f) { f.failVisual = true; },
     [](LibraryRetention& f) { f.failVisual = false; }, "prepared",
     join({"prepare A ok", "visual", "checkpoint visual_data_removed"}, kAfterVisual), {7, 2, 3, 1}},
    // The vectors went, the checkpoint did not: the rerun deletes again and finds nothing.
    {"VisualCheckpointWrite", [](LibraryRetention& f) { onIntentStage(f, "visual_data_removed"); },
     [](LibraryRetention& f) { dropLibraryTrigger(f, "break_checkpoint"); }, "prepared",
     join({"prepare A ok", "visual", "checkpoint visual_data_removed"}, kAfterVisual), {0, 2, 3, 1}},
    {"TranscriptStore",
     [](LibraryRetention& f) {
         // Fires on the first transcript row to be deleted. The visual checkpoint is already
         // recorded by then, so the rerun skips the vectors and still finds both rows to remove.
         f.transcripts->writer()->write([](Connection& db) {
             db.execute("CREATE TRIGGER break_forget BEFORE DELETE ON transcripts BEGIN"
                        " SELECT RAISE(ABORT, 'transcript write failed'); END");
         });
     },
     [](LibraryRetention& f) {
         f.transcripts->writer()->write([](Connection& db) { db.execute("DROP TRIGGER break_forget"); });
     },
     "visual_data_removed", join({"prepare A ok"}, kAfterVisual), {0, 2, 3, 1}},
    // The transcript rows went: the rerun's forgetDirectory deletes nothing more.
    {"TranscriptCheckpointWrite", [](LibraryRetention& f) { onIntentStage(f, "transcript_data_removed"); },
     [](LibraryRetention& f) { dropLibraryTrigger(f, "break_checkpoint"); }, "visual_data_removed",
     join({"prepare A ok"}, kAfterVisual), {0, 0, 3, 1}},
    {"RemovePresentation", [](LibraryRetention& f) { f.failPresentation = true; },
     [](LibraryRetention& f) { f.failPresentation = false; }, "transcript_data_removed",
     {"prepare A ok", "presentation", "checkpoint presentation_removed", "checkpoint completed"}, {0, 0, 3, 1}},
    {"PresentationCheckpointWrite", [](LibraryRetention& f) { onIntentStage(f, "presentation_removed"); },
     [](LibraryRetention& f) { dropLibraryTrigger(f, "break_checkpoint"); }, "transcript_data_removed",
     {"prepare A ok", "presentation", "checkpoint presentation_removed", "checkpoint completed"}, {0, 0, 3, 1}},
    {"Finalization",
     [](LibraryRetention& f) {
         // The rerun is expected to count all 3 locations and the orphan again, which holds only
         // if the aborted finalization took nothing away.
         f.libraryTrigger("CREATE TRIGGER break_final BEFORE DELETE ON monitored_directories BEGIN"
                                " SELECT RAISE(ABORT, 'finalization failed'); END");
     },
     [](LibraryRetention& f) { dropLibraryTrigger(f, "break_final"); }, "presentation_removed",
     {"prepare A ok", "checkpoint completed"}, {0, 0, 3, 1}},
};

TEST_P(LibraryRetentionInterrupted, TheNextRunContinuesFromTheRecordedStage) {
    const Interruption& interruption = GetParam();
    interruption.arm(*this);
    // The temporary service lives until get() has returned. The base exception type is named
    // because the injected failures and the trigger errors are of different types.
    EXPECT_THROW(service()->forget(a).get(), std::exception);
    EXPECT_EQ(stageOf(a), interruption.stageLeft);
    EXPECT_EQ(treeDigest(temp / "A") + treeDigest(temp / "B"), mediaBefore);
    if (std::string(interruption.stageLeft) != "completed") {
        // Still recorded, offline and switched off until the forget completes.
        EXPECT_EQ(librarySQL("SELECT availability FROM monitored_directories WHERE directory_id = '" + a + "'"),
                  "offline");
        // max() over A's two capabilities is "0" only if neither is still switched on.
        EXPECT_EQ(librarySQL("SELECT max(enabled) FROM directory_capabilities WHERE directory_id = '" + a + "'"), "0");
    }

    interruption.disarm(*this);
    calls.clear();
    // A new service, as at the next launch.
    const auto results = service()->resumePendingForgets().get();
    EXPECT_EQ(calls, interruption.rerunCalls);
    const auto& n = interruption.rerunCounts;
    // A completed intent is no longer pending, so the resumption answers an empty list and not a
    // result full of zeros.
    if (std::string(interruption.stageLeft) == "completed") {
        EXPECT_TRUE(results.empty());
    } else {
        EXPECT_EQ(results, (std::vector<LibraryForgetResult>{{a, folderA, n[0], n[1], n[2], n[3]}}));
    }
    expectForgotten();
}

INSTANTIATE_TEST_SUITE_P(Stages, LibraryRetentionInterrupted, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<Interruption>& info) { return info.param.name; });

TEST_F(LibraryRetention, ResumingRunsOldestFirstAndOneFailureHoldsBackNoOther) {
    folderC = (temp / "C").string();
    c = library->setCapability("transcription", true, folderC, {}, t0);
    // C's intent is the older one although it was written second.
    library->prepareForget(a, at("2025-03-01 12:00:00.000"));
    library->prepareForget(c, at("2025-03-01 06:00:00.000"));

    failingPrepare.insert(c);
    try {
        service()->resumePendingForgets().get();
        ADD_FAILURE() << "no error";
    } catch (const LibraryForgetResumeError& error) {
        // The error carries the message of the first failure, the folder it belongs to and the
        // original exception. It also lists the forgets that did finish, so their counts are not
        // lost.
        EXPECT_STREQ(error.what(), "prepare failed");
        EXPECT_EQ(error.directoryID(), c);
        EXPECT_THROW(std::rethrow_exception(error.firstError()), InjectedFailure);
        EXPECT_EQ(error.finished(), (std::vector<LibraryForgetResult>{{a, folderA, 7, 2, 3, 1}}));
    }
    EXPECT_EQ(calls.front(), "prepare C ok");
    EXPECT_EQ(calls.at(1), "prepare A ok");
    EXPECT_EQ(stageOf(c), "prepared");
    expectForgotten();

    failingPrepare.clear();
    calls.clear();
    // A's run has already emptied the pretend vector store, and C has no rows of any kind, so the
    // four counts are 0.
    EXPECT_EQ(service()->resumePendingForgets().get(),
              (std::vector<LibraryForgetResult>{{c, folderC, 0, 0, 0, 0}}));
    EXPECT_EQ(calls.front(), "prepare C ok");
    // Seven calls make a full run: prepare, visual, presentation and four checkpoints. C was left
    // at prepared, so no stage may be skipped.
    EXPECT_EQ(calls.size(), 7u);
    EXPECT_EQ(stageOf(c), "completed");
    EXPECT_EQ(librarySQL("SELECT count(*) FROM monitored_directories"), "1");
}

TEST_F(LibraryRetention, ConcurrentCallsRunOneAtATime) {
    auto retention = service();
    // Both calls are made before either result is awaited, so the second is asked for while the
    // first may still be running.
    auto first = retention->forget(a);
    auto second = retention->forget(a);
    EXPECT_EQ(first.get(), (LibraryForgetResult{a, folderA, 7, 2, 3, 1}));
    // The second call finds the intent completed and answers zeros. Had the two overlapped, the
    // counts could have been split between them or prepare could have run twice.
    EXPECT_EQ(second.get(), (LibraryForgetResult{a, folderA, 0, 0, 0, 0}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "prepare A ok"), 1);
    expectForgotten();
}

}  // namespace
}  // namespace tovrin
