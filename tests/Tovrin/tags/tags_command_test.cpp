/*
 * Runs the developer tool's tags commands on files in a temporary folder and checks exit codes,
 * the JSON they print and their error messages. Inputs are written as small JSON files, and the
 * output of one command is often saved as the input of the next. The database tests also open the
 * same SQLite file directly, to plant older or damaged rows and to read what a command stored.
 * Within a test the steps build on each other through that folder and database, so their order
 * matters.
 */
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/database/database.h"
#include "Tovrin/tags/tags.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so no file or database is carried from one test
// to another.
class TagsCommand : public ::testing::Test {
protected:
    // The folder must stay the first member: members are initialised in the order they are
    // declared, and the root path and HOME below are both built from it.
    test::TempFolder m_dir;
    // The canonical form has symbolic links resolved. It serves both as the key of the volume
    // facts and as the start of the expected paths.
    std::string m_root = fs::canonical(m_dir.path()).string();
    // XDG_* unset as on a bare machine; C.UTF-8 as the CI locale.
    test::ScopedEnvironment m_data{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnvironment m_config{"XDG_CONFIG_HOME", std::nullopt};
    test::ScopedEnvironment m_runtime{"XDG_RUNTIME_DIR", std::nullopt};
    // HOME lies inside the temporary folder, so what is resolved below it stays out of the real
    // home folder.
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};

    // The exit code is handed back unchecked, because many tests expect a refusal. Each caller has
    // to assert it before relying on the output.
    test::ToolResult run(const std::vector<std::string>& args) const {
        return test::runTovrinDev(args, m_env, m_dir.path());
    }
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not an error.
    static std::string readText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned. An existing file of that name is replaced. A parent folder such
    // as Clips must already exist, or the write fails silently.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return (m_dir / name).string();
    }
    // The two variants get different file names, so one test can use both without overwriting the
    // first. The single volume is keyed by the fixture's root, which contains the test files.
    std::string volumes(bool persistent) const {
        return write(persistent ? "persistent.json" : "locator.json",
                     Json{{m_root, {{"uuid", "3F1C0000-AAAA-4BBB-8CCC-000000000001"}, {"supportsPersistentIDs", persistent},
                                    {"removable", false}}}}
                         .dump());
    }
};

TEST_F(TagsCommand, ObserveAndSame) {
    // A lone 0xE9 byte is not valid UTF-8, so this name tests that a path survives JSON without
    // being read as text. The five bytes of content are the byte count expected below.
    const std::string path = write("caf\xe9.mov", "12345");
    // The volume is declared without persistent ids, and the identity key is then expected to hold
    // a locator.
    const auto observed = run({"tags", "observe", path, "--volume-facts", volumes(false), "--bookmark"});
    ASSERT_EQ(observed.exitCode, 0) << observed.err;
    const Json out = Json::parse(observed.out);
    EXPECT_EQ(out["source"]["byteCount"], 5);
    EXPECT_TRUE(out["source"].contains("bookmark"));
    const std::string lowered = "3f1c0000-aaaa-4bbb-8ccc-000000000001";  // the volume's UUID as the evidence holds it
    // The evidence is the base64 of the UUID's 36 text characters, not of its 16 raw bytes, so the
    // letter case matters.
    EXPECT_EQ(out["source"]["volumeIdentifier"], json::encodeBase64({lowered.begin(), lowered.end()}));
    EXPECT_EQ(out["identityKey"]["locator"]["byteCount"], 5);
    EXPECT_EQ(out["usable"], true);
    const auto record = decodeUserTagSource(out["source"]);
    EXPECT_EQ(record.path, m_root + "/caf\xe9.mov");  // the name's own bytes

    const std::string a = write("a.json", json::encodeCompact(out["source"]));
    // A new id and a new path leave the file evidence untouched, so this record must still count
    // as the same file.
    UserTagSource moved = record;
    moved.id = Uuid::random();
    moved.path = "/elsewhere";
    const std::string b = write("b.json", json::encodeCompact(encodeUserTagSource(moved)));
    // This builds on the record already written to b.json. The third file therefore differs from
    // the second by the modification time alone, and that is enough to make it another file.
    moved.modifiedAt += 1;
    const std::string c = write("c.json", json::encodeCompact(encodeUserTagSource(moved)));
    for (const auto& [other, same] : std::vector<std::pair<std::string, bool>>{{b, true}, {c, false}}) {
        const auto result = run({"tags", "same", a, other});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Json::parse(result.out)["same"], same) << other;
    }

    fs::create_directory(m_dir / "folder");
    // A folder cannot be a source. The refusal exits with 1 but still prints JSON on standard
    // output, so the error can be parsed like a result.
    const auto folder = run({"tags", "observe", (m_dir / "folder").string(), "--volume-facts", volumes(true)});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(Json::parse(folder.out)["error"], "invalidSource");
    const auto missing = run({"tags", "observe", (m_dir / "missing").string()});
    EXPECT_EQ(missing.exitCode, 1);
    // A missing file is reported with the system's own error number rather than a named error.
    EXPECT_EQ(Json::parse(missing.out)["errno"], ENOENT);
    // Without injected facts the running system's volumes are read: with a
    // UUID or without one (a container, tmpfs), the file's volume is known.
    const auto system = run({"tags", "observe", path});
    ASSERT_EQ(system.exitCode, 0) << system.err;
    EXPECT_EQ(Json::parse(system.out)["knownBy"], "volume");
    EXPECT_TRUE(Json::parse(system.out)["source"].contains("volumeIdentifier"));
    // No volume at all: known by its path, and taggable.
    const auto byPath = Json::parse(run({"tags", "observe", path, "--volume-facts", write("none.json", "{}")}).out);
    EXPECT_EQ(byPath["knownBy"], "path");
    EXPECT_EQ(byPath["usable"], true);
    // Without a volume the path counts as relative to the root folder, so it is the full path
    // minus its leading slash.
    EXPECT_EQ(decodeUserTagSource(byPath["source"]).volumeRelativePath, (m_root + "/caf\xe9.mov").substr(1));
}

