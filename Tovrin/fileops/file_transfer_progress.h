#pragma once
// The vocabulary a running copy or move shares with the status panel: the
// kind of transfer, one progress report, what the panel shows, and the token
// the panel sets when the user cancels.
//
//   auto token = std::make_shared<FileTransferCancellation>();
//   FileTransferStatus status;
//   status.start(FileTransferOperation::copy, "/dest", {"/a/clip.mov"}, token);
//   status.apply(status.presentation()->id, report);   // from the transfer
//   status.cancel();                                   // the user pressed Cancel

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class FileTransferOperation { copy = 1, move };

const char* fileTransferOperationRawValue(FileTransferOperation operation);
std::optional<FileTransferOperation> fileTransferOperationFromRawValue(std::string_view raw);

struct FileTransferProgress {
    FileTransferOperation operation = FileTransferOperation::copy;
    std::string destinationDirectory;
    std::int64_t totalItems = 0;
    std::int64_t completedItems = 0;
    std::int64_t totalBytes = 0;
    std::int64_t completedBytes = 0;  // never above totalBytes
    std::optional<std::string> currentItemName;

    friend bool operator==(const FileTransferProgress&, const FileTransferProgress&) = default;
};

struct FileTransferPresentation {
    // In this order; preparing, transferring and cancelling are in progress.
    enum class Phase { preparing = 1, transferring, cancelling, completed, cancelled, failed };

    Uuid id;
    FileTransferOperation operation = FileTransferOperation::copy;
    std::string destinationDirectory;
    std::int64_t totalItems = 0;
    std::int64_t completedItems = 0;
    std::int64_t totalBytes = 0;
    std::int64_t completedBytes = 0;
    std::optional<std::string> currentItemName;
    Phase phase = Phase::preparing;

    bool canCancel() const { return phase == Phase::preparing || phase == Phase::transferring; }
    bool isInProgress() const { return canCancel() || phase == Phase::cancelling; }

    friend bool operator==(const FileTransferPresentation&, const FileTransferPresentation&) = default;
};

const char* fileTransferPhaseRawValue(FileTransferPresentation::Phase phase);
std::optional<FileTransferPresentation::Phase> fileTransferPhaseFromRawValue(std::string_view raw);

// One per transfer; the UI thread cancels, the transfer polls. Once
// cancelled it stays cancelled.
class FileTransferCancellation {
public:
    void cancel() {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    bool isCancelled() const {
        std::lock_guard lock(m_lock);
        return m_cancelled;
    }

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
};

// The one transfer the status panel shows, with its token. Lives on the main
// thread; reports carried over from the transfer's task are checked against
// the id and phase here, so stale or late reports are dropped.
class FileTransferStatus {
public:
    enum class Outcome { completed, cancelled, failed };

    // A new presentation in `preparing`, replacing any earlier one and its token.
    const FileTransferPresentation& start(FileTransferOperation operation, const std::string& destinationDirectory,
                                          const std::vector<std::string>& itemPaths,
                                          std::shared_ptr<FileTransferCancellation> token);
    // Applies the report when id is the current transfer's and it is
    // preparing or transferring; returns whether it was applied.
    bool apply(const Uuid& id, const FileTransferProgress& report);
    // Any in-progress phase becomes cancelling and the token (if any) is cancelled.
    void cancel();
    // The transfer with this id ended; an in-progress presentation takes the
    // final phase and names no current item, a completed one counts every
    // item and byte as done, and the token is released.
    void finish(const Uuid& id, Outcome outcome);
    // Removes a presentation in a final phase; returns whether it did.
    bool dismiss();

    const std::optional<FileTransferPresentation>& presentation() const { return m_presentation; }
    const std::shared_ptr<FileTransferCancellation>& token() const { return m_token; }

private:
    std::optional<FileTransferPresentation> m_presentation;
    std::shared_ptr<FileTransferCancellation> m_token;
};

}  // namespace tovrin
