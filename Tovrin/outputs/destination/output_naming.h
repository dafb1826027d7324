#pragma once
// Free names for export outputs and the hidden partial file each output is
// written under before it takes its name.
//
//   auto planned = availableOutputURL("/Exports", "Talk", "mov");   // "/Exports/Talk 1.mov" when "Talk.mov" exists
//   auto partial = partialOutputURL(planned);                      // "/Exports/.tovrin-partial-<UUID>.mov"
//   auto saved = movePartialOutput(partial, planned, "Talk");       // never replaces anything
//
// A name counts as free only when nothing is at the media path and nothing
// at its transcript sidecar path ("<name>.transcript.json"), because the
// export writes that sidecar beside the output and removes it again when
// the export fails. Blocking file-system calls: any thread but the main one.

#include "Tovrin/core/file_operations.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace tovrin {

class OutputNamingError : public std::runtime_error {
public:
    enum class Case { noAvailableFilename = 1 };
    explicit OutputNamingError(Case kind);
    Case kind() const { return m_kind; }

private:
    Case m_kind;
};

inline constexpr const char* kPartialOutputPrefix = ".tovrin-partial-";
// Base name, then base name + " 1" ... " 999".
inline constexpr int kMaximumOutputNameSuffix = 999;

// Whether the name is free for an output: nothing (not even a dangling link)
// at the path or at its sidecar path. An unreadable path counts as taken.
bool isOutputNameFree(const std::filesystem::path& path);

// The first free "<base>.<extension>", "<base> 1.<extension>" ... "<base> 999.<extension>"
// in folder; throws OutputNamingError when all are taken. An empty extension
// gives names without a dot.
std::filesystem::path availableOutputURL(const std::filesystem::path& folder, const std::string& baseName,
                                         const std::string& extension);

// ".tovrin-partial-<new UUID>" beside planned, with planned's extension when it has one.
std::filesystem::path partialOutputURL(const std::filesystem::path& planned);

// Moves partial to planned without ever replacing anything. When planned (or
// its sidecar) is taken by then, takes the next free name of baseName in
// planned's folder with planned's extension and tries again: three moves at
// most. Returns where the file now is. Throws std::system_error for any other
// move failure, OutputNamingError when no name is free or the third move
// finds its name taken too.
std::filesystem::path movePartialOutput(const std::filesystem::path& partial, const std::filesystem::path& planned,
                                        const std::string& baseName,
                                        const std::shared_ptr<FileOperations>& files = FileOperations::system());

}  // namespace tovrin
