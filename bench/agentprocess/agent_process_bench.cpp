// The background agent as built, on a staged installation (the agent copied
// to <prefix>/libexec/tovrin/, this executable linked in as <prefix>/bin/tovrin,
// the application the agent accepts calls from), each measure beside a
// baseline taken in the same run:
//   - launch to socket ready and to lease held, as ratios to sha256sum of
//     the same agent file (start-up hashes it once);
//   - quiesce request to the application holding the lease, as a ratio to a
//     bare two-process flock hand-off (ask the holder to let go, take it);
//   - status with 10,000 queued rows (seeded by SQL, processing paused) as a
//     ratio to status with none.
#include "bench/support/child_cost.h"

#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

pid_t spawn(const std::vector<std::string>& args, bool quiet = true) { return bench::spawnChild(args, quiet); }

// Blocks until the child has exited and reaps it; the exit status is not looked at.
void waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The staged installation this executable runs in: main() stages it and
// runs itself again as its <prefix>/bin/tovrin, the one application the agent answers.
constexpr const char* kRootVariable = "TOVRIN_AGENT_BENCH_ROOT";

// Valid only in the staged run, because main sets the variable just before it starts that run.
fs::path stagedRoot() { return std::getenv(kRootVariable); }

// One agent's own home, data and runtime folders under the staged root, set in
// this process's environment (the agent and this client both read them).
struct Installation {
    // Members are initialised in the order of declaration, and agent is built from prefix, so
    // prefix has to stay above it.
    fs::path prefix = stagedRoot() / "prefix";
    fs::path agent = prefix / "libexec" / "tovrin" / "tovrin-agent";
    fs::path home;
    fs::path support;
    fs::path socket;
    std::string agentHash;
    pid_t running = 0;

    explicit Installation(const std::string& name) : home(stagedRoot() / name) {
        // The framework may call a benchmark function more than once. Clearing the folder gives
        // each call an empty home, with no library or lock file from the call before.
        fs::remove_all(home);
        // Each variable's name is also its folder's name: for "launch", XDG_RUNTIME_DIR points at
        // <root>/launch/XDG_RUNTIME_DIR, open to the owner alone.
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            fs::create_directories(home / variable);
            fs::permissions(home / variable, fs::perms::owner_all);
            ::setenv(variable, (home / variable).c_str(), 1);
        }
        support = home / "XDG_DATA_HOME" / "Tovrin";
        // Asked for only after the loop, since the client side takes its folders from the
        // variables set there.
        socket = *UnixSocketIntelligenceAgentTransport::defaultSocketPath(IntelligenceCodeSigningIdentity::Production::machServiceName);
        agentHash = std::get<std::string>(IntelligenceExecutableIdentity::sha256(agent));
    }
    // Ends the agent for benchmarks that return while it is still running.
    ~Installation() { stop(); }
    void launch() { running = spawn({agent.string()}); }
    void stop() {
        // Makes a second call harmless, as when the destructor follows an explicit stop. It also
        // keeps kill away from 0, which would signal this process's whole group, and from a number
        // already reaped that the system may have given to another process.
        if (running <= 0) return;
        ::kill(running, SIGTERM);
        // Once this returns the agent is gone and the kernel has closed its descriptors, so its
        // locks are free and its database is closed before the next step.
        waitFor(running);
        running = 0;
    }
    // A successful connect shows that the socket is listening, not that a request has been
    // answered.
    bool socketAccepts() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is left alone, so the path stays terminated.
        // A path longer than that would be cut, so the staged root has to be short.
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }
    // Tests the lock by trying to take it without waiting. If the attempt succeeds, nobody held
    // the lease, and closing the descriptor gives the lock straight back.
    bool leaseHeldElsewhere() const {
        int fd = ::open((support / IntelligenceOwnershipLease::filename).c_str(), O_RDONLY | O_CLOEXEC);
        // No lock file yet counts as not held, so a caller that is spinning goes on waiting.
        if (fd < 0) return false;
        // flock ties a lock to the open file, not to the process, so a lease this process holds
        // through another descriptor would also count as held.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
    std::unique_ptr<IntelligenceAgentClient> client() const {
        // The build "42" has to match the one main writes to build-info.json.
        auto made = IntelligenceAgentClient::create("42", IntelligenceCodeSigningIdentity::Production::teamIdentifier(),
                                                    IntelligenceCodeSigningIdentity::Production::agentBundleIdentifier,
                                                    IntelligenceCodeSigningIdentity::Production::machServiceName, 10.0,
                                                    IntelligencePeerRequirement::production(agent, agentHash));
        // The pointer is moved out of the variant, which makes the caller the owner; std::get
        // throws if creation failed.
        return std::move(std::get<std::unique_ptr<IntelligenceAgentClient>>(made));
    }
    // Spins (the measure is the agent's latency) for up to 30 s.
    template <typename Condition>
    void spinUntil(Condition condition, const char* what) const {
        const auto start = Clock::now();
        // The time is checked only between calls of the condition, so a condition that blocks can
        // run past the limit.
        while (!condition())
            if (secondsSince(start) > 30) throw std::runtime_error(std::string("timed out waiting for ") + what);
    }
};

