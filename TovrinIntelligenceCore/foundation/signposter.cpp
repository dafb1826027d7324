#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace tovrin {

// Constant-initialised, so it is ready before any other static initialiser runs.
std::atomic<TraceSink*> detail::g_processTraceSink{nullptr};

namespace {

constexpr const char* kAlreadyEnded = "[Error] Interval already ended";

std::uint64_t monotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

std::string encodeEvent(const TraceEvent& e) {
    Json j = {{"ph", std::string(1, e.phase)}, {"cat", e.category}, {"name", e.name}, {"id", e.id},
              {"ts", e.timestampUs},           {"pid", e.pid},      {"tid", e.tid}};
    if (!e.message.empty()) j["args"] = {{"message", e.message}};
    return json::encodeCompact(j);
}

// Keeps the file a complete JSON array after every event: each write replaces
// the closing bracket with the next element and a new bracket.
class FileTraceSink final : public TraceSink {
public:
    explicit FileTraceSink(std::FILE* file) : m_file(file) {
        std::fputs("[\n]\n", m_file);
        std::fflush(m_file);
    }
    ~FileTraceSink() override { std::fclose(m_file); }
    void record(const TraceEvent& event) override {
        const std::string text = encodeEvent(event);
        std::lock_guard lock(m_mutex);
        std::fseek(m_file, -2, SEEK_END);
        std::fprintf(m_file, "%s%s\n]\n", m_count == 0 ? "" : ",\n", text.c_str());
        std::fflush(m_file);
        ++m_count;
    }

private:
    std::mutex m_mutex;
    std::FILE* m_file;            // guarded by m_mutex
    std::uint64_t m_count = 0;    // guarded by m_mutex
};

std::atomic<std::uint64_t> g_nextIntervalId{1};

enum class Claim { taken, inUse, failed };

// Opens path for writing and takes an exclusive flock on it, kept for as long
// as the file stays open. Only a file nobody holds is emptied.
Claim claimFile(const std::string& path, std::FILE** out) {
    // Non-blocking, so a FIFO at the path cannot hang the start-up.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return Claim::failed;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Claim::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool inUse = errno == EWOULDBLOCK;
        ::close(fd);
        if (inUse) return Claim::inUse;
        return Claim::failed;
    }
    std::FILE* file = nullptr;
    if (::ftruncate(fd, 0) != 0 || !(file = ::fdopen(fd, "w+"))) {
        ::close(fd);
        return Claim::failed;
    }
    *out = file;
    return Claim::taken;
}

// "dir/shared.json" -> "dir/shared.<pid>.json", then "dir/shared.<pid>-2.json" ...
std::string besidePath(const std::string& path, int attempt) {
    const std::filesystem::path p(path);
    std::string name = p.stem().string() + "." + std::to_string(::getpid());
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return (p.parent_path() / (name + p.extension().string())).string();
}

std::FILE* openTraceFile(const std::string& path, std::string* opened) {
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate = attempt == 0 ? path : besidePath(path, attempt);
        const Claim claim = claimFile(candidate, &file);
        if (claim == Claim::taken) {
            if (opened) *opened = candidate;
            return file;
        }
        if (claim == Claim::failed) return nullptr;
    }
    return nullptr;
}

// Written once, before the sink is published; read after its acquire load.
std::string g_processTracePath;

// The process-wide sink lives for the whole process (never destroyed, so late
// events during exit stay safe).
const bool g_processSinkInstalled = [] {
    const char* path = std::getenv("TOVRIN_TRACE");
    if (!path || !*path) return false;
    std::string opened;
    std::FILE* file = openTraceFile(path, &opened);
    if (!file) return false;
    g_processTracePath = opened;
    detail::g_processTraceSink.store(new FileTraceSink(file), std::memory_order_release);
    return true;
}();

}  // namespace

std::shared_ptr<TraceSink> makeFileTraceSink(const std::string& path, std::string* openedPath) {
    std::FILE* file = openTraceFile(path, openedPath);
    if (!file) return nullptr;
    return std::make_shared<FileTraceSink>(file);
}

std::optional<std::string> processTraceFile() {
    if (!detail::g_processTraceSink.load(std::memory_order_acquire)) return std::nullopt;
    return g_processTracePath;
}

struct MemoryTraceSink::State {
    std::mutex mutex;
    std::vector<TraceEvent> events;  // guarded by mutex
};

MemoryTraceSink::MemoryTraceSink() : m_state(std::make_shared<State>()) {}

void MemoryTraceSink::record(const TraceEvent& event) {
    std::lock_guard lock(m_state->mutex);
    m_state->events.push_back(event);
}

std::vector<TraceEvent> MemoryTraceSink::events() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->events;
}

void MemoryTraceSink::clear() {
    std::lock_guard lock(m_state->mutex);
    m_state->events.clear();
}

Signposter::Signposter(std::string subsystem, std::string category)
    : m_subsystem(std::move(subsystem)), m_category(std::move(category)) {}

Signposter::Signposter(std::string subsystem, std::string category, std::shared_ptr<TraceSink> sink)
    : m_subsystem(std::move(subsystem)), m_category(std::move(category)), m_sink(std::move(sink)) {}

static TraceSink* activeSink(const std::shared_ptr<TraceSink>& own) {
    return own ? own.get() : detail::g_processTraceSink.load(std::memory_order_relaxed);
}

// getpid(2) is a real system call in current glibc; keep the value, refreshed in forked children.
static std::atomic<int> g_processId{0};
static thread_local long t_threadId = 0;

static int currentProcessId() {
    int pid = g_processId.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const bool registered = [] {
            // The forking thread is the child's only thread: its cached id is stale too.
            pthread_atfork(nullptr, nullptr, [] {
                g_processId.store(0, std::memory_order_relaxed);
                t_threadId = 0;
            });
            return true;
        }();
        (void)registered;
        pid = static_cast<int>(::getpid());
        g_processId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

static long currentThreadId() {
    if (t_threadId == 0) t_threadId = static_cast<long>(::syscall(SYS_gettid));
    return t_threadId;
}

static void emitTo(TraceSink* sink, char phase, const std::string& category, std::string_view name, std::uint64_t id,
                   std::string_view message) {
    sink->record(TraceEvent{phase, category, std::string(name), id, monotonicMicros(), currentProcessId(),
                          currentThreadId(), std::string(message)});
}

SignpostIntervalState Signposter::beginEnabled(std::string_view name, std::string_view message) const {
    TraceSink* sink = activeSink(m_sink);
    if (!sink) return {};
    SignpostIntervalState state;
    state.m_id = g_nextIntervalId.fetch_add(1, std::memory_order_relaxed);
    state.m_alive = std::make_shared<std::atomic<bool>>(true);
    emitTo(sink, 'b', m_category, name, state.m_id, message);
    return state;
}

void Signposter::endEnabled(std::string_view name, SignpostIntervalState& state, std::string_view message) const {
    TraceSink* sink = activeSink(m_sink);
    if (!sink) return;
    const bool wasAlive = state.m_alive && state.m_alive->exchange(false);
    emitTo(sink, 'e', m_category, name, state.m_id, wasAlive ? message : std::string_view(kAlreadyEnded));
}

void Signposter::eventEnabled(std::string_view name, std::string_view message) const {
    TraceSink* sink = activeSink(m_sink);
    if (!sink) return;
    emitTo(sink, 'n', m_category, name, g_nextIntervalId.fetch_add(1, std::memory_order_relaxed), message);
}

}  // namespace tovrin
