/*
 * Moves a batch of files so that a failure part way leads back to the starting state. A batch is
 * checked for overlapping paths, its tag relocations are planned, and an intent record is written
 * to the journal before the first move. The record is rewritten as the batch advances: once with
 * the observed tag destinations, when there are tags to relocate, and once marked committed. On a
 * failure the moves are undone in reverse and then the tags. The record is removed when the batch
 * ends or is fully undone, and stays on disk when the undo is incomplete.
 */
#include "Tovrin/fileops/durable_file_mutation_executor.h"

#include "Tovrin/fileops/detail/file_mutation_settlement.h"
#include "Tovrin/fileops/detail/file_system_facts.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Canonically equivalent names compare equal; bytes that are no UTF-8 are
// compared as they are.
std::string comparisonKey(const std::string& path) {
    // The prefix keeps raw byte names apart from normalized ones: an absolute path starts with
    // "/", so a key starting with \x01 cannot equal the key of a valid UTF-8 path.
    if (!json::isValidUtf8(path)) return std::string("\x01") + path;
    UErrorCode status = U_ZERO_ERROR;
    // An "é" stored as one code point and an "é" stored as "e" plus a combining accent get the
    // same key here. The key serves comparison only; the moves keep the path bytes they were
    // given. If ICU reports an error, the path itself is the key.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return path;
    const icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(path), status);
    if (U_FAILURE(status)) return path;
    std::string key;
    normalized.toUTF8String(key);
    return key;
}

std::string describe(const std::exception& error) { return error.what(); }

}  // namespace

// The description becomes what(), while the bare message is stored separately and takes part in
// operator==. An invalid plan carries neither an identifier nor a message.
DurableFileMutationError::DurableFileMutationError(Kind kind, std::optional<Uuid> intentId, std::string message,
                                                   const std::string& description)
    : std::runtime_error(description), m_kind(kind), m_intentId(intentId), m_message(std::move(message)) {}

DurableFileMutationError DurableFileMutationError::journalUnavailable(const std::string& message) {
    return {Kind::journalUnavailable, std::nullopt, message,
            "The file operation could not create its recovery record: " + message};
}

DurableFileMutationError DurableFileMutationError::recoveryRequired(const Uuid& intentId, const std::string& message) {
    return {Kind::recoveryRequired, intentId, message, "The file operation was interrupted and needs recovery: " + message};
}

DurableFileMutationError DurableFileMutationError::invalidPlan() {
    return {Kind::invalidPlan, std::nullopt, {}, "The file operation contains an invalid or overlapping path."};
}

std::unique_ptr<UserTagRelocationStore> DurableFileMutationExecutor::openUserTagDatabase(const fs::path& path) {
    return openUserTagStore(path);
}

// Sources and destinations share one set, so a chain is refused as well as a plain duplicate: with
// /a to /b and /b to /c, the second move fails because /b was already inserted as a destination.
// An empty plan is valid.
bool DurableFileMutationExecutor::isValidPlan(const std::vector<Move>& moves) {
    std::set<std::string> seen;
    for (const auto& move : moves) {
        // A NUL byte would cut a path short at the system call, onto another file.
        if (!isAbsolutePathText(move.sourcePath) || !isAbsolutePathText(move.destinationPath)) return false;
        const std::string source = comparisonKey(move.sourcePath);
        const std::string destination = comparisonKey(move.destinationPath);
        if (source == destination) return false;
        if (!seen.insert(source).second) return false;
        if (!seen.insert(destination).second) return false;
    }
    return true;
}

