/*
 * Tests the lease that lets one process at a time own a folder, held as a lock on a file that also
 * records the owner. take makes a single attempt, while acquire repeats it for a limited time when
 * someone else holds the lock. Contention is tried inside one process and against real child
 * processes, which the Peer class starts and listens to through a pipe. A hand-driven clock
 * replaces real sleeping in most of the waiting tests, so the number of pauses can be checked
 * exactly.
 */
#include "tests/support/temp_folder.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; it passes the test's own environment on to each
// peer.
extern char** environ;

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Kind = IntelligenceOwnershipLeaseError::Kind;
using Clock = std::chrono::steady_clock;
using LeasePtr = std::unique_ptr<IntelligenceOwnershipLease>;

using TempDir = ::tovrin::test::TempFolder;

// The test peer as a child process, with its standard output on a pipe.
class Peer {
public:
    explicit Peer(std::vector<std::string> args) {
        int fds[2];
        int input[2];  // its standard input ends when this Peer (or the test process) goes
        // Close-on-exec keeps these descriptors out of every other peer. Otherwise a second peer
        // would hold the first one's input open, and that input would not end when it should. The
        // copies made by dup2 below do not carry the flag, so the child keeps just its standard
        // input and output.
        if (::pipe2(fds, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        args.insert(args.begin(), TOVRIN_TEST_PEER);
        std::vector<char*> argv;
        // These pointers lead into the strings of args, so the program name is inserted before
        // they are taken, and args must not change until the spawn is done.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, TOVRIN_TEST_PEER, &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ::close(input[0]);
        // This process has closed its copy of the child's write end, so it does not itself keep
        // the output open, and readLine can see the end once the child is gone.
        m_out = fds[0];
        m_in = input[1];
    }
    // Kills a peer that is still running and reaps it, so that no child or zombie outlasts the
    // test.
    ~Peer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        ::close(m_out);
        ::close(m_in);
    }
    pid_t pid() const { return m_pid; }

    // One line of output, or "" at end of output or after 10 s.
    std::string readLine() {
        std::string line;
        char c;
        while (true) {
            pollfd p{m_out, POLLIN, 0};
            // The ten seconds start afresh for each byte. On a timeout or at end of output,
            // whatever was read so far is returned.
            if (::poll(&p, 1, 10000) <= 0) return line;
            // Reading one byte at a time leaves everything after the newline in the pipe for the
            // next call.
            if (::read(m_out, &c, 1) != 1 || c == '\n') return line;
            line.push_back(c);
        }
    }
    // Blocks until the child ends and returns the raw status, which needs the W macros to decode.
    int wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Once reaped, the number may go to an unrelated process. Clearing it stops the destructor
        // from sending a signal there.
        m_pid = -1;
        return status;
    }
    void killHard() {
        ::kill(m_pid, SIGKILL);
        wait();
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
};

// Turns seconds since the reference date into a system time by adding that date's offset from the
// Unix epoch. The record uses the same reference, so at2001(100) is read back as 100.0.
SystemTime at2001(double seconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(json::kUnixToReferenceSeconds + seconds)));
}

// Returns the whole file as bytes, or an empty string if it cannot be opened.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes one attempt stamped with the current time. The process id is just what the test passes in,
// so one process can pose as several owners and tell their records apart.
IntelligenceOwnershipLease::Attempt takeAs(const fs::path& dir, IntelligenceProcessOwner owner, std::int32_t pid) {
    return IntelligenceOwnershipLease::take(dir, owner, pid, std::chrono::system_clock::now());
}

