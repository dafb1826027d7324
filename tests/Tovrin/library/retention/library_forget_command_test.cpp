// "tovrin-dev library forget" and "library resume-forgets" end to end: the
// built tool against real library and transcript files, stopped for real
// (_exit) after each stage and resumed by a second process.

#include "tests/Tovrin/library/library_test_support.h"
#include "tests/support/tool_runner.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/visualsearch/visualsearch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace tovrin::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Runs the built tool as separate processes against prepared databases and media, and checks its
// exit codes, its JSON output and what it leaves on disk. ForgetScratch sets up one folder to
// forget and one to keep, and its expectForgotten() describes the end state the finished runs
// share. Tests stop a forget after a chosen stage or make it fail, then let a second process
// resume it from the recorded stage. The media digest taken at the start is compared again at the
// end, with paths sorted so that it does not depend on directory order.
std::string mediaDigest(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::ostringstream out;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        out << file.string() << ' ' << fs::last_write_time(file).time_since_epoch().count() << ' ' << in.rdbuf() << '\n';
    }
    return out.str();
}

// Folder A holds "only-a" and "shared"; B holds "shared" too. Transcripts of
// both of A's files; the media and their sidecars are real files.
struct ForgetScratch {
    ForgetScratch() {
        folderA = (scratch / "media/A").string();
        folderB = (scratch / "media/B").string();
        for (const std::string& file : {folderA + "/one.mov", folderA + "/one.mov.transcript.json",
                                        folderA + "/s.mov", folderA + "/s.mov.transcript.json", folderB + "/s.mov"}) {
            fs::create_directories(fs::path(file).parent_path());
            // Each file holds its own path, so two files that were swapped would change the
            // digest.
            std::ofstream(file) << file;
        }
        before = mediaDigest(scratch / "media");
        const SystemTime t0 = at("2025-03-01 00:00:00.000");
        {
            // The inner block closes this store before the tool opens the same file from another
            // process.
            LibraryStore store = LibraryStore::open(db);
            a = store.setCapability("transcription", true, folderA, {}, t0);
            b = store.setCapability("transcription", true, folderB, {}, t0);
            store.write([&](Connection& c) {
                c.execute("INSERT INTO assets VALUES ('only-a', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000',"
                          " NULL, '2025-01-01 00:00:00.000'), ('shared', '2025-01-01 00:00:00.000',"
                          " '2025-01-01 00:00:00.000', NULL, '2025-01-01 00:00:00.000')");
                Statement l = c.prepare(
                    "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
                    " last_seen_at, availability) VALUES (?1, ?2, ?3, ?4, '2025-01-01 00:00:00.000',"
                    " '2025-01-01 00:00:00.000', 'available')");
                const auto location = [&](const char* id, const char* asset, const std::string& dir,
                                          const std::string& path) {
                    // A statement that has been stepped takes new bindings only after a reset.
                    l.reset();
                    l.bind(1, id).bind(2, asset).bind(3, dir).bind(4, path);
                    l.step();
                };
                location("l1", "only-a", a, folderA + "/one.mov");
                location("l2", "shared", a, folderA + "/s.mov");
                location("l3", "shared", b, folderB + "/s.mov");
            });
        }
        TranscriptStore transcripts(tdb);
        transcripts.writer()->write([&](Connection& c) {
            Statement t = c.prepare(
                "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count,"
                " media_mtime, sidecar_mtime, indexed_at, asset_id) VALUES (?, ?, 'en', 'e', 1, 0, 1, 1,"
                " '2025-01-01 00:00:00.000', ?)");
            // A forget of A deletes this row, as only-a has no other location, and moves the next
            // one to B/s.mov. That gives the 1 removed transcript row the tests expect.
            t.bind(1, folderA + "/one.mov").bind(2, folderA).bind(3, "only-a");
            t.step();
            t.reset();
            t.bind(1, folderA + "/s.mov").bind(2, folderA).bind(3, "shared");
            t.step();
        });
        // Points the tool's default folders into the scratch folder, so a run without --image-db
        // looks for its store there and not in the data of whoever runs the tests.
        env = {{"XDG_DATA_HOME", (scratch / "data").string()}, {"XDG_CONFIG_HOME", (scratch / "config").string()},
               {"XDG_RUNTIME_DIR", (scratch / "run").string()}};
    }