// Everything that can fail without touching a file comes first: the plan check, opening the tag
// store, planning relocations and writing the record. An exception from any of these leaves the
// files where they were.
void DurableFileMutationExecutor::moveItems(const std::vector<Move>& moves) const {
    if (!isValidPlan(moves)) throw DurableFileMutationError::invalidPlan();
    if (moves.empty()) return;

    const std::unique_ptr<UserTagRelocationStore> tags = detail::openTagStoreIfPresent(*this);
    std::vector<UserTagRelocationStore::Relocation> relocations;
    if (tags) {
        std::vector<UserTagRelocationStore::MovedItem> items;
        for (const auto& move : moves) items.push_back({move.sourcePath, move.destinationPath});
        // Without a store the list stays empty, which is what makes the later uses of tags behind
        // a non-empty check valid.
        relocations = tags->planRelocations(items);
    }

    // One rename on one volume and one mount needs no record: it happens or not.
    bool needsRecord = true;
    // A record is skipped only when both the volume and the mount are known and equal for the
    // source and the destination folder. The folder is asked because the destination itself is not
    // expected to exist yet. An identifier that cannot be obtained, or a missing mountIdentifier
    // function, leaves needsRecord true.
    if (moves.size() == 1) {
        const fs::path source = moves[0].sourcePath;
        const fs::path folder = detail::containingFolder(moves[0].destinationPath);
        const auto sourceVolume = operations.volumeIdentifier(source);
        const auto folderVolume = operations.volumeIdentifier(folder);
        const auto sourceMount = operations.mountIdentifier ? operations.mountIdentifier(source) : std::nullopt;
        const auto folderMount = operations.mountIdentifier ? operations.mountIdentifier(folder) : std::nullopt;
        needsRecord = !(sourceVolume && folderVolume && *sourceVolume == *folderVolume && sourceMount && folderMount &&
                        *sourceMount == *folderMount);
    }
    // Even a single rename needs a record when tags must follow it, because the file and the
    // database change in two separate steps and an interruption could fall between them.
    if (!needsRecord && relocations.empty()) {
        operations.moveItem(moves[0].sourcePath, moves[0].destinationPath);
        return;
    }

    if (!journalDirectory) throw DurableFileMutationError::journalUnavailable("No recovery folder is configured.");
    Intent intent;
    intent.id = Uuid::random();
    intent.createdAt = std::chrono::system_clock::now();
    intent.moves = moves;
    intent.operation = FileMutationOperation::move;
    intent.tagRelocations = relocations;
    const fs::path record = detail::recordPath(*journalDirectory, intent.id);
    // No file has moved yet, so a standard exception here is reported as an unavailable journal
    // and needs no rollback.
    try {
        operations.createDirectory(*journalDirectory);
        operations.writeDataAtomically(encodeFileMutationIntent(intent), record);
    } catch (const std::exception& error) {
        throw DurableFileMutationError::journalUnavailable(describe(error));
    }

    // The items the rollback must examine: those the batch reached, less a
    // failed one that provably changed nothing (its destination was taken or
    // its source missing), so a foreign file is never reported as ours.
    std::size_t reached = 0;
    try {
        for (const auto& move : moves) {
            // Counted before the attempt, so a move that fails half way is still examined. If the
            // third of five moves fails with an I/O error, reached is 3; if it fails because its
            // destination exists, reached drops back to 2.
            ++reached;
            try {
                operations.moveItem(move.sourcePath, move.destinationPath);
            } catch (const std::system_error& error) {
                if (error.code() == std::errc::file_exists || error.code() == std::errc::no_such_file_or_directory)
                    --reached;
                throw;
            }
        }
        if (!intent.tagRelocations.empty()) {
            // The destinations can be observed only once the files are there. The updated record
            // is written before the database changes, so what is on disk already describes the
            // relocations about to be applied.
            intent.tagRelocations =
                UserTagRelocationStore::observeRelocationDestinations(intent.tagRelocations, tags->volumes());
            operations.writeDataAtomically(encodeFileMutationIntent(intent), record);
            tags->applyRelocations(intent.tagRelocations, true);
        }
        intent.committed = true;
        // This write is inside the try block: if it fails, the files and tags already changed are
        // rolled back too.
        operations.writeDataAtomically(encodeFileMutationIntent(intent), record);
    } catch (...) {
        // Held so that the error that stopped the batch can be rethrown unchanged after the
        // rollback, which catches exceptions of its own.
        const std::exception_ptr failure = std::current_exception();
        const Intent undone = [&] {
            Intent copy = intent;
            copy.committed = false;
            return copy;
        }();
        const auto messages = detail::moveRollback(*this, undone, reached);
        // Throwing here skips the removal below, so the record stays in the journal for a later
        // recovery.
        if (!messages.empty())
            throw DurableFileMutationError::recoveryRequired(intent.id, detail::joinedMessages(messages));
        detail::removeRecordQuietly(operations, record);
        std::rethrow_exception(failure);
    }
    detail::removeRecordQuietly(operations, record);
}