TEST_F(TagsCommand, StorageKeySortAndCanAdd) {
    const auto key = run({"tags", "storage-key", write("e.json", R"({"range":{"_0":{"startSeconds":1.5,"endSeconds":3}}})")});
    ASSERT_EQ(key.exitCode, 0) << key.err;
    // Each half of the key is the bit pattern of a double, written as a decimal integer. 1.5 is
    // 0x3FF8000000000000, which is 4609434218613702656, and 3 is 0x4008000000000000, which is
    // 4613937818241073152.
    EXPECT_EQ(Json::parse(key.out)["storageKey"], "4609434218613702656:4613937818241073152");
    // An extent must have exactly one key naming its kind, so an empty object is refused.
    const auto bad = run({"tags", "storage-key", write("bad.json", "{}")});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.err.find("Invalid number of keys found, expected one."), std::string::npos) << bad.err;

    const std::string tagID = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427", sourceID = "2B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
    const auto assignment = [&](const Json& extent) {
        return Json{{"tagID", tagID}, {"target", {{"sourceID", sourceID}, {"extent", extent}}}, {"assignedAt", 1}};
    };
    const auto span = [](double s, double e) { return Json{{"range", {{"_0", {{"startSeconds", s}, {"endSeconds", e}}}}}}; };
    // The list is deliberately out of order, and its last item, the whole file, is reused below
    // for the archive and the targets.
    const Json list = Json::array({assignment(span(10, 12)), assignment(span(9, 20)), assignment(span(0, 5)),
                                   assignment(Json{{"wholeFile", Json::object()}})});
    const auto sorted = run({"tags", "sort", write("list.json", list.dump())});
    ASSERT_EQ(sorted.exitCode, 0) << sorted.err;
    // The result holds positions in the input, not the assignments. Ranges go by their start, 0, 9
    // and then 10, so 9 to 20 precedes 10 to 12 although it ends later. The whole file comes last.
    EXPECT_EQ(Json::parse(sorted.out)["order"], Json::array({2, 1, 0, 3}));

    UserTagArchive archive;
    archive.tags = {{*Uuid::parse(tagID), UserTagName::make("Travel"), 1, 1}};
    UserTagSource source;
    source.id = *Uuid::parse(sourceID);
    source.path = "/a.mov";
    archive.sources = {source};
    // The archive has the tag on the whole file alone.
    archive.assignments = {decodeUserTagAssignment(list[3])};
    const std::string archiveFile = write("archive.json", encodeUserTagArchive(archive).dump());
    // The first target already has the tag and the second, the range from 10 to 12 s, does not.
    const std::string targets = write("targets.json", Json::array({list[3]["target"], list[0]["target"]}).dump());
    const auto can = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"tags", "can-add", "--archive", archiveFile, "--targets", targets};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out)["canAdd"].get<bool>();
    };
    EXPECT_TRUE(can({"--name", "travel"}));   // the range lacks it
    EXPECT_FALSE(can({"--name", "travel", "--count", "1"}));
    // A blank name cannot be added, whatever the targets hold.
    EXPECT_FALSE(can({"--name", " "}));
    EXPECT_TRUE(can({"--name", "New"}));
}