    ToolResult run(std::vector<std::string> args) { return runTovrinDev(args, env, scratch.path()); }
    // The scratch folder as prepared, kept aside so that a run can start again
    // from it (the stores name absolute paths, so it comes back in place);
    // file dates are kept, as mediaDigest reads them.
    void save() { copyTree(scratch.path(), saved.path()); }
    // Everything is removed first because copy_file fails on an existing target, and because files
    // a run has added beside the databases must not meet the older copies. The folder itself
    // stays, so the stored absolute paths remain valid.
    void restore() {
        for (const auto& entry : fs::directory_iterator(scratch.path())) fs::remove_all(entry.path());
        copyTree(saved.path(), scratch.path());
    }
    static void copyTree(const fs::path& from, const fs::path& to) {
        // The recursive iterator names a folder before its contents, so the parent exists by the
        // time a file is copied.
        for (const auto& entry : fs::recursive_directory_iterator(from)) {
            const fs::path target = to / fs::relative(entry.path(), from);
            if (entry.is_directory()) {
                fs::create_directories(target);
            } else {
                fs::copy_file(entry.path(), target);
                fs::last_write_time(target, fs::last_write_time(entry.path()));
            }
        }
    }
    std::string librarySQL(const std::string& query) {
        std::string out;
        // Opens the library afresh for one query and closes it again, so it sees what the last
        // process wrote and keeps no handle open during the next run.
        LibraryStore::open(db).read([&](Connection& c) { out = scalar(c, query); });
        return out;
    }
    void expectForgotten() {
        EXPECT_EQ(librarySQL("SELECT stage FROM library_forget_intents"), "completed");
        // With a single row group_concat is that row's id, so one comparison checks both the value
        // and that nothing else is left.
        EXPECT_EQ(librarySQL("SELECT group_concat(directory_id) FROM monitored_directories"), b);
        EXPECT_EQ(librarySQL("SELECT count(*) FROM directory_capabilities WHERE directory_id = '" + a + "'"), "0");
        EXPECT_EQ(librarySQL("SELECT group_concat(asset_id) FROM assets"), "shared");
        EXPECT_EQ(librarySQL("SELECT group_concat(location_id) FROM asset_locations"), "l3");
        TranscriptStore transcripts(tdb);
        transcripts.writer()->read([&](Connection& c) {
            EXPECT_EQ(rows(c, "SELECT file_path, directory_path FROM transcripts"),
                      (Rows{{folderB + "/s.mov", folderB}}));
        });
        EXPECT_EQ(mediaDigest(scratch / "media"), before);
    }

    // Must stay above db and tdb, whose initializers build their paths from it.
    TempFolder scratch;
    TempFolder saved;
    std::string db = (scratch / "library.sqlite").string();
    std::string tdb = (scratch / "transcripts.sqlite").string();
    std::string folderA, folderB, a, b, before;
    std::map<std::string, std::string> env;
};

TEST(ForgetCommands, AForgetPrintsEachCheckpointAndItsResult) {
    ForgetScratch s;
    const auto r = s.run({"library", "forget", s.db, s.a, "--transcripts", s.tdb});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = jsonLines(r.out);
    // Four checkpoints and then the result. The visual checkpoint is printed even though there are
    // no vectors to delete.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], (Json{{"checkpoint", "visual_data_removed"}}));
    EXPECT_EQ(lines[3], (Json{{"checkpoint", "completed"}}));
    // The 2 locations are l1 and l2. Only one asset is orphaned, because shared still has l3 in B.
    EXPECT_EQ(lines[4], (Json{{"directoryID", s.a}, {"canonicalPath", s.folderA}, {"removedVisualVectors", 0},
                              {"removedTranscriptRows", 1}, {"removedLocations", 2}, {"removedOrphanAssets", 1}}));
    s.expectForgotten();

    const auto again = s.run({"library", "forget", s.db, s.a, "--transcripts", s.tdb});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // A repeated forget passes no checkpoint, so the result is the only line.
    EXPECT_EQ(jsonLines(again.out).size(), 1u);
    EXPECT_EQ(jsonLines(again.out).at(0)["removedLocations"], 0);
}

