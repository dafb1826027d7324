#pragma once
// Atomic file replacement: the new bytes go to a temporary file in the same
// folder, which is fsync'd, renamed over the target, and the folder fsync'd.
// Readers see the old file or the new one, never a mix; a failure leaves the
// old file untouched and removes the temporary.
//
//   if (auto err = writeFileAtomically(path, bytes, 0600)) log(err.message());

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tovrin {

struct AtomicWriteOptions {
    // Mode of the new file (before umask is not applied: the mode is set with fchmod).
    unsigned mode = 0644;
    // Create missing parent folders with this mode; 0 means do not create them.
    unsigned createParentsMode = 0;
};

// Returns an empty error_code on success, else the errno of the failing step.
std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    const AtomicWriteOptions& options = {});

// Reads a whole file; returns the errno on failure.
std::error_code readFile(const std::filesystem::path& path, std::string& out);

}  // namespace tovrin
