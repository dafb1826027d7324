/*
 * Answers whether a file can be read now and, when that is not plainly so, reads it to its end on
 * a worker thread so that its provider delivers the bytes. Each such read has a ReadBox, entered
 * in a map under the standardised path, through which a caller, a stop token or the shutdown of
 * the workers can end it. The map is shared between callers and workers and is touched under the
 * state's lock. The completion runs on the calling thread when the answer is known at once, and
 * otherwise on a worker.
 */
#include "Tovrin/browser/system_file_access_backend.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <mutex>
#include <system_error>
#include <vector>

namespace tovrin {

namespace {

// More than the coordinator's four, so other users of the backend are not
// starved by reads that a slow provider keeps waiting.
constexpr unsigned kReadThreads = 8;

FileAccessSystemError posixError(int code) {
    return {FileAccessSystemError::Domain::posix, code, std::generic_category().message(code)};
}

// One running read. Its cancel wakes the read's poll through an eventfd, so a
// read waiting for data that never comes still stops.
class ReadBox {
public:
    ReadBox() : m_wakeDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ReadBox() {
        if (m_wakeDescriptor >= 0) ::close(m_wakeDescriptor);
    }
    ReadBox(const ReadBox&) = delete;
    ReadBox& operator=(const ReadBox&) = delete;

    // The exchange lets the first call alone write to the eventfd; later calls return early. The
    // flag is set before the write, so a reader woken by the descriptor also finds isCancelled()
    // true. The descriptor is never drained, so it stays readable and a poll that starts after the
    // cancel returns at once too.
    void cancel() {
        if (m_cancelled.exchange(true) || m_wakeDescriptor < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeDescriptor, &one, sizeof one);
    }
    bool isCancelled() const { return m_cancelled.load(); }
    int wakeDescriptor() const { return m_wakeDescriptor; }

private:
    std::atomic<bool> m_cancelled{false};
    const int m_wakeDescriptor;  // -1 when none could be made: the flag alone then
};

// Closes the descriptor on each way out of readThrough. It does not test for -1, so it must be
// built after a successful open.
class DescriptorCloser {
public:
    explicit DescriptorCloser(int descriptor) : m_descriptor(descriptor) {}
    ~DescriptorCloser() { ::close(m_descriptor); }
    DescriptorCloser(const DescriptorCloser&) = delete;
    DescriptorCloser& operator=(const DescriptorCloser&) = delete;

private:
    int m_descriptor;
};

}  // namespace

struct SystemFileAccessBackend::State {
    explicit State(Operations operations) : operations(std::move(operations)) {}

    const Operations operations;
    mutable std::mutex lock;
    std::map<std::string, std::shared_ptr<ReadBox>> activeCoordinators;  // guarded by lock

    // Compares the box as well as the key, because a second read of the same path replaces the
    // first one's entry. Without the comparison the first read, on finishing, would erase the
    // entry of the second, and cancelPreparation could no longer find it.
    void removeIfSame(const std::string& key, const std::shared_ptr<ReadBox>& box) {
        std::lock_guard guard(lock);
        const auto it = activeCoordinators.find(key);
        if (it != activeCoordinators.end() && it->second == box) activeCoordinators.erase(it);
    }

