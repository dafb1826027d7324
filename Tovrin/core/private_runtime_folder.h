#pragma once
// The process's private folder for runtime files (chunks of speech, the
// silent clock of a preview): "$XDG_RUNTIME_DIR/tovrin", made 0700, or a
// 0700 folder from mkdtemp when there is no runtime folder
// ("$TMPDIR/tovrin-transcription-XXXXXX", gone at exit).
// A folder there that is a symbolic link, not a folder, or owned by someone
// else is refused. Files in it are created exclusively with mode 0600.
//
//   auto folder = PrivateRuntimeFolder::privateFolder();   // throws
//   auto path = PrivateRuntimeFolder::createFile(folder, "tovrin-transcription-", "m4a");

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrin {

struct PrivateRuntimeFolderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace PrivateRuntimeFolder {

// From the environment; the fallback folder is made once per process, after
// the sweep below, with a note of its process, and removed at exit.
std::filesystem::path privateFolder();
// Removes this user's "tovrin-transcription-XXXXXX" folders in
// temporaryFolder whose process is gone. Never throws.
void sweepAbandonedFolders(const std::filesystem::path& temporaryFolder);
// "<runtimeFolder>/tovrin", made or checked. Throws PrivateRuntimeFolderError.
std::filesystem::path folderInRuntimeDirectory(const std::filesystem::path& runtimeFolder);
// A new empty file "<prefix><UUID>.<extension>", 0600. Throws PrivateRuntimeFolderError.
std::filesystem::path createFile(const std::filesystem::path& folder, const std::string& prefix,
                                 const std::string& extension);
// A new name of that form that is not created.
std::filesystem::path makeFileName(const std::filesystem::path& folder, const std::string& prefix,
                                   const std::string& extension);

}  // namespace PrivateRuntimeFolder

// Removes a temporary file, or a temporary folder with everything in it
// (symbolic links are removed, never followed), and ignores every failure (a
// missing path is none).
void removeTemporaryFile(const std::filesystem::path& path);

}  // namespace tovrin
