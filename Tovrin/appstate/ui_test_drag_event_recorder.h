#pragma once
// The drag event log of the confined launch modes: one line per drag event,
// appended to "Drag Diagnostics/drag-events.log" in the run's root folder so
// whoever launched the application can follow drags by reading a file.
//
//   UITestDragEventRecorder::setShared(std::make_shared<UITestDragEventRecorder>(root));  // composition root
//   UITestDragEventRecorder::record("entered urls=2 mask=3\n");                           // any drag host
//
// In production nothing is installed and record() does nothing. Lines are
// written synchronously in the order the events are handled; nothing is ever
// truncated. Every file-system error is ignored: a failed line is missing.

#include <filesystem>
#include <memory>
#include <string_view>

namespace tovrin {

class UITestDragEventRecorder final {
public:
    static constexpr const char* kFolderName = "Drag Diagnostics";
    static constexpr const char* kFileName = "drag-events.log";

    // Creates "Drag Diagnostics" inside the root (with intermediate folders;
    // an error is ignored). The log file is made by the first line.
    explicit UITestDragEventRecorder(const std::filesystem::path& rootURL);

    const std::filesystem::path& fileURL() const { return m_fileURL; }

    // Appends the bytes of `line`, which carries its own line feed, in one
    // write to the file opened for appending (created when missing) and
    // closed again. A failure drops this line only: an existing log is never
    // replaced, and writers of other processes interleave whole lines.
    void append(std::string_view line) const;

    // The process-wide recorder, or none. The composition root installs it
    // once for automated and demo runs; tests install and remove their own.
    // Any thread.
    static std::shared_ptr<const UITestDragEventRecorder> shared();
    static void setShared(std::shared_ptr<const UITestDragEventRecorder> recorder);

    // Appends through the shared recorder; nothing without one.
    static void record(std::string_view line);

private:
    std::filesystem::path m_fileURL;
};

}  // namespace tovrin
