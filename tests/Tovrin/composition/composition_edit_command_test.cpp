// tovrin-dev composition edit and sort, run as built: steps in the order
// given with the editor's view after each, a refused malformed command, and
// the sort with its locale and metadata.
#include "Tovrin/composition/composition_test_form.h"
#include "Tovrin/composition/media_composition_editor.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include "composition_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <limits>

namespace tovrin {
namespace {

using namespace tovrin::test;
using Command = Composition::Command;

class CompositionEditCommandTest : public ::testing::Test {
protected:
    ToolResult run(const std::vector<std::string>& args) { return runTovrinDev(args, {}, m_folder.path()); }

    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed to the tool. The name is fixed, so a second write in one test
    // replaces the first file.
    std::string write(const Json& value) {
        const auto path = m_folder / "c.json";
        std::ofstream(path) << json::encodePretty(value);
        return path.string();
    }

    TempFolder m_folder;
    Composition m_c = compose({timed("/m/b.m4a", 0, 5), timed("/m/a.m4a", 0, 5), timed("/m/c.m4a", 0, 5)});
};

// The driver's steps give what the editor gives in-process, a no-op
// included, and undo and redo run where they stand among the commands.
TEST_F(CompositionEditCommandTest, StepsRunInTheOrderGivenAndMatchTheEditor) {
    // The destination records the source order it was made for, so the steps can show that it is
    // still present after a move and after that move is undone.
    m_c.destination = CompositionDestination{{OutputRuleMode::nextToSource, std::nullopt}, "/m", true,
                                             m_c.orderedSourceURLs(), m_c.output, false};
    const auto file = write(compositionTestJson(m_c));
    const std::string first = m_c.occurrences[0].id.string();
    const std::string move = R"({"move": {"id": ")" + first + R"(", "by": 1}})";
    // Flags are carried out from left to right, and --select is not a step of its own: move,
    // setCanvas, undo, duplicate, undo and redo make the six entries checked below.
    const auto out = run({"composition", "edit", file, "--select", first, "--command", move, "--command",
                          R"({"setCanvas": "automatic"})", "--undo", "--command", R"({"duplicate": {"ids": [")" + first +
                          R"("]}})", "--undo", "--redo"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const Json steps = json::parse(out.out);
    ASSERT_EQ(steps.size(), 6u);

    // An in-process twin with the same composition and selection as the tool's run. Its view is
    // the expected output, so the two must start out alike.
    MediaCompositionEditor editor(m_c);
    editor.selection = {m_c.occurrences[0].id};
    const std::vector<std::function<void()>> actions = {
        [&] { editor.perform({Command::Move{m_c.occurrences[0].id, 1}}); },
        [&] { editor.perform({Command::SetCanvas{Composition::Canvas::automatic}}); },
        [&] { editor.undo(); },
        [] {},  // the copy's new id cannot be foreseen: checked below
        [] {},
        [] {},
    };
    const std::vector<std::pair<const char*, bool>> expected = {{"move", true},      {"setCanvas", false},
                                                                {"undo", true},      {"duplicate", true},
                                                                {"undo", true},      {"redo", true}};
    // Steps are numbered from 1 in the output. For the first three the action runs on the twin
    // before its view is taken, and the whole JSON object is compared, so an extra or missing
    // field fails too. From the duplicate on, the views hold a random id and are checked field by
    // field.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].at("step"), i + 1);
        EXPECT_EQ(steps[i].at("action"), expected[i].first);
        EXPECT_EQ(steps[i].at("changed"), expected[i].second);
        if (i < 3) {
            actions[i]();
            EXPECT_EQ(steps[i], [&] {
                Json j = editorTestJson(editor);
                j["step"] = i + 1;
                j["action"] = expected[i].first;
                j["changed"] = expected[i].second;
                return j;
            }());
        }
    }
    // Commands leave the destination alone; the canvas no-op left the depths.
    EXPECT_EQ(steps[0].at("destinationPresent"), true);
    // Setting the canvas to the value it already has adds no undo entry: the depth of 1 is the
    // move's alone.
    EXPECT_EQ(steps[1].at("undoDepth"), 1);
    EXPECT_EQ(steps[1].at("redoDepth"), 0);
    EXPECT_EQ(steps[2].at("destinationPresent"), true);  // the restored order is the one it was made for
    // The move was undone by now, so the selected occurrence is back at 0 and its copy goes in at
    // 1. The selection passes to the copy, and undoing the step brings back both the three
    // occurrences and the earlier selection.
    const auto& duplicated = steps[3];
    EXPECT_EQ(duplicated.at("occurrences").size(), 4u);
    EXPECT_EQ(duplicated.at("selection"), Json::array({duplicated.at("occurrences")[1].at("id")}));
    EXPECT_EQ(duplicated.at("occurrences")[1].at("copyOrdinal"), 1);
    EXPECT_EQ(steps[4].at("occurrences").size(), 3u);
    EXPECT_EQ(steps[4].at("selection"), Json::array({first}));
    // Redo brings back the same copy with the same id. Running the command afresh would draw a new
    // id and fail this comparison.
    EXPECT_EQ(steps[5].at("occurrences"), duplicated.at("occurrences"));
    EXPECT_EQ(steps[5].at("undoDepth"), 1);
    // Undoing the move left it waiting to be redone. The duplicate dropped it, since otherwise one
    // redo entry would still be left here.
    EXPECT_EQ(steps[5].at("redoDepth"), 0);
}