    // Sequentially to the end; the bytes are dropped, the point is that the
    // provider has delivered them.
    FilePreparationResult readThrough(const std::filesystem::path& url, const ReadBox& box) const {
        // Catches a read that was cancelled while it was still waiting for a worker, before the
        // file is opened.
        if (box.isCancelled()) return FileAccessCancelled{};
        int descriptor = -1;
        // Non-blocking, so opening a pipe never waits for a writer and the
        // poll below is where every wait happens.
        if (const int error = operations.open(url.string(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, descriptor))
            return posixError(error);
        const DescriptorCloser closer(descriptor);
        std::vector<char> buffer(kReadChunkBytes);
        // Without an eventfd the poll watches the file alone, and a cancel is noticed at the top
        // of the loop, between chunks, instead of during the wait.
        const bool canWake = box.wakeDescriptor() >= 0;
        for (;;) {
            if (box.isCancelled()) return FileAccessCancelled{};
            pollfd watched[2] = {{descriptor, POLLIN, 0}, {box.wakeDescriptor(), POLLIN, 0}};
            // Waits without a time limit. A regular file is reported ready straight away, so for
            // it the wait, if there is one, is in the read below.
            if (::poll(watched, canWake ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                return posixError(errno);
            }
            // Tested before the read, so a cancel wins when data arrives at the same moment.
            if (canWake && (watched[1].revents & POLLIN)) return FileAccessCancelled{};
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            if (count < 0) {
                // EAGAIN means the data was not there after all; going round again returns to the
                // poll rather than failing the read.
                if (errno == EINTR || errno == EAGAIN) continue;
                return posixError(errno);
            }
            // Zero bytes is the end of the file, the one successful way out. With full reads, a
            // file of 2.5 MiB takes three chunks of at most 1 MiB, and a fourth read returns 0.
            if (count == 0) return url;
        }
    }
};

SystemFileAccessBackend::Operations SystemFileAccessBackend::systemOperations() {
    Operations operations;
    operations.stat = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
    };
    operations.open = [](const std::string& path, int flags, int& descriptor) {
        descriptor = ::open(path.c_str(), flags);
        return descriptor >= 0 ? 0 : errno;
    };
    return operations;
}

SystemFileAccessBackend::SystemFileAccessBackend() : SystemFileAccessBackend(systemOperations()) {}

SystemFileAccessBackend::SystemFileAccessBackend(Operations operations)
    : m_state(std::make_shared<State>(std::move(operations))),
      m_workers(std::make_unique<TaskLauncher>(kReadThreads)) {}

SystemFileAccessBackend::~SystemFileAccessBackend() {
    // The launcher's stop requests cancel each read's box; then it joins.
    m_workers.reset();
}

// The placeholder test comes before stat, so a placeholder is reported as cloudOnly whatever stat
// would say about it.
FileAvailabilityState SystemFileAccessBackend::availability(const std::filesystem::path& url) {
    if (!url.is_absolute()) return FileAvailabilityState::unknown();
    auto provider = CloudProviderIdentity::forURL(url);
    if (CloudPlaceholder::isPlaceholder(url)) return FileAvailabilityState::cloudOnly(std::move(provider));
    using Kind = FileAvailabilityFailureReason::Kind;
    switch (const int error = m_state->operations.stat(url.string())) {
    case 0: return FileAvailabilityState::local();
    case EPERM:
    case EACCES: return FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::permissionDenied));
    case ENOENT:
    case ENOTDIR: return FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::missing));
    default: (void)error; return FileAvailabilityState::unknown();
    }
}

// Both cloudOnly and unknown lead to the read, so a file whose stat failed for an unusual reason
// still gets a real attempt and a precise error from open or read.
void SystemFileAccessBackend::prepareForReading(const std::filesystem::path& url, std::stop_token stop,
                                                Completion done) {
    const auto state = availability(url);
    if (state.kind == FileAvailabilityState::Kind::unavailable) {
        done(FileAccessError{*state.reason, url});
        return;
    }
    if (state.kind == FileAvailabilityState::Kind::local) {
        done(url);
        return;
    }
    // An iCloud Drive download request has no counterpart here: the read
    // itself is what makes a provider fetch.
    const auto key = standardizedPath(url.string());
    auto box = std::make_shared<ReadBox>();
    {
        std::lock_guard guard(m_state->lock);
        // Entered before the launch, so cancelPreparation can already reach a read that no worker
        // has picked up.
        m_state->activeCoordinators.insert_or_assign(key, box);
    }
    // A plain pointer is enough: the destructor joins the workers before m_state is released.
    State* const shared = m_state.get();
    m_workers->launch("file-read-through", [shared, box, key, url, stop = std::move(stop),
                                            done = std::move(done)](std::stop_token shutdown) {
        std::optional<FilePreparationResult> result;
        {
            // A stop_callback whose token was already stopped runs in its constructor, so an early
            // stop is not lost. Both callbacks hold the box by reference, and the inner scope ends
            // them before done runs: their destructors wait for a callback still running on
            // another thread.
            const std::stop_callback onCancel(stop, [&box] { box->cancel(); });
            const std::stop_callback onShutdown(shutdown, [&box] { box->cancel(); });
            result = shared->readThrough(url, *box);
        }
        // The entry goes before done is called, so a completion that starts the same file again
        // does not meet the old entry.
        shared->removeIfSame(key, box);
        done(std::move(*result));
    });
}

void SystemFileAccessBackend::cancelPreparation(const std::filesystem::path& url) {
    std::shared_ptr<ReadBox> box;
    {
        std::lock_guard guard(m_state->lock);
        const auto it = m_state->activeCoordinators.find(standardizedPath(url.string()));
        if (it == m_state->activeCoordinators.end()) return;
        box = it->second;
    }
    // Called outside the lock; the copied shared_ptr keeps the box and its descriptor alive even
    // if the read ends and drops its entry meanwhile.
    box->cancel();
}

std::size_t SystemFileAccessBackend::activeReadCount() const {
    std::lock_guard guard(m_state->lock);
    return m_state->activeCoordinators.size();
}

}  // namespace tovrin
