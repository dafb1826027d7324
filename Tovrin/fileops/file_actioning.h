#pragma once
// The file actions as the application state and the transcription
// coordinator hold them: Move to Trash, and moving or copying items into a
// folder. Every operation is asynchronous and may fail; the future rethrows
// the operation's own error (FileActionError, FileTrashError,
// CancellationError, or the durable executor's errors) unchanged.
//
//   std::shared_ptr<FileActioning> files = std::make_shared<FileActionService>(executor);
//   files->moveItems({"/a/clip.mov"}, "/b", report, token)          // clip.mov.transcript.json follows
//       .then(app, [](QFuture<std::vector<std::string>> done) { auto moved = done.result(); });
//
// The file work runs in a task of its own, off the calling thread. Cancelling
// or dropping the future does not interrupt it; a transfer stops only through
// its FileTransferCancellation. Progress reports arrive on the thread doing
// the work (a move's first report on the caller's); a receiver that updates
// the interface moves them to the main thread itself.

#include "Tovrin/fileops/file_transfer_progress.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class FileActioning {
public:
    using ProgressHandler = std::function<void(const FileTransferProgress&)>;

    virtual ~FileActioning() = default;

    // The item's path in the Trash, or nothing when the system gives none.
    virtual QFuture<std::optional<std::string>> moveToTrash(const std::string& path) const = 0;

    // Moves every item into destinationFolder, each media file with its
    // transcript sidecar; the destinations in item order. The whole batch is
    // checked before anything moves.
    virtual QFuture<std::vector<std::string>> moveItems(std::vector<std::string> items, std::string destinationFolder,
                                                        ProgressHandler progress,
                                                        std::shared_ptr<FileTransferCancellation> cancellation) const = 0;

    // Copies every item (never a sidecar) into destinationFolder with byte
    // progress; the destinations of the copies in item order.
    virtual QFuture<std::vector<std::string>> copyItems(std::vector<std::string> items, std::string destinationFolder,
                                                        ProgressHandler progress,
                                                        std::shared_ptr<FileTransferCancellation> cancellation) const = 0;
};

}  // namespace tovrin