void BM_AgentLaunchToSocketReadyAndLeaseHeld(benchmark::State& state) {
    // Built once for all iterations: the first launch finds an empty home, the later ones find
    // what earlier agents left there.
    Installation installation("launch");
    double socketSeconds = 0, leaseSeconds = 0, hashSeconds = 0;
    for (auto _ : state) {
        const auto hashing = Clock::now();
        // The baseline includes starting a process, as the launch does.
        waitFor(spawn({"sha256sum", installation.agent.string()}));
        hashSeconds += secondsSince(hashing);

        const auto start = Clock::now();
        installation.launch();
        installation.spinUntil([&] { return installation.socketAccepts(); }, "the socket");
        socketSeconds += secondsSince(start);
        installation.spinUntil([&] { return installation.leaseHeldElsewhere(); }, "the lease");
        // Counted from the same start as the socket, so this is launch to lease and not socket to
        // lease.
        leaseSeconds += secondsSince(start);
        state.SetIterationTime(secondsSince(start));
        // Comes after the time is set, so shutdown is not measured, and the next launch starts
        // with no agent alive.
        installation.stop();
    }
    // Ratios of sums over all iterations: 0.6 s to the socket against 0.2 s of hashing gives 3.
    state.counters["socketReadyToSha256sum"] = socketSeconds / hashSeconds;
    state.counters["leaseHeldToSha256sum"] = leaseSeconds / hashSeconds;
    state.counters["sha256sumMs"] = hashSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AgentLaunchToSocketReadyAndLeaseHeld)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The bare hand-off: a second process holds the lock; asked over a pipe, it
// unlocks and says so; this process takes the lock.
double bareFlockHandOff(const fs::path& lockFile) {
    // Opened without close-on-exec, because the script names these descriptor numbers and bash has
    // to inherit them.
    int ask[2], told[2];
    if (::pipe(ask) != 0 || ::pipe(told) != 0) throw std::runtime_error("pipe failed");
    // The flock tool locks the open file behind descriptor 8, which bash keeps open, so the lock
    // stays after the tool exits. "released" is written only after the unlock.
    const std::string script = "exec 8<>'" + lockFile.string() + "'; flock -x 8; echo held >&" + std::to_string(told[1]) +
                               "; read -r _ <&" + std::to_string(ask[0]) + "; flock -u 8; echo released >&" +
                               std::to_string(told[1]);
    const pid_t holder = spawn({"bash", "-c", script});
    char line[16];
    // Waiting for "held" makes sure there is a lock to hand over. The two messages cannot run
    // together in one read, since the second is sent only after the request below.
    if (::read(told[0], line, sizeof line) <= 0) throw std::runtime_error("the holder never held");
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Process start, the first lock and the open are already done, so only ask, unlock, answer and
    // take are timed.
    const auto start = Clock::now();
    if (::write(ask[1], "go\n", 3) != 3) throw std::runtime_error("write failed");
    if (::read(told[0], line, sizeof line) <= 0) throw std::runtime_error("the holder never let go");
    // The answer follows the unlock, so the first try normally succeeds.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    }
    const double seconds = secondsSince(start);
    ::close(fd);
    for (int f : {ask[0], ask[1], told[0], told[1]}) ::close(f);
    waitFor(holder);
    return seconds;
}