TEST(IntelligenceOwnershipLeaseTest, SecondAttemptWaitsForRelease) {
    TempDir dir;
    auto first = takeAs(dir.path(), IntelligenceProcessOwner::gui, 100);
    ASSERT_TRUE(std::holds_alternative<LeasePtr>(first));
    auto second = takeAs(dir.path(), IntelligenceProcessOwner::agent, 200);
    // Both attempts come from this process, so the lock has to exclude a second holder here too,
    // not only in other processes. Contention is not a system error, so its code is 0.
    EXPECT_EQ(std::get<IntelligenceOwnershipLeaseError>(second), (IntelligenceOwnershipLeaseError{Kind::alreadyOwned, 0}));
    // The refused attempt must not have written its own name over the holder's record.
    EXPECT_EQ(nlohmann::json::parse(readAll(dir.path() / "intelligence-owner.lock"))["owner"], "gui");

    auto& held = std::get<LeasePtr>(first);
    held->release();
    EXPECT_FALSE(held->isHeld());
    // A second release has to do nothing.
    held->release();
    // The file keeps the last record after release.
    EXPECT_EQ(nlohmann::json::parse(readAll(dir.path() / "intelligence-owner.lock"))["processID"], 100);

    auto third = takeAs(dir.path(), IntelligenceProcessOwner::agent, 200);
    ASSERT_TRUE(std::holds_alternative<LeasePtr>(third));
    auto record = nlohmann::json::parse(readAll(dir.path() / "intelligence-owner.lock"));
    EXPECT_EQ(record["owner"], "agent");
    EXPECT_EQ(record["processID"], 200);
}

TEST(IntelligenceOwnershipLeaseTest, RecordReplacesOldContentsAndModeIs0600) {
    TempDir dir;
    const fs::path file = dir.path() / IntelligenceOwnershipLease::filename;
    // Much longer than a record, so any bytes left behind by the new write would show up as a
    // stray newline or broken JSON.
    std::ofstream(file) << std::string(500, 'z') << "\n";
    ::chmod(file.c_str(), 0644);

    auto lease = IntelligenceOwnershipLease::take(dir.path(), IntelligenceProcessOwner::gui, 4321, at2001(100));
    ASSERT_TRUE(std::holds_alternative<LeasePtr>(lease));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file already existed with mode 0644, so the mode given at creation is not enough and has
    // to be set on the open file.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string bytes = readAll(file);
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.find(' '), std::string::npos);  // compact
    auto record = nlohmann::json::parse(bytes);
    EXPECT_EQ(record.size(), 3u);
    EXPECT_EQ(record["owner"], "gui");
    EXPECT_EQ(record["processID"], 4321);
    EXPECT_DOUBLE_EQ(record["acquiredAt"].get<double>(), 100.0);
    EXPECT_EQ(bytes, std::get<LeasePtr>(lease)->record().encoded());
}

TEST(IntelligenceOwnershipLeaseTest, ReleaseClosesOnlyOnce) {
    TempDir dir;
    auto attempt = takeAs(dir.path(), IntelligenceProcessOwner::test, 1);
    ASSERT_TRUE(std::holds_alternative<LeasePtr>(attempt));
    auto lease = std::move(std::get<LeasePtr>(attempt));
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) racers.emplace_back([&] { lease->release(); });
    for (auto& t : racers) t.join();
    // Likely reuses the lease's old descriptor number; a second close would take it away.
    int unrelated = ::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(unrelated, 0);
    // The lease's destructor runs after eight threads have already raced to release it, so it must
    // find nothing left to close.
    lease.reset();
    // F_GETFD returns -1 for a closed descriptor, which is how a second close would be noticed.
    EXPECT_NE(::fcntl(unrelated, F_GETFD), -1);
    ::close(unrelated);
}

TEST(IntelligenceOwnershipLeaseTest, OpenFailures) {
    TempDir dir;
    // A folder that bears the lock file's name cannot be opened for writing, which gives EISDIR.
    fs::create_directories(dir.path() / "folder-in-the-way" / IntelligenceOwnershipLease::filename);
    struct Case {
        fs::path directory;
        int errnoValue;
    };
    const Case cases[] = {
        {dir.path() / "missing", ENOENT},
        {dir.path() / "folder-in-the-way", EISDIR},
    };
    for (const auto& c : cases) {
        auto attempt = takeAs(c.directory, IntelligenceProcessOwner::test, 1);
        EXPECT_EQ(std::get<IntelligenceOwnershipLeaseError>(attempt), (IntelligenceOwnershipLeaseError{Kind::cannotOpen, c.errnoValue}))
            << c.directory;
        EXPECT_FALSE(fs::exists(dir.path() / "missing"));  // the folder is never created
    }
}

