/*
 * Works out from a path alone which cloud provider stores a file, and turns availability states
 * into texts, names and hashes. forURL cleans the path and looks for the two cloud folders, and
 * providerName shortens the folder name it finds. The state texts borrow the provider's display
 * name or the failure reason's title, so a wording changed there shows in both displayText and
 * accessibilityText. The hashes are nested likewise, from provider and reason up to the
 * observation.
 */
#include "Tovrin/files/file_availability.h"

#include "Tovrin/files/detail/hash_combine.h"

#include <QDir>
#include <QString>

namespace tovrin {
namespace {

// The slashes at both ends make only whole folder names match: "/Library/CloudStorageOld/" does
// not contain the second one.
constexpr std::string_view kMobileDocuments = "/Library/Mobile Documents/";
constexpr std::string_view kCloudStorage = "/Library/CloudStorage/";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns a view into the argument, so the text behind it must outlive the result.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string CloudProviderIdentity::displayName() const {
    return kind == Kind::iCloudDrive ? std::string("iCloud Drive") : name;
}

std::string CloudProviderIdentity::providerName(std::string_view storageFolderName) {
    // Only the part before the first dash is trimmed: " Box -Team" gives "Box", while "-Team" has
    // nothing before the dash and is returned unchanged.
    if (const auto dash = storageFolderName.find('-'); dash != std::string_view::npos) {
        const std::string_view provider = trimmed(storageFolderName.substr(0, dash));
        if (!provider.empty()) return std::string(provider);
    }
    return std::string(storageFolderName);
}

std::optional<CloudProviderIdentity> CloudProviderIdentity::forURL(const std::filesystem::path& location) {
    if (location.empty() || !location.is_absolute()) return std::nullopt;
    // Standardised as a URL would be: "." and ".." removed, no file-system access.
    const QString clean = QDir::cleanPath(QString::fromStdString(location.string()));
    std::string path = clean.toStdString();
    // cleanPath drops a trailing slash, but the folder constants end in one. Without putting it
    // back, "/home/me/Library/Mobile Documents/" itself would not be recognised.
    if (location.string().ends_with('/') && !path.ends_with('/')) path += '/';

    // Tested first, so a path containing both folders counts as iCloud Drive.
    if (path.find(kMobileDocuments) != std::string::npos) return iCloudDrive();
    if (const auto at = path.find(kCloudStorage); at != std::string::npos) {
        // The view is taken before substr on purpose: substr on the string itself would make a
        // temporary, and rest would point into freed memory.
        std::string_view rest = std::string_view(path).substr(at + kCloudStorage.size());
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        // Without a further slash, find gives npos and the whole rest is taken, so the provider's
        // folder itself also has a provider. "Dropbox-Work/a.mov" gives "Dropbox-Work".
        const std::string_view first = rest.substr(0, rest.find('/'));
        // Empty when the path is the CloudStorage folder itself, which belongs to no single
        // provider.
        if (!first.empty()) return named(providerName(first));
    }
    // The ubiquitous-item flag: no Linux file system has one, so it reads false.
    return std::nullopt;
}

std::string FileAvailabilityFailureReason::title() const {
    switch (kind) {
    case Kind::offline: return "Offline (file unavailable)";
    case Kind::permissionDenied: return "Permission denied";
    case Kind::providerError: return providerMessage.empty() ? "Cloud storage error" : providerMessage;
    case Kind::corrupt: return "File appears damaged";
    case Kind::missing: return "File not found";
    case Kind::cancelled: return "Download cancelled";
    }
    // Reached only when kind holds a value outside the enum. The switch has no default, so a
    // compiler that checks enum switches can point out a newly added Kind.
    return {};
}

std::string FileAvailabilityFailureReason::message() const {
    switch (kind) {
    case Kind::offline:
        return "This file is stored in the cloud and isn\u2019t available offline. Reconnect to the internet or "
               "check your storage provider, then try again.";
    case Kind::permissionDenied:
        return "Tovrin doesn\u2019t have permission to read this file. Check your storage provider sign-in or Linux "
               "file permissions.";
    case Kind::providerError:
        // A provider's own message is returned unchanged here and in title(), so both then give
        // the same text.
        return providerMessage.empty() ? "The storage provider could not deliver this file right now. Check the "
                                         "provider or show the file in the file manager, then try again."
                                       : providerMessage;
    case Kind::corrupt: return "This file could not be read because its contents appear damaged or incomplete.";
    case Kind::missing: return "This file is no longer at its expected location.";
    case Kind::cancelled: return "Loading was cancelled before the file finished arriving.";
    }
    return {};
}

// No text means there is nothing to announce, unlike displayText, which has words for local and
// unknown too.
std::optional<std::string> FileAvailabilityState::accessibilityText() const {
    switch (kind) {
    case Kind::local:
    case Kind::unknown: return std::nullopt;
    case Kind::cloudOnly:
        return provider ? "In " + provider->displayName() + ", not downloaded" : "In cloud storage, not downloaded";
    case Kind::retrieving:
        return provider ? "Loading from " + provider->displayName() : "Loading from cloud storage";
    // An unavailable state without a reason falls back to the default reason, whose kind is
    // offline, and so reads "Offline (file unavailable)".
    case Kind::unavailable: return reason ? reason->title() : FileAvailabilityFailureReason{}.title();
    }
    return std::nullopt;
}

std::string FileAvailabilityState::displayText() const {
    switch (kind) {
    case Kind::local: return "On this computer";
    case Kind::unknown: return "Unknown";
    case Kind::cloudOnly:
        return provider ? "In " + provider->displayName() + " (not downloaded)" : "In cloud storage (not downloaded)";
    case Kind::retrieving:
        return provider ? "Loading from " + provider->displayName() + "\u2026" : "Loading from cloud storage\u2026";
    case Kind::unavailable: return reason ? reason->title() : FileAvailabilityFailureReason{}.title();
    }
    return {};
}

const char* fileAvailabilityKindName(FileAvailabilityState::Kind kind) {
    using K = FileAvailabilityState::Kind;
    switch (kind) {
    case K::local: return "local";
    case K::cloudOnly: return "cloudOnly";
    case K::retrieving: return "retrieving";
    case K::unavailable: return "unavailable";
    case K::unknown: return "unknown";
    }
    return "unknown";
}

// These hashes take in the same fields that operator== compares, so equal values hash alike. A
// field added to one of the structs may be left out here, but nothing may be hashed that equality
// ignores.
std::size_t hashValue(const CloudProviderIdentity& provider) {
    std::size_t seed = 0;
    detail::hashCombine(seed, int(provider.kind));
    detail::hashCombine(seed, provider.name);
    return seed;
}

std::size_t hashValue(const FileAvailabilityFailureReason& reason) {
    std::size_t seed = 0;
    detail::hashCombine(seed, int(reason.kind));
    detail::hashCombine(seed, reason.providerMessage);
    return seed;
}

std::size_t hashValue(const FileAvailabilityState& state) {
    std::size_t seed = 0;
    detail::hashCombine(seed, int(state.kind));
    // Adding 1 keeps a present provider whose hash is 0 apart from an absent one, which counts as
    // 0.
    detail::hashCombine(seed, state.provider ? hashValue(*state.provider) + 1 : 0);
    detail::hashCombine(seed, state.reason ? hashValue(*state.reason) + 1 : 0);
    return seed;
}

std::size_t hashValue(const FileAvailabilityObservation& observation) {
    std::size_t seed = hashValue(observation.state);
    // The time is hashed in raw clock ticks, so observations of the same state at different
    // moments are different keys.
    detail::hashCombine(seed, observation.observedAt.time_since_epoch().count());
    detail::hashCombine(seed, observation.revision ? hashValue(*observation.revision) + 1 : 0);
    return seed;
}

}  // namespace tovrin
