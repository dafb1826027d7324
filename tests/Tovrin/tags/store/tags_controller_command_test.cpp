// tovrin-dev tags controller run end to end over a seeded tag database: the
// line after each step, the database afterwards read with SQL, and scripts
// that are refused before anything runs; and ui menus, whose Undo and Redo
// read the history.
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/tool_runner.h"

#include <fstream>
#include <map>

namespace tovrin {
namespace {

using test::TagStoreTest;

// Each script test feeds JSON steps to the tool, which opens the same database file that m_store
// keeps open, and then compares the printed lines and the stored rows. Volume facts and HOME both
// point into the scratch folder.
class TagsControllerCommandTest : public TagStoreTest {
protected:
    // With no value for either variable, the data and config folders fall back to their defaults
    // under HOME, which m_env sets.
    test::ScopedEnvironment m_data{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnvironment m_config{"XDG_CONFIG_HOME", std::nullopt};
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};
    UserTag m_beach = seeded("Beach");
    UserTag m_sunny = seeded("Sunny");
    UserTagSource m_clip;
    std::string m_volumes;

    // Both tags get the range 2..8 on the clip and nothing for the whole file, so the tests start
    // from two tags, one source and two range assignments.
    void SetUp() override {
        TagStoreTest::SetUp();
        m_clip = tagged(observe(file("Clips/clip.mov")), {m_beach, m_sunny}, MomentInterval(2, 8));
        // Describes the scratch root as a volume to the tool. The key is the canonical path, the
        // same form that file() returns, so the clip lies under it.
        m_volumes = write("volumes.json", Json{{m_root, {{"uuid", test::kVolumeUUID}, {"supportsPersistentIDs", true},
                                                         {"removable", false}}}}
                                              .dump());
    }
    // The temporary stream is closed at the end of its statement, so the text is complete on disk
    // before the path is returned. An existing file of that name is overwritten, which lets the
    // loops reuse one name.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return (m_dir / name).string();
    }
    test::ToolResult run(const Json& script) const {
        return test::runTovrinDev({"tags", "controller", "run", "--db", m_database.string(), "--volume-facts", m_volumes,
                                   write("script.json", script.dump())},
                                  m_env, m_dir.path());
    }
    // The tag names in the database, by SQL, in name order.
    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        m_store->read([&](Connection& db) {
            Statement select = db.prepare("SELECT name FROM user_tags ORDER BY name_key");
            while (select.step()) names.push_back(select.columnText(0));
        });
        return names;
    }
    std::string rangeCount() const {
        return value("SELECT COUNT(*) FROM user_tag_assignments WHERE target_kind = 'range'");
    }
};

