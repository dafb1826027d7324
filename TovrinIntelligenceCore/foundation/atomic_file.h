#pragma once
// Atomic file replacement: the new bytes go to a temporary file in the same
// folder, which is fsync'd, renamed over the target, and the folder fsync'd.
// Readers see the old file or the new one, never a mix; a failure leaves the
// old file untouched and removes the temporary. The temporary is named
// "." + name + ".tmp-XXXXXX", the name cut short (between UTF-8 characters)
// where that would pass the folder's name limit, so any name the folder
// takes can be written.
//
//   if (auto err = writeFileAtomically(path, bytes, 0600)) log(err.message());

#include <cstddef>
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

// What the temporary's name adds to the target's: "." before it and ".tmp-XXXXXX" after.
inline constexpr std::size_t kAtomicWriteTemporaryNameExtraBytes = 12;

// Returns an empty error_code on success, else the errno of the failing step.
std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    const AtomicWriteOptions& options = {});

// Opens path for reading when it is a regular file (a final link followed),
// for the support files, journals and histories we read: a FIFO, device or
// socket in their place must neither block the open nor feed endless bytes.
// Returns the descriptor (close-on-exec, blocking reads), or -1 with error
// set: the errno of stat/open, EISDIR for a folder, EINVAL for any other
// kind of file. Any thread.
int openRegularFileForReading(const std::filesystem::path& path, std::error_code& error);

// Reads a whole regular file (through openRegularFileForReading); returns
// the errno on failure and leaves out unchanged.
std::error_code readFile(const std::filesystem::path& path, std::string& out);

// Writes every byte to a blocking descriptor, going on after EINTR and short
// writes; returns the errno of the write that failed (EIO for one that wrote nothing).
std::error_code writeAllToDescriptor(int fd, std::string_view bytes);

}  // namespace tovrin