TEST_F(TagsCommand, EditRequestPrintsItsIdAndTitleAndRefusesMalformedRequests) {
    // The tag ids arrive unsorted and one is in lower case. The printed id must have them sorted
    // and in upper case, with the integer 12 written as 12.0. A null duration is accepted.
    const auto request = run({"tags", "edit-request",
                              write("request.json", R"({"url": "/Movies/a b.mov", "tagIDs": ["9f2e0000-0000-4000-8000-0000000000ff",
                                  "0A1B2C3D-0000-4000-8000-000000000001"], "tagNames": ["Chorus"], "start": 12,
                                  "end": 20.5, "duration": null})")});
    ASSERT_EQ(request.exitCode, 0) << request.err;
    const Json printed = Json::parse(request.out);
    EXPECT_EQ(printed["id"], "/Movies/a b.mov|12.0-20.5|0A1B2C3D-0000-4000-8000-000000000001,"
                             "9F2E0000-0000-4000-8000-0000000000FF");
    EXPECT_EQ(printed["title"], "Edit \u201cChorus\u201d Moment");
    // In order: not an object, no file, an end before its start, a start given as text, a tag id
    // that is a number, a duration given as text, and JSON that breaks off.
    for (const char* malformed : {R"([])", R"({"tagIDs": [], "start": 1, "end": 2})",
                                  R"({"url": "/a.mov", "start": 3, "end": 2})", R"({"url": "/a.mov", "start": "1", "end": 2})",
                                  R"({"url": "/a.mov", "start": 1, "end": 2, "tagIDs": [7]})",
                                  R"({"url": "/a.mov", "start": 1, "end": 2, "duration": "long"})", "{"}) {
        const auto refused = run({"tags", "edit-request", write("malformed.json", malformed)});
        EXPECT_NE(refused.exitCode, 0) << malformed;
    }
}

TEST_F(TagsCommand, ValidateReadsWhatBackupEncodeWrote) {
    UserTagArchive archive;
    const Uuid tagID = Uuid::random();
    archive.tags = {{tagID, UserTagName::make("Travel"), 1, 2}};
    const std::string valid = write("valid.json", encodeUserTagArchive(archive).dump());
    // The redirect leads to a random id that is not among the archive's tags, which makes the
    // archive invalid. The valid file has been written already and is unaffected.
    archive.redirects[Uuid::random()] = Uuid::random();
    const std::string invalid = write("invalid.json", encodeUserTagArchive(archive).dump());

    for (const auto& [payload, ok] : std::vector<std::pair<std::string, bool>>{{valid, true}, {invalid, false}}) {
        const std::string out = (m_dir / (ok ? "valid.backup" : "invalid.backup")).string();
        // Encoding succeeds for the invalid archive too. Its rules are enforced when the backup is
        // read, so both files exist for the checks that follow.
        const auto encoded = run({"backup", "encode", "--kind", "tags", "--in", payload, "--out", out,
                                  "--created-at", "2026-12-17T10:00:00Z"});
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        const auto decoded = run({"backup", "decode", "--kind", "tags", "--in", out});
        const auto validated = run({"tags", "validate", out});
        if (ok) {
            ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
            // The archives are compared after decoding, so differences in JSON layout do not
            // count.
            EXPECT_EQ(decodeUserTagArchive(Json::parse(decoded.out)), decodeUserTagArchive(json::parse(readText(payload))));
            EXPECT_EQ(validated.exitCode, 0) << validated.out;
            EXPECT_EQ(Json::parse(validated.out)["valid"], true);
        } else {
            // The same failure is reported in two ways: decode writes a line to standard error,
            // while validate prints a JSON report.
            EXPECT_EQ(decoded.exitCode, 1);
            EXPECT_EQ(decoded.err, "tovrin-dev: This tags backup couldn\u2019t be read. Nothing was changed.\n");
            EXPECT_EQ(validated.exitCode, 1);
            const Json report = Json::parse(validated.out);
            EXPECT_EQ(report["error"], "invalidSource");
            EXPECT_EQ(report["message"], "This tags backup couldn\u2019t be read. Nothing was changed.");
        }
    }
    const auto foreign = run({"tags", "validate", write("watches.json", R"({"kind":"com.tovrin.backup.moment-watches","formatVersion":1,"createdAt":0,"payload":{}})")});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_EQ(Json::parse(foreign.out)["message"], "This file isn\u2019t an Tovrin tags backup.");
    // A backup of another kind gets a message but no error name, so callers can tell it from a
    // tags backup that is damaged.
    EXPECT_FALSE(Json::parse(foreign.out).contains("error"));
}

