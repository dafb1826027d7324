#pragma once
// The file access backend of this computer. A probe is the placeholder test
// and one stat call. Making a file that is not plainly local readable means
// reading it through once, sequentially, on a worker thread: that is what
// makes a FUSE or network provider fetch it. Cancelling stops the read between
// chunks, and also while it waits on a source that can be polled (a pipe, a
// socket-backed file); a read stuck in the kernel ends when the kernel returns.
//
//   auto backend = std::make_shared<SystemFileAccessBackend>();
//   backend->availability("/home/me/clip.mov").kind   -> local
//
// Any thread.

#include "Tovrin/browser/file_access_backend.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tovrin {

class TaskLauncher;

class SystemFileAccessBackend final : public FileAccessBackend {
public:
    // The two calls that touch the file system, replaceable so tests can
    // give errors a privileged test run cannot cause. Each returns 0 or an
    // errno value.
    struct Operations {
        std::function<int(const std::string& path)> stat;
        // On success stores an open descriptor the backend closes.
        std::function<int(const std::string& path, int flags, int& descriptor)> open;
    };
    static Operations systemOperations();

    SystemFileAccessBackend();
    explicit SystemFileAccessBackend(Operations operations);
    // Cancels every running read and waits for them to end.
    ~SystemFileAccessBackend() override;
    SystemFileAccessBackend(const SystemFileAccessBackend&) = delete;
    SystemFileAccessBackend& operator=(const SystemFileAccessBackend&) = delete;

    // Not an absolute path: unknown. A placeholder: cloudOnly. Otherwise stat
    // decides: local; permissionDenied (EPERM, EACCES); missing (ENOENT,
    // ENOTDIR); unknown for any other error.
    FileAvailabilityState availability(const std::filesystem::path& url) override;
    // Local: the URL at once. Unavailable: that reason. Otherwise the file is
    // read through to its end on a worker thread: the URL, the open or read
    // error as a POSIX error, or FileAccessCancelled. No time-out.
    void prepareForReading(const std::filesystem::path& url, std::stop_token stop, Completion done) override;
    void cancelPreparation(const std::filesystem::path& url) override;

    // Reads running now (tests).
    std::size_t activeReadCount() const;

    static constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<TaskLauncher> m_workers;  // reads use m_state; joined first
};

}  // namespace tovrin
