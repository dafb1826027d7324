// This computer's file access backend on real files, pipes and folders, alone
// and under the coordinator.
#include "Tovrin/browser/browser.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

using namespace tovrin;
namespace fs = std::filesystem;
using Kind = FileAvailabilityFailureReason::Kind;
using StateKind = FileAvailabilityState::Kind;

namespace {

// Runs this thread's events, sleeping until each next one, until the
// condition holds; false after the shared deadline. The coordinator posts its
// outcomes here.
bool runEventsUntil(const std::function<bool()>& condition) {
    bool expired = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] { expired = true; });
    bound.start(test::eventWait());
    // The condition is tested before the deadline flag, so an outcome that arrives in the same
    // pass as the time-out still counts as success.
    while (!condition()) {
        if (expired) return false;
        // Sleeps instead of spinning, so something has to wake it: a posted event, or at the
        // latest the bound timer. A change on another thread that posts nothing here stays
        // unnoticed until then.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The system's operations, noting each open a read makes, so a test knows the
// read has begun (and waits on its file) before it acts.
class OpenNotices {
public:
    // Wraps the real open and leaves the other operations as they are. The callback captures this
    // object, so a test declares its OpenNotices ahead of the backend, which is then destroyed
    // first.
    SystemFileAccessBackend::Operations operations() {
        auto operations = SystemFileAccessBackend::systemOperations();
        operations.open = [this, open = operations.open](const std::string& path, int flags, int& descriptor) {
            const int error = open(path, flags, descriptor);
            {
                std::lock_guard lock(m_mutex);
                ++m_opens;
            }
            m_changed.notify_all();
            // Wakes an event loop waiting for the open too.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            return error;
        };
        return operations;
    }
    // The count is a running total, never reset, so waiting for a second read means asking for 2.
    // An open that came before the call satisfies it at once. This blocks the thread without
    // running its events, so where the coordinator starts the read from the event loop, the test
    // polls count() instead.
    bool waitForOpens(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, test::eventWait(), [&] { return m_opens >= count; });
    }
    int count() {
        std::lock_guard lock(m_mutex);
        return m_opens;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_opens = 0;
};

// Writes in blocks of 4096 bytes and cuts the last to what remains: 10 bytes go out as one write
// of 10, 5000 as 4096 and then 904. With 0 the file is created empty.
void writeFile(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(4096, 'x');
    for (std::size_t written = 0; written < bytes; written += chunk.size())
        out.write(chunk.data(), std::streamsize(std::min(chunk.size(), bytes - written)));
}

// Marks the given paths as cloud placeholders on this thread.
class Placeholders {
public:
    explicit Placeholders(std::set<fs::path> paths)
        : m_paths(std::move(paths)), m_override([this](const fs::path& p) { return m_paths.contains(p); }) {}

private:
    // Must stay ahead of m_override: members are built in this order and destroyed in reverse, so
    // the set exists for as long as the callback can read it.
    std::set<fs::path> m_paths;
    CloudPlaceholder::ScopedOverride m_override;
};

// Collects the results of backend reads from the worker threads.
struct Results {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<FilePreparationResult> got;
    // The completion keeps a pointer to this object, so the object has to outlive the read, even
    // one that ends by cancellation.
    FileAccessBackend::Completion sink() {
        return [this](FilePreparationResult result) {
            {
                std::lock_guard lock(mutex);
                got.push_back(std::move(result));
            }
            arrived.notify_all();
        };
    }
    // True once count results have come; false after 10 s.
    bool waitForCount(std::size_t count) {
        // Satisfied by at least count results, so a surplus one does not show here; a test that
        // needs exactly one checks count() afterwards.
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, test::eventWait(), [&] { return got.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return got.size();
    }
    FilePreparationResult at(std::size_t i) {
        std::lock_guard lock(mutex);
        return got.at(i);
    }
};

// A pipe with its writing end held open, so a read of it waits for data.
class StalledPipe {
public:
    explicit StalledPipe(const fs::path& path) : m_path(path) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Opening a FIFO for writing alone and without blocking fails while nobody reads it;
        // O_RDWR succeeds on Linux with no reader present. From then on a reader finds an empty
        // pipe that still has a writer, so it waits instead of seeing the end of the file.
        m_writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_writer < 0) throw std::runtime_error("cannot open the pipe");
    }
    ~StalledPipe() { closeWriter(); }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(m_writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Fills the pipe's one page and returns once the reader has taken it all,
    // so it is back to waiting for more.
    void writeAPageAndWaitUntilRead() {
        // The capacity is cut to one page and filled by one write. With 4096-byte pages the pipe
        // is full at 4096, and POLLOUT is reported only when the reader has emptied that page. So
        // 1 from poll shows that the read has consumed it, and 0 means the time ran out.
        const long page = ::sysconf(_SC_PAGESIZE);
        ASSERT_EQ(::fcntl(m_writer, F_SETPIPE_SZ, int(page)), int(page));
        write(std::string(std::size_t(page), 'x'));
        pollfd room{m_writer, POLLOUT, 0};
        ASSERT_EQ(::poll(&room, 1, test::eventWaitMs()), 1) << "the page was never read";
    }
    // Closing the last writer is what lets a waiting read see the end of the file. The -1 keeps
    // the destructor from closing the same number a second time.
    void closeWriter() {
        if (m_writer >= 0) ::close(m_writer);
        m_writer = -1;
    }

private:
    fs::path m_path;
    int m_writer = -1;
};

}  // namespace

