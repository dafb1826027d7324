#pragma once
// Why a file could not be made readable, and the one text the user sees for
// it. Errors from the file system and from storage providers arrive as a
// domain and a code; the mapping below turns them into a reason.
//
//   FileAccessError::fromError({ErrorDomain::posix, ENOENT, "No such file"}).reason.kind  -> missing
//   FileAccessError{FileAvailabilityFailureReason::of(Kind::offline)}.errorDescription()

#include "Tovrin/files/files.h"

#include <filesystem>
#include <string>

namespace tovrin {

// An error as a backend reports it. POSIX codes are errno values of this
// system; the Cocoa and URL-loading codes are kept as data for backends that
// speak them (providers, test fakes).
struct FileAccessSystemError {
    enum class Domain { posix = 1, cocoa, urlLoading, other };
    Domain domain = Domain::other;
    long code = 0;
    std::string description;  // localised; becomes a provider error's message

    friend bool operator==(const FileAccessSystemError&, const FileAccessSystemError&) = default;
};

// Equal when the URLs and the reasons are equal (a provider error's message
// included).
struct FileAccessError {
    FileAvailabilityFailureReason reason;
    std::filesystem::path url = {};  // the file, as the caller named it

    static FileAccessError fromError(const FileAccessSystemError& error, std::filesystem::path url = {});
    std::string errorDescription() const;

    friend bool operator==(const FileAccessError&, const FileAccessError&) = default;
};

// Shown when a file could not be prepared and no better reason is known.
inline constexpr const char* kFilePreparationFailedText = "The file could not be prepared for reading.";

}  // namespace tovrin
