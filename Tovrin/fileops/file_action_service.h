#pragma once
// The browser's file actions: Move to Trash, and moving or copying dropped
// items into a folder. Every item of a move or copy is planned and the whole
// batch checked before anything on disk changes; the file work goes through
// the durable executor, so a crash mid-batch is settled at the next launch.
//
//   FileActionService service{executor};
//   service.moveToTrash("/Media/old.mov");                        // QFuture; FileTrashError on refusal
//   service.moveItems({"/a/clip.mov"}, "/b", report, token);      // clip.mov.transcript.json follows
//   service.performCopy({"/a/folder"}, "/b", report, token);      // the same copy, on this thread
//
// The FileActioning operations run their file work in a task of their own and
// return at once. The perform* forms do the same work synchronously on the
// calling thread, for callers already off the UI thread. Cancelling the
// caller does not interrupt a batch; only the FileTransferCancellation does.

#include "Tovrin/fileops/durable_file_mutation_executor.h"
#include "Tovrin/fileops/file_actioning.h"
#include "Tovrin/fileops/file_transfer_progress.h"
#include "Tovrin/fileops/freedesktop_trash.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

// Refusals of a drop; raised before anything on disk changed. what() is the
// text shown to the user.
class FileActionError : public std::runtime_error {
public:
    enum class Kind {
        destinationExists = 1,   // name
        conflictingBatchPaths,   // name
        nonFileURL,
        sourceMissing,
        destinationMissing,
        destinationNotDirectory,
        sameDirectory,
        destinationInsideSource,
        rollbackFailed,
    };
    explicit FileActionError(Kind kind, std::string name = {});

    Kind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }

    friend bool operator==(const FileActionError& a, const FileActionError& b) {
        return a.m_kind == b.m_kind && a.m_name == b.m_name;
    }

private:
    Kind m_kind;
    std::string m_name;
};

// One planned item: standardised paths; both companion paths or neither.
struct FileMovePlan {
    std::string source;
    std::string destination;
    std::optional<std::string> companionSource;
    std::optional<std::string> companionDestination;

    // The item's move, then its companion's with the checkpoint files of an
    // unfinished transcription beside it (read from the disk).
    std::vector<FileMutationMove> mutationMoves() const;
    friend bool operator==(const FileMovePlan&, const FileMovePlan&) = default;
};

class FileActionService final : public FileActioning {
public:
    using ProgressHandler = FileActioning::ProgressHandler;

    DurableFileMutationExecutor mutationExecutor;

    FileActionService() = default;
    explicit FileActionService(DurableFileMutationExecutor executor) : mutationExecutor(std::move(executor)) {}

    QFuture<std::optional<std::string>> moveToTrash(const std::string& path) const override;
    // Reports the start and checks the cancellation on the calling thread,
    // then plans, checks and moves in its own task.
    QFuture<std::vector<std::string>> moveItems(std::vector<std::string> items, std::string destinationFolder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancellation) const override;
    QFuture<std::vector<std::string>> copyItems(std::vector<std::string> items, std::string destinationFolder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancellation) const override;

    // Moves the item to the freedesktop Trash (the home Trash, or the
    // volume's own on another mount; moveToFreedesktopTrash); never copies
    // or deletes. The item's path in the Trash. Throws FileTrashError.
    std::optional<std::string> performTrash(const std::string& path) const;

    // Moves every item, with its transcript sidecar, into destinationFolder;
    // returns the destinations in order. Reports once before and once after.
    // Throws FileActionError, CancellationError, or the executor's error.
    std::vector<std::string> performMove(const std::vector<std::string>& items, const std::string& destinationFolder,
                                         const ProgressHandler& progress,
                                         const std::shared_ptr<FileTransferCancellation>& cancellation) const;

    // Copies every item (never a sidecar) into destinationFolder with byte
    // progress; a cancelled copy removes what it made and throws
    // CancellationError. Throws as performMove.
    std::vector<std::string> performCopy(const std::vector<std::string>& items, const std::string& destinationFolder,
                                         const ProgressHandler& progress,
                                         const std::shared_ptr<FileTransferCancellation>& cancellation) const;

    // Plan, check and execute a move without progress or cancellation.
    std::vector<std::string> performMoveCore(const std::vector<std::string>& items,
                                             const std::string& destinationFolder) const;
    // The copy after its cancellation check, for callers that confine paths first.
    std::vector<std::string> performCopyBody(const std::vector<std::string>& items,
                                             const std::string& destinationFolder, const ProgressHandler& progress,
                                             const std::shared_ptr<FileTransferCancellation>& cancellation) const;

    // Plans one item; items and folder are absolute paths or file:// URLs.
    static FileMovePlan makeMovePlan(const std::string& source, const std::string& destinationFolder,
                                     bool includeCompanion);
    // Throws conflictingBatchPaths when one path is used twice in the batch.
    static void checkBatch(const std::vector<FileMovePlan>& plans, FileTransferOperation operation);
};

// The byte-level report of a copy for one executor report; nothing for an
// item outside the batch.
struct FileCopyProgressMap {
    FileTransferOperation operation = FileTransferOperation::copy;
    std::string destinationDirectory;
    std::vector<std::string> sourcePaths;  // standardised
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> offsets;
    std::int64_t totalBytes = 0;

    std::optional<FileTransferProgress> report(const std::string& sourcePath, std::int64_t bytes) const;
};

// The local path of an absolute path or file:// URL; nothing for anything else.
std::optional<std::string> localFilePath(const std::string& pathOrUrl);

// The executor the service builds for itself journals into the process's own
// folder; empty path and error when it cannot be made safely.
std::filesystem::path fileMutationJournalDirectory(std::error_code& error);

}  // namespace tovrin