// A dangling link and a path that runs through a regular file both count as missing. A relative
// path gives unknown instead of being resolved against the working directory.
TEST(SystemFileAccessBackend, ProbesRealPaths) {
    test::TempFolder root;
    writeFile(root / "clip.mov", 10);
    fs::create_directories(root / "Folder");
    ::symlink((root / "nowhere").c_str(), (root / "dangling").c_str());
    fs::create_directories(root / "Library/CloudStorage/Dropbox-Work");
    // Only the folder is created, not trip.mov: the placeholder mark alone has to yield
    // cloud-only. The provider comes from the folder under CloudStorage, where Dropbox-Work gives
    // Dropbox.
    const auto dropboxPlaceholder = root.path() / "Library/CloudStorage/Dropbox-Work/trip.mov";
    const Placeholders placeholders({dropboxPlaceholder});

    const auto missing = FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::missing));
    const std::vector<std::pair<fs::path, FileAvailabilityState>> cases = {
        {root / "clip.mov", FileAvailabilityState::local()},
        {root / "Folder", FileAvailabilityState::local()},
        {root / "gone.mov", missing},
        {root / "dangling", missing},
        {root / "clip.mov/inside", missing},  // ENOTDIR
        {"relative/clip.mov", FileAvailabilityState::unknown()},
        {dropboxPlaceholder, FileAvailabilityState::cloudOnly(CloudProviderIdentity::named("Dropbox"))},
    };
    SystemFileAccessBackend backend;
    for (const auto& [path, expected] : cases) EXPECT_EQ(backend.availability(path), expected) << path;
}

TEST(SystemFileAccessBackend, StatErrorsByName) {
    int statError = 0;
    auto operations = SystemFileAccessBackend::systemOperations();
    // The stub returns an errno value, 0 meaning success. It captures statError by reference, so
    // the loop changes the answer of a backend that is already built.
    operations.stat = [&](const std::string&) { return statError; };
    SystemFileAccessBackend backend(operations);
    const auto denied = FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::permissionDenied));
    const std::vector<std::pair<int, FileAvailabilityState>> cases = {
        {EACCES, denied}, {EPERM, denied}, {ELOOP, FileAvailabilityState::unknown()},
        {EIO, FileAvailabilityState::unknown()}, {0, FileAvailabilityState::local()}};
    for (const auto& [error, expected] : cases) {
        statError = error;
        EXPECT_EQ(backend.availability("/any/file.mov"), expected) << error;
    }
}

TEST(SystemFileAccessBackend, UnreadableFolderDeniesItsFiles) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    test::TempFolder root;
    fs::create_directories(root / "Locked");
    writeFile(root / "Locked/clip.mov", 10);
    writeFile(root / "sealed.mov", 10);
    fs::permissions(root / "sealed.mov", fs::perms::none);
    // Locked last, after the file inside is written. Without search permission on the folder, stat
    // of its content fails with EACCES, while stat of sealed.mov does not depend on the file's own
    // mode.
    fs::permissions(root / "Locked", fs::perms::none);
    SystemFileAccessBackend backend;
    EXPECT_EQ(backend.availability(root / "Locked/clip.mov"),
              FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::permissionDenied)));
    // stat alone decides the probe: a file that cannot be opened still stands here.
    EXPECT_EQ(backend.availability(root / "sealed.mov"), FileAvailabilityState::local());
    // The placeholder mark makes the backend read the file, and there the open fails. The backend
    // hands over the raw errno; the coordinator turns it into a reason, as
    // OpenErrorsGoThroughTheMapping shows.
    const Placeholders placeholders({root / "sealed.mov"});
    Results results;
    backend.prepareForReading(root / "sealed.mov", {}, results.sink());
    ASSERT_TRUE(results.waitForCount(1));
    const auto error = std::get<FileAccessSystemError>(results.at(0));
    EXPECT_EQ(error.code, EACCES);
    fs::permissions(root / "Locked", fs::perms::owner_all);
}

