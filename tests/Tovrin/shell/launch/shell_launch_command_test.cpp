// tovrin-dev shell terminate, launch-task and prepare-termination end to end.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

namespace tovrin {
namespace {

nlohmann::json run(const test::TempFolder& folder, const std::vector<std::string>& args) {
    const auto result = test::runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, folder.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (result.out.empty()) return nullptr;
    return nlohmann::json::parse(result.out);
}

TEST(ShellLaunchCommand, TerminateRepliesOnceInEveryCase) {
    test::TempFolder folder;
    const auto early = run(folder, {"shell", "terminate", "--preparation-ms", "50", "--timeout-ms", "2000"});
    EXPECT_EQ(early.at("replies"), 1);
    EXPECT_FALSE(early.at("preparationCancelled").get<bool>());
    EXPECT_LT(early.at("afterMs").get<double>(), 1500);
    const auto hung = run(folder, {"shell", "terminate", "--hang", "--timeout-ms", "100", "--begin-twice"});
    EXPECT_EQ(hung.at("replies"), 1);
    EXPECT_TRUE(hung.at("preparationCancelled").get<bool>());
    EXPECT_TRUE(hung.at("stopSeen").get<bool>());
    EXPECT_GE(hung.at("afterMs").get<double>(), 99);
    EXPECT_EQ(hung.at("secondBegin"), false);
}

TEST(ShellLaunchCommand, LaunchTaskHandsTheFilesOverOnceAndReportsQueuedTranscriptions) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / "Media");
    std::ofstream(folder / "Media" / "done.wav") << "x";
    std::ofstream(folder / "Media" / "done.wav.transcript.json") << "{}";
    const std::string media = (folder / "Media").string();
    const auto out = run(folder, {"shell", "launch-task", "--support", (folder / "S").string(), "--pending-open", media,
                                  "--pending-transcribe", media + "/done.wav", "--fallback", (folder / "Other").string(),
                                  "--recovery-message", "--twice"});
    const auto& first = out.at("runs").at(0);
    EXPECT_EQ(first.at("performLaunchURLs"), nlohmann::json::array({(folder / "Media").string()}));
    EXPECT_EQ(first.at("jobs"), nlohmann::json::array());
    EXPECT_EQ(first.at("lastErrorMessage"), "Tovrin finished moving files that were interrupted when it last quit.");
    bool nothing = false;
    for (const auto& step : first.at("steps"))
        nothing |= step.value("detail", "").rfind("These files already have transcripts", 0) == 0;
    EXPECT_TRUE(nothing);
    const auto& second = out.at("runs").at(1);
    EXPECT_EQ(second.at("performLaunchURLs"), nlohmann::json::array());
    EXPECT_EQ(second.at("lastErrorMessageChanges"), 0) << "no second message";
}

TEST(ShellLaunchCommand, PrepareTerminationWritesThePositionsAndAsksTheAgentOnlyAfterAQuiesce) {
    test::TempFolder folder;
    const auto on = run(folder, {"shell", "prepare-termination", "--support", (folder / "A").string(), "--background-on"});
    EXPECT_TRUE(on.at("progressFileWritten").get<bool>());
    EXPECT_EQ(on.at("agentActivations"), 1);
    const auto failed = run(folder, {"shell", "prepare-termination", "--support", (folder / "B").string(), "--background-on",
                                     "--quiesce-fails"});
    EXPECT_EQ(failed.at("agentActivations"), 0);
    EXPECT_TRUE(failed.at("progressFileWritten").get<bool>());
}

}  // namespace
}  // namespace tovrin
