// tovrin-dev's census family end to end: the built tool against real folders
// and a real library file, checked from outside with the sqlite3 shell.

#include "census_test_support.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

// The paths a, b, db and facts are all built from scratch, which therefore has to be declared
// first. Folders A and B share one scratch folder, hence one file system, so a file renamed from
// one to the other keeps its inode.
class CensusCommands : public ::testing::Test {
protected:
    TempDir scratch;
    std::filesystem::path a = scratch / "A";
    std::filesystem::path b = scratch / "B";
    std::string db = (scratch / "library.sqlite").string();
    std::string facts = (scratch / "volumes.json").string();
    std::map<std::string, std::string> env;

    void SetUp() override {
        std::filesystem::create_directory(a);
        std::filesystem::create_directory(b);
        // The facts file maps a mount path to the facts of its volume. The key must be the
        // resolved path, like the paths being compared with it. The stream is a temporary that
        // closes at the end of the statement, so the content is on disk before the tool starts.
        std::ofstream(facts) << Json{{realPathOf(scratch.path()), {{"uuid", "ABCDEF01-0000-0000-0000-000000000001"},
                                                                  {"supportsPersistentIDs", true}}}}
                                    .dump();
        env = {{"XDG_DATA_HOME", (scratch / "data").string()}, {"XDG_CONFIG_HOME", (scratch / "config").string()},
               {"XDG_RUNTIME_DIR", (scratch / "run").string()}};
    }
    ToolResult run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
        return runTovrinDev(args, env, scratch.path(), input);
    }
    // EXPECT is used because ASSERT returns without a value and doesn't compile here. After a
    // failed run the caller gets a null value, and looking up a key in it throws, so the test ends
    // there.
    Json runJson(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
        const auto r = run(args, input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? json::parse(r.out) : Json();
    }
    // A separate sqlite3 process reads the file, so the checks see what was really committed.
    // Every row ends in a newline and columns are divided by "|", which is why expected texts look
    // like "available|1|1\n". The shell tool must be on the path.
    std::string sql(const std::string& query) {
        FILE* pipe = ::popen(("sqlite3 " + shellQuote(db) + " " + shellQuote(query)).c_str(), "r");
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
        return out;
    }
    // This is more than a lookup: it enables transcription for the folder in the library and
    // returns the ID printed for it. The path is resolved first, so that it agrees with the paths
    // a census reports.
    std::string folderID(const std::filesystem::path& folder) {
        const Json r = runJson({"library", "set-capability", "--db", db, "--capability", "transcription", "--enabled",
                                "true", "--path", realPathOf(folder)});
        return r.at("directoryID").get<std::string>();
    }
};

TEST_F(CensusCommands, CensusAndReconcilePrintTheirValues) {
    writeFile(a / "clip.mov", "clip", 1700000000.5);
    writeFile(a / "notes.txt.unknown", "?");
    writeSidecar(a / "clip.mov", "8E4D1E34-0C3B-4C77-9B4A-9A2F1C9B2E11");
    const Json census = runJson({"library", "census", a.string(), "--volume-facts", facts});
    EXPECT_EQ(census.at("rootPath"), realPathOf(a));
    ASSERT_EQ(census.at("observations").size(), 1u);
    const Json& clip = census.at("observations")[0];
    EXPECT_EQ(clip.at("path"), realPathOf(a) + "/clip.mov");
    // Four is the byte length of "clip". The second file has an extension the census doesn't list,
    // so a single observation is left.
    EXPECT_EQ(clip.at("size"), 4);
    EXPECT_EQ(clip.at("modifiedAt").get<double>(), 1700000000.5);
    EXPECT_EQ(clip.at("volumeIdentifier"), "61626364656630312d303030302d303030302d303030302d303030303030303030303031");
    EXPECT_EQ(clip.at("volumeRelativePath"), "A/clip.mov");
    EXPECT_EQ(clip.at("transcriptAssetID"), "8e4d1e34-0c3b-4c77-9b4a-9a2f1c9b2e11");

    // Nothing touches the folder during this run, so both censuses agree and no path is unstable.
    const Json reconciled = runJson({"library", "reconcile", a.string(), "--volume-facts", facts});
    EXPECT_EQ(reconciled.at("observations").size(), 1u);
    EXPECT_TRUE(reconciled.at("unstablePaths").empty());

    const auto missing = run({"library", "census", (scratch / "missing").string()});
    EXPECT_NE(missing.exitCode, 0);
    // Only the fixed start of the message is looked for, since the path follows it.
    EXPECT_NE(missing.err.find("The monitored folder is unavailable: "), std::string::npos) << missing.err;
}

