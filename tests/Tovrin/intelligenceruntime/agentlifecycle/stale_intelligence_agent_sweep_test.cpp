#include "Tovrin/intelligenceruntime/agentlifecycle/stale_intelligence_agent_sweep.h"

#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include "agent_process_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::TempFolder;
using Facts = IntelligenceAgentProcessFacts;
using Signal = StaleIntelligenceAgentSweep::SentSignal;

constexpr uid_t kUser = 501;
constexpr pid_t kSelf = 4000;
constexpr const char* kAgentId = "com.tovrin.mac.intelligence-agent";
constexpr const char* kTeam = "AB12CD34EF";

Facts agent(pid_t pid) { return Facts{pid, kUser, "tovrin-agent", kAgentId, kTeam, true}; }

// A sweep over a given list; the default pidfd operations, so the processes
// named in the list must be real ones the test started.
StaleIntelligenceAgentSweep sweepOver(std::vector<std::vector<Facts>> listings) {
    auto sweep = StaleIntelligenceAgentSweep::production("/nonexistent/libexec/tovrin/tovrin-agent");
    sweep.agentBundleIdentifier = kAgentId;
    sweep.teamIdentifier = kTeam;
    sweep.userID = kUser;
    sweep.currentProcessID = kSelf;
    auto calls = std::make_shared<std::size_t>(0);
    sweep.listProcesses = [listings = std::move(listings), calls] {
        const auto& listing = listings[std::min(*calls, listings.size() - 1)];
        ++*calls;
        return listing;
    };
    return sweep;
}

TEST(StaleIntelligenceAgentSweep, SelectsOnlyThisUsersSignedAgentsOtherThanItself) {
    struct Case {
        const char* name;
        Facts facts;
        bool stale;
    };
    Facts otherUser = agent(11), invalid = agent(12), otherId = agent(13), noId = agent(14), otherTeam = agent(15), noTeam = agent(16),
          self = agent(kSelf), otherName = agent(17), cutName = agent(18);
    otherUser.userID = 0;
    invalid.hasValidSignature = false;
    otherId.signingIdentifier = "com.tovrin.mac";
    noId.signingIdentifier.reset();
    otherTeam.teamIdentifier = "ZZ12CD34EF";
    noTeam.teamIdentifier.reset();
    otherName.name = "tovrin-agent2";
    cutName.name = "tovrin-agen";
    const Case cases[] = {
        {"an agent", agent(10), true},     {"another user's", otherUser, false}, {"an invalid signature", invalid, false},
        {"another identifier", otherId, false}, {"no identifier", noId, false},  {"another team", otherTeam, false},
        {"no team while one is expected", noTeam, false}, {"this very process", self, false}, {"another name", otherName, false},
        {"a name cut short", cutName, false},
    };
    std::vector<Facts> listing;
    std::vector<pid_t> expected;
    for (const auto& c : cases) {
        listing.push_back(c.facts);
        if (c.stale) expected.push_back(c.facts.processID);
        EXPECT_EQ(sweepOver({{c.facts}}).staleProcessIDs().size(), c.stale ? 1u : 0u) << c.name;
    }
    listing.push_back(agent(9));  // the list's order is kept
    expected.push_back(9);
    EXPECT_EQ(sweepOver({listing}).staleProcessIDs(), expected);

    auto anyTeam = sweepOver({{noTeam, otherTeam}});
    anyTeam.teamIdentifier.reset();
    EXPECT_EQ(anyTeam.staleProcessIDs(), (std::vector<pid_t>{16, 15}));
}

// Records the signals it passes on and the clock it is given.
struct Recording {
    std::mutex lock;
    std::vector<int> passedSignals;
    int sleeps = 0;
};

void record(StaleIntelligenceAgentSweep& sweep, const std::shared_ptr<Recording>& recording) {
    sweep.signal = [recording](const IntelligenceAgentProcessHandle& process, int number) {
        {
            std::lock_guard guard(recording->lock);
            recording->passedSignals.push_back(number);
        }
        return StaleIntelligenceAgentSweep::signalSystemProcess(process, number);
    };
    auto inner = sweep.sleepFor;
    sweep.sleepFor = [recording, inner](std::chrono::steady_clock::duration d) {
        ++recording->sleeps;
        inner(d);
    };
}

TEST(StaleIntelligenceAgentSweep, NothingStaleSendsNothingAndDoesNotWait) {
    auto sweep = sweepOver({{}});
    auto recording = std::make_shared<Recording>();
    record(sweep, recording);
    const auto report = sweep.run();
    EXPECT_TRUE(report.stale.empty());
    EXPECT_TRUE(report.sent.empty());
    EXPECT_EQ(recording->sleeps, 0);
}

TEST(StaleIntelligenceAgentSweep, AnAgentThatExitsOnTerminateIsNeverKilled) {
    ChildProcess child({"/bin/sleep", "60"});
    auto sweep = sweepOver({{agent(child.pid())}});
    auto recording = std::make_shared<Recording>();
    record(sweep, recording);
    const auto report = sweep.run();  // the system clock: the wait ends as soon as the child has gone
    EXPECT_EQ(report.sent, (std::vector<Signal>{{child.pid(), SIGTERM, 0}}));
    EXPECT_EQ(child.endingSignal(), SIGTERM);
}

