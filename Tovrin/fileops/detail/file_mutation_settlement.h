#pragma once
// Steps shared by the move and copy batches and by recovery.

#include "Tovrin/fileops/durable_file_mutation_executor.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrin::detail {

inline constexpr const char* kTagsNeedRecovery = "Media tags need recovery; the file-mutation record was preserved.";

std::filesystem::path recordPath(const std::filesystem::path& journal, const Uuid& id);

// The tag store when a tag database is configured and its file exists
// (asked of the disk directly); nullptr otherwise. Throws the opener's error.
std::unique_ptr<UserTagRelocationStore> openTagStoreIfPresent(const DurableFileMutationExecutor& executor);

// Both expectations present, lstat of the destination succeeds, and its size
// and modification time equal them.
bool destinationMatches(const FileMutationMove& move);

// Items last to first: each returned to its source when it matches; then, when
// no item added a message, the tag relocations reverted. examined limits the
// items to the first ones (those a failed batch reached); all when absent.
std::vector<std::string> moveRollback(const DurableFileMutationExecutor& executor, const FileMutationIntent& intent,
                                      std::optional<std::size_t> examined = std::nullopt);

// Applies (forward) or reverts the record's relocations; at most one message.
std::optional<std::string> settleTagRelocations(const DurableFileMutationExecutor& executor,
                                                const FileMutationIntent& intent, bool forward);

std::string joinedMessages(const std::vector<std::string>& messages);

// Removes a batch's record; one that cannot go stays, and the next launch
// settles it again as it says.
void removeRecordQuietly(const FileMutationOperations& operations, const std::filesystem::path& record);

// The path with its last component removed.
std::filesystem::path containingFolder(const std::string& path);

}  // namespace tovrin::detail