// Each folder is applied separately and the asset must outlive both a repeated apply and a move to
// another folder. The last part checks that a refused apply leaves no partial changes.
TEST_F(CensusCommands, ApplyKeepsAssetsAcrossRenamesAndMovesAndFailsCleanly) {
    const std::string idA = folderID(a);
    const std::string idB = folderID(b);
    writeFile(a / "clip.mov", "clip", 1700000000);
    writeFile(a / "other.jpg", "jpg", 1700000000);
    const Json first = runJson({"library", "apply", db, idA, a.string(), "--volume-facts", facts});
    EXPECT_EQ(first.at("insertedAssets"), 2);
    // The result keeps its trailing newline. It is only compared with other output of sql(), so
    // both sides carry it.
    const std::string asset = sql("SELECT asset_id FROM asset_locations WHERE canonical_path LIKE '%/clip.mov'");

    const std::string unchangedRows = sql("SELECT count(*) FROM assets; SELECT count(*) FROM asset_locations;"
                                          " SELECT count(*) FROM asset_revisions;");
    // With no change on disk, a second apply must add neither assets nor revisions; the three row
    // counts confirm what the printed counters claim.
    const Json again = runJson({"library", "apply", db, idA, a.string(), "--volume-facts", facts});
    EXPECT_EQ(again.at("insertedAssets"), 0);
    EXPECT_EQ(again.at("updatedRevisions"), 0);
    EXPECT_EQ(sql("SELECT count(*) FROM assets; SELECT count(*) FROM asset_locations; SELECT count(*) FROM asset_revisions;"),
              unchangedRows);

    std::filesystem::rename(a / "clip.mov", b / "moved.mov");
    // Only B is applied after the move; A is not scanned again. The file is recognised by its
    // identity, and its existing location is moved over instead of a second asset being made.
    EXPECT_EQ(runJson({"library", "apply", db, idB, b.string(), "--volume-facts", facts}).at("movedLocations"), 1);
    EXPECT_EQ(sql("SELECT asset_id FROM asset_locations WHERE canonical_path LIKE '%/moved.mov'"), asset);
    EXPECT_EQ(sql("SELECT availability, volume_identifier IS NOT NULL, bookmark IS NOT NULL FROM monitored_directories"
                  " WHERE directory_id = '" + idB + "'"),
              "available|1|1\n");
    // There is one cursor for each applied folder. A was applied twice and still has a single row.
    EXPECT_EQ(sql("SELECT count(*) FROM change_cursors"), "2\n");

    // A failure prints its message, exits non-zero and changes nothing.
    const std::string before = sql(".dump");
    const auto unknown = run({"library", "apply", db, "no-such-folder", a.string(), "--volume-facts", facts});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_NE(unknown.err.find("Unknown monitored folder"), std::string::npos) << unknown.err;
    EXPECT_EQ(sql(".dump"), before);
}

// The machine as it is, whether its volumes have UUIDs or not (a container's
// do not): a rename is a move of the same asset, never a new one and a missing one.
TEST_F(CensusCommands, ApplyOnTheMachinesOwnVolumesFollowsARename) {
    const std::string idA = folderID(a);
    writeFile(a / "a.mov", "clip", 1700000000);
    // No volume facts are passed here, so the tool must work out the identity of the volume
    // itself.
    EXPECT_EQ(runJson({"library", "apply", db, idA, a.string()}).at("insertedAssets"), 1);
    const std::string asset = sql("SELECT asset_id FROM asset_locations");
    EXPECT_EQ(sql("SELECT volume_identifier IS NOT NULL FROM asset_locations"), "1\n");
    std::filesystem::rename(a / "a.mov", a / "b.mov");
    const Json renamed = runJson({"library", "apply", db, idA, a.string()});
    EXPECT_EQ(renamed.at("movedLocations"), 1);
    // The three counters belong together. A rename that was not recognised would show up as one
    // inserted asset and one unavailable location in place of a move.
    EXPECT_EQ(renamed.at("insertedAssets"), 0);
    EXPECT_EQ(renamed.at("unavailableLocations"), 0);
    EXPECT_EQ(sql("SELECT asset_id FROM asset_locations WHERE canonical_path LIKE '%/b.mov'"), asset);
}