void BM_QuiesceReplyToApplicationLeaseHeld(benchmark::State& state) {
    Installation installation("handoff");
    installation.launch();
    installation.spinUntil([&] { return installation.leaseHeldElsewhere(); }, "the agent's lease");
    auto client = installation.client();
    double handOffSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        // Taken in each round beside the real hand-off, on a lock file of its own, so it does not
        // touch the agent's lease.
        bareSeconds += bareFlockHandOff(installation.home / "bare.lock");
        const auto start = Clock::now();
        auto quiesced = client->quiesce();
        if (!std::holds_alternative<IntelligenceAgentStatusSnapshot>(quiesced)) throw std::runtime_error("quiesce failed");
        // Tried once with no retry, so the round succeeds only if the agent has let go by the time
        // its reply arrives.
        auto lease = IntelligenceOwnershipLease::take(installation.support, IntelligenceProcessOwner::gui, ::getpid(),
                                                      std::chrono::system_clock::now());
        // The clock is read before the result is checked, which keeps the checks out of the time.
        const double seconds = secondsSince(start);
        if (!std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(lease))
            throw std::runtime_error("the lease was not free after the quiesce reply");
        handOffSeconds += seconds;
        state.SetIterationTime(seconds);
        // Released before activate, so the lease is free when the agent is told to run again for
        // the next round.
        std::get<std::unique_ptr<IntelligenceOwnershipLease>>(lease)->release();
        if (!std::holds_alternative<IntelligenceAgentStatusSnapshot>(client->activate())) throw std::runtime_error("activate failed");
    }
    state.counters["handOffToBareFlock"] = handOffSeconds / bareSeconds;
    state.counters["bareFlockMs"] = bareSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_QuiesceReplyToApplicationLeaseHeld)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Queued transcription rows for assets that need no files: the capability is
// paused, so they stay queued while the agent runs.
void seedQueuedRows(const fs::path& library, int count) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file, so success here does not prove that the agent made the
    // library; without its tables the inserts below fail.
    if (sqlite3_open(library.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open library.sqlite");
    // The recursive part counts from 1 to count and always yields its first row, so a count of 0
    // would still add one asset. "asset-" has six characters, so substr from 7 leaves the number:
    // asset-12 gets revision-12. The last two inserts read every row of assets, which suits a new
    // library with no assets of its own. One transaction covers it all.
    const std::string sql =
        "BEGIN;"
        "INSERT OR REPLACE INTO intelligence_capability_controls VALUES ('transcription', 1, '2025-01-01 00:00:00'),"
        " ('transcript-embedding', 1, '2025-01-01 00:00:00'), ('visual-search', 1, '2025-01-01 00:00:00');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ")"
        " INSERT INTO assets (asset_id, first_observed_at, last_observed_at, current_revision_id, created_at)"
        " SELECT 'asset-' || i, '2025-01-01 00:00:00', '2025-01-01 00:00:00', 'revision-' || i,"
        " '2025-01-01 00:00:00' FROM n;"
        "INSERT INTO asset_revisions (revision_id, asset_id, observed_at, file_size, media_modified_at, revision_recipe,"
        " revision_value) SELECT 'revision-' || substr(asset_id, 7), asset_id, '2025-01-01 00:00:00', 1, NULL,"
        " 'metadata-size-mtime-v3', x'01' FROM assets;"
        "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
        " attempt_count, queued_at, started_at, settled_at, failure_code, artifact_reference, generation) SELECT asset_id, 'transcription', 'recipe', current_revision_id, 'queued', 'maintenance',"
        " 0, '2025-01-01 00:00:00', NULL, NULL, NULL, NULL, 0 FROM assets;"
        "COMMIT;";
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the text; a null pointer becomes an empty message.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    // If a statement failed, closing rolls back the open transaction, so no partial set of rows
    // remains.
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("seeding failed: " + message);
}

