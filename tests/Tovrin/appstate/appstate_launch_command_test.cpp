// tovrin-dev appstate launch and quiesce end to end over a support folder:
// the URLs opened instead of the restoration, events fed in order, a
// quiesce failing at a step and resumed by the second, the lease free after
// for another process, and a state that cannot be built.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class AppStateLaunchCommand : public ::testing::Test {
protected:
    fs::path support() const { return m_folder / "support"; }
    test::ToolResult tool(std::vector<std::string> args) {
        args.insert(args.end(), {"--config-dir", (m_folder / "config").string(), "--support-dir", support().string()});
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}}, m_folder.path());
    }
    static std::vector<std::string> stepNames(const Json& steps) {
        std::vector<std::string> names;
        for (const auto& step : steps) names.push_back(step.at("step"));
        return names;
    }
    test::TempFolder m_folder;
};

TEST_F(AppStateLaunchCommand, LaunchOpensTheGivenURLsAndHandlesEventsInOrder) {
    const auto events = m_folder / "events.jsonl";
    std::ofstream(events) << "{\"event\":\"memoryPressure\",\"level\":\"critical\"}\n{\"event\":\"didWake\"}\n";
    const auto opened = (m_folder / "clip.mov").string();
    const auto result = tool({"appstate", "launch", "--open", opened, "--events", events.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    EXPECT_EQ(out["opened"], Json::array({opened}));
    const auto names = stepNames(out["steps"]);
    EXPECT_EQ(std::count(names.begin(), names.end(), "restoreCurrentFolderAtLaunch"), 0);
    EXPECT_EQ(out["appLaunch"]["name"], "AppLaunch");
    EXPECT_TRUE(out["quiesced"].get<bool>());
    std::vector<Json> handled;
    for (const auto& step : out["steps"])
        if (step["step"] == "event") handled.push_back(step);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0]["scheduler"]["memoryPressure"], "critical");
    EXPECT_EQ(handled[1]["scheduler"]["sleeping"], false);
    std::vector<std::string> hooks;
    for (const auto& call : handled[0]["workerCalls"]) hooks.push_back(call["hook"].get<std::string>() + ":" + call["detail"].get<std::string>());
    EXPECT_EQ(hooks, (std::vector<std::string>{"event:memoryPressure", "event:memoryPressure", "yield:memoryPressure",
                                               "yield:memoryPressure", "kick:", "kick:"}));
}

// A failure at each step keeps the lease; the second quiesce resumes at that
// step and frees it, and another process can then take it.
TEST_F(AppStateLaunchCommand, QuiesceResumesAtTheFailedStepAndFreesTheLease) {
    for (const auto& [failAt, resumed] : std::vector<std::pair<std::string, std::string>>{
             {"workers", "quiesce.workers"}, {"transcripts", "quiesce.transcriptStore"}, {"library", "quiesce.libraryStore"}}) {
        SCOPED_TRACE(failAt);
        fs::remove_all(support());
        const auto result = tool({"appstate", "quiesce", "--fail-at", failAt, "--twice"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json runs = Json::parse(result.out)["quiesces"];
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_FALSE(runs[0]["error"].is_null());
        EXPECT_TRUE(runs[0]["leaseHeld"].get<bool>());
        EXPECT_FALSE(runs[0]["leaseFree"].get<bool>());
        EXPECT_EQ(stepNames(runs[1]["steps"]).front(), resumed);
        EXPECT_TRUE(runs[1]["error"].is_null());
        EXPECT_TRUE(runs[1]["leaseFree"].get<bool>());
        for (const auto& [file, size] : runs[1]["walSizes"].items()) EXPECT_TRUE(size.is_null() || size == 0) << file;
        const auto taken = test::runTovrinDev({"lease", "acquire", "--dir", support().string(), "--owner", "agent"},
                                              {{"LC_ALL", "C.UTF-8"}}, m_folder.path());
        EXPECT_EQ(taken.exitCode, 0) << taken.err;
    }
    // Failing once without a second quiesce is a failure of the command.
    fs::remove_all(support());
    EXPECT_EQ(tool({"appstate", "quiesce", "--fail-at", "workers"}).exitCode, 1);
}

TEST_F(AppStateLaunchCommand, AStateThatCannotBeBuiltFailsWithAMessage) {
    std::ofstream(support()) << "a file where the support folder should be";
    const auto result = tool({"appstate", "launch"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("the application state could not be built"), std::string::npos) << result.err;
    EXPECT_EQ(tool({"appstate", "launch", "--mode", "kiosk"}).exitCode, 2);
}

}  // namespace
}  // namespace tovrin
