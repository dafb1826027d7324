#pragma once
// Batches of file moves and copies that happen completely or not at all. A
// recovery record is written before the first file changes, so the next
// launch can finish or undo a batch a crash interrupted.
//
//   DurableFileMutationExecutor executor{journalFolder, FileMutationOperations::system(), tagDatabase};
//   executor.moveItems({FileMutationMove::make("/a/clip.mov", "/b/clip.mov")});   // throws
//   auto [settled, issues] = executor.recoverInterruptedMutations();             // at launch; never throws
//
// The executor holds no state between calls; batches run synchronously on the
// caller's thread (never the UI thread). Two batches may run at once, each
// with its own record; recovery must not run while a batch is in progress.

#include "Tovrin/fileops/file_mutation_intent.h"
#include "Tovrin/fileops/file_mutation_operations.h"
#include "Tovrin/tags/tags.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

class DurableFileMutationError : public std::runtime_error {
public:
    enum class Kind {
        journalUnavailable = 1,  // message
        recoveryRequired,        // batch identifier, message
        invalidPlan,
    };
    static DurableFileMutationError journalUnavailable(const std::string& message);
    static DurableFileMutationError recoveryRequired(const Uuid& intentId, const std::string& message);
    static DurableFileMutationError invalidPlan();

    Kind kind() const { return m_kind; }
    const std::optional<Uuid>& intentId() const { return m_intentId; }
    const std::string& message() const { return m_message; }
    // what() is the description shown to the user.

    friend bool operator==(const DurableFileMutationError& a, const DurableFileMutationError& b) {
        return a.m_kind == b.m_kind && a.m_intentId == b.m_intentId && a.m_message == b.m_message;
    }

private:
    DurableFileMutationError(Kind kind, std::optional<Uuid> intentId, std::string message, const std::string& description);
    Kind m_kind;
    std::optional<Uuid> m_intentId;
    std::string m_message;
};

class DurableFileMutationExecutor {
public:
    using Move = FileMutationMove;
    using Intent = FileMutationIntent;
    using Operations = FileMutationOperations;
    // Opens the tag store on an existing "user-tags.sqlite"; throws its error.
    using TagStoreOpener = std::function<std::unique_ptr<UserTagRelocationStore>(const std::filesystem::path&)>;
    // The tag database store on the running system's volumes, migrated.
    static std::unique_ptr<UserTagRelocationStore> openUserTagDatabase(const std::filesystem::path& path);

    struct RecoveryIssue {
        std::optional<Uuid> intentID;
        std::string message;
        friend bool operator==(const RecoveryIssue&, const RecoveryIssue&) = default;
    };
    struct RecoveryResult {
        int settled = 0;
        std::vector<RecoveryIssue> issues;
    };

    std::optional<std::filesystem::path> journalDirectory;  // absent: batches needing a record fail
    Operations operations = Operations::system();
    std::optional<std::filesystem::path> userTagDatabase;  // absent: no tag relocation
    TagStoreOpener openTagStore = openUserTagDatabase;

    // Moves every item in order, all or nothing. Throws DurableFileMutationError
    // (invalidPlan, journalUnavailable, recoveryRequired), the tag store's
    // error, or the error that made the batch roll back, unchanged.
    void moveItems(const std::vector<Move>& moves) const;

    // Copies every item in order, all or nothing. progress (may be empty) gets
    // the item as given and its running byte total; isCancelled is consulted
    // only with a progress function. Throws as moveItems, or CancellationError.
    void copyItems(const std::vector<Move>& moves, const std::function<void(const Move&, std::int64_t)>& progress,
                   const std::function<bool()>& isCancelled) const;

    // Settles or preserves every record of the journal folder, in the order of
    // their file names. Never throws; issues is empty exactly when every record
    // settled and was removed.
    RecoveryResult recoverInterruptedMutations() const;

    // The rules every batch and every replayed record must keep: absolute,
    // distinct paths, none used twice (names compared in NFC).
    static bool isValidPlan(const std::vector<Move>& moves);
};

}  // namespace tovrin
