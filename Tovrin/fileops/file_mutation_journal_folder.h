#pragma once
// Where recovery records live. The application's folder in the support folder
// is the one replayed at launch; executors that services build for
// themselves journal into a folder private to the process.
//
//   auto journal = applicationFileMutationJournal(supportFolder);
//   auto mine = processFileMutationJournal(error);   // $XDG_RUNTIME_DIR/tovrin/TovrinFileMutationJournal/<pid>
//                                                    // or $TMPDIR/TovrinFileMutationJournal-XXXXXX/<pid>

#include "Tovrin/fileops/durable_file_mutation_executor.h"
#include "TovrinIntelligenceCore/foundation/process_start_time.h"

#include <filesystem>
#include <system_error>

namespace tovrin {

inline constexpr const char* kFileMutationJournalFolderName = "file-mutation-journal";
inline constexpr const char* kProcessFileMutationJournalFolderName = "TovrinFileMutationJournal";

// supportFolder / "file-mutation-journal" (not created here).
std::filesystem::path applicationFileMutationJournal(const std::filesystem::path& supportFolder);

// The process's own journal folder, created 0700 with a hidden note of the
// process's start time: under $XDG_RUNTIME_DIR/tovrin when it is set, else in
// an mkdtemp folder of the temporary directory; one per process. Its first
// call first settles what processes now gone left there. At exit the folder
// is removed unless it still holds records. A folder that is a link or
// belongs to another user is refused. Empty path and error on failure.
std::filesystem::path processFileMutationJournal(std::error_code& error);

// Settles the journals that processes now gone left under runtimeFolder
// (normally $XDG_RUNTIME_DIR/tovrin): a folder is taken only when no live
// process has its pid and recorded start time. A folder left without records
// is removed. Never throws; the issues are those recovery reported.
DurableFileMutationExecutor::RecoveryResult settleAbandonedProcessJournals(
    const std::filesystem::path& runtimeFolder,
    const DurableFileMutationExecutor::Operations& operations = DurableFileMutationExecutor::Operations::system());

// The same for the "TovrinFileMutationJournal-XXXXXX" folders of this user in
// temporaryFolder (used without a runtime folder); a folder left empty goes.
DurableFileMutationExecutor::RecoveryResult settleAbandonedTemporaryProcessJournals(
    const std::filesystem::path& temporaryFolder,
    const DurableFileMutationExecutor::Operations& operations = DurableFileMutationExecutor::Operations::system());

}  // namespace tovrin
