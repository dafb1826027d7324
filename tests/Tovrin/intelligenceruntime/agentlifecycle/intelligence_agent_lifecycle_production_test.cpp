// The production lifecycle against real agents: an installation staged in a
// temporary prefix whose agent is the built tovrin-dev serving the protocol
// (`agent serve --installed`), with this user's folders in temporary places.
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include "agent_process_fixtures.h"
#include "agentlifecycle_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TempFolder;
using State = IntelligenceAgentRunState;

// Generous: a sanitized tovrin-dev takes a second or more to start, longer on a busy machine.
constexpr double kRequestTimeoutSeconds = 30.0;
constexpr double kStepSeconds = 45.0;

using test::text;

// The build the running agent reports, or what kept it from answering.
std::string buildOf(const IntelligenceAgentLifecycle& lifecycle) {
    auto build = lifecycle.currentAgentBuild();
    if (auto* failure = std::get_if<IntelligenceAgentLifecycleFailure>(&build)) return describeIntelligenceAgentLifecycleFailure(*failure);
    return std::get<std::string>(build);
}

class StagedInstallation : public ::testing::Test {
protected:
    TempFolder root;
    fs::path prefix = root / "prefix";
    fs::path agentPath = IntelligenceAgentBundleIdentity::agentExecutable(prefix);
    fs::path support = root / "data/Tovrin";
    ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
    ScopedEnvironment data{"XDG_DATA_HOME", (root / "data").string()};
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", (root / "run").string()};
    AgentLoginItem item = AgentLoginItem::forInstallation(prefix);

    void SetUp() override {
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        fs::create_directories(support);
    }
    void TearDown() override {
        for (const auto& facts : StaleIntelligenceAgentSweep::production(agentPath).run().stale)
            EXPECT_TRUE(test::awaitGone(facts.processID)) << facts.processID;
    }

    // Installs (or installs over) build `build`: the build info, a new agent
    // file (an agent already running keeps the old one, now "(deleted)"), and
    // the login item's template starting it as a stand-in agent.
    void install(const std::string& build) {
        ASSERT_FALSE(writeFileAtomically(buildInfoPath(prefix), "{\"build\":\"" + build + "\",\"version\":\"1.0\"}",
                                         AtomicWriteOptions{0644, 0755}));
        test::stageExecutable(fs::path(TOVRIN_BINARY_DIR) / "bin/tovrin-dev", agentPath);
        const std::string exec = "\"" + agentPath.string() + "\" agent serve --installed --ad-hoc --peer-exe \"" +
                                 fs::read_symlink("/proc/self/exe").string() + "\" --lease-dir \"" + support.string() + "\"";
        ASSERT_FALSE(writeFileAtomically(item.locations().templateFile,
                                         "[Desktop Entry]\nType=Application\nName=Agent\nExec=" + exec + "\nNoDisplay=true\n",
                                         AtomicWriteOptions{0644, 0755}));
    }
    std::vector<IntelligenceAgentProcessFacts> agents() const {
        auto listed = StaleIntelligenceAgentSweep::listAgentProcesses(agentPath);
        std::erase_if(listed, [](const auto& facts) { return !facts.signingIdentifier; });
        return listed;
    }
    // Who holds the lease now, as a second process would find it.
    std::string leaseHolder() {
        auto attempt = IntelligenceOwnershipLease::take(support, IntelligenceProcessOwner::test, 1, {});
        if (std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(attempt)) return "nobody";
        std::string record;
        (void)readFile(support / IntelligenceOwnershipLease::filename, record);
        return json::parse(record).at("owner").get<std::string>();
    }
};

TEST_F(StagedInstallation, WithoutTheLoginItemNoAgentIsContacted) {
    install("42");
    const auto lifecycle = IntelligenceAgentLifecycle::production(kRequestTimeoutSeconds, prefix);
    EXPECT_EQ(lifecycle.expectedAgentBuild, "42");
    EXPECT_EQ(lifecycle.expectedAgentExecutableSHA256,
              std::get<std::string>(IntelligenceExecutableIdentity::sha256(fs::path(TOVRIN_BINARY_DIR) / "bin/tovrin-dev")));
    EXPECT_FALSE(lifecycle.isServiceEnabled());
    EXPECT_EQ(text(lifecycle.prepareForApplicationLaunch(kStepSeconds)), "ok");
    EXPECT_EQ(text(lifecycle.activateForApplicationTermination()), "ok");
    EXPECT_EQ(text(lifecycle.unregisterService()), "ok");  // nothing to remove
    EXPECT_TRUE(agents().empty());
    EXPECT_FALSE(fs::exists(*item.locations().userEntry));
}

TEST_F(StagedInstallation, LaunchReplacesAnAgentOfTheOlderBuildAndQuitHandsTheWorkBack) {
    install("41");
    ASSERT_EQ(item.registerItem(), std::nullopt);
    const auto older = IntelligenceAgentLifecycle::production(kRequestTimeoutSeconds, prefix);
    ASSERT_EQ(buildOf(older), "41");
    const auto before = agents();
    ASSERT_EQ(before.size(), 1u);

    // The update: a new build over the running agent's files.
    install("42");
    const auto lifecycle = IntelligenceAgentLifecycle::production(kRequestTimeoutSeconds, prefix);
    // Reached though its file is gone, and found stale by its build.
    EXPECT_EQ(buildOf(lifecycle), "41");

    const auto ownership = takeIntelligenceOwnershipAtLaunch(lifecycle, support, {kStepSeconds, 15.0, 0.1});
    EXPECT_EQ(text(ownership.handoff), "ok");
    EXPECT_FALSE(ownership.waitedForLease);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(ownership.lease));
    EXPECT_TRUE(test::awaitGone(before.front().processID));  // the old agent was ended
    const auto after = agents();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front().processID, before.front().processID);
    EXPECT_EQ(buildOf(lifecycle), "42");
    EXPECT_EQ(item.status(), AgentLoginItemStatus::enabled);

    // Quit: the application lets go of the lease and the agent takes the work.
    std::get<std::unique_ptr<IntelligenceOwnershipLease>>(ownership.lease)->release();
    EXPECT_EQ(text(lifecycle.activateForApplicationTermination()), "ok");
    EXPECT_EQ(leaseHolder(), "agent");

    // An agent that died meanwhile is started again by the activation.
    for (const auto& facts : StaleIntelligenceAgentSweep::production(agentPath).run().stale) ASSERT_TRUE(test::awaitGone(facts.processID));
    ASSERT_TRUE(agents().empty());
    EXPECT_EQ(text(lifecycle.activateForApplicationTermination()), "ok");
    EXPECT_EQ(agents().size(), 1u);
    EXPECT_EQ(leaseHolder(), "agent");

    // The installer turns it off: quiesced, the item removed, the agent ended.
    const auto disabled = disableForInstallation(lifecycle, kStepSeconds);
    ASSERT_TRUE(std::holds_alternative<InstalledBackgroundIntelligenceDisableReport>(disabled));
    EXPECT_EQ(std::get<InstalledBackgroundIntelligenceDisableReport>(disabled),
              (InstalledBackgroundIntelligenceDisableReport{InstalledBackgroundIntelligenceDisableDisposition::disabled, "42"}));
    EXPECT_EQ(item.status(), AgentLoginItemStatus::notRegistered);
    EXPECT_TRUE(agents().empty());
    EXPECT_EQ(leaseHolder(), "nobody");
}

}  // namespace
}  // namespace tovrin
