/*
 * Replays the journal left by moves and copies that did not finish cleaning up.
 * recoverInterruptedMutations lists the ".json" records, decodes and validates each one, and hands
 * the good ones to settle, which picks a path by operation and by whether the batch was committed.
 * Uncommitted work is undone, while committed work is checked and, for moves, followed by its tag
 * relocations. The paths report through a list of messages: an empty list lets the record be
 * deleted, and a non-empty one keeps the record on disk and becomes an issue in the result.
 */
#include "Tovrin/fileops/durable_file_mutation_executor.h"

#include "Tovrin/fileops/detail/file_mutation_settlement.h"
#include "Tovrin/fileops/detail/file_system_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInvalidRecord = "A file-mutation recovery record is invalid and was preserved.";

// Asks relocatedPath where this one move would take the observed source, and accepts only the
// exact destination in the record.
bool coversRelocation(const FileMutationMove& move, const UserTagRelocationStore::Relocation& relocation) {
    return UserTagRelocationStore::relocatedPath(relocation.observedSource.path, {move.sourcePath, move.destinationPath}) ==
           relocation.destinationPath;
}

// A copy may carry no relocations at all. For a move, ids must be unique, the observed source must
// be the same item as the one before the move, and some move in the batch must account for the new
// path.
bool validRelocations(const FileMutationIntent& intent) {
    if (intent.operation == FileMutationOperation::copy) return intent.tagRelocations.empty();
    std::set<Uuid> ids;
    for (const auto& relocation : intent.tagRelocations)
        if (!ids.insert(relocation.before.id).second) return false;
    for (const auto& relocation : intent.tagRelocations) {
        if (relocation.observedSource.id != relocation.before.id ||
            !relocation.before.hasSameIdentity(relocation.observedSource))
            return false;
        // none_of is true for an empty list, so a relocation in a record without moves is refused
        // too.
        if (std::none_of(intent.moves.begin(), intent.moves.end(),
                         [&](const FileMutationMove& move) { return coversRelocation(move, relocation); }))
            return false;
        // The destination observation is optional and its absence is valid. When present, it must
        // agree with the source in size and time, since a move changes neither.
        if (const auto& destination = relocation.destinationObservation) {
            if (destination->id != relocation.before.id || destination->path != relocation.destinationPath ||
                destination->byteCount != relocation.observedSource.byteCount ||
                destination->modifiedAt != relocation.observedSource.modifiedAt)
                return false;
        }
    }
    return true;
}

// lstat of path with exactly the size and modification time expected.
bool matchesExpectations(const std::string& path, const FileMutationMove& move, const std::string& expectedPlace) {
    // Size and time are dereferenced below without a test, so the caller must first check that
    // both were recorded.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (std::int64_t(info.st_size) != *move.expectedFileSize) return false;
    return detail::sameModificationTime(*move.expectedModificationSeconds,
                                        modificationSeconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec),
                                        expectedPlace, path);
}

// Changes no files. The one state that passes is source gone, destination present and matching the
// record; if both paths exist, or neither does, the move gets a message.
std::vector<std::string> committedMoveCheck(const DurableFileMutationExecutor& executor, const FileMutationIntent& intent) {
    std::vector<std::string> messages;
    for (const auto& move : intent.moves) {
        const bool source = executor.operations.fileExists(move.sourcePath);
        const bool destination = executor.operations.fileExists(move.destinationPath);
        if (source || !destination)
            messages.emplace_back("A committed move does not have exactly one destination copy.");
        else if (!detail::destinationMatches(move))
            messages.emplace_back("A committed destination no longer matches its recorded source.");
    }
    return messages;
}

// Only existence is tested here, because a committed copy leaves its source in place and either
// file may have been edited since.
std::vector<std::string> committedCopyCheck(const DurableFileMutationExecutor& executor, const FileMutationIntent& intent) {
    std::vector<std::string> messages;
    for (const auto& move : intent.moves) {
        if (!executor.operations.fileExists(move.sourcePath) || !executor.operations.fileExists(move.destinationPath))
            messages.emplace_back("A committed copy does not have both source and destination.");
    }
    return messages;
}