TEST(StaleIntelligenceAgentSweep, AnAgentThatIgnoresTerminateIsKilledAfterTheGracePeriod) {
    // Started with SIGTERM ignored, which a child keeps from its first instruction.
    std::optional<ChildProcess> stubborn;
    {
        struct sigaction ignore{};
        struct sigaction saved{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGTERM, &ignore, &saved);
        stubborn.emplace(std::vector<std::string>{"/bin/sleep", "60"});
        ::sigaction(SIGTERM, &saved, nullptr);
    }
    ChildProcess compliant({"/bin/sleep", "60"});
    auto sweep = sweepOver({{agent(stubborn->pid())}});
    // A clock that moves only when the sweep sleeps: the 2 s grace passes at once.
    auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
    sweep.now = [clock] { return *clock; };
    sweep.sleepFor = [clock](std::chrono::steady_clock::duration d) { *clock += d; };
    auto recording = std::make_shared<Recording>();
    record(sweep, recording);

    const auto report = sweep.run();
    EXPECT_EQ(report.sent, (std::vector<Signal>{{stubborn->pid(), SIGTERM, 0}, {stubborn->pid(), SIGKILL, 0}}));
    // 2 s in steps of 0.05 s, and one check at the deadline.
    EXPECT_EQ(recording->sleeps, 40);
    EXPECT_EQ(stubborn->endingSignal(), SIGKILL);
    EXPECT_EQ(compliant.awaitExit(std::chrono::milliseconds(0)), std::nullopt);  // not listed, not touched
}

TEST(StaleIntelligenceAgentSweep, APidThatNoLongerNamesTheAgentIsLeftAlone) {
    // Gone before the sweep: its pid may be anyone's now.
    std::optional<pid_t> reaped;
    {
        ChildProcess gone({"/bin/true"});
        ASSERT_TRUE(gone.awaitExit());
        reaped = gone.pid();
    }
    // Listed as an agent at first, then no longer (its pid now names another
    // process): the second look, after pinning, finds it is not the agent.
    ChildProcess bystander({"/bin/sleep", "60"});
    auto bystanderFacts = agent(bystander.pid());
    auto changed = bystanderFacts;
    changed.signingIdentifier = "org.example.other";
    auto sweep = sweepOver({{agent(*reaped), bystanderFacts}, {changed}});
    auto recording = std::make_shared<Recording>();
    record(sweep, recording);
    const auto report = sweep.run();
    EXPECT_EQ(report.stale.size(), 2u);
    EXPECT_TRUE(report.sent.empty());
    EXPECT_EQ(bystander.awaitExit(std::chrono::milliseconds(0)), std::nullopt);
}

// The system listing: a copy of sleep installed as an agent, at this
// installation's path and at another's.
TEST(StaleIntelligenceAgentSweep, TheSystemListingKnowsTheInstalledAgentAlsoAfterAnUpdate) {
    TempFolder root;
    const fs::path installed = root / "prefix/libexec/tovrin/tovrin-agent";
    const fs::path foreign = root / "other/libexec/tovrin/tovrin-agent";
    test::copyExecutable("/bin/sleep", installed);
    test::copyExecutable("/bin/sleep", foreign);
    ChildProcess ours({installed.string(), "60"});
    ChildProcess theirs({foreign.string(), "60"});
    ChildProcess unrelated({"/bin/sleep", "60"});

    const auto find = [&](pid_t pid) -> std::optional<Facts> {
        for (const auto& facts : StaleIntelligenceAgentSweep::listAgentProcesses(installed))
            if (facts.processID == pid) return facts;
        return std::nullopt;
    };
    const Facts expected{ours.pid(), ::getuid(), "tovrin-agent", kAgentId, IntelligenceCodeSigningIdentity::Production::teamIdentifier(), true};
    EXPECT_EQ(find(ours.pid()), expected);
    EXPECT_EQ(find(theirs.pid()), (Facts{theirs.pid(), ::getuid(), "tovrin-agent", std::nullopt, std::nullopt, true}));
    EXPECT_EQ(find(unrelated.pid()), std::nullopt);  // dropped by name

    // Writable by others: not a valid signature.
    fs::permissions(installed, fs::perms(0777));
    EXPECT_FALSE(find(ours.pid())->hasValidSignature);
    fs::permissions(installed, fs::perms(0755));

    // An update replaced the file: the process runs "<path> (deleted)", still this installation's agent.
    test::copyExecutable("/bin/sleep", installed);
    EXPECT_EQ(find(ours.pid()), expected);

    // The production sweep ends only this installation's agent.
    const auto report = StaleIntelligenceAgentSweep::production(installed).run();
    EXPECT_EQ(report.sent, (std::vector<Signal>{{ours.pid(), SIGTERM, 0}}));
    EXPECT_EQ(ours.endingSignal(), SIGTERM);
    EXPECT_EQ(theirs.awaitExit(std::chrono::milliseconds(0)), std::nullopt);
}

}  // namespace
}  // namespace tovrin