TEST(ForgetCommands, StoppedAfterEachStageAndResumedItFinishes) {
    const std::vector<std::string> stages = {"visual_data_removed", "transcript_data_removed", "presentation_removed",
                                             "completed"};
    // Prepared once; every stage starts again from that state.
    ForgetScratch fresh;
    fresh.save();
    for (std::size_t stop = 0; stop < stages.size(); ++stop) {
        SCOPED_TRACE(stages[stop]);
        if (stop > 0) fresh.restore();
        const auto r = fresh.run({"library", "forget", fresh.db, fresh.a, "--transcripts", fresh.tdb, "--image-db",
                                  (fresh.scratch / "image-embeddings.sqlite").string(), "--stop-after", stages[stop]});
        // Exit code 3 tells the requested stop from success. The output ends with the checkpoint
        // that was asked for and has no result line: stopping after presentation_removed, at index
        // 2, gives 3 lines.
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(jsonLines(r.out).size(), stop + 1);
        EXPECT_EQ(fresh.librarySQL("SELECT stage FROM library_forget_intents"), stages[stop]);

        // No --image-db is needed here, since even the earliest stop comes after the visual stage.
        const auto resumed = fresh.run({"library", "resume-forgets", fresh.db, "--transcripts", fresh.tdb});
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
        const Json results = json::parse(resumed.out);
        if (stages[stop] == "completed") {
            EXPECT_EQ(results, Json::array());
        } else {
            ASSERT_EQ(results.size(), 1u);
            // Transcript rows count only when that stage ran after the resumption.
            EXPECT_EQ(results[0]["removedTranscriptRows"], stop == 0 ? 1 : 0);
            // Locations go in the last step, so a resumption from any of the unfinished stages
            // still removes both.
            EXPECT_EQ(results[0]["removedLocations"], 2);
        }
        fresh.expectForgotten();
    }
}

// Two vectors under folder A (one filed there only as scope), one under B.
std::filesystem::path seedImageVectors(ForgetScratch& s, const fs::path& file) {
    fs::create_directories(file.parent_path());
    ImageVectorRepository images(file);
    const auto space = EmbeddingSpaceIdentity::make("recipe", 2);
    // The tuples are asset, directory and scope. Counted by directory this is 1 for A and 2 for B,
    // although two vectors have A as their scope.
    const std::tuple<const char*, std::string, std::string> rows[] = {{"only-a", s.a, s.a}, {"shared", s.b, s.a}, {"b", s.b, s.b}};
    for (const auto& [asset, directory, scope] : rows)
        images.publish({asset, "r", directory, scope, std::string(asset) + "#still-image-v1",
                        VisualEmbeddingCandidateKind::stillImage, std::nullopt},
                       NormalizedEmbedding::make({1, 0}, space, 0.001), std::chrono::system_clock::now());
    return file;
}

// Opens the store anew so that the counts are those the tool's process left in the file.
std::map<std::string, std::int64_t> imageCounts(const fs::path& file) {
    return ImageVectorRepository(file).vectorCountsByDirectory();
}

