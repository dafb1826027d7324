#pragma once
// Waits for a path to appear in an existing folder, woken by inotify on that
// folder rather than by polling; false once `limit` has passed without it.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/support/wait_deadline.h"

namespace tovrin::test {

inline bool waitForPath(const std::filesystem::path& path, std::chrono::milliseconds limit = eventWait()) {
    namespace fs = std::filesystem;
    const auto present = [&] {
        std::error_code error;
        return fs::exists(fs::symlink_status(path, error));
    };
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return present();
    // The watch comes before the first look, so an arrival between the two still wakes the wait.
    const bool watched =
        ::inotify_add_watch(fd, path.parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB) >= 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    bool found = present();
    while (!found && watched) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(left.count())) > 0) {
            char events[4096];
            while (::read(fd, events, sizeof events) > 0) {
            }
        }
        found = present();
    }
    ::close(fd);
    return found;
}

}  // namespace tovrin::test