TEST_F(CompositionEditCommandTest, AMalformedCommandExitsNonZeroNamingIt) {
    const auto file = write(compositionTestJson(m_c));
    for (const std::string bad : {R"({"spin": {}})", R"({"move": {"id": "nope", "by": 1}})"}) {
        SCOPED_TRACE(bad);
        // The first command is valid and the second is not, yet nothing may reach standard output:
        // no view is printed for the good step before the bad one is refused.
        const auto out = run({"composition", "edit", file, "--command", R"({"resetOrder": {}})", "--command", bad});
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_EQ(out.out, "");
        // Commands are counted from 1. Searching from position 0 and expecting 0 is a starts-with
        // check, which leaves the detail after the colon free to change.
        EXPECT_EQ(out.err.rfind("tovrin-dev: --command 2 is not a command: ", 0), 0u) << out.err;
    }
}

// The command form read in-process: every case, and what it refuses.
TEST(CompositionCommandTestForm, ReadsEveryCaseAndRefusesMalformedOnes) {
    const auto id = Uuid::random();
    const std::string i = id.string();
    // Rows stand in the order of kCompositionCommandNames, because the loop below compares names
    // by index. An infinite end is written as the string "Infinity", as JSON has no such number,
    // and a modified date is in seconds: 86400 reads as 24 hours.
    const std::vector<std::pair<std::string, Command>> cases = {
        {R"({"move": {"id": ")" + i + R"(", "by": -3}})", {Command::Move{id, -3}}},
        {R"({"moveOffsets": {"positions": [2, 0], "to": 4, "role": "soundtrackImage"}})",
         {Command::MoveOffsets{{0, 2}, 4, Composition::Role::soundtrackImage}}},
        {R"({"remove": {"id": ")" + i + R"("}})", {Command::Remove{id}}},
        {R"({"setForceAsk": true})", {Command::SetForceAsk{true}}},
        {R"({"moveSelection": {"ids": [")" + i + R"("], "by": 1}})", {Command::MoveSelection{{id}, 1}}},
        {R"({"duplicate": {"ids": []}})", {Command::Duplicate{}}},
        {R"({"removeSelection": {"ids": [")" + i + R"("]}})", {Command::RemoveSelection{{id}}}},
        {R"({"setBehavior": "imagesOverSound"})", {Command::SetBehavior{Composition::Behavior::imagesOverSound}}},
        {R"({"setOutputMedia": "audio"})", {Command::SetOutputMedia{Composition::OutputMedia::audio}}},
        {R"({"setCanvas": "portrait"})", {Command::SetCanvas{Composition::Canvas::portrait}}},
        {R"({"setImageDuration": {"ids": [")" + i + R"("], "seconds": 2.5}})", {Command::SetImageDuration{{id}, 2.5}}},
        {R"({"setRange": {"id": ")" + i + R"(", "range": {"start": 1, "end": "Infinity"}, "sourceDuration": 9}})",
         {Command::SetRange{id, {1, std::numeric_limits<double>::infinity()}, 9}}},
        {R"({"sort": {"key": "modifiedDate", "reversed": true, "metadata": {")" + i + R"(": {"modifiedDate": 86400}}}})",
         {Command::Sort{Composition::SortKey::modifiedDate, true,
                        {{id, {SystemTime(std::chrono::hours(24)), std::nullopt}}}}}},
        {R"({"resetOrder": {}})", {Command::ResetOrder{}}},
        {R"({"evenlyDistributeImages": {}})", {Command::EvenlyDistributeImages{}}},
    };
    // A command name added to the list without a row here stops the test, and the index below
    // stays in range.
    ASSERT_EQ(cases.size(), std::size(kCompositionCommandNames));
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].first);
        const auto command = compositionCommandFromTestJson(json::parse(cases[k].first));
        EXPECT_EQ(command, cases[k].second);
        EXPECT_STREQ(command.caseName(), kCompositionCommandNames[k]);
    }
    // Each string is well-formed JSON, so the refusal has to come from the command reader. The
    // position 4294967296 is 2 to the 32nd: cut down to a 32-bit int it would become 0, a valid
    // position, so it must be refused before narrowing.
    for (const char* bad : {"[1]", R"({"resetOrder": {}, "setForceAsk": true})", R"({"setForceAsk": "yes"})",
                            R"({"moveOffsets": {"positions": [1.5], "to": 0, "role": "sequence"}})",
                            R"({"moveOffsets": {"positions": [4294967296], "to": 0, "role": "sequence"}})",
                            R"({"sort": {"key": "Name"}})", R"({"setCanvas": "round"})",
                            R"({"sort": {"key": "name", "metadata": {"x": {}}}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(compositionCommandFromTestJson(json::parse(bad)), json::DecodingError);
    }
}

