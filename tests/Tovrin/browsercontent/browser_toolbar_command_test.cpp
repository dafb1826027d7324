// tovrin-dev browser toolbar, through the built tool: a snapshot's row, a
// replay of search events on the fake clock, and malformed files refused.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Json = nlohmann::json;

TEST(BrowserToolbarCommand, PrintsTheRowReplaysEventsAndRefusesMalformedFiles) {
    tovrin::test::TempFolder scratch;
    const auto write = [&](const char* name, const std::string& text) {
        const auto path = scratch.path() / name;
        std::ofstream(path) << text;
        return path.string();
    };
    const std::string state = write("state.json", R"({"paneLayoutTier": "minimum", "searchText": "harbour"})");
    const std::string events =
        write("events.json", R"(["search-button", "blur", "advance 0.5", "tier compact", "advance 0.2",
                                 "focus", "blur", "advance 0.18"])");
    auto run = tovrin::test::runTovrinDev({"browser", "toolbar", "--state", state, "--events", events}, {}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    EXPECT_EQ(out["row"]["searchButtonColorRole"], "accent");
    EXPECT_EQ(out["row"]["searchArea"]["presented"], false);
    const Json& steps = out["steps"];
    ASSERT_EQ(steps.size(), 8u);
    // The search button raises a request the field serves and acknowledges.
    EXPECT_EQ(steps[0]["expanded"], true);
    EXPECT_EQ(steps[0]["focused"], true);
    EXPECT_EQ(steps[0]["acknowledgedFocusRequest"], 1);
    // An active query holds the minimum tier open; in compact the next blur collapses it.
    EXPECT_EQ(steps[2]["expanded"], true);
    EXPECT_EQ(steps[4]["expanded"], true);
    EXPECT_EQ(steps[7]["expanded"], false);
    EXPECT_EQ(steps[7]["presented"], true);
    EXPECT_EQ(steps[7]["rowSpacing"], 8);

    for (const auto& [file, eventsFile] : std::vector<std::pair<std::string, std::string>>{
             {write("bad.json", R"({"paneLayoutTier": "wide")"), ""},
             {write("typo.json", R"({"serachText": "x"})"), ""},
             {state, write("bad-events.json", R"(["advance soon"])")}}) {
        std::vector<std::string> arguments{"browser", "toolbar", "--state", file};
        if (!eventsFile.empty()) arguments.insert(arguments.end(), {"--events", eventsFile});
        run = tovrin::test::runTovrinDev(arguments, {}, scratch.path());
        EXPECT_NE(run.exitCode, 0) << file;
        EXPECT_FALSE(run.err.empty()) << file;
    }
}

}  // namespace
