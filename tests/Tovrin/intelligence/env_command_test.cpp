// End-to-end cases of the built tovrin-dev env commands.
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/shell_run.h"
#include "tests/support/test_paths.h"
#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

test::ShellRun run(const std::string& command) { return test::runShell(command); }

// The tests start the tool from the build tree as a separate process, so it has to be built before
// they run, and what they see of it is its exit code and its text.
const std::string kTool = std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev";

// Gives each test a fresh folder under /tmp and deletes it with its contents afterwards. The
// folder's path is pasted unquoted into shell commands, so it must stay free of spaces and shell
// characters.
class EnvCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/tovrin-envcmd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }
    fs::path m_root;
};

TEST_F(EnvCommand, SnapshotAgreesWithDf) {
    // clip.mov is not created: its folder being there is enough for volumeAvailable to be true.
    const auto result = run(kTool + " env snapshot " + (m_root / "clip.mov").string());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const Json snapshot = json::parse(result.out);
    // The count catches a field added to or dropped from the output that the lookups below would
    // not notice.
    EXPECT_EQ(snapshot.size(), 9u);
    EXPECT_EQ(snapshot.at("memoryPressure"), "normal");
    EXPECT_EQ(snapshot.at("playbackActive"), false);
    EXPECT_EQ(snapshot.at("sleeping"), false);
    EXPECT_EQ(snapshot.at("volumeAvailable"), true);
    // With -B1 the figure is in bytes, and tail drops df's header line so that std::stod meets a
    // number.
    const auto df = run("df -B1 --output=avail " + m_root.string() + " | tail -1");
    ASSERT_EQ(df.exitCode, 0);
    const double dfBytes = std::stod(df.out);
    EXPECT_NEAR(snapshot.at("availableDiskBytes").get<double>(), dfBytes, 256.0 * 1024 * 1024) << "beyond drift between the reads";

    // Here the parent folder is missing too. That is an answer and not an error: the exit code
    // stays 0 and volumeAvailable turns false.
    const auto missing = run(kTool + " env snapshot " + (m_root / "gone" / "clip.mov").string());
    ASSERT_EQ(missing.exitCode, 0);
    EXPECT_EQ(json::parse(missing.out).at("volumeAvailable"), false);
}

TEST_F(EnvCommand, DecideAnswersAndRejectsBadInput) {
    // Maintenance work in the background agent, on battery. The 5,000,000,000 free bytes exceed
    // the floor of 1,073,741,824 plus 64 MB of temporary files, and heat, memory, sleep and
    // playback are all quiet, which leaves the power source as the reason for an allowance of 0.
    const std::string good =
        R"({"priority":"maintenance","workScale":"small","context":"backgroundAgent","minimumFreeDiskBytes":1073741824,)"
        R"("profile":{"estimatedTemporaryDiskMegabytes":64,"maximumConcurrency":2,"foregroundWarningAdmission":"serial",)"
        R"("backgroundWarningAdmission":"deferred","defersDuringPlayback":false,"defersInLowPowerMode":false},)"
        R"("snapshot":{"thermal":"nominal","lowPowerMode":false,"memoryPressure":"normal","powerSource":"battery",)"
        R"("availableDiskBytes":5000000000,"volumeAvailable":true,"playbackActive":false,"sleeping":false,"activeProcessorCount":8}})";
    const std::string input = (m_root / "in.json").string();
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // tool opens it.
    std::ofstream(input) << good;
    auto result = run(kTool + " env decide < " + input);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(json::parse(result.out), json::parse(R"({"allowedConcurrency":0,"reason":"batteryPower"})"));

    // The inputs fail at different depths: text that does not parse, valid JSON that is not an
    // object, and objects whose content is unusable. The checks ask for a failing exit and the
    // tool's message prefix, not for a particular wording.
    const std::pair<const char*, const char*> bad[] = {
        {"truncated", R"({"priority":"nearline")"},
        {"notAnObject", "[1,2]"},
        {"unknownPriority", R"({"priority":"Nearline"})"},
        {"missingSnapshot", R"({"priority":"nearline","workScale":"small","context":"foregroundApp","profile":{"estimatedTemporaryDiskMegabytes":1,"maximumConcurrency":1,"foregroundWarningAdmission":"serial","backgroundWarningAdmission":"serial","defersDuringPlayback":false,"defersInLowPowerMode":false}})"},
    };
    for (const auto& [name, text] : bad) {
        std::ofstream(input) << text;
        // The message goes to standard error, so 2>&1 is needed for it to show up in the captured
        // output.
        const auto failed = run(kTool + " env decide < " + input + " 2>&1");
        EXPECT_NE(failed.exitCode, 0) << name;
        EXPECT_NE(failed.out.find("tovrin-dev: "), std::string::npos) << name << ": " << failed.out;
    }
}

