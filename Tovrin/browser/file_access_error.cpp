/*
 * Turns a system error, given as a domain and a code, into one failure reason, and a failure
 * reason into the sentence the user reads. fromError takes the reason from reasonOf and then adds
 * the URL, which the helpers leave empty. A code without a mapping becomes a provider error
 * carrying the system's own description, and errorDescription later shows that text in preference
 * to its generic one.
 */
#include "Tovrin/browser/file_access_error.h"

#include <cerrno>

namespace tovrin {
namespace {

using Kind = FileAvailabilityFailureReason::Kind;

FileAccessError withKind(Kind kind) { return {FileAvailabilityFailureReason::of(kind)}; }

FileAccessError providerError(const FileAccessSystemError& error) {
    return {FileAvailabilityFailureReason::providerError(error.description)};
}

FileAccessError reasonOf(const FileAccessSystemError& error) {
    // A code has meaning only within its domain: 4 under cocoa gives missing, while the same 4
    // under urlLoading ends as a provider error.
    switch (error.domain) {
    case FileAccessSystemError::Domain::cocoa:
        switch (error.code) {
        case 4:
        case 260: return withKind(Kind::missing);
        case 257: return withKind(Kind::permissionDenied);
        case 259: return withKind(Kind::corrupt);
        case 3072: return withKind(Kind::cancelled);
        default: return providerError(error);
        }
    case FileAccessSystemError::Domain::urlLoading:
        if (error.code == -1009 || error.code == -1005 || error.code == -1001) return withKind(Kind::offline);
        return providerError(error);
    case FileAccessSystemError::Domain::posix:
        // By symbol: the numbers differ between systems.
        if (error.code == EPERM || error.code == EACCES) return withKind(Kind::permissionDenied);
        if (error.code == ENOENT) return withKind(Kind::missing);
        if (error.code == ENETDOWN || error.code == ENETUNREACH || error.code == ETIMEDOUT ||
            error.code == EHOSTUNREACH)
            return withKind(Kind::offline);
        if (error.code == ECANCELED) return withKind(Kind::cancelled);
        return providerError(error);
    case FileAccessSystemError::Domain::other: return providerError(error);
    }
    // Reached only when domain holds a value outside its enumerators, since each case above
    // returns.
    return providerError(error);
}

}  // namespace

FileAccessError FileAccessError::fromError(const FileAccessSystemError& error, std::filesystem::path url) {
    FileAccessError mapped = reasonOf(error);
    mapped.url = std::move(url);
    return mapped;
}

std::string FileAccessError::errorDescription() const {
    switch (reason.kind) {
    case Kind::offline:
        return "This file is stored in the cloud and isn\u2019t available offline. Reconnect to the internet or check "
               "your storage provider, then try again.";
    case Kind::permissionDenied:
        return "Tovrin doesn\u2019t have permission to read this file. Check your storage provider sign-in or Linux "
               "file permissions.";
    case Kind::corrupt: return "This file could not be read because its contents appear damaged or incomplete.";
    case Kind::missing: return "This file is no longer at its expected location.";
    case Kind::cancelled: return "Loading was cancelled before the file finished arriving.";
    case Kind::providerError:
        // An empty description would leave the user with a blank message, so the general advice
        // below takes its place.
        if (!reason.providerMessage.empty()) return reason.providerMessage;
        return "The storage provider could not deliver this file right now. Check the provider or show the file in "
               "the file manager, then try again.";
    }
    // The fallback for a kind without a case above, so the caller still gets a text.
    return kFilePreparationFailedText;
}

}  // namespace tovrin