TEST_F(CompositionEditCommandTest, SortPrintsTheOccurrencesInTheKeysOrder) {
    auto c = compose({timed("/m/clip 10.m4a", 0, 5), timed("/m/Clip 2.m4a", 0, 5), timed("/m/old.m4a", 0, 5)});
    const auto file = write(compositionTestJson(c));
    const auto byName = run({"composition", "sort", file, "--key", "name", "--reversed", "--locale", "en_US"});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    // Digit runs compare by value and letter case is ignored, so ascending is Clip 2, clip 10,
    // old. Reversed, that is old, clip 10, Clip 2: inputs 2, 0 and 1.
    Json expected = Json::array();
    for (const std::size_t i : {2u, 0u, 1u}) expected.push_back(occurrenceTestJson(c.occurrences[i]));
    EXPECT_EQ(json::parse(byName.out).at("occurrences"), expected);

    // Metadata is keyed by the id of the source, not of the occurrence. Only old.m4a has a date,
    // and sources without one go last, so it comes first although it opened last.
    const std::string metadata = R"({")" + c.sources[2].id.string() + R"(": {"dateAdded": 1700000000}})";
    const auto byDate = run({"composition", "sort", file, "--key", "dateAdded", "--metadata", metadata});
    ASSERT_EQ(byDate.exitCode, 0) << byDate.err;
    EXPECT_EQ(json::parse(byDate.out).at("occurrences")[0].at("id"), c.occurrences[2].id.string());

    const auto unknown = run({"composition", "sort", file, "--key", "size"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "tovrin-dev: unknown sort key: size\n");
}

}  // namespace
}  // namespace tovrin