// Undoes a copy batch that never committed by removing destinations proven to be complete copies.
// A destination without that proof stays and yields a message, so unrelated or half-written data
// is not deleted.
std::vector<std::string> interruptedCopySettlement(const DurableFileMutationExecutor& executor,
                                                   const FileMutationIntent& intent) {
    const auto& ops = executor.operations;
    std::vector<std::string> messages;
    // Undo runs from the last recorded item back to the first.
    for (auto it = intent.moves.rbegin(); it != intent.moves.rend(); ++it) {
        const FileMutationMove& move = *it;
        const bool destination = ops.fileExists(move.destinationPath);
        const bool source = ops.fileExists(move.sourcePath);
        if (destination) {
            // Only a regular file whose copy carries the source's exact size and
            // time is proven complete; a partial copy has not got its time yet.
            const bool proven = source && move.expectedIsDirectory == false && move.expectedFileSize &&
                                move.expectedModificationSeconds &&
                                matchesExpectations(move.sourcePath, move, move.sourcePath) &&
                                matchesExpectations(move.destinationPath, move, move.sourcePath);
            if (!proven) {
                messages.emplace_back("An interrupted copy could not be proven complete; both paths were preserved.");
                continue;
            }
            // A failed removal becomes a message, so the remaining items are still handled and the
            // record is kept.
            try {
                ops.removeItem(move.destinationPath);
            } catch (...) {
                messages.emplace_back("An interrupted copied item could not be removed safely.");
            }
            continue;
        }
        // A missing destination means "nothing to undo" only if its folder can be seen; on an
        // absent volume the copy may still exist. With the folder and the source both present, no
        // message is added.
        if (!ops.fileExists(detail::containingFolder(move.destinationPath)))
            messages.emplace_back("The copy destination is unavailable; the record was kept until it returns.");
        else if (!source)
            messages.emplace_back("Neither copy source nor destination is currently available.");
    }
    return messages;
}

// The caller deletes the record when this returns an empty list, so every unresolved state must
// yield a message.
std::vector<std::string> settle(const DurableFileMutationExecutor& executor, const FileMutationIntent& intent) {
    if (intent.operation == FileMutationOperation::move) {
        if (!intent.committed) return detail::moveRollback(executor, intent);
        auto messages = committedMoveCheck(executor, intent);
        // Tags follow the files only once all moves in the batch have checked out; one bad move
        // leaves them for a later run.
        if (messages.empty()) {
            if (auto message = detail::settleTagRelocations(executor, intent, true)) messages.push_back(*message);
        }
        return messages;
    }
    return intent.committed ? committedCopyCheck(executor, intent) : interruptedCopySettlement(executor, intent);
}

// Lets an issue name a record that could not be decoded, by parsing the file name without its
// extension as the id.
std::optional<Uuid> idFromFileName(const fs::path& file) { return Uuid::parse(file.stem().string()); }

}  // namespace

// Without a journal folder there is nothing to recover, and the result stays empty. A folder that
// cannot be listed gives one issue without an id, as no single record is to blame.
DurableFileMutationExecutor::RecoveryResult DurableFileMutationExecutor::recoverInterruptedMutations() const {
    RecoveryResult result;
    if (!journalDirectory) return result;
    std::vector<fs::path> entries;
    try {
        if (!operations.fileExists(*journalDirectory)) return result;
        entries = operations.directoryContents(*journalDirectory);
    } catch (const std::exception& error) {
        result.issues.push_back({std::nullopt, error.what()});
        return result;
    }
    // Just the last extension counts: "x.json" is kept, "x.json.tmp" is dropped.
    std::erase_if(entries, [](const fs::path& entry) { return entry.extension() != ".json"; });
    // Directory listings have no fixed order; sorting by name makes the order of settling and of
    // issues repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

    for (const auto& file : entries) {
        FileMutationIntent intent;
        bool valid = false;
        try {
            intent = decodeFileMutationIntent(operations.readData(file));
            // Schema versions 2, 3 and 4 are accepted. The plan and relocations are checked before
            // anything on disk is touched, and a read or decode error counts as invalid.
            valid = intent.schemaVersion >= 2 && intent.schemaVersion <= 4 && isValidPlan(intent.moves) &&
                    validRelocations(intent);
        } catch (...) {
            valid = false;
        }
        if (!valid) {
            result.issues.push_back({idFromFileName(file), kInvalidRecord});
            continue;
        }
        std::vector<std::string> messages;
        try {
            messages = settle(*this, intent);
        } catch (const std::exception& error) {
            // The injected table may throw where the system one answers.
            messages.emplace_back(error.what());
        }
        if (!messages.empty()) {
            // The record file is left where it is, so the next run tries again.
            result.issues.push_back({intent.id, detail::joinedMessages(messages)});
            continue;
        }
        // Removing the record comes last: if the process stops before this, the next run finds the
        // record and settles it again. The count rises only after the removal succeeds.
        try {
            operations.removeItem(file);
            ++result.settled;
        } catch (...) {
            result.issues.push_back({intent.id, "Recovery settled, but its record could not be removed."});
        }
    }
    return result;
}

}  // namespace tovrin
