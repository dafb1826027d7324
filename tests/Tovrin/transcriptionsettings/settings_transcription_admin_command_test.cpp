// tovrin-dev settings transcription-admin over a support folder made with the
// real stores: the printed figures equal the databases' own counts and the
// files' sizes, the statuses of a fixture, one folder operation, and the
// refusals of an invalid support folder or operation.
#include "Tovrin/database/database.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/visualsearch/image_vector_repository.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Reads the first column of every row as text, over a connection of its own that is opened with
// the transcript store's options. The expected figures therefore come straight from the database
// and not through the code that the command uses.
std::vector<std::string> column(const fs::path& file, const std::string& sql) {
    Connection db = Connection::open(file, TranscriptStore::connectionOptions());
    Statement s = db.prepare(sql);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.columnText(0));
    return out;
}
// Meant for queries that return a single number: at(0) throws when there is no row, and stoll
// throws when the text is not a number, so a wrong query fails the test instead of counting as
// zero.
std::int64_t count(const fs::path& file, const std::string& sql) { return std::stoll(column(file, sql).at(0)); }

class SettingsTranscriptionAdminCommandTest : public ::testing::Test {
protected:
    // The command refuses a support folder that does not exist, so it is made before any test body
    // runs.
    SettingsTranscriptionAdminCommandTest() { fs::create_directories(m_support); }
    test::ToolResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"settings", "transcription-admin"});
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}, {"XDG_DATA_HOME", (m_root / "data").string()}},
                                  m_root.path());
    }
    // Creates the folder first because canonical() needs an existing path. The resolved form is
    // returned so that comparisons with printed paths do not fail where the temporary location
    // lies behind a link.
    fs::path folder(const std::string& name) {
        fs::create_directories(m_root / name);
        return fs::canonical(m_root / name);
    }
    // Declared before the support path, whose initialiser reads it.
    test::TempFolder m_root;
    fs::path m_support = m_root / "support";
};