TEST(SystemFileAccessBackend, PreparationOutcomes) {
    test::TempFolder root;
    writeFile(root / "local.mov", 10);
    // Three full chunks and 17 bytes more, so the read has to loop and also take a last short
    // chunk.
    writeFile(root / "cloud.mov", 3 * SystemFileAccessBackend::kReadChunkBytes + 17);
    fs::create_directories(root / "Cloud Folder");
    // gone.mov is marked but never written; stat-missing.mov is neither marked nor written. The
    // first gets as far as the open and reports ENOENT as a system error, the second ends with the
    // missing reason.
    const Placeholders placeholders({root / "cloud.mov", root / "Cloud Folder", root / "gone.mov"});
    SystemFileAccessBackend backend;

    struct Case {
        fs::path url;
        std::function<void(const FilePreparationResult&)> check;
    };
    const std::vector<Case> cases = {
        {root / "local.mov", [&](const auto& r) { EXPECT_EQ(std::get<fs::path>(r), root / "local.mov"); }},
        {root / "stat-missing.mov",
         [](const auto& r) { EXPECT_EQ(std::get<FileAccessError>(r).reason.kind, Kind::missing); }},
        // Read through to the end, in several chunks.
        {root / "cloud.mov", [&](const auto& r) { EXPECT_EQ(std::get<fs::path>(r), root / "cloud.mov"); }},
        {root / "Cloud Folder", [](const auto& r) { EXPECT_EQ(std::get<FileAccessSystemError>(r).code, EISDIR); }},
        // A placeholder whose file has gone fails on open.
        {root / "gone.mov", [](const auto& r) { EXPECT_EQ(std::get<FileAccessSystemError>(r).code, ENOENT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Results results;
        backend.prepareForReading(c.url, {}, results.sink());
        ASSERT_TRUE(results.waitForCount(1));
        c.check(results.at(0));
        // The read has to leave the count before its completion is called. Nothing else is waited
        // for here, so the reverse order would fail now and then.
        EXPECT_EQ(backend.activeReadCount(), 0u);
    }
}

TEST(SystemFileAccessBackend, OpenErrorsGoThroughTheMapping) {
    auto operations = SystemFileAccessBackend::systemOperations();
    operations.stat = [](const std::string&) { return 0; };
    operations.open = [](const std::string&, int, int&) { return EACCES; };
    auto backend = std::make_shared<SystemFileAccessBackend>(operations);
    const fs::path url = "/cloud/denied.mov";
    const Placeholders placeholders({url});
    FileAccessCoordinator access(backend);
    std::vector<FileAccessOutcome> got;
    access.prepareAccess(url, MediaKind::video, [&](const FileAccessOutcome& o) { got.push_back(o); });
    // Blocking on a condition variable would not work here, because the outcome is delivered
    // through this thread's own events.
    ASSERT_TRUE(runEventsUntil([&] { return !got.empty(); }));
    EXPECT_EQ(std::get<FileAccessError>(got[0]),
              (FileAccessError{FileAvailabilityFailureReason::of(Kind::permissionDenied), url}));
    EXPECT_EQ(access.observedState(url),
              FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(Kind::permissionDenied)));
}

TEST(SystemFileAccessBackend, ReadOfAStalledPipeWaitsUntilDeliveredOrCancelled) {
    test::TempFolder root;
    const auto pipePath = root / "stream.mov";
    StalledPipe pipe(pipePath);
    const Placeholders placeholders({pipePath});
    OpenNotices opens;
    std::vector<std::unique_ptr<Results>> cancelled;  // checked once the backend has ended every read
    {
        SystemFileAccessBackend backend(opens.operations());

        // Delivered: the read ends when the provider closes the stream.
        Results delivered;
        backend.prepareForReading(pipePath, {}, delivered.sink());
        ASSERT_TRUE(opens.waitForOpens(1));
        EXPECT_EQ(backend.activeReadCount(), 1u);
        pipe.writeAPageAndWaitUntilRead();
        EXPECT_EQ(delivered.count(), 0u) << "no time-out ends the wait";
        EXPECT_EQ(backend.activeReadCount(), 1u);
        pipe.closeWriter();
        ASSERT_TRUE(delivered.waitForCount(1));
        EXPECT_EQ(std::get<fs::path>(delivered.at(0)), pipePath);

        // Cancelled by path, and by the caller's stop request.
        int opened = 1;
        for (const bool byPath : {true, false}) {
            SCOPED_TRACE(byPath ? "cancelPreparation" : "stop request");
            const auto stalled = root / (byPath ? "a.mov" : "b.mov");
            StalledPipe open(stalled);
            const Placeholders stalledPlaceholder({stalled});
            std::stop_source stop;
            auto& results = *cancelled.emplace_back(std::make_unique<Results>());
            backend.prepareForReading(stalled, stop.get_token(), results.sink());
            // Opens are counted across the whole test: the delivered read was the first, so the
            // two passes wait for 2 and then 3.
            ASSERT_TRUE(opens.waitForOpens(++opened));
            EXPECT_EQ(backend.activeReadCount(), 1u);
            // The path is spelt differently from the one the read was started with, so cancelling
            // has to see both as the same file. The pipe's writer stays open, so only the
            // cancellation can bring the result.
            if (byPath)
                backend.cancelPreparation(root / "./a.mov");
            else
                stop.request_stop();
            ASSERT_TRUE(results.waitForCount(1));
            EXPECT_TRUE(std::holds_alternative<FileAccessCancelled>(results.at(0)));
            EXPECT_EQ(backend.activeReadCount(), 0u);
        }
        backend.cancelPreparation(root / "nothing-running.mov");
    }
    for (const auto& results : cancelled) EXPECT_EQ(results->count(), 1u) << "resumed exactly once";
}

TEST(SystemFileAccessBackend, CoordinatorCancelStopsAStalledRead) {
    test::TempFolder root;
    const auto pipePath = root / "stream.mov";
    StalledPipe pipe(pipePath);
    const Placeholders placeholders({pipePath});
    OpenNotices opens;
    auto backend = std::make_shared<SystemFileAccessBackend>(opens.operations());
    FileAccessCoordinator access(backend);
    std::vector<FileAccessOutcome> got;
    const auto request =
        access.prepareAccess(pipePath, MediaKind::video, [&](const FileAccessOutcome& o) { got.push_back(o); });
    // The coordinator starts the read from this thread's event loop.
    ASSERT_TRUE(runEventsUntil([&] { return opens.count() >= 1; }));
    EXPECT_EQ(backend->activeReadCount(), 1u);
    EXPECT_EQ(access.observedState(pipePath), FileAvailabilityState::retrieving(std::nullopt));
    // The writer is still open, so the read cannot finish by itself. Cancelling has to reach the
    // backend through the coordinator and put the state back from retrieving to cloud-only, since
    // the file was not fetched.
    request.cancel();
    ASSERT_TRUE(runEventsUntil([&] { return !got.empty(); }));
    EXPECT_TRUE(std::holds_alternative<FileAccessCancelled>(got[0]));
    EXPECT_EQ(access.observedState(pipePath), FileAvailabilityState::cloudOnly(std::nullopt));
    EXPECT_EQ(access.activeRetrievalCount(), 0);
    EXPECT_EQ(backend->activeReadCount(), 0u);
}

TEST(SystemFileAccessBackend, DestructionEndsStalledReads) {
    test::TempFolder root;
    const auto pipePath = root / "stream.mov";
    StalledPipe pipe(pipePath);
    const Placeholders placeholders({pipePath});
    Results results;
    OpenNotices opens;
    {
        SystemFileAccessBackend backend(opens.operations());
        backend.prepareForReading(pipePath, {}, results.sink());
        ASSERT_TRUE(opens.waitForOpens(1));
        EXPECT_EQ(backend.activeReadCount(), 1u);
    }
    // There is no wait here: the destructor must have delivered the cancelled result before it
    // returned.
    ASSERT_EQ(results.count(), 1u);
    EXPECT_TRUE(std::holds_alternative<FileAccessCancelled>(results.at(0)));
}