// Renaming and changing permissions alter a file's change time but not its content, size or
// modification time. Recording a revision for them would make finished work on the file look
// outdated.
TEST_F(CensusCommands, RenameAndChmodRecordNoRevisionAndAFolderBeingForgottenGivesNoTargets) {
    const std::string idA = folderID(a);
    writeFile(a / "a.mov", "clip", 1700000000);
    const Json census = runJson({"library", "census", a.string(), "--volume-facts", facts});
    ASSERT_EQ(census.at("observations").size(), 1u);
    const std::string value = census.at("observations")[0].at("revisionValue");
    // rfind with position 0 tests whether the text starts with this prefix. The rest is the change
    // time, set by the system when the file is written, and can't be predicted.
    EXPECT_EQ(value.rfind("4:1700000000.0:", 0), 0u) << value;
    // An "e" anywhere would mean that a time was written with an exponent, and such a text differs
    // from the positional one for the same moment.
    EXPECT_EQ(value.find('e'), std::string::npos) << value;

    // The first revision of a new asset is counted as an updated one, so the counter starts at 1
    // here and must be 0 for both later passes.
    EXPECT_EQ(runJson({"library", "apply", db, idA, a.string(), "--volume-facts", facts}).at("updatedRevisions"), 1);
    // The asset and revision IDs are taken before the rename on purpose: they stand for work that
    // was queued while the file still had its old name.
    const Json first = runJson({"library", "targets", db, "--path", realPathOf(a) + "/a.mov"});
    std::filesystem::rename(a / "a.mov", a / "b.mov");
    const Json renamed = runJson({"library", "apply", db, idA, a.string(), "--volume-facts", facts});
    EXPECT_EQ(renamed.at("movedLocations"), 1);
    EXPECT_EQ(renamed.at("updatedRevisions"), 0);
    std::filesystem::permissions(a / "b.mov", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(runJson({"library", "apply", db, idA, a.string(), "--volume-facts", facts}).at("updatedRevisions"), 0);

    const std::vector<std::string> targets = {"library", "targets", db, "--asset", first.at("assetID"), "--revision",
                                              first.at("revisionID")};
    EXPECT_EQ(runJson(targets).at("canonicalPath"), realPathOf(a) + "/b.mov") << "the work's revision is still current";
    EXPECT_EQ(runJson({"library", "prepare-forget", "--db", db, "--directory", idA}).at("stage"), "prepared");
    // The same request that just found the file now prints null. That is still a successful run:
    // runJson checks the exit code, so a crash would not pass for this answer.
    EXPECT_EQ(runJson(targets), Json(nullptr));
}

// The saved path is listed first but has no evidence, so it can't be accepted. The bookmark agrees
// with both saved identifiers and wins. The index counts from zero over the candidates as given,
// hence 1.
TEST_F(CensusCommands, ResolveIdentityReadsItsCaseOnStdin) {
    const Json input = {{"savedVolumeIdentifier", "0102"},
                        {"savedFileResourceIdentifier", "aabb"},
                        {"onRemovableVolume", false},
                        {"candidates", Json::array({{{"origin", "savedPath"}, {"evidence", nullptr}},
                                                    {{"origin", "bookmark"},
                                                     {"evidence", {{"volumeIdentifier", "0102"},
                                                                   {"fileResourceIdentifier", "aabb"}}}}})}};
    EXPECT_EQ(runJson({"library", "resolve-identity"}, input.dump()),
              (Json{{"decision", "accepted"}, {"reason", "exactPersistentIdentity"}, {"candidateIndex", 1}}));
    EXPECT_NE(run({"library", "resolve-identity"}, "not json").exitCode, 0);
}

TEST_F(CensusCommands, TargetsAndLegacyMigration) {
    const std::string idA = folderID(a);
    // folderID enabled transcription only. Without this second capability on the same folder, the
    // visual-search queries below would have no targets.
    runJson({"library", "set-capability", "--db", db, "--capability", "visual-search", "--enabled", "true", "--path",
             realPathOf(a)});
    writeFile(a / "p.jpg", "jpg", 1700000000);
    runJson({"library", "apply", db, idA, a.string(), "--volume-facts", facts});
    const std::string path = realPathOf(a) + "/p.jpg";
    const Json target = runJson({"library", "targets", db, "--path", path});
    EXPECT_EQ(target.at("canonicalPath"), path);
    // A revision that is no longer current gives null and exit code 0: the work is simply
    // outdated, and this is not an error.
    EXPECT_EQ(runJson({"library", "targets", db, "--asset", target.at("assetID"), "--revision", "stale"}), Json(nullptr));
    EXPECT_EQ(runJson({"library", "capability-targets", db, "--capability", "visual-search"}).size(), 1u);
    EXPECT_EQ(runJson({"library", "capability-targets", db, "--capability", "visual-search", "--folder", realPathOf(a)}).size(), 1u);
    // Two paths are asked for and one entry comes back, because "relative" names no known
    // location. Unknown paths are dropped instead of failing the whole request.
    EXPECT_EQ(runJson({"library", "first-observed", db, path, "relative"}).size(), 1u);

    const std::string transcripts = (scratch / "transcripts.sqlite").string();
    { TranscriptStore store(transcripts); }
    // The block above creates the transcript database with its tables and closes it, so this
    // outside process can add a row. If the insert failed, the migration would have nothing to
    // copy, so the test stops here.
    ASSERT_EQ(std::system(("sqlite3 " + shellQuote(transcripts) +
                           " \"INSERT INTO transcription_directories (directory_path, enabled, enabled_at) VALUES ('" +
                           realPathOf(b) + "', 1, '2024-01-02 03:04:05.000')\"")
                              .c_str()),
              0);
    const Json migrated = runJson({"library", "migrate-legacy", db, transcripts, "--volume-facts", facts});
    EXPECT_EQ(migrated.at("completed"), true);
    EXPECT_EQ(sql("SELECT state, copied_count FROM migration_checkpoints"), "completed|1\n");
    // B was never registered through set-capability in this test. Its folder row and its enabled
    // transcription can only have come from the migrated database.
    EXPECT_EQ(sql("SELECT c.enabled FROM directory_capabilities c JOIN monitored_directories d USING (directory_id)"
                  " WHERE d.canonical_path = '" + realPathOf(b) + "' AND c.capability_id = 'transcription'"),
              "1\n");
}

}  // namespace
}  // namespace tovrin::test
