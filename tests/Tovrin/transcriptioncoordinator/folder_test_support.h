#pragma once
// Helpers of the tests that work on real folders, sidecars and the
// freedesktop Trash: bounded waits on futures, file times, the journal's
// failure records and the Trash folder.
//
//   EXPECT_EQ(test::await(coordinator->reconcileFolderStatuses(folder)), true);
//   test::setModified(media, kBase);

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/log_capture.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovrin::test {

// Runs the event loop until the condition holds; one that does not within
// the shared deadline fails the test instead of hanging it.
template <typename Condition>
bool processUntil(Condition holds) {
    const auto deadline = std::chrono::steady_clock::now() + eventWait();
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out";
            return false;
        }
        awaitEvents();
    }
    return true;
}

// Runs the event loop until the future finishes, with the same bound.
template <typename T>
bool finishes(const QFuture<T>& future) {
    return processUntil([&] { return future.isFinished(); });
}

template <typename T>
T await(QFuture<T> future) {
    finishes(future);
    if constexpr (!std::is_void_v<T>) return future.result();
    else future.waitForFinished();
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sets a file's (not a link target's) access and modification times.
inline void setModified(const std::filesystem::path& path, SystemTime time) {
    const auto since = time.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = whole.count();
    times[0].tv_nsec = times[1].tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count();
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// How many journal records the capture holds with the given failure code.
inline std::int64_t failuresLogged(const LogCapture& log, const std::string& code) {
    std::int64_t n = 0;
    for (const auto& record : log.records())
        if (record.line.find("code=" + code) != std::string::npos) ++n;
    return n;
}

inline std::filesystem::path trashFolder() {
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
           "Trash";
}

}  // namespace tovrin::test
