#pragma once
// The whole open of one document in a viewer, from the moment it starts
// showing a file until the file is shown, fails or is replaced, as a
// "DocumentOpen" interval (begun with the file's extension, ended with the
// outcome), and the outcomes of the last 64 opens.
//
//   DocumentOpenTimeline timeline;
//   timeline.begin(path);
//   ...
//   timeline.markShown(path);   // ignored when another file's open began since
//
// One per viewer, on the main thread only; nothing is persisted.

#include "Tovrin/documentrendering/document_open_performance.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>

namespace tovrin {

class DocumentOpenTimeline {
public:
    struct Record {
        std::filesystem::path url;
        DocumentOpenPerformance::Outcome outcome;
        friend bool operator==(const Record&, const Record&) = default;
    };

    static constexpr std::size_t kMaximumRecords = 64;

    explicit DocumentOpenTimeline(DocumentOpenPerformance performance = DocumentOpenPerformance::shared());

    // Records an open still in progress as superseded, then starts tracking this one.
    void begin(const std::filesystem::path& url);
    // Ends the open in progress, whatever its file, with the outcome; nothing when idle.
    void finish(DocumentOpenPerformance::Outcome outcome);
    // End the open in progress with shown or failed, only when it is url's.
    void markShown(const std::filesystem::path& url);
    void markFailed(const std::filesystem::path& url);

    // The file whose open is in progress.
    std::optional<std::filesystem::path> current() const;
    // How recent opens ended, oldest first, at most kMaximumRecords.
    const std::deque<Record>& finished() const { return m_finished; }

private:
    struct Current {
        std::filesystem::path url;
        SignpostIntervalState interval;
    };

    DocumentOpenPerformance m_performance;
    std::optional<Current> m_current;
    std::deque<Record> m_finished;
};

}  // namespace tovrin
