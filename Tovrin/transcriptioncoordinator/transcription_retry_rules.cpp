/*
 * Decides cheapest first: the status, then the file, then its folder, so the disk is read only for
 * failed and partial entries.
 */
#include "Tovrin/transcriptioncoordinator/transcription_retry_rules.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_selection.h"

#include <sys/stat.h>

namespace tovrin {

RetryVisit retryVisitFor(const std::string& path, const TranscriptStatus& status,
                         const std::set<std::string>& enabledDirectories) {
    using Kind = TranscriptStatus::Kind;
    if (status.kind() != Kind::failed && status.kind() != Kind::partial) return {};
    struct stat info {};
    // lstat looks at a link itself, so a dangling link still counts as present.
    if (::lstat(path.c_str(), &info) != 0) return {RetryVisit::Action::forgetStatus, {}};
    const auto parent = parentDirectoryPath(path);
    // An unresolvable parent is looked up as written.
    auto folder = resolvedFilePath(parent).value_or(parent);
    const auto action = enabledDirectories.contains(folder) ? RetryVisit::Action::requeue : RetryVisit::Action::keepStatus;
    return {action, std::move(folder)};
}

}  // namespace tovrin
