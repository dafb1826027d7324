#include "Tovrin/appstate/ui_test_drag_event_recorder.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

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
    int fd = ::open(m_fileURL.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) fd = ::open(m_fileURL.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)writeAllToDescriptor(fd, line);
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