void BM_StatusWithQueuedRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Installation installation("status-" + std::to_string(rows));
    // A first run creates the schema; the rows go in while no agent runs.
    installation.launch();
    // Makes a new client for each try and treats any error as not ready, so it can be called
    // before the socket exists. An agent that answers but reports unavailable is not ready either.
    const auto runs = [&] {
        auto status = installation.client()->status();
        return std::holds_alternative<IntelligenceAgentStatusSnapshot>(status) &&
               std::get<IntelligenceAgentStatusSnapshot>(status).state != IntelligenceAgentRunState::unavailable;
    };
    installation.spinUntil(runs, "the agent's runtime");
    installation.stop();
    // The guard matters, since seeding with 0 would still insert one row.
    if (rows > 0) seedQueuedRows(installation.support / "library.sqlite", rows);
    installation.launch();
    installation.spinUntil(runs, "the agent's runtime");
    auto client = installation.client();
    std::int64_t queued = 0;
    for (auto _ : state) {
        auto status = client->status();
        if (!std::holds_alternative<IntelligenceAgentStatusSnapshot>(status)) throw std::runtime_error("status failed");
        // Keeps the last count for the counter, which shows whether the agent really saw the
        // seeded rows.
        queued = std::get<IntelligenceAgentStatusSnapshot>(status).queuedWorkCount;
    }
    state.counters["queuedWorkCount"] = static_cast<double>(queued);
}
// Read the two means against each other: 10,000 rows over none.
BENCHMARK(BM_StatusWithQueuedRows)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

// Runs in two passes. Without the variable it stages the installation, starts itself from there
// and waits; with it set, it runs the benchmarks.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (!std::getenv(tovrin::kRootVariable)) {
        // Stage the installation, then run again as its application.
        char pattern[] = "/tmp/tvr-bench-XXXXXX";
        if (!::mkdtemp(pattern)) return 1;
        const fs::path root = pattern;
        const fs::path prefix = root / "prefix";
        fs::create_directories(prefix / "libexec" / "tovrin");
        fs::create_directories(prefix / "share" / "tovrin");
        fs::create_directories(prefix / "bin");
        fs::copy_file(TOVRIN_BUILT_AGENT, prefix / "libexec" / "tovrin" / "tovrin-agent");
        std::FILE* info = std::fopen((prefix / "share" / "tovrin" / "build-info.json").c_str(), "w");
        std::fputs("{\"build\":\"42\",\"version\":\"1.0\"}\n", info);
        std::fclose(info);
        // A hard link, unlike a symbolic one, makes the staged path the one the system reports for
        // the running program. It needs both places on one file system, or create_hard_link
        // throws.
        fs::create_hard_link(tovrin::currentExecutablePath(), prefix / "bin" / "tovrin");
        ::setenv(tovrin::kRootVariable, root.c_str(), 1);
        // All arguments are passed on, so benchmark flags reach the second pass; only the program
        // path changes.
        std::vector<std::string> args(argv, argv + argc);
        args[0] = (prefix / "bin" / "tovrin").string();
        const pid_t child = tovrin::spawn(args, false);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child has ended by now, so nothing it ran itself still uses the folder.
        fs::remove_all(root);
        // Hands on the child's exit code; a child killed by a signal, as after an abort, gives 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