// The tag database commands on one older file: it migrates, loads, is
// checked against the disk and read back, and a damaged row fails cleanly.
TEST_F(TagsCommand, TagDatabaseOpensOlderFilesChecksAndReads) {
    const std::string db = (m_dir / "user-tags.sqlite").string();
    // Stopping after two migrations leaves a database with the older schema, to be filled with
    // rows before the last migration runs.
    const auto opened = run({"tags", "open", "--db", db, "--migrations", "2"});
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(Json::parse(opened.out)["applied"], Json({"v1-user-tags", "v2-user-tag-authorship-dates"}));

    const std::string facts = volumes(true);
    // The same facts serve this process and the tool, so the evidence recorded here matches what
    // the tool later finds on disk.
    const auto injected = InjectedVolumeFacts::fromFile(facts);
    fs::create_directory(m_dir / "Clips");
    const std::string kept = write("Clips/kept.mov", "12345"), lost = write("Clips/lost.wav", "123");
    const UserTagSource keptSource = UserTagSource::observe(kept, Uuid::random(), true, injected);
    const UserTagSource lostSource = UserTagSource::observe(lost, Uuid::random(), true, injected);
    const Uuid sunset = Uuid::random();
    {
        // The connection lives in its own block, so it is closed before the tool opens the same
        // file.
        Connection raw = Connection::open(db);
        raw.execute("INSERT INTO user_tags (id, name, name_key) VALUES ('" + sunset.string() + "', 'Sunset', 'sunset')");
        // In this schema a source is one JSON payload. The columns read further down come from the
        // next migration.
        for (const auto* source : {&keptSource, &lostSource}) {
            Statement insert = raw.prepare("INSERT INTO user_tag_sources (id, payload) VALUES (?, ?)");
            insert.bind(1, source->id.string()).bind(2, json::encodeCompact(encodeUserTagSource(*source)));
            insert.step();
            raw.execute("INSERT INTO user_tag_assignments (tag_id, source_id, extent_key, extent) VALUES ('" +
                        sunset.string() + "', '" + source->id.string() + "', 'file', '{\"wholeFile\":{}}')");
        }
    }
    const auto migrated = run({"tags", "open", "--db", db});
    ASSERT_EQ(migrated.exitCode, 0) << migrated.err;
    // The first two migrations are recorded in the file, so just the third is applied now.
    EXPECT_EQ(Json::parse(migrated.out)["applied"], Json({"v3-user-tag-columns"}));
    // Each query opens a fresh connection and so sees what the last command committed. It returns
    // the first column of the first row, or a marker when there is no row.
    const auto column = [&](const std::string& query) {
        Connection raw = Connection::open(db);
        Statement select = raw.prepare(query);
        return select.step() ? select.columnText(0) : std::string("<none>");
    };
    // The migration derived these columns from the payload: audio for the .wav file, the directory
    // without the file name, and unverified because nothing has been checked yet.
    EXPECT_EQ(column("SELECT media_kind || ' ' || status || ' ' || directory_path FROM user_tag_sources WHERE id = '" +
                     lostSource.id.string() + "'"),
              "audio unverified " + m_root + "/Clips");
    EXPECT_EQ(column("SELECT COUNT(*) FROM user_tag_assignments WHERE target_kind = 'file'"), "2");

    const auto archive = run({"tags", "archive", "--db", db});
    ASSERT_EQ(archive.exitCode, 0) << archive.err;
    EXPECT_EQ(decodeUserTagArchive(Json::parse(archive.out)).sources.size(), 2u);
    // An empty list of sources is not the same as leaving the option out: it selects no sources,
    // while the tag is still returned.
    const auto none = run({"tags", "archive", "--db", db, "--sources="});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_TRUE(Json::parse(none.out)["sources"].empty());
    EXPECT_EQ(Json::parse(none.out)["tags"].size(), 1u);

    // The file goes after the migration and before the check, so the check must find one of the
    // two sources missing.
    fs::remove(lost);
    const auto check = run({"tags", "check", "--db", db, "--volume-facts", facts});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    std::vector<Json> lines;
    std::istringstream out(check.out);
    // The command prints one JSON value per line, so the output is parsed line by line.
    for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
    // Three progress lines precede the report: 0, then 2 when both sources are done, then null for
    // the end.
    ASSERT_EQ(lines.size(), 4u) << check.out;
    EXPECT_EQ(lines[0]["verificationProgress"], 0);
    EXPECT_EQ(lines[1]["verificationProgress"], 2);
    EXPECT_TRUE(lines[2]["verificationProgress"].is_null());
    ASSERT_EQ(lines[3]["unavailable"].size(), 1u);
    EXPECT_EQ(lines[3]["unavailable"][0]["reason"], "Original file not found");
    // The outcome is stored as well as printed, and the later commands read it from the database.
    EXPECT_EQ(column("SELECT status FROM user_tag_sources WHERE id = '" + lostSource.id.string() + "'"), "missing");
    EXPECT_EQ(column("SELECT verified_directory FROM user_tag_sources WHERE id = '" + keptSource.id.string() + "'"),
              m_root + "/Clips");

    const auto summaries = run({"tags", "summaries", "--db", db, "--folder", m_root + "/Clips"});
    ASSERT_EQ(summaries.exitCode, 0) << summaries.err;
    const Json rows = Json::parse(summaries.out);
    ASSERT_EQ(rows.size(), 1u);
    // The missing file still counts among the tag's files and is also counted as unavailable.
    EXPECT_EQ(rows[0]["files"], 2);
    EXPECT_EQ(rows[0]["unavailable"], 1);
    const auto current = run({"tags", "current", "--db", db, "--volume-facts", facts});
    ASSERT_EQ(current.exitCode, 0) << current.err;
    // Just the file that still exists is mapped to its source.
    EXPECT_EQ(Json::parse(current.out)["pathsByID"], Json({{kept, keptSource.id.string()}}));

    {
        Connection raw = Connection::open(db);
        // SQLite keeps a text that does not convert to a number as text, so the count can no
        // longer be read as one and the command fails with a decoding error.
        raw.execute("UPDATE user_tag_sources SET byte_count = 'many' WHERE id = '" + keptSource.id.string() + "'");
    }
    const auto damaged = run({"tags", "archive", "--db", db});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(Json::parse(damaged.out)["error"], "decoding");
    {
        DatabaseOptions options;
        // The assignments still refer to this source's id. With foreign keys enforced, changing it
        // could be refused.
        options.foreignKeys = false;
        Connection raw = Connection::open(db, options);
        // The byte count is repaired in the same statement, so the malformed id is the one fault
        // left and the error below belongs to it.
        raw.execute("UPDATE user_tag_sources SET byte_count = 5, id = 'nope' WHERE id = '" + keptSource.id.string() + "'");
    }
    const auto badID = run({"tags", "archive", "--db", db});
    EXPECT_EQ(badID.exitCode, 1);
    EXPECT_EQ(Json::parse(badID.out)["error"], "invalidSource");
}

