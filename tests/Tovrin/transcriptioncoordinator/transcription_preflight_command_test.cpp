// End-to-end cases of the built tovrin-dev transcription preflight.
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// canonical() resolves links in the temporary path, so neither the paths handed to the tool nor
// the ones compared with its output contain a link. The cases compare those paths as exact
// strings.
class PreflightCommand : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovrin-preflightcmd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = fs::canonical(pattern);
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::string file(const std::string& name) {
        std::ofstream(m_root / name) << "x";
        return (m_root / name).string();
    }
    // Puts the two subcommand words ahead of the case's own arguments, so a case lists just media
    // paths and options.
    test::ToolResult preflight(std::vector<std::string> args) {
        args.insert(args.begin(), {"transcription", "preflight"});
        return test::runTovrinDev(args, {}, m_root);
    }
    fs::path m_root;
};

TEST_F(PreflightCommand, PrintsPathsCountsAndEstimate) {
    const auto a = file("a.mov");
    const auto b = file("b.m4a");
    // The sidecar's name is the media's full name, extension included, plus .transcript.json. Its
    // presence alone moves b.m4a from the eligible list to the existing-transcript list.
    file("b.m4a.transcript.json");
    const auto photo = file("photo.jpg");
    const auto durations = (m_root / "durations.json").string();
    // Maps full paths to seconds. The expected total is 600 + 1200 = 1800, so b.m4a counts towards
    // the duration although it already has a transcript.
    std::ofstream(durations) << Json{{a, 600.0}, {b, 1200.0}}.dump();
    // Each of the four inputs lands in a different group: a.mov is eligible, b.m4a has a
    // transcript, photo.jpg is unsupported and missing.mov is unavailable.
    const auto result = preflight({a, b, photo, (m_root / "missing.mov").string(), "--durations", durations,
                                   "--speed", "60"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const Json check = json::parse(result.out);
    EXPECT_EQ(check.at("eligiblePaths"), Json::array({a}));
    EXPECT_EQ(check.at("existingTranscriptPaths"), Json::array({b}));
    EXPECT_EQ(check.at("unavailableCount"), 1);
    EXPECT_EQ(check.at("unsupportedCount"), 1);
    EXPECT_EQ(check.at("knownMediaDurationSeconds"), 1800.0);
    EXPECT_EQ(check.at("unknownDurationCount"), 0);
    const Json& estimate = check.at("estimatedProcessingRange");
    ASSERT_TRUE(estimate.is_object()) << result.out;
    EXPECT_EQ(estimate.at("confidence"), "seeded");
    EXPECT_LT(estimate.at("lowerBoundSeconds").get<double>(), estimate.at("upperBoundSeconds").get<double>());
}

TEST_F(PreflightCommand, NoEstimateWhileADurationIsUnknown) {
    const auto a = file("a.mov");
    const auto b = file("b.mov");
    const auto durations = (m_root / "durations.json").string();
    std::ofstream(durations) << Json{{a, 600.0}}.dump();
    // Only a.mov has a duration. One unknown is enough to make the estimate null, while the known
    // sum still reports the 600 seconds.
    const auto result = preflight({a, b, "--durations", durations});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const Json check = json::parse(result.out);
    EXPECT_EQ(check.at("unknownDurationCount"), 1);
    EXPECT_EQ(check.at("knownMediaDurationSeconds"), 600.0);
    EXPECT_TRUE(check.at("estimatedProcessingRange").is_null());
}

TEST_F(PreflightCommand, RefusesADurationsFileThatIsNoObject) {
    const auto durations = (m_root / "durations.json").string();
    // This is valid JSON of the wrong shape, so parsing succeeds and the refusal has to come from
    // the check for an object.
    std::ofstream(durations) << "[1, 2]";
    const auto result = preflight({file("a.mov"), "--durations", durations});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("--durations"), std::string::npos) << result.err;
}

}  // namespace
