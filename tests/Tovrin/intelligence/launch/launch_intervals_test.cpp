/*
 * Runs the tovrin-dev tool as a child process with tracing switched on through its environment,
 * then reads the trace files back to check which launch steps were timed, how often and how they
 * nest. One helper folds a trace into a begin and end pair per name, and the tracing tests build
 * on it. A further test lets eight processes and this one share a single trace setting and checks
 * that each ends up with a valid file of its own. The remaining tests build the agent lifecycle in
 * this process over an imitation install prefix, with the runtime directory variable redirected
 * for their duration.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace tovrin {
namespace {

using test::runTovrinDev;
using test::TempFolder;

// The id and times hold the latest event of a name, so a repeated interval would overwrite the
// first unseen; the two counters are what reveals it.
struct Interval {
    std::uint64_t id = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    int begins = 0;
    int ends = 0;
};

// Folds the trace array into one entry per event name. Begin and end are matched in file order, so
// a begin has to stand before its end. Text that is not valid JSON throws and fails the calling
// test.
std::map<std::string, Interval> launchIntervals(const std::filesystem::path& file) {
    std::ifstream in(file);
    const auto events = nlohmann::json::parse(in);
    std::map<std::string, Interval> intervals;
    for (const auto& e : events) {
        if (e.at("cat") != "LaunchPerformance") continue;
        // Any event of the category creates the entry, whatever its phase, so finding a name does
        // not yet prove a complete interval; callers also check begins and ends.
        auto& interval = intervals[e.at("name").get<std::string>()];
        const auto ts = e.at("ts").get<std::uint64_t>();
        if (e.at("ph") == "b") {
            ++interval.begins;
            interval.id = e.at("id").get<std::uint64_t>();
            interval.begin = ts;
        } else if (e.at("ph") == "e") {
            ++interval.ends;
            // An end must carry the id of the latest begin of the same name. An end without a
            // begin is compared with 0. EXPECT is used because ASSERT cannot return from a
            // function that yields a value.
            EXPECT_EQ(e.at("id").get<std::uint64_t>(), interval.id) << e.dump();
            interval.end = ts;
        }
    }
    return intervals;
}

TEST(LaunchIntervals, EachConstructionIsOneIntervalAndTheHashLiesInsideHelperIdentity) {
    TempFolder scratch;
    const auto trace = scratch / "trace.json";
    const auto result = runTovrinDev({"trace", "launch-intervals"}, {{"TOVRIN_TRACE", trace.string()}}, scratch.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const auto intervals = launchIntervals(trace);
    for (const char* name : {"AudioPlayerConstruction", "ContextualEmbeddingConstruction", "HelperIdentity", "HelperExecutableHash"}) {
        // Checked with ASSERT because at() below would throw on a missing name and hide which one
        // it was.
        ASSERT_TRUE(intervals.count(name)) << name;
        EXPECT_EQ(intervals.at(name).begins, 1) << name;
        EXPECT_EQ(intervals.at(name).ends, 1) << name;
        // Equal times are allowed, as a short step can begin and end within one clock tick.
        EXPECT_LE(intervals.at(name).begin, intervals.at(name).end) << name;
    }
    const auto& identity = intervals.at("HelperIdentity");
    const auto& hash = intervals.at("HelperExecutableHash");
    // Together with the check in the loop this gives identity.begin <= hash.begin <= hash.end <=
    // identity.end.
    EXPECT_LE(identity.begin, hash.begin);
    EXPECT_LE(hash.end, identity.end);

    const auto out = nlohmann::json::parse(result.out);
    EXPECT_EQ(out.at("audioViewerIdle"), true);
    EXPECT_EQ(out.at("embeddingModelIdentifier"),
              "natural-language-contextual|script=latin|unavailable|recipe=segment-token-mean-l2-v1");
    // The build tree holds the agent, so its digest is known.
    EXPECT_EQ(out.at("expectedAgentExecutableSHA256").get<std::string>().size(), 64u);
}

TEST(LaunchIntervals, AHandedInProviderIsNotConstructedAndTracingOffWritesNothing) {
    TempFolder scratch;
    const auto trace = scratch / "trace.json";
    const auto given = runTovrinDev({"trace", "launch-intervals", "--provider-given"}, {{"TOVRIN_TRACE", trace.string()}}, scratch.path());
    ASSERT_EQ(given.exitCode, 0) << given.err;
    const auto intervals = launchIntervals(trace);
    EXPECT_FALSE(intervals.count("ContextualEmbeddingConstruction"));
    // The other interval still being there shows that tracing was on, so the missing one above is
    // not just the result of an empty trace.
    EXPECT_TRUE(intervals.count("AudioPlayerConstruction"));

    // A second folder is used so that the trace file of the first run cannot be mistaken for
    // output of this one.
    TempFolder quiet;
    const auto off = runTovrinDev({"trace", "launch-intervals"}, {{"TOVRIN_TRACE", ""}}, quiet.path());
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_TRUE(nlohmann::json::parse(off.out).at("traceFile").is_null());
    // rfind with position 0 is a test for the prefix. Files beginning with "tool-" are expected in
    // the working folder; any other entry counts as something tracing left behind.
    for (const auto& entry : std::filesystem::directory_iterator(quiet.path()))
        EXPECT_TRUE(entry.path().filename().string().rfind("tool-", 0) == 0) << entry.path();
}

TEST(LaunchIntervals, ProcessesSharingOneTraceFileEachKeepTheirEventsInValidJson) {
    TempFolder scratch;
    const auto shared = scratch / "shared.json";
    // This process holds the file for the whole run, as a long-running one
    // would, and writes before, during and after the others.
    auto held = makeFileTraceSink(shared.string());
    ASSERT_TRUE(held);
    Signposter holder("com.tovrin.mac", "Holder", held);
    holder.event("first");

    constexpr int kProcesses = 8;
    // Sized before the threads start: each thread writes its own element and the vector does not
    // grow, so no lock is needed.
    std::vector<test::ToolResult> results(kProcesses);
    // Each run gets a working folder of its own, which leaves the trace path as the one thing the
    // processes share.
    std::vector<std::unique_ptr<TempFolder>> folders;
    for (int i = 0; i < kProcesses; ++i) folders.push_back(std::make_unique<TempFolder>());
    {
        // The threads refer to locals of the test, so all are joined before this block ends and
        // before the results are read.
        std::vector<std::thread> runs;
        for (int i = 0; i < kProcesses; ++i)
            runs.emplace_back([&, i] {
                // The index is captured by value; by reference, a thread could see the loop's
                // later values and write into another run's slot.
                results[i] = runTovrinDev({"trace", "launch-intervals"}, {{"TOVRIN_TRACE", shared.string()}}, folders[i]->path());
            });
        holder.event("during");
        for (auto& run : runs) run.join();
    }
    holder.event("last");

    std::set<std::string> files;
    std::set<int> pids;
    for (const auto& result : results) {
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string file = nlohmann::json::parse(result.out).at("traceFile").get<std::string>();
        // insert reports false for a path already in the set, which would mean two processes were
        // given the same file.
        EXPECT_TRUE(files.insert(file).second) << "two processes wrote " << file;
        EXPECT_EQ(std::filesystem::path(file).parent_path(), scratch.path());
        std::ifstream in(file);
        const auto events = nlohmann::json::parse(in);  // throws on a broken array
        std::set<int> filePids;
        for (const auto& e : events) filePids.insert(e.at("pid").get<int>());
        // A single process id per file shows that no other process's events were mixed in.
        ASSERT_EQ(filePids.size(), 1u) << file;
        const int pid = *filePids.begin();
        // The process id goes before the extension: process 4711 writes shared.4711.json next to
        // shared.json.
        EXPECT_EQ(std::filesystem::path(file).filename(), "shared." + std::to_string(pid) + ".json");
        pids.insert(pid);
        const auto intervals = launchIntervals(file);
        for (const char* name : {"AudioPlayerConstruction", "ContextualEmbeddingConstruction", "HelperIdentity", "HelperExecutableHash"}) {
            ASSERT_TRUE(intervals.count(name)) << file << " " << name;
            EXPECT_EQ(intervals.at(name).begins, 1) << file << " " << name;
            EXPECT_EQ(intervals.at(name).ends, 1) << file << " " << name;
        }
    }
    EXPECT_EQ(pids.size(), static_cast<std::size_t>(kProcesses));
    EXPECT_FALSE(files.count(shared.string()));

    // The sink is still open here, so the file has to be a complete JSON array after the last
    // event and not just once it is closed. The three names in order show that the other processes
    // neither overwrote it nor added to it.
    std::ifstream in(shared);
    const auto own = nlohmann::json::parse(in);
    std::vector<std::string> names;
    for (const auto& e : own) names.push_back(e.at("name").get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "during", "last"}));
}

// Lays out an install prefix and points XDG_RUNTIME_DIR at an empty folder, so that an agent
// running on the machine is not found by the tests. The variable belongs to the whole process and
// is put back afterwards.
class AgentLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_prefix / "libexec/tovrin");
        std::filesystem::create_directories(m_prefix / "share/tovrin");
        std::filesystem::create_directories(m_runtime.path());
        // Copied into a string because setenv may invalidate the pointer getenv returned. An empty
        // optional records that the variable was unset, so TearDown removes it instead of setting
        // it to nothing.
        m_savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR")) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_savedRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    TempFolder m_folder;
    TempFolder m_runtime;
    // Its initializer reads m_folder, which therefore has to be declared first.
    std::filesystem::path m_prefix = m_folder / "prefix";
    std::optional<std::string> m_savedRuntime;
};

TEST_F(AgentLifecycleTest, ExpectsTheInstalledBuildAndDigest) {
    std::ofstream(m_prefix / "share/tovrin/build-info.json") << R"({"version":"1.2","build":"407"})";
    std::ofstream(m_prefix / "libexec/tovrin/tovrin-agent") << "abc";
    // The short timeout of 0.2 keeps the unanswered question below from slowing the test.
    const auto lifecycle = IntelligenceAgentLifecycle::production(0.2, m_prefix);
    EXPECT_EQ(lifecycle.expectedAgentBuild, "407");
    // SHA-256 of "abc".
    EXPECT_EQ(lifecycle.expectedAgentExecutableSHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // No agent is listening: the question waits for one only as long as the
    // request timeout allows, then fails instead of hanging.
    const auto build = lifecycle.currentAgentBuild();
    // The failure is nested: the result holds a lifecycle failure, which in turn holds the
    // client's failure. Each level is asserted before std::get, which throws on the wrong
    // alternative.
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentLifecycleFailure>(build));
    const auto& failure = std::get<IntelligenceAgentLifecycleFailure>(build);
    ASSERT_TRUE(std::holds_alternative<IntelligenceAgentClientFailure>(failure));
    EXPECT_EQ(describeIntelligenceAgentLifecycleFailure(failure), "timedOut");
    EXPECT_FALSE(lifecycle.isServiceEnabled());  // the prefix has no login item template
}

TEST_F(AgentLifecycleTest, MissingFilesGiveDevelopmentAndNoDigest) {
    // The build is a number here, not a string, and is not converted: the result is "development"
    // and not "407". No agent file is written, so there is no digest either.
    std::ofstream(m_prefix / "share/tovrin/build-info.json") << R"({"build":407})";
    auto lifecycle = IntelligenceAgentLifecycle::production(0.2, m_prefix);
    EXPECT_EQ(lifecycle.expectedAgentBuild, "development");
    EXPECT_EQ(lifecycle.expectedAgentExecutableSHA256, std::nullopt);

    std::filesystem::remove(m_prefix / "share/tovrin/build-info.json");
    // The lifecycle is built anew because the expected build is a stored value; the old object
    // would go on showing what it read before the file was removed.
    lifecycle = IntelligenceAgentLifecycle::production(0.2, m_prefix);
    EXPECT_EQ(lifecycle.expectedAgentBuild, "development");
}

}  // namespace
}  // namespace tovrin