// One file through the edit commands: registered, tagged with a record of
// what was written, the same edit again writing nothing, undone once and
// refused the second time, a bad range refused, and its folder moved with
// the relocation commands.
TEST_F(TagsCommand, EditRevertResolveAndRelocate) {
    const std::string db = (m_dir / "user-tags.sqlite").string();
    const std::string facts = volumes(true);
    fs::create_directory(m_dir / "Clips");
    const std::string clip = write("Clips/clip.mov", "12345");

    const auto resolved = run({"tags", "resolve", "--db", db, "--volume-facts", facts, clip});
    ASSERT_EQ(resolved.exitCode, 0) << resolved.out << resolved.err;
    // The command prints an array, here with one source for the one path. The at call throws if it
    // is empty.
    const Json source = Json::parse(resolved.out).at(0);
    EXPECT_EQ(source["path"], clip);
    const std::string id = source["id"];

    // One file, two targets: the whole of it and the range from 1 to 2 s. The edit must therefore
    // create two assignments.
    const Json targets = {{{"sourceID", id}, {"extent", {{"wholeFile", Json::object()}}}},
                          {{"sourceID", id}, {"extent", {{"range", {{"_0", {{"startSeconds", 1}, {"endSeconds", 2}}}}}}}}};
    const std::string assign = write("assign.json", Json{{"names", {"Road Trip"}}, {"targets", targets}}.dump());
    const auto added = run({"tags", "edit", "--db", db, "assign", assign});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const Json record = Json::parse(added.out);
    EXPECT_EQ(record["actionName"], "Add Tag");
    // The tag is new, so the state before the edit holds none. The undo below must return to
    // exactly this state.
    EXPECT_TRUE(record["before"]["tags"].empty());
    EXPECT_EQ(record["after"]["assignments"].size(), 2u);
    // The new tag moved off its key, then written; each assignment inserted, then projected.
    EXPECT_EQ(record["statementsWritten"], 6);
    // The printed record is the undo information, and revert takes it as a file.
    const std::string recordFile = write("record.json", record.dump());

    const auto again = run({"tags", "edit", "--db", db, "assign", assign});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // The tag and both assignments are already there, so the edit succeeds with nothing written
    // and an unchanged state.
    EXPECT_EQ(Json::parse(again.out)["statementsWritten"], 0);
    EXPECT_EQ(Json::parse(again.out)["before"], Json::parse(again.out)["after"]);

    const auto undone = run({"tags", "revert", "--db", db, recordFile});
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(Json::parse(undone.out)["after"], record["before"]);
    EXPECT_EQ(Json::parse(undone.out)["statementsWritten"], 3);  // two assignments, then the tag
    // The database no longer matches the state the record says it left behind, so a second undo is
    // refused instead of being applied to something else.
    const auto stale = run({"tags", "revert", "--db", db, recordFile});
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_EQ(Json::parse(stale.out)["error"], "staleChange");

    // The range ends at 4 s, before its start at 5 s.
    const Json badRange = {{"names", {"Road Trip"}},
                           {"targets", {{{"sourceID", id}, {"extent", {{"range", {{"_0", {{"startSeconds", 5}, {"endSeconds", 4}}}}}}}}}}};
    const auto refused = run({"tags", "edit", "--db", db, "assign", write("bad.json", badRange.dump())});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(Json::parse(refused.out)["error"], "invalidRange");

    // The move names a folder. The plan has to work out from it which registered files are
    // affected.
    const std::string moves = write("moves.json", Json::array({{{"sourcePath", m_root + "/Clips"},
                                                                {"destinationPath", m_root + "/Moved"}}}).dump());
    // Planning comes before the rename and lists the new path without an observation, since
    // nothing exists there yet.
    const auto planned = run({"tags", "relocate", "plan", "--db", db, "--volume-facts", facts, moves});
    ASSERT_EQ(planned.exitCode, 0) << planned.out << planned.err;
    ASSERT_EQ(Json::parse(planned.out).size(), 1u);
    EXPECT_EQ(Json::parse(planned.out)[0]["destinationPath"], m_root + "/Moved/clip.mov");
    EXPECT_FALSE(Json::parse(planned.out)[0].contains("destinationObservation"));
    // The rename must fall between the plan and the observation, which reads the file at its
    // destination.
    fs::rename(m_dir / "Clips", m_dir / "Moved");
    // Observing takes no database: it reads the plan and adds what it finds on disk.
    const auto observed = run({"tags", "relocate", "observe", "--volume-facts", facts, write("planned.json", planned.out)});
    ASSERT_EQ(observed.exitCode, 0) << observed.out << observed.err;
    EXPECT_EQ(Json::parse(observed.out)[0]["destinationObservation"]["path"], m_root + "/Moved/clip.mov");
    const auto applied =
        run({"tags", "relocate", "apply", "--db", db, "--volume-facts", facts, write("observed.json", observed.out)});
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    Connection raw = Connection::open(db);
    Statement select = raw.prepare("SELECT path, status FROM user_tag_sources");
    // A row must have been stepped to before its columns are read, so a failure here ends the
    // test.
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnText(0), m_root + "/Moved/clip.mov");
    // The relocated source keeps its record under the new path, but it has to be checked again.
    EXPECT_EQ(select.columnText(1), "unverified");
}