// Later steps depend on earlier ones: remove-moments has to say Shore, and the held delete says
// Elsewhere, as those are the tags' names by then.
TEST_F(TagsControllerCommandTest, AScriptOfRequestsPrintsTheControllerAfterEachStep) {
    // Taken before the tool runs, so it holds Beach, Sunny and both ranges. The last step restores
    // it over what the others changed.
    const std::string backup = write("backup.json", encodeTagsBackup(m_store->archive(), json::fromSecondsSince2001(0)));
    const Json clip = m_clip.path;
    const Json moment = {{"startSeconds", 2}, {"endSeconds", 8}};
    // The outside step renames Sunny without entering the controller's history, so the undo after
    // it is refused as stale and Rename Tag stays in place. The held delete keeps the controller
    // busy: the rename to Coast is turned down, and only then does the released line report the
    // delete as done.
    const Json script = Json::array({
        {{"step", "rename"}, {"tag", "Beach"}, {"name", "Shore"}},
        {{"step", "undo"}},
        {{"step", "redo"}},
        {{"step", "outside"}, {"op", "rename"}, {"args", {{"tagID", m_sunny.id.string()}, {"name", "Elsewhere"}}}},
        {{"step", "undo"}},
        {{"step", "present-sheet"}, {"selections", Json::array({{{"path", clip}}})}},
        {{"step", "remove-moments"}, {"path", clip}, {"moments", Json::array({{{"tag", "Shore"}, {"range", moment}}})}},
        {{"step", "cancel-sheet"}},
        {{"step", "hold"}, {"request", {{"step", "delete"}, {"tag", "Elsewhere"}}}},
        {{"step", "rename"}, {"tag", "Shore"}, {"name", "Coast"}},
        {{"step", "remove-file-tags"}, {"paths", Json::array({clip})}, {"includingMoments", true}},
        {{"step", "restore"}, {"backup", backup}},
    });
    const auto result = run(script);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = test::jsonLines(result.out);
    ASSERT_EQ(lines.size(), 13u) << result.out;  // the held delete's end is a line too
    // Matched to the lines by position. A nullptr means that null is printed, as for the answer of
    // steps without a yes or no. A refused or outside step leaves the counts alone, an undo moves
    // one entry from undo to redo, and cancel-sheet takes back the sheet's removal, from 2 to 1,
    // without offering a redo.
    const struct {
        const char* step;
        Json answer;
        Json errorMessage;
        Json undo;
        Json redo;
        int undoCount;
        int redoCount;
        bool onChange;
        bool isPresented;
    } expected[] = {
        {"rename", true, nullptr, "Rename Tag", nullptr, 1, 0, true, false},
        {"undo", nullptr, nullptr, nullptr, "Rename Tag", 0, 1, true, false},
        {"redo", nullptr, nullptr, "Rename Tag", nullptr, 1, 0, true, false},
        {"outside", nullptr, nullptr, "Rename Tag", nullptr, 1, 0, false, false},
        {"undo", nullptr, UserTagController::kHistoryStaleMessage, "Rename Tag", nullptr, 1, 0, false, false},
        // Opening the sheet leaves the message standing.
        {"present-sheet", nullptr, UserTagController::kHistoryStaleMessage, "Rename Tag", nullptr, 1, 0, false, true},
        {"remove-moments", true, nullptr, "Remove Moment", nullptr, 2, 0, true, true},
        {"cancel-sheet", nullptr, nullptr, "Rename Tag", nullptr, 1, 0, true, false},
        {"hold", true, nullptr, "Rename Tag", nullptr, 1, 0, false, false},
        {"rename", false, UserTagController::kBusyChangeMessage, "Rename Tag", nullptr, 1, 0, false, false},
        {"released", nullptr, nullptr, "Delete Tag", nullptr, 2, 0, true, false},
        {"remove-file-tags", nullptr, nullptr, "Remove File Tags and Moments", nullptr, 3, 0, true, false},
        {"restore", nullptr, nullptr, "Restore Tags Backup", nullptr, 4, 0, true, false},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const auto& e = expected[i];
        SCOPED_TRACE(std::to_string(i + 1) + " " + line.dump());
        EXPECT_EQ(line["step"], e.step);
        EXPECT_EQ(line["answer"], e.answer);
        EXPECT_EQ(line["errorMessage"], e.errorMessage);
        EXPECT_EQ(line["undoActionName"], e.undo);
        EXPECT_EQ(line["redoActionName"], e.redo);
        EXPECT_EQ(line["undoCount"], e.undoCount);
        EXPECT_EQ(line["redoCount"], e.redoCount);
        EXPECT_EQ(line["onChange"], e.onChange);
        EXPECT_EQ(line["isPresented"], e.isPresented);
        EXPECT_EQ(line["sheetChanges"].is_null(), !e.isPresented);
    }
    // The restore brought back what the backup held.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Beach", "Sunny"}));
    // One for each tag. The steps before the restore had left the clip without Moments, so both
    // come from the backup.
    EXPECT_EQ(rangeCount(), "2");
}