TEST_F(SettingsTranscriptionAdminCommandTest, RefreshPrintsTheDatabasesCountsAndTheFilesSizes) {
    const fs::path a = folder("A"), b = folder("B");
    {
        // Both stores are confined to this block and closed at its end, before the command opens
        // the same files.
        LibraryStore library = LibraryStore::open(m_support / LibraryStore::kFileName);
        library.setCapability(LibraryStore::kTranscriptionCapability, true, a.string(), {}, std::chrono::system_clock::now());
        library.setCapability(LibraryStore::kVisualSearchCapability, true, b.string(), {}, std::chrono::system_clock::now());
        TranscriptStore store(m_support / TranscriptStore::kDatabaseFileName);
        // File number n gets n + 1 segments, so the three files hold 1 + 2 + 3 = 6. Uneven numbers
        // keep the file count and the segment count from agreeing by accident.
        for (int file = 0; file < 3; ++file) {
            TranscriptDocument document;
            document.engine = "pocketsphinx";
            document.languageCode = "en-US";
            document.durationSeconds = 20;
            for (int i = 0; i <= file; ++i) document.segments.push_back({i, 5.0 * i, 2.0, std::nullopt, "words"});
            store.indexTranscript((a / ("f" + std::to_string(file) + ".mov")).string(), a.string(), document,
                                  SystemTime{}, SystemTime{}, document.effectiveCompletion());
        }
    }
    const auto result = run({"refresh", "--support", m_support.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    const fs::path transcripts = m_support / TranscriptStore::kDatabaseFileName;
    const fs::path library = m_support / LibraryStore::kFileName;

    EXPECT_EQ(out["statistics"]["fileCount"], count(transcripts, "SELECT count(*) FROM transcripts"));
    EXPECT_EQ(out["statistics"]["segmentCount"], count(transcripts, "SELECT count(*) FROM segments"));
    EXPECT_EQ(out["statistics"]["embeddingCount"], count(transcripts, "SELECT count(*) FROM transcript_vector_rows"));
    // Three files of 20 seconds each. The figure is worked out by hand here, while the counts
    // above are read from the database.
    EXPECT_EQ(out["statistics"]["totalDurationSeconds"], 60.0);
    // Fatal because both elements are indexed below. Folder A, which transcribes, is expected
    // before B, which has only Visual Search.
    ASSERT_EQ(out["directories"].size(), 2u);
    EXPECT_EQ(out["directories"][0]["path"], a.string());
    EXPECT_EQ(out["directories"][0]["transcribedFileCount"],
              count(transcripts, "SELECT count(*) FROM transcripts WHERE directory_path = '" + a.string() + "'"));
    EXPECT_EQ(out["directories"][0]["transcriptionEnabled"], true);
    EXPECT_EQ(out["directories"][1]["visualSearchEnabled"], true);
    // B has a capability on but exists on disk, so it needs no reconnection.
    EXPECT_EQ(out["directories"][1]["needsReconnection"], false);
    std::vector<std::string> recent;
    for (const auto& row : out["recentTranscripts"]) recent.push_back(row["filePath"]);
    // The newest come first, and with three transcripts the limit of 15 cuts nothing off. The
    // whole list is compared, so the order matters as well as the contents.
    EXPECT_EQ(recent, column(transcripts, "SELECT file_path FROM transcripts ORDER BY indexed_at DESC LIMIT 15"));
    // The transcript database alone; the intelligence total also holds the
    // journals the open stores kept during the run.
    EXPECT_EQ(out["databaseSizeBytes"], std::int64_t(fs::file_size(transcripts)));
    EXPECT_GE(out["intelligenceStorageBytes"].get<std::int64_t>(),
              std::int64_t(fs::file_size(transcripts) + fs::file_size(library)));
    EXPECT_EQ(out["hasLoaded"], true);
    EXPECT_TRUE(out["loadErrorMessage"].is_null());
}

TEST_F(SettingsTranscriptionAdminCommandTest, StatusesOfAFixture) {
    // The paths are given out of order, b before a, while the expected list is in path order. The
    // temporary stream closes the file at the end of the statement, before the command reads it.
    std::ofstream(m_root / "statuses.json") << Json{{"/m/b.mov", {{"kind", "failed"}, {"message", "Speech failed."}}},
                                                   {"/m/a.mov", {{"kind", "partial"}, {"finalizedThroughSeconds", 65}}},
                                                   {"/m/c.mov", {{"kind", "noAudio"}}},
                                                   {"/m/d.mov", {{"kind", "queued"}}}}
                                                   .dump();
    const auto result = run({"statuses", "--fixture", (m_root / "statuses.json").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    // The failed and the partial file count as retryable; the file without audio and the queued
    // one do not.
    EXPECT_EQ(out["retryableFailureCount"], 2);
    // This list follows another rule than the count: the file without audio appears although it is
    // not retryable, and the queued one is left out. The 65 seconds of the partial file are
    // written as "1m 5s".
    const Json expected = Json::array({{{"path", "/m/a.mov"}, {"message", "Partial transcript through 1m 5s; retry remaining"}},
                                       {{"path", "/m/b.mov"}, {"message", "Speech failed."}},
                                       {{"path", "/m/c.mov"}, {"message", "No audio track"}}});
    EXPECT_EQ(out["skippedOrFailedItems"], expected);
}

TEST_F(SettingsTranscriptionAdminCommandTest, AnOperationPrintsItsFieldsAfterwards) {
    const fs::path a = folder("A");
    // With the values false and true the folder must come back with Visual Search on.
    auto result = run({"op", "enableIntelligence", a.string(), "false", "true", "--support", m_support.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json out = Json::parse(result.out);
    ASSERT_EQ(out["fields"]["directories"].size(), 1u);
    EXPECT_EQ(out["fields"]["directories"][0]["visualSearchEnabled"], true);
    // The operation is followed by one refresh, so the printed fields already show its effect.
    EXPECT_EQ(out["fields"]["refreshGeneration"], 1);

    // A separate run over the same support folder, so it finds the folder through what the first
    // run stored and not through anything kept in memory.
    result = run({"op", "removeFromList", a.string(), "--support", m_support.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = Json::parse(result.out);
    // Accepts either result: the folder has left the list, in which case the loop has nothing to
    // check, or it is still listed with Visual Search off.
    for (const auto& row : out["fields"]["directories"]) EXPECT_EQ(row["visualSearchEnabled"], false);
}

TEST_F(SettingsTranscriptionAdminCommandTest, RefusesAnInvalidSupportFolderOrOperation) {
    // A regular file, so that a path which exists but is no folder is refused with the same
    // message as an absent one.
    std::ofstream(m_root / "file") << "x";
    // Covers the refusals in turn: a bad folder, no folder option at all, an unknown operation, a
    // missing argument, and a word that is neither true nor false. "maybe" must be rejected and
    // not read as false.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"refresh", "--support", (m_root / "absent").string()}, "not a support folder"},
        {{"refresh", "--support", (m_root / "file").string()}, "not a support folder"},
        {{"refresh"}, "support"},
        {{"op", "explode", "x", "--support", m_support.string()}, "unknown operation: explode"},
        {{"op", "deleteTranscripts", "--support", m_support.string()}, "deleteTranscripts takes 1 arguments"},
        {{"op", "setTranscriptionEnabled", "/x", "maybe", "--support", m_support.string()}, "expected true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto result = run(c.args);
        EXPECT_NE(result.exitCode, 0);
        // Searches for a part of the message, so the text around it may change without breaking
        // the test.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A refusal writes to the error stream alone, so a caller reading standard output never
        // takes half a result for a whole one.
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

}  // namespace
}  // namespace tovrin