TEST(ForgetCommands, VisualVectorsAreDeletedThroughTheImageStore) {
    ForgetScratch s;
    const auto images = seedImageVectors(s, s.scratch / "images.sqlite");
    const auto r = s.run({"library", "forget", s.db, s.a, "--transcripts", s.tdb, "--image-db", images.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The count is 2 because the vector of shared goes by its scope, even though it is filed under
    // B. B therefore drops from 2 to 1, and A vanishes from the map.
    EXPECT_EQ(jsonLines(r.out).back()["removedVisualVectors"], 2);
    EXPECT_EQ(imageCounts(images), (std::map<std::string, std::int64_t>{{s.b, 1}}));
    s.expectForgotten();

    // Without --image-db the support folder's store is used, as the application does.
    ForgetScratch d;
    const auto defaultImages = seedImageVectors(d, d.scratch / "data" / "Tovrin" / "image-embeddings.sqlite");
    const auto byDefault = d.run({"library", "forget", d.db, d.a, "--transcripts", d.tdb});
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_EQ(jsonLines(byDefault.out).back()["removedVisualVectors"], 2);
    EXPECT_EQ(imageCounts(defaultImages), (std::map<std::string, std::int64_t>{{d.b, 1}}));
}

TEST(ForgetCommands, AResumedForgetDeletesTheVisualVectorsAnUnopenableStoreKept) {
    ForgetScratch s;
    const auto images = seedImageVectors(s, s.scratch / "images.sqlite");
    // A folder in place of the database file cannot be opened by SQLite, which makes the visual
    // stage fail.
    fs::create_directories(s.scratch / "not-a-database");
    const auto failed = s.run({"library", "forget", s.db, s.a, "--transcripts", s.tdb, "--image-db",
                               (s.scratch / "not-a-database").string()});
    EXPECT_NE(failed.exitCode, 0);
    // The intent is on record but no checkpoint was passed, so the resumption must begin with the
    // visual stage. Had the stage advanced, the vectors would have stayed for good.
    EXPECT_EQ(s.librarySQL("SELECT stage FROM library_forget_intents"), "prepared");
    EXPECT_EQ(imageCounts(images).at(s.a), 1);

    const auto resumed = s.run({"library", "resume-forgets", s.db, "--transcripts", s.tdb, "--image-db", images.string()});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    const Json results = json::parse(resumed.out);
    ASSERT_EQ(results.size(), 1u);
    // The second process is given the real store and finds both vectors, which shows that the
    // failed run took none.
    EXPECT_EQ(results[0]["removedVisualVectors"], 2);
    EXPECT_EQ(imageCounts(images), (std::map<std::string, std::int64_t>{{s.b, 1}}));
    s.expectForgotten();
}

TEST(ForgetCommands, BadInputFailsWithAMessage) {
    ForgetScratch s;
    const auto unknown = s.run({"library", "forget", s.db, "no-such-folder", "--transcripts", s.tdb});
    EXPECT_NE(unknown.exitCode, 0);
    // Compared with the library's own message, so the tool has to pass that text on to its error
    // output.
    EXPECT_NE(unknown.err.find(std::string(LibraryStoreError::message(LibraryStoreError::Kind::missingDirectory))),
              std::string::npos)
        << unknown.err;
    // prepared is a stage an intent can be in, but the tool does not accept it as a place to stop.
    const auto stage = s.run({"library", "forget", s.db, s.a, "--transcripts", s.tdb, "--stop-after", "prepared"});
    EXPECT_NE(stage.exitCode, 0);
    const auto missing = s.run({"library", "forget", s.db, s.a, "--transcripts", (s.scratch / "none.sqlite").string()});
    EXPECT_NE(missing.exitCode, 0);
    // SQLite creates a missing file by default when it opens one, so a mistyped path could leave
    // an empty database behind. The tool must refuse before that happens.
    EXPECT_FALSE(fs::exists(s.scratch / "none.sqlite"));
    // Checked after the three bad calls together: none of them may leave an intent that a later
    // resumption would carry out.
    EXPECT_EQ(s.librarySQL("SELECT count(*) FROM library_forget_intents"), "0");
}

}  // namespace
}  // namespace tovrin::test