// The sheet counts the rename to Shore as its one change. Before it is taken back, an outside
// write makes the name Coast, which reverting to Beach would overwrite. Cancel stops instead:
// Coast stays, the sheet stays open, and Rename Tag stays in the undo history.
TEST_F(TagsControllerCommandTest, ACancelStoppedByAnOutsideWriteKeepsTheSheetOpen) {
    const Json script = Json::array({
        {{"step", "present-sheet"}, {"selections", Json::array({{{"path", m_clip.path}}})}},
        {{"step", "rename"}, {"tag", "Beach"}, {"name", "Shore"}},
        {{"step", "outside"}, {"op", "rename"}, {"args", {{"tagID", m_beach.id.string()}, {"name", "Coast"}}}},
        {{"step", "cancel-sheet"}},
    });
    const auto result = run(script);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = test::jsonLines(result.out);
    ASSERT_EQ(lines.size(), 4u) << result.out;
    const auto& stopped = lines.back();
    EXPECT_EQ(stopped["isPresented"], true);
    EXPECT_EQ(stopped["sheetChanges"], 1);
    EXPECT_EQ(stopped["sheetMessage"], UserTagController::kSheetRevertStoppedMessage);
    EXPECT_EQ(stopped["onChange"], true);
    EXPECT_EQ(stopped["undoActionName"], "Rename Tag");
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Coast", "Sunny"}));
}

TEST_F(TagsControllerCommandTest, FileStepsVerifyEditExportImportAndLocate) {
    // On disk but without a stored source, so verify leaves it out and the trim of a Moment on it
    // is refused as stale.
    const std::string other = file("Clips/untagged.mov", "untagged bytes");
    const std::string backup = (m_dir / "Tovrin Tags.json").string();
    const fs::path moved = m_dir / "Moved" / "clip.mov";
    const Json moment = {{"startSeconds", 2}, {"endSeconds", 8}};
    const Json beach = Json::array({{{"tag", "Beach"}}});
    // The file moves after the edits, before it is located.
    const Json script = Json::array({
        {{"step", "verify"}, {"paths", Json::array({m_clip.path, other})}},
        {{"step", "trim-start"}, {"path", m_clip.path}, {"tags", beach}, {"range", moment}, {"playhead", 2.0004}},
        {{"step", "trim-start"}, {"path", m_clip.path}, {"tags", beach}, {"range", moment}, {"playhead", 3}},
        {{"step", "split"}, {"path", m_clip.path}, {"tags", beach},
         {"range", {{"startSeconds", 3}, {"endSeconds", 8}}}, {"playhead", 5}},
        {{"step", "trim-start"}, {"path", other}, {"tags", beach}, {"range", moment}, {"playhead", 3}},
        {{"step", "export-backup"}, {"destination", backup}},
        {{"step", "remove-file-tags"}, {"paths", Json::array({m_clip.path})}, {"includingMoments", false}},
        {{"step", "remove-file-tags"}, {"paths", Json::array({m_clip.path})}, {"includingMoments", true}},
        {{"step", "import-backup"}, {"backup", backup}},
        {{"step", "locate"}, {"sourceID", m_clip.id.string()}},
        {{"step", "locate"}, {"sourceID", m_clip.id.string()}, {"chosen", moved.string()}},
        {{"step", "undo"}},
    });
    // This is a copy made before the tool starts, so both paths exist during the run. copy_file
    // does not promise to carry over the modification time, so it is set by hand to match the
    // clip's.
    fs::create_directories(moved.parent_path());
    fs::copy_file(m_clip.path, moved);
    fs::last_write_time(moved, fs::last_write_time(m_clip.path));
    const auto result = run(script);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = test::jsonLines(result.out);
    ASSERT_EQ(lines.size(), 12u) << result.out;
    // Message and history move separately. The export succeeds but leaves the failed trim's
    // message standing, and the next step clears it. The undo count climbs only with the accepted
    // trim, the split, the removal with Moments, the import and the second locate.
    const struct {
        const char* step;
        Json answer;
        Json errorMessage;
        Json undo;
        int undoCount;
    } expected[] = {
        {"verify", nullptr, nullptr, nullptr, 0},
        {"trim-start", false, UserTagController::kStartAfterEndMessage, nullptr, 0},
        {"trim-start", true, nullptr, "Trim Moment", 1},
        {"split", true, nullptr, "Split Moment", 2},
        {"trim-start", false, UserTagController::kStaleChangeMessage, "Split Moment", 2},
        {"export-backup", true, UserTagController::kStaleChangeMessage, "Split Moment", 2},
        // Only Moments on the file: without them nothing goes, and nothing is recorded.
        {"remove-file-tags", nullptr, nullptr, "Split Moment", 2},
        {"remove-file-tags", nullptr, nullptr, "Remove File Tags and Moments", 3},
        {"import-backup", nullptr, nullptr, "Restore Tags Backup", 4},
        {"locate", nullptr, nullptr, "Restore Tags Backup", 4},
        {"locate", nullptr, nullptr, "Locate Tagged File", 5},
        {"undo", nullptr, nullptr, "Restore Tags Backup", 4},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const auto& e = expected[i];
        SCOPED_TRACE(std::to_string(i + 1) + " " + line.dump());
        EXPECT_EQ(line["step"], e.step);
        EXPECT_EQ(line["answer"], e.answer);
        EXPECT_EQ(line["errorMessage"], e.errorMessage);
        EXPECT_EQ(line["undoActionName"], e.undo);
        EXPECT_EQ(line["undoCount"], e.undoCount);
        EXPECT_EQ(line["sourceIDs"].is_null(), i != 0);
    }
    EXPECT_EQ(lines[0]["sourceIDs"], Json::array({m_clip.id.string()}));
    // The backup held the split Moment; the undo pointed the source back.
    EXPECT_EQ(value("SELECT group_concat(start_seconds || '-' || end_seconds, ',') FROM (SELECT start_seconds, end_seconds "
                    "FROM user_tag_assignments WHERE tag_id = '" + m_beach.id.string() + "' ORDER BY start_seconds)"),
              "3.0-5.0,5.0-8.0");
    EXPECT_EQ(value("SELECT path FROM user_tag_sources WHERE id = '" + m_clip.id.string() + "'"), m_clip.path);
}

