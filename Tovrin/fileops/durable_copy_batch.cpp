/*
 * Copies a batch so that it either completes or is undone, with a record on disk for as long as
 * the outcome is open. The record is written before the first copy and rewritten as committed
 * after the last. A failure in between removes the copies made so far and passes on the original
 * error. When that clean-up cannot be confirmed, the record stays and the caller gets a recovery
 * error with its id.
 */
#include "Tovrin/fileops/durable_file_mutation_executor.h"

#include "Tovrin/core/core.h"
#include "Tovrin/fileops/detail/file_mutation_settlement.h"

#include <map>

namespace tovrin {

namespace fs = std::filesystem;

void DurableFileMutationExecutor::copyItems(const std::vector<Move>& moves,
                                            const std::function<void(const Move&, std::int64_t)>& progress,
                                            const std::function<bool()>& isCancelled) const {
    if (!isValidPlan(moves)) throw DurableFileMutationError::invalidPlan();
    if (moves.empty()) return;
    if (!journalDirectory) throw DurableFileMutationError::journalUnavailable("No recovery folder is configured.");

    Intent intent;
    intent.id = Uuid::random();
    intent.createdAt = std::chrono::system_clock::now();
    intent.moves = moves;
    intent.operation = FileMutationOperation::copy;
    const fs::path record = detail::recordPath(*journalDirectory, intent.id);
    try {
        operations.createDirectory(*journalDirectory);
        // The record must be on disk before any destination appears; otherwise an interruption
        // during the copying would leave files that no record mentions. If it cannot be written,
        // nothing is copied.
        operations.writeDataAtomically(encodeFileMutationIntent(intent), record);
    } catch (const std::exception& error) {
        throw DurableFileMutationError::journalUnavailable(error.what());
    }

    // Read before the first copy, so the clean-up can tell a vanished
    // destination from an unmounted volume.
    std::map<std::string, std::string> volumes;
    for (const auto& move : moves) {
        if (auto volume = operations.volumeIdentifier(detail::containingFolder(move.destinationPath)))
            volumes[move.destinationPath] = std::move(*volume);
        else
            volumes.erase(move.destinationPath);
    }

    // Only destinations the copy itself created: one that someone else made
    // after the caller's check is never removed.
    std::vector<const Move*> created;
    try {
        for (const auto& move : moves) {
            try {
                if (progress) {
                    operations.copyItemReporting(
                        move.sourcePath, move.destinationPath, [&](std::int64_t bytes) { progress(move, bytes); },
                        isCancelled);
                } else {
                    operations.copyItem(move.sourcePath, move.destinationPath);
                }
            } catch (const CopyDestinationExistsError&) {
                throw;
            } catch (...) {
                // A copy that failed part way may have left something at the destination, so it is
                // cleaned up like a finished one. The case above is left out because what stands
                // there belongs to someone else.
                created.push_back(&move);
                throw;
            }
            created.push_back(&move);
        }
        // Rewriting the record is still inside the try block: if it fails, all the copies are
        // removed, as after a failed copy.
        intent.committed = true;
        operations.writeDataAtomically(encodeFileMutationIntent(intent), record);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        bool unavailable = false;
        bool removalFailed = false;
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            const Move& move = **it;
            if (operations.fileExists(move.destinationPath)) {
                try {
                    operations.removeItem(move.destinationPath);
                } catch (...) {
                    removalFailed = true;
                }
                continue;
            }
            // A missing destination is fine only if its folder is still the same place. When a
            // stick at /mnt/usb is unmounted, the empty folder may remain, but its volume
            // identifier is now that of the disk below, so the copy may still be on the stick.
            const fs::path folder = detail::containingFolder(move.destinationPath);
            bool cleaned = operations.fileExists(folder);
            if (cleaned) {
                const auto kept = volumes.find(move.destinationPath);
                cleaned = kept == volumes.end() || operations.volumeIdentifier(folder) == kept->second;
            }
            if (!cleaned) unavailable = true;
        }
        // Both checks wait until the loop has tried every created item, and both throw before the
        // record is removed, which keeps it for recovery.
        if (unavailable)
            throw DurableFileMutationError::recoveryRequired(intent.id,
                                                             "The copy destination became unavailable before cleanup.");
        if (removalFailed)
            throw DurableFileMutationError::recoveryRequired(
                intent.id, "A copied item could not be removed after the batch failed.");
        detail::removeRecordQuietly(operations, record);
        std::rethrow_exception(failure);
    }
    detail::removeRecordQuietly(operations, record);
}

}  // namespace tovrin
