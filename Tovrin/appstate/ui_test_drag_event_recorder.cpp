#include "Tovrin/appstate/ui_test_drag_event_recorder.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace tovrin {
namespace {

std::mutex s_sharedLock;
std::shared_ptr<const UITestDragEventRecorder> s_shared;  // guarded by s_sharedLock

}  // namespace

UITestDragEventRecorder::UITestDragEventRecorder(const std::filesystem::path& rootURL)
    : m_fileURL(rootURL / kFolderName / kFileName) {
    std::error_code ignored;
    std::filesystem::create_directories(m_fileURL.parent_path(), ignored);
}

void UITestDragEventRecorder::append(std::string_view line) const {
    int fd = -1;
    do fd = ::open(m_fileURL.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    // One write: an appending write lands whole at the end, so lines of
    // writers racing on the same log never overlap.
    while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

std::shared_ptr<const UITestDragEventRecorder> UITestDragEventRecorder::shared() {
    std::lock_guard lock(s_sharedLock);
    return s_shared;
}

void UITestDragEventRecorder::setShared(std::shared_ptr<const UITestDragEventRecorder> recorder) {
    std::lock_guard lock(s_sharedLock);
    s_shared = std::move(recorder);
}

void UITestDragEventRecorder::record(std::string_view line) {
    if (const auto recorder = shared()) recorder->append(line);
}

}  // namespace tovrin