// Exercises the range arithmetic without a script or a database argument. A printed null means
// that the rule refuses the position, and the exit code is still 0.
TEST_F(TagsControllerCommandTest, PlayheadPrintsTheRangeRulesAnswer) {
    // The end has a small tolerance: with a duration of 60, 60.0008 is 0.8 ms over and becomes 60,
    // while 60.001 is refused. Without a duration 3600.001 is taken as it is. A split needs room
    // on both sides, so the point 10..10 gives null, and so does nan.
    const struct {
        std::vector<std::string> args;
        Json printed;
    } cases[] = {
        {{"start", "--start", "10", "--end", "20", "--playhead", "12"}, {{"startSeconds", 12}, {"endSeconds", 20}}},
        {{"start", "--start", "10", "--end", "20", "--playhead", "10.0004"}, nullptr},
        {{"end", "--start", "10", "--end", "20", "--playhead", "60.0008", "--duration", "60"},
         {{"startSeconds", 10}, {"endSeconds", 60}}},
        {{"end", "--start", "10", "--end", "20", "--playhead", "60.001", "--duration", "60"}, nullptr},
        {{"end", "--start", "10", "--end", "20", "--playhead", "3600.001", "--duration", "3600"}, nullptr},
        {{"end", "--start", "10", "--end", "20", "--playhead", "3600.001"}, {{"startSeconds", 10}, {"endSeconds", 3600.001}}},
        {{"split", "--start", "10", "--end", "20", "--playhead", "15"},
         Json::array({{{"startSeconds", 10}, {"endSeconds", 15}}, {{"startSeconds", 15}, {"endSeconds", 20}}})},
        {{"split", "--start", "10", "--end", "10", "--playhead", "10"}, nullptr},
        {{"split", "--start", "10", "--end", "20", "--playhead=nan"}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"tags", "playhead"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = test::runTovrinDev(args, m_env, m_dir.path());
        SCOPED_TRACE(result.out + result.err);
        ASSERT_EQ(result.exitCode, 0);
        EXPECT_EQ(json::parse(result.out), c.printed);
    }
    // An unknown word in place of start, end or split fails as a command and does not count as a
    // refused position.
    const auto unknown = test::runTovrinDev({"tags", "playhead", "middle", "--start", "1", "--end", "2", "--playhead", "1"},
                                            m_env, m_dir.path());
    EXPECT_NE(unknown.exitCode, 0);
}

// The script's form is checked as a whole first. All but the first case open with a valid rename,
// so the names staying Beach and Sunny shows that the good step did not run either.
TEST_F(TagsControllerCommandTest, AMalformedScriptRunsNothingAndSaysWhy) {
    const Json rename = {{"step", "rename"}, {"tag", "Beach"}, {"name", "Shore"}};
    const struct {
        const char* what;
        Json script;
        const char* said;
    } cases[] = {
        {"not an array", Json{{"step", "undo"}}, "not an array"},
        {"a step that is not an object", Json::array({rename, "undo"}), "step 2 is not an object"},
        {"an unknown step", Json::array({rename, {{"step", "jump"}}}), "unknown step \"jump\""},
        {"a missing name", Json::array({rename, {{"step", "rename"}, {"tag", "Beach"}}}), "needs \"name\""},
        {"a bad range", Json::array({rename, {{"step", "remove-moments"}, {"path", "/x"},
                                               {"moments", Json::array({{{"tag", "Beach"},
                                                                         {"range", {{"startSeconds", 3}}}}})}}}),
         "remove-moments"},
        {"a hold of an undo", Json::array({rename, {{"step", "hold"}, {"request", {{"step", "undo"}}}}}),
         "holds rename or delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.script);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_EQ(storedNames(), (std::vector<std::string>{"Beach", "Sunny"}));
    }
    // A tag that is not there is a failure of the step that names it.
    const auto missing = run(Json::array({{{"step", "delete"}, {"tag", "Nowhere"}}}));
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("no tag is named \"Nowhere\""), std::string::npos) << missing.err;
}

// A refused import leaves one line with the message, no undo entry, an archive equal to the one
// before, and exit code 1.
TEST_F(TagsControllerCommandTest, ARefusedBackupChangesNothingAndEndsTheRunWithAFailure) {
    const Json exported = json::parse(encodeTagsBackup(m_store->archive(), json::fromSecondsSince2001(0)));
    // Edits a fresh copy of the good backup each time, so that the path is the only thing wrong in
    // it. The NUL case gives the length 14 itself, because a string built from a plain literal
    // would end at the NUL.
    const auto withSourcePath = [&](const std::string& path) {
        Json edited = exported;
        edited["payload"]["sources"][0]["path"] = path;
        return edited.dump();
    };
    // The payload stays as exported; the version number alone gets it refused, with a message of
    // its own.
    Json newer = exported;
    newer["formatVersion"] = 2;
    const std::string full = exported.dump();
    const std::string unreadable = "This tags backup couldn\u2019t be read. Nothing was changed.";
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        // Cut at the NUL, the path would name another file.
        {"a source path with a NUL byte", withSourcePath(std::string("/Music/a\0b.m4a", 14)), unreadable},
        {"a source path climbing out", withSourcePath("/Music/../../etc/passwd"), unreadable},
        {"a source path with an empty component", withSourcePath("/Music//a.m4a"), unreadable},
        {"another kind", R"({"kind":"com.tovrin.backup.moment-watches","formatVersion":1,"createdAt":0,"payload":{"watches":[]}})",
         "This file isn\u2019t an Tovrin tags backup."},
        {"a newer format", newer.dump(),
         "This tags backup was made by a newer version of Tovrin. Update Tovrin to restore it. Nothing was changed."},
        {"truncated", full.substr(0, full.size() / 2), unreadable},
    };
    const UserTagArchive before = m_store->archive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The valid rename after the import would add a second line and change the archive if the
        // run went on after a failure.
        const Json script = Json::array({{{"step", "import-backup"}, {"backup", write("hostile.json", c.bytes)}},
                                         {{"step", "rename"}, {"tag", "Beach"}, {"name", "Shore"}}});
        const auto result = run(script);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        const auto lines = test::jsonLines(result.out);
        ASSERT_EQ(lines.size(), 1u) << result.out;  // the line, then nothing more runs
        EXPECT_EQ(lines[0]["errorMessage"], c.message);
        EXPECT_EQ(lines[0]["undoCount"], 0);
        EXPECT_EQ(m_store->archive(), before);
    }

    // A backup that cannot be written fails the same way; a cancelled panel is no failure.
    fs::create_directory(m_dir / "taken");
    const auto unsaved = run(Json::array({{{"step", "export-backup"}, {"destination", (m_dir / "taken").string()}}}));
    EXPECT_EQ(unsaved.exitCode, 1);
    ASSERT_EQ(test::jsonLines(unsaved.out).size(), 1u) << unsaved.out;
    EXPECT_EQ(test::jsonLines(unsaved.out)[0]["errorMessage"], UserTagController::kBackupSaveFailedMessage);
    // Leaving out the backup and the destination plays the cancelled panels. Two lines are
    // printed, so the first cancel does not end the script.
    const auto cancelled = run(Json::array({{{"step", "import-backup"}}, {{"step", "export-backup"}}}));
    EXPECT_EQ(cancelled.exitCode, 0) << cancelled.err;
    EXPECT_EQ(test::jsonLines(cancelled.out).size(), 2u);
}