// Needs root with CAP_SYS_ADMIN; the mountinfo diff is covered on fixture texts elsewhere.
TEST_F(EnvCommand, WatchPrintsTmpfsAndLoopExt4Mounts) {
    // Tries a real mount instead of asking for the user id, since root inside a container may lack
    // the capability. The probe is unmounted before the watcher starts and so is not among its
    // events.
    fs::create_directories(m_root / "probe");
    if (::mount("tovrin-probe", (m_root / "probe").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "this process may not mount (needs root with CAP_SYS_ADMIN): " << std::strerror(errno);
    ::umount((m_root / "probe").c_str());
    if (run("command -v mkfs.ext4 >/dev/null").exitCode != 0) GTEST_SKIP() << "mkfs.ext4 is not installed";
    const std::string tmpfsDir = (m_root / "t").string(), loopDir = (m_root / "l").string(), image = (m_root / "img").string();
    fs::create_directories(tmpfsDir);
    fs::create_directories(loopDir);
    // The file system gets a fixed UUID so that the expected identifier is known. It is given with
    // capital ABCD and expected below as abcd, so the watcher has to report lower case. -F lets
    // mkfs work on a plain file.
    ASSERT_EQ(run("truncate -s 8M " + image + " && mkfs.ext4 -q -F -U 5E4A0B1C-1111-4222-8333-00000000ABCD " + image).exitCode, 0);
    const std::string out = (m_root / "watch.out").string();
    // Mount only once the watcher holds the mount table open (its baseline is read right after). The
    // watcher runs until its four volume lines are out, however slow the mounts are on a loaded machine.
    // The table is the machine's: another process's mounts meanwhile (a second run of this test) are
    // seen too, so only the lines of this test's folders count.
    // Both waits run to the shared deadline; the watcher outlives them both.
    const std::string ours = "'" + m_root.string() + "/'";
    // Each try sleeps 50 ms, so the number of tries is the deadline divided by 50: a deadline of
    // 10,000 ms gives 200 tries.
    const std::string tries = std::to_string(test::eventWaitMs() / 50);
    // Twice the deadline in seconds plus 10, because two waits run one after the other: a deadline
    // of 10,000 ms gives 30 seconds.
    const std::string watchSeconds = std::to_string(2 * test::eventWaitMs() / 1000 + 10);
    // exec replaces the subshell, so $! is the tool's own process id and both /proc/$pid/fd and
    // kill address the watcher. The pauses between mount and umount let it see the mounted state.
    // The status is taken right after the mounts, so the later wait and kill cannot hide a failed
    // mount; exit code 3 means the watcher never got ready.
    const auto result = run("( exec " + kTool + " env watch --seconds " + watchSeconds + " > " + out + " ) & pid=$!; "
                            "for i in $(seq " + tries + "); do ls -l /proc/$pid/fd 2>/dev/null | grep -q mountinfo && break; sleep 0.05; done; "
                            "ls -l /proc/$pid/fd 2>/dev/null | grep -q mountinfo || { echo 'the watcher never opened the mount table' >&2; kill $pid; exit 3; }; sleep 0.2; "
                            "mount -t tmpfs tovrin " + tmpfsDir + "/ && sleep 0.3 && umount " + tmpfsDir + " && "
                            "mount -o loop " + image + " " + loopDir + " && sleep 0.3 && umount " + loopDir + "; status=$?; "
                            "for i in $(seq " + tries + "); do [ \"$(grep volume " + out + " | grep -cF " + ours + ")\" -ge 4 ] && break; sleep 0.05; done; "
                            "kill $pid; wait $pid; exit $status");
    ASSERT_EQ(result.exitCode, 0);
    std::ifstream lines(out);
    std::vector<Json> events;
    for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
    // tmpfs has no UUID, hence the null identifier. The first mount command names its folder with
    // a trailing slash, yet the reported path has none.
    const std::vector<Json> expected = {
        {{"event", "volumeMounted"}, {"mountPath", tmpfsDir}, {"volumeIdentifier", nullptr}},
        {{"event", "volumeUnmounted"}, {"mountPath", tmpfsDir}, {"volumeIdentifier", nullptr}},
        {{"event", "volumeMounted"}, {"mountPath", loopDir}, {"volumeIdentifier", "5e4a0b1c-1111-4222-8333-00000000abcd"}},
        {{"event", "volumeUnmounted"}, {"mountPath", loopDir}, {"volumeIdentifier", "5e4a0b1c-1111-4222-8333-00000000abcd"}},
    };
    std::vector<Json> volumeEvents;
    // The closing slash keeps out a folder whose name merely begins with this one's. The event
    // name is tested first, so mountPath is read from volume events alone.
    const std::string ourPrefix = m_root.string() + "/";
    for (const auto& e : events)
        if ((e.at("event") == "volumeMounted" || e.at("event") == "volumeUnmounted") &&
            e.at("mountPath").get<std::string>().starts_with(ourPrefix))
            volumeEvents.push_back(e);
    EXPECT_EQ(volumeEvents, expected);
}

}  // namespace