namespace detail {

fs::path recordPath(const fs::path& journal, const Uuid& id) { return journal / fileMutationRecordName(id); }

// A bare name such as "clip.mov" has an empty parent path and yields "/", so callers get a
// non-empty folder.
fs::path containingFolder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? fs::path("/") : parent;
}

// A null result means there is no database to update: none is configured, or stat fails on its
// path. A database that is present but has no opener is an error instead.
std::unique_ptr<UserTagRelocationStore> openTagStoreIfPresent(const DurableFileMutationExecutor& executor) {
    if (!executor.userTagDatabase) return nullptr;
    struct stat info {};
    if (::stat(executor.userTagDatabase->c_str(), &info) != 0) return nullptr;
    if (!executor.openTagStore) throw UserTagError(UserTagError::Kind::invalidSource);
    return executor.openTagStore(*executor.userTagDatabase);
}

// Without a recorded size and modification time there is no evidence that the file is the one
// moved, so the answer is false and the rollback leaves it alone. lstat judges a symbolic link by
// itself, not by its target.
bool destinationMatches(const FileMutationMove& move) {
    if (!move.expectedFileSize || !move.expectedModificationSeconds) return false;
    struct stat info {};
    if (::lstat(move.destinationPath.c_str(), &info) != 0) return false;
    if (std::int64_t(info.st_size) != *move.expectedFileSize) return false;
    const double seconds = modificationSeconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return sameModificationTime(*move.expectedModificationSeconds, seconds, containingFolder(move.sourcePath),
                                move.destinationPath);
}

// Undoes moves from last to first, going by what exists on disk rather than by what was attempted.
// Doubtful cases add a message and leave the files untouched, and the loop goes on so the other
// items still get their chance. An empty result means the batch is fully undone; without a value
// for examined, the whole list is checked.
std::vector<std::string> moveRollback(const DurableFileMutationExecutor& executor, const FileMutationIntent& intent,
                                      std::optional<std::size_t> examined) {
    const auto& ops = executor.operations;
    std::vector<std::string> messages;
    const std::size_t count = std::min(examined.value_or(intent.moves.size()), intent.moves.size());
    // Skips the moves that were not reached: with five moves and a count of 3, the reverse
    // iterator advances by 2 and starts at index 2.
    for (auto it = intent.moves.rbegin() + std::ptrdiff_t(intent.moves.size() - count); it != intent.moves.rend(); ++it) {
        const bool source = ops.fileExists(it->sourcePath);
        const bool destination = ops.fileExists(it->destinationPath);
        if (source && destination) {
            messages.emplace_back("Both source and destination exist; both copies were preserved.");
        } else if (source) {
            // Where it began.
        } else if (!destination) {
            messages.emplace_back("Neither source nor destination is currently available.");
        } else if (!destinationMatches(*it)) {
            messages.emplace_back("The destination no longer matches the recorded source; it was preserved.");
        } else {
            try {
                ops.moveItem(it->destinationPath, it->sourcePath);
            } catch (...) {
                messages.emplace_back("A moved item could not be returned to its source.");
            }
        }
    }
    // Tags go back only when the files did; otherwise they would point at sources that may not
    // hold the files.
    if (messages.empty()) {
        if (auto message = settleTagRelocations(executor, intent, false)) messages.push_back(std::move(*message));
    }
    return messages;
}

// Applies the relocations when forward is true and reverts them when it is false. Failures come
// back as a message instead of an exception, and a missing database counts as one, because
// relocations were planned against it.
std::optional<std::string> settleTagRelocations(const DurableFileMutationExecutor& executor,
                                                const FileMutationIntent& intent, bool forward) {
    if (intent.tagRelocations.empty()) return std::nullopt;
    try {
        const auto tags = openTagStoreIfPresent(executor);
        if (!tags) return kTagsNeedRecovery;
        tags->applyRelocations(intent.tagRelocations, forward);
        return std::nullopt;
    } catch (...) {
        return kTagsNeedRecovery;
    }
}

std::string joinedMessages(const std::vector<std::string>& messages) {
    std::string text;
    for (const auto& message : messages) {
        if (!text.empty()) text += ' ';
        text += message;
    }
    return text;
}

// Failing to delete the record does not turn a settled batch into an error; the record then simply
// remains in the journal.
void removeRecordQuietly(const FileMutationOperations& operations, const fs::path& record) {
    try {
        operations.removeItem(record);
    } catch (...) {
    }
}

}  // namespace detail
}  // namespace tovrin