TEST_F(TagsCommand, SimilarShowsWhyAndSuggestTakesLemmas) {
    const auto typo = run({"tags", "similar", "Vidoe", "video"});
    ASSERT_EQ(typo.exitCode, 0) << typo.err;
    // Swapping o and e is one edit, so the distance is 1. The output also lists the folded text,
    // length and variants behind the verdict.
    EXPECT_EQ(Json::parse(typo.out), Json::parse(R"({"similar": true, "distance": 1,
        "typed": {"folded": "vidoe", "length": 5, "variants": ["vidoe"]},
        "name": {"folded": "video", "length": 5, "variants": ["video"]}})"));
    const auto same = run({"tags", "similar", " Caf\u00e9 ", "cafe"});
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(Json::parse(same.out)["similar"], false) << "identical once folded";
    EXPECT_EQ(Json::parse(same.out)["typed"]["folded"], "cafe");

    // The key is capitalised and the typed word is not, so the lookup has to fold both.
    const std::string lemmas = write("lemmas.json", R"({"Mice": "mouse"})");
    const auto plain = run({"tags", "similar", "mice", "Mouse"});
    const auto lemma = run({"tags", "similar", "mice", "Mouse", "--lemmas", lemmas});
    ASSERT_EQ(lemma.exitCode, 0) << lemma.err;
    // Without the lemma the words are three edits apart, two letters replaced and one added, which
    // is too far for words this short.
    EXPECT_EQ(Json::parse(plain.out)["similar"], false);
    EXPECT_EQ(Json::parse(lemma.out)["similar"], true);
    EXPECT_EQ(Json::parse(lemma.out)["typed"]["variants"], Json::parse(R"(["mice", "mouse"])"));
    const std::string summaries = write("summaries.json", R"([{"name": "mousepad"}, {"name": "Mice"}, {"name": "house"}])");
    const auto suggested = run({"tags", "suggest", "mouse", "--summaries", summaries, "--lemmas", lemmas});
    ASSERT_EQ(suggested.exitCode, 0) << suggested.err;
    // The lemma makes Mice a form of mouse and puts it first. Mousepad follows as a prefix match
    // and house as a typo one edit away.
    EXPECT_EQ(Json::parse(suggested.out), Json::parse(R"(["Mice", "mousepad", "house"])"));

    // In turn: a missing argument, a lemma file that is not an object, and a lemma that is not
    // text.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"tags", "similar", "mice"}, "usage: tags similar TYPED NAME [--lemmas F.json]"},
        {{"tags", "similar", "mice", "mouse", "--lemmas", write("list.json", "[]")},
         "list.json: expected an object of words and their lemmas"},
        {{"tags", "similar", "mice", "mouse", "--lemmas", write("number.json", R"({"mice": 3})")},
         "the lemma of \"mice\" must be a text"},
    };
    for (const auto& r : refused) {
        const auto result = run(r.args);
        EXPECT_EQ(result.exitCode, 1) << r.message;
        // The message is searched for inside standard error, so a prefix or a full path before it
        // does not matter.
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

TEST_F(TagsCommand, ChooseRunsTheMomentChoiceOverAScript) {
    // The first two steps open the groups. Rows count from 0, so the plain click lands on Alpha's
    // 3 to 4 s. The shift click then spans the list from there to Beta's row 0, taking Alpha 3 to
    // 4, Alpha 5 to 5 and Beta 0 to 10, but not Alpha 1 to 2. The result is given by start time,
    // so Beta comes first.
    const std::string script = write("choose.json", R"({"file": "/m/a.mov",
        "groups": [{"tag": "Alpha", "ranges": [[1, 2], [3, 4], [5, 5]]}, {"tag": "Beta", "ranges": [[0, 10]]}],
        "steps": [{"toggle": "Alpha"}, {"toggle": "Beta"},
                  {"click": "Alpha", "row": 1},
                  {"click": "Beta", "row": 0, "modifiers": ["shift"]},
                  {"click": "Alpha", "row": 2, "modifiers": ["ctrl"]},
                  {"click": "Beta", "row": 0, "modifiers": ["ctrl"]},
                  {"toggle": "Alpha"}]})");
    const auto result = run({"tags", "choose", script});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json steps = Json::parse(result.out)["steps"];
    // One state is printed per step. The test stops here on any other count, because the checks
    // below index into the list.
    ASSERT_EQ(steps.size(), 7u);
    const auto moment = [](const char* tag, double start, double end) {
        return Json{{"tag", tag}, {"start", start}, {"end", end}};
    };
    // A plain click plays and anchors; nothing is chosen.
    EXPECT_EQ(steps[2]["played"], (Json{{"start", 3.0}, {"end", 4.0}}));
    EXPECT_EQ(steps[2]["anchor"], moment("Alpha", 3, 4));
    EXPECT_EQ(steps[2]["chosenRanges"], Json::array());
    // Shift across the group boundary, in the chosen Moments' order.
    EXPECT_EQ(steps[3]["chosenRanges"], (Json{moment("Beta", 0, 10), moment("Alpha", 3, 4), moment("Alpha", 5, 5)}));
    // A shift click extends from the anchor without moving it.
    EXPECT_EQ(steps[3]["anchor"], moment("Alpha", 3, 4));
    EXPECT_TRUE(steps[3]["played"].is_null());
    EXPECT_TRUE(steps[3]["reported"].is_null());
    // Ctrl takes two away, leaving one: that one is reported, with its file.
    EXPECT_EQ(steps[5]["chosenRanges"], (Json{moment("Alpha", 3, 4)}));
    // A ctrl click moves the anchor to the row it touched, even when it takes that Moment away.
    EXPECT_EQ(steps[5]["anchor"], moment("Beta", 0, 10));
    Json reported = moment("Alpha", 3, 4);
    // The file is part of the report but not of the anchor or the chosen ranges, so it is added to
    // the expected value here.
    reported["file"] = "/m/a.mov";
    EXPECT_EQ(steps[5]["reported"], reported);
    // Collapsing Alpha drops its Moment; the anchor stays.
    EXPECT_EQ(steps[6]["chosenRanges"], Json::array());
    EXPECT_TRUE(steps[6]["reported"].is_null());
    EXPECT_EQ(steps[6]["anchor"], moment("Beta", 0, 10));

    // The row case asks for row 1 of a group with one range. A range that ends before it starts is
    // refused, whereas the script above shows that one of zero length is accepted.
    const std::vector<std::pair<const char*, std::string>> malformed = {
        {"not an object", "[]"},
        {"no steps", R"({"groups": []})"},
        {"unknown step", R"({"groups": [], "steps": [{"jump": 1}]})"},
        {"unknown group", R"({"groups": [], "steps": [{"toggle": "Alpha"}]})"},
        {"row out of range", R"({"groups": [{"tag": "A", "ranges": [[1, 2]]}], "steps": [{"click": "A", "row": 1}]})"},
        {"unknown modifier",
         R"({"groups": [{"tag": "A", "ranges": [[1, 2]]}], "steps": [{"click": "A", "row": 0, "modifiers": ["alt"]}]})"},
        {"end before start", R"({"groups": [{"tag": "A", "ranges": [[2, 1]]}], "steps": []})"},
        {"no tag name", R"({"groups": [{"tag": "  ", "ranges": []}], "steps": []})"},
        {"not JSON", "{"},
    };
    for (const auto& [name, text] : malformed) {
        // The trace puts the case's name into each failure message, since every case runs the same
        // checks.
        SCOPED_TRACE(name);
        const auto bad = run({"tags", "choose", write("bad.json", text)});
        EXPECT_NE(bad.exitCode, 0);
        // Nothing may reach standard output: a bad script is refused as a whole, without printing
        // the state of any step.
        EXPECT_TRUE(bad.out.empty()) << bad.out;
        EXPECT_FALSE(bad.err.empty());
    }
}

}  // namespace
}  // namespace tovrin