TEST(IntelligenceOwnershipLeaseTest, FailedRecordWriteGivesTheLockUp) {
    TempDir dir;
    // In a child, so the file-size limit touches nothing else: writing the record fails with EFBIG.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so it never runs the destructors of the test,
    // which would delete the folder the parent still uses.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write over the limit fails with EFBIG instead of ending the
        // process. Only the soft limit drops to 0, so it can be raised again below.
        rlimit none{0, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        auto failed = takeAs(dir.path(), IntelligenceProcessOwner::test, 1);
        const auto* error = std::get_if<IntelligenceOwnershipLeaseError>(&failed);
        // Exit code 1 means the wrong result here, and 2 means the lock was still held afterwards.
        if (!error || *error != IntelligenceOwnershipLeaseError{Kind::cannotRecordOwner, EFBIG}) ::_exit(1);
        // Nothing kept the lock: the next attempt, with room to write, succeeds.
        rlimit room{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &room);
        ::_exit(std::holds_alternative<LeasePtr>(takeAs(dir.path(), IntelligenceProcessOwner::test, 2)) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A wait's clock that moves only when the wait pauses: each pause advances it
// by the pause, is counted, and runs `onPause` (with the time waited so far).
struct PausingClock {
    Clock::time_point at{};
    int pauses = 0;
    std::function<void(Clock::duration)> onPause = [](Clock::duration) {};

    Clock::duration waited() const { return at - Clock::time_point{}; }
    IntelligenceOwnershipLease::WaitClock clock() {
        // Both functions refer back to this object, so it must stay in place for as long as the
        // clock is used.
        return {[this] { return at; },
                [this](Clock::duration pause) {
                    at += pause;
                    ++pauses;
                    // Called after the time has moved on, so the figure includes the pause just
                    // made.
                    onPause(waited());
                }};
    }
};

TEST(IntelligenceOwnershipLeaseTest, AcquireWaitsOnlyForContention) {
    TempDir dir;
    // A missing folder fails at once, however long the wait.
    PausingClock missingClock;
    auto missing = IntelligenceOwnershipLease::acquire(dir.path() / "missing", IntelligenceProcessOwner::test, 5.0, 0.05,
                                                       missingClock.clock());
    EXPECT_EQ(std::get<IntelligenceOwnershipLeaseError>(missing).kind, Kind::cannotOpen);
    EXPECT_EQ(missingClock.pauses, 0);

    auto holder = takeAs(dir.path(), IntelligenceProcessOwner::gui, 1);
    ASSERT_TRUE(std::holds_alternative<LeasePtr>(holder));

    // No wait: exactly one attempt, no sleep.
    PausingClock onceClock;
    // The long poll interval would show up as a pause if acquire slept before checking that no
    // time is left.
    auto once = IntelligenceOwnershipLease::acquire(dir.path(), IntelligenceProcessOwner::test, 0, 5.0, onceClock.clock());
    EXPECT_EQ(std::get<IntelligenceOwnershipLeaseError>(once).kind, Kind::alreadyOwned);
    EXPECT_EQ(onceClock.pauses, 0);

    // Never released: gives up after the wait, at most one poll late.
    PausingClock neverClock;
    auto never = IntelligenceOwnershipLease::acquire(dir.path(), IntelligenceProcessOwner::test, 0.3, 0.05, neverClock.clock());
    EXPECT_EQ(std::get<IntelligenceOwnershipLeaseError>(never).kind, Kind::alreadyOwned);
    // Waiting 0.3 s in steps of 0.05 s takes about six pauses, 300 ms in all. The upper bound
    // leaves room for one more.
    EXPECT_GE(neverClock.waited(), std::chrono::milliseconds(300));
    EXPECT_LE(neverClock.waited(), std::chrono::milliseconds(350));

    // The system clock really pauses between attempts.
    const auto start = Clock::now();
    auto brief = IntelligenceOwnershipLease::acquire(dir.path(), IntelligenceProcessOwner::test, 0.02, 0.01);
    const auto waited = Clock::now() - start;
    EXPECT_EQ(std::get<IntelligenceOwnershipLeaseError>(brief).kind, Kind::alreadyOwned);
    EXPECT_GE(waited, std::chrono::milliseconds(20));
    // Wide on purpose, since a busy machine may take far longer than the 20 ms asked for.
    EXPECT_LT(waited, std::chrono::milliseconds(3000));

    // Released part-way: taken on the first poll after the release.
    PausingClock laterClock;
    laterClock.onPause = [&](Clock::duration soFar) {
        if (soFar >= std::chrono::milliseconds(200)) std::get<LeasePtr>(holder)->release();
    };
    auto later = IntelligenceOwnershipLease::acquire(dir.path(), IntelligenceProcessOwner::agent, 5.0, 0.05, laterClock.clock());
    ASSERT_TRUE(std::holds_alternative<LeasePtr>(later));
    // The pauses end at 50, 100, 150 and 200 ms. The holder lets go during the fourth, and the
    // very next attempt succeeds, so no fifth pause is made.
    EXPECT_EQ(laterClock.waited(), std::chrono::milliseconds(200));
    EXPECT_EQ(laterClock.pauses, 4);
    EXPECT_EQ(std::get<LeasePtr>(later)->record().processID, ::getpid());
}

TEST(IntelligenceOwnershipLeaseTest, AnotherProcessHoldingExcludesUntilKilled) {
    TempDir dir;
    const fs::path file = dir.path() / IntelligenceOwnershipLease::filename;
    Peer holder({"lease", dir.path().string(), "agent", "hold"});
    // The peer prints this line once it has the lease, so reading it first makes sure the attempts
    // below meet a held lock.
    ASSERT_EQ(holder.readLine(), "held " + std::to_string(holder.pid()));

    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Tries the lock directly on a fresh descriptor, which shows that the lease is an ordinary
    // flock on this file that other programs can see.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(fd);
    EXPECT_EQ(std::get<IntelligenceOwnershipLeaseError>(takeAs(dir.path(), IntelligenceProcessOwner::gui, ::getpid())).kind, Kind::alreadyOwned);
    Peer second({"lease", dir.path().string(), "test"});
    EXPECT_EQ(second.readLine(), "failed alreadyOwned 0");
    // Neither refused attempt, from here or from the second peer, may have changed the holder's
    // record.
    EXPECT_EQ(nlohmann::json::parse(readAll(file))["processID"], holder.pid());

    // Returns only after the child has been reaped, when its descriptors are closed, so the
    // attempt below needs no waiting time.
    holder.killHard();
    // A single attempt (no wait) succeeds: the kernel dropped the dead holder's lock.
    auto taken = IntelligenceOwnershipLease::acquire(dir.path(), IntelligenceProcessOwner::gui, 0, 0.1);
    ASSERT_TRUE(std::holds_alternative<LeasePtr>(taken));
    EXPECT_EQ(nlohmann::json::parse(readAll(file))["processID"], ::getpid());

    // And the other way round: our lease is visible from another process.
    Peer probe({"probe", file.string()});
    EXPECT_EQ(probe.readLine(), "busy");
    std::get<LeasePtr>(taken)->release();
    Peer probeAfter({"probe", file.string()});
    EXPECT_EQ(probeAfter.readLine(), "free");
}

TEST(IntelligenceOwnershipLeaseTest, ExecdChildHoldsNothing) {
    TempDir dir;
    Peer parent({"lease-exec", dir.path().string()});
    const std::string line = parent.readLine();
    ASSERT_EQ(line.rfind("child ", 0), 0u) << line;
    // Skips the six characters of "child ", so "child 4321" gives 4321.
    const pid_t child = std::stoi(line.substr(6));
    // An flock lock belongs to the open file, which a forked child shares. With the parent gone,
    // only a descriptor kept across the exec could still hold the lock.
    parent.wait();
    // Signal 0 only asks whether the process exists. If the child had died, getting the lease
    // would prove nothing.
    ASSERT_EQ(::kill(child, 0), 0);  // the exec'd child lives on
    auto taken = takeAs(dir.path(), IntelligenceProcessOwner::test, 1);
    EXPECT_TRUE(std::holds_alternative<LeasePtr>(taken));
    ::kill(child, SIGKILL);
}

// Names must match exactly, so "GUI" and an empty string give no owner instead of a default.
TEST(IntelligenceOwnershipLeaseTest, OwnerNames) {
    EXPECT_EQ(intelligenceProcessOwnerFromName("gui"), IntelligenceProcessOwner::gui);
    EXPECT_EQ(intelligenceProcessOwnerFromName("agent"), IntelligenceProcessOwner::agent);
    EXPECT_EQ(intelligenceProcessOwnerFromName("test"), IntelligenceProcessOwner::test);
    EXPECT_EQ(intelligenceProcessOwnerFromName("GUI"), std::nullopt);
    EXPECT_EQ(intelligenceProcessOwnerFromName(""), std::nullopt);
}

}  // namespace
}  // namespace tovrin
