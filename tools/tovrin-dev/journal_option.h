#pragma once
// --journal DIR, shared by the file-action commands: the executor journals there,
// else in this process's own journal folder.
#include "command_registry.h"

#include "Tovrin/fileops/fileops.h"

#include <filesystem>
#include <system_error>

namespace tovrin::dev {

inline DurableFileMutationExecutor executorWithJournalOption(const Arguments& a) {
    DurableFileMutationExecutor executor;
    if (const auto journal = a.value("journal")) {
        executor.journalDirectory = std::filesystem::path(*journal);
        return executor;
    }
    std::error_code error;
    const auto folder = fileMutationJournalDirectory(error);
    if (error || folder.empty()) throw CommandError("no journal folder: " + error.message());
    executor.journalDirectory = folder;
    return executor;
}

}  // namespace tovrin::dev
