#pragma once
// What the file access coordinator asks of the file system: a quick probe of
// a file's availability, making its content readable, and cancelling that.
//
//   backend.prepareForReading(url, stop.get_token(), [](FilePreparationResult result) {
//       if (auto* readable = std::get_if<std::filesystem::path>(&result)) ...
//   });
//   backend.cancelPreparation(url);   // the read above ends with FilePreparationCancelled

#include "Tovrin/browser/file_access_error.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <variant>

namespace tovrin {

// A preparation or a caller's wait that ended because it was cancelled. Not a
// FileAccessError, so callers can tell their own cancellation apart.
struct FileAccessCancelled {
    std::string description() const { return "cancelled"; }
    friend bool operator==(const FileAccessCancelled&, const FileAccessCancelled&) = default;
};

// The end of one backend preparation: the URL to read, a mapped error, an
// error still to be mapped, or a cancellation.
using FilePreparationResult =
    std::variant<std::filesystem::path, FileAccessError, FileAccessSystemError, FileAccessCancelled>;

class FileAccessBackend {
public:
    using Completion = std::function<void(FilePreparationResult)>;

    virtual ~FileAccessBackend() = default;

    // The file's state now. Synchronous and cheap; never reads content.
    virtual FileAvailabilityState availability(const std::filesystem::path& url) = 0;

    // Makes the file's content available. Calls done exactly once, on any
    // thread (possibly before returning). A stop request on stop, or
    // cancelPreparation for the same path, ends a running read.
    virtual void prepareForReading(const std::filesystem::path& url, std::stop_token stop, Completion done) = 0;

    // Cancels the running preparation of that path, if any.
    virtual void cancelPreparation(const std::filesystem::path& url) = 0;
};

}  // namespace tovrin