// ui menus prints the Edit menu's Undo and Redo for a fixture of the state
// and the focus: the tag history's names unless it is busy or a focused
// field was edited after it and can step.
TEST_F(TagsControllerCommandTest, UiMenusPrintsTheUndoAndRedoTitlesOfAFixture) {
    const Json history = {{"tagsCanUndo", true}, {"tagUndoActionName", "Trim Moment"}, {"tagsCanRedo", true},
                          {"tagRedoActionName", "Rename Tag"}, {"lastTagEditStamp", 7}};
    // A copy, so that the other cases keep a history that is not busy. While busy, both items fall
    // back to the text field with plain titles, even though this fixture has no focused field.
    Json busy = history;
    busy["tagsBusy"] = true;
    // Stamp 8 is later than the tag edit's 7, but the field can only undo. The two items are
    // decided separately: undo goes to the field while redo stays with the tag history.
    const Json typedLater = {{"textField", {{"canUndo", true}, {"canRedo", false}, {"lastEditStamp", 8}}}};
    const struct {
        const char* what;
        Json fixture;
        const char* undo;
        const char* undoOperation;
        const char* redo;
        const char* redoOperation;
    } cases[] = {
        {"the tag history", {{"state", history}}, "Undo Trim Moment", "undoTags", "Redo Rename Tag", "redoTags"},
        {"busy", {{"state", busy}}, "Undo", "undoTextField", "Redo", "redoTextField"},
        {"typed after the last tag edit", {{"state", history}, {"focus", typedLater}}, "Undo", "undoTextField",
         "Redo Rename Tag", "redoTags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = test::runTovrinDev({"ui", "menus", "--state", write("menus.json", c.fixture.dump())},
                                               m_env, m_dir.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json out = Json::parse(result.out);
        // Collected over the printed menus by id; items without one are skipped. Looking up an id
        // that was not printed gives a null item, which then fails the comparisons.
        std::map<std::string, Json> items;
        for (const Json& menu : out["menus"])
            for (const Json& item : menu["items"])
                if (item.contains("id")) items[item["id"].get<std::string>()] = item;
        EXPECT_EQ(items["edit.undo"]["title"], c.undo);
        EXPECT_EQ(items["edit.undo"]["operation"]["operation"], c.undoOperation);
        EXPECT_EQ(items["edit.undo"]["enabled"], true);
        EXPECT_EQ(items["edit.redo"]["title"], c.redo);
        EXPECT_EQ(items["edit.redo"]["operation"]["operation"], c.redoOperation);
        EXPECT_EQ(items["edit.redo"]["enabled"], true);
    }
}

}  // namespace
}  // namespace tovrin
