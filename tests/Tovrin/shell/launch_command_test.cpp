// tovrin-dev launch resolve and startup classify end to end: the launch
// configuration of the arguments and environment, and the failure of a
// stage's real operation.
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

namespace tovrin {
namespace {

// Checks the exit code here so that each call below can be a single expression. Empty output
// becomes a null value; any other text that is not JSON makes parse throw, which fails the test.
nlohmann::json run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   int expectedExit = 0) {
    test::TempFolder cwd;
    const auto result = test::runTovrinDev(args, env, cwd.path());
    EXPECT_EQ(result.exitCode, expectedExit) << result.err;
    return result.out.empty() ? nlohmann::json() : nlohmann::json::parse(result.out);
}

TEST(LaunchCommand, ResolvePrintsTheModeOrTheError) {
    test::TempFolder folder;
    const std::string token = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";
    std::filesystem::create_directories(folder / "TovrinUITests" / token);
    // The expected root is compared as text, so it is built from the canonical folder. If the
    // temporary folder is reached through a symbolic link, its plain path would differ from the
    // resolved one.
    const auto root = (std::filesystem::canonical(folder.path()) / "TovrinUITests" / token).string();

    EXPECT_EQ(run({"launch", "resolve"}, {}), (nlohmann::json{{"mode", "production"}, {"root", nullptr}, {"token", nullptr}}));
    // The token goes in with lower-case letters and is printed in upper case, while the root keeps
    // the spelling it was given.
    EXPECT_EQ(run({"launch", "resolve", "--ui-testing"}, {{"TOVRIN_UI_TEST_ROOT", root}, {"TOVRIN_UI_TEST_TOKEN", token}}),
              (nlohmann::json{{"mode", "uiTesting"}, {"root", root}, {"token", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"}}));
    // Neither environment value is set, yet the conflict is what gets reported, so the two modes
    // are compared before the missing values matter.
    EXPECT_EQ(run({"launch", "resolve", "--ui-testing", "--demo-studio"}, {}, 1),
              (nlohmann::json{{"error", "conflictingConfinedModes"},
                              {"description", "Tovrin cannot launch in UI-test and Demo Studio modes together."}}));
}

TEST(LaunchCommand, ClassifyRunsTheStage) {
    test::TempFolder folder;
    // Random content must not be empty: SQLite accepts an empty file as a new database. 4096 equal
    // bytes lack its header and give code 26, SQLITE_NOTADB.
    std::ofstream(folder / "random.sqlite", std::ios::binary) << std::string(4096, '\x5a');
    const auto corrupt = run({"startup", "classify", "--stage", "primaryLibrary", "--db", (folder / "random.sqlite").string()}, {});
    EXPECT_EQ(corrupt.at("kind"), "corruptLibrary");
    EXPECT_EQ(corrupt.at("stage"), "primaryLibrary");
    EXPECT_EQ(corrupt.at("nativeErrorDomain"), "SQLite");
    EXPECT_EQ(corrupt.at("nativeErrorCode"), 26);

    // This process holds the lease, so the tool's attempt finds it owned.
    auto held = IntelligenceOwnershipLease::take(folder.path(), IntelligenceProcessOwner::test, ::getpid(),
                                                 std::chrono::system_clock::now());
    // The lease lives in this variant until the test ends, so it is still held while the tool
    // runs. It was declared after the folder and is therefore released before the folder goes.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(held));
    const auto owned = run({"startup", "classify", "--stage", "ownershipLease", "--lease-dir", folder.path().string()}, {});
    EXPECT_EQ(owned.at("kind"), "ownershipUnavailable");
    EXPECT_EQ(owned.at("supportDirectoryURL"), folder.path().string());

    // 13 is EACCES. Passing the error in avoids relying on real file permissions, which would not
    // stop a test run as root.
    const auto denied = run({"startup", "classify", "--stage", "ownershipLease", "--errno", "13", "--lease-dir", "/x"}, {});
    EXPECT_EQ(denied.at("kind"), "unavailableStorage");
    EXPECT_EQ(denied.at("nativeErrorDomain"), "POSIX");
    EXPECT_EQ(denied.at("nativeErrorCode"), 13);

    const auto configuration = run({"startup", "classify", "--stage", "launchConfiguration", "--ui-testing"}, {});
    EXPECT_EQ(configuration.at("kind"), "invalidConfiguration");
    EXPECT_EQ(configuration.at("title"), "Tovrin Could Not Start Safely");
    EXPECT_EQ(configuration.at("nativeErrorCode"), 0);  // missingUITestValue, the first case

    // Holds for a printed null as well as for no output, since run turns the latter into null.
    EXPECT_EQ(run({"startup", "classify", "--stage", "requiredServices"}, {}), nullptr);
}

}  // namespace
}  // namespace tovrin
