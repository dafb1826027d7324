#pragma once
// Whether a file's contents can be read now: on this computer, only in cloud
// storage, being downloaded, or unavailable for a reason; the provider that
// stores it; and every text the interface shows for these states.
//
//   FileAvailabilityState state = FileAvailabilityState::cloudOnly(CloudProviderIdentity::iCloudDrive());
//   state.displayText()   -> "In iCloud Drive (not downloaded)"
//   CloudProviderIdentity::forURL("/home/me/Library/CloudStorage/Dropbox-Work/a.mov")->displayName() -> "Dropbox"

#include "Tovrin/files/file_revision.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

struct CloudProviderIdentity {
    enum class Kind { iCloudDrive = 1, named };
    Kind kind = Kind::iCloudDrive;
    std::string name;  // kind named only

    static CloudProviderIdentity iCloudDrive() { return {}; }
    static CloudProviderIdentity named(std::string name) { return {Kind::named, std::move(name)}; }

    // "iCloud Drive", or the provider's name.
    std::string displayName() const;

    // The provider that stores a location: "/Library/Mobile Documents/" in the
    // path is iCloud Drive; the first folder below "/Library/CloudStorage/"
    // names a provider; otherwise the file's ubiquity flag decides, which no
    // Linux file system sets. A location that is not an absolute file path
    // has none and is not examined. Never fails.
    static std::optional<CloudProviderIdentity> forURL(const std::filesystem::path& location);

    // "Dropbox-Work" -> "Dropbox"; a name without a dash, or whose part before
    // the first dash is blank, stays whole.
    static std::string providerName(std::string_view storageFolderName);

    friend bool operator==(const CloudProviderIdentity&, const CloudProviderIdentity&) = default;
};

struct FileAvailabilityFailureReason {
    enum class Kind { offline = 1, permissionDenied, providerError, corrupt, missing, cancelled };
    Kind kind = Kind::offline;
    std::string providerMessage;  // kind providerError only; may be empty

    static FileAvailabilityFailureReason of(Kind kind) { return {kind, {}}; }
    static FileAvailabilityFailureReason providerError(std::string message) {
        return {Kind::providerError, std::move(message)};
    }

    std::string title() const;
    // The sentence under the title in the retrieval overlay.
    std::string message() const;

    friend bool operator==(const FileAvailabilityFailureReason&, const FileAvailabilityFailureReason&) = default;
};

struct FileAvailabilityState {
    enum class Kind { local = 1, cloudOnly, retrieving, unavailable, unknown };
    Kind kind = Kind::unknown;
    std::optional<CloudProviderIdentity> provider;         // cloudOnly and retrieving
    std::optional<FileAvailabilityFailureReason> reason;  // unavailable

    static FileAvailabilityState local() { return {Kind::local, {}, {}}; }
    static FileAvailabilityState unknown() { return {}; }
    static FileAvailabilityState cloudOnly(std::optional<CloudProviderIdentity> provider) {
        return {Kind::cloudOnly, std::move(provider), {}};
    }
    static FileAvailabilityState retrieving(std::optional<CloudProviderIdentity> provider) {
        return {Kind::retrieving, std::move(provider), {}};
    }
    static FileAvailabilityState unavailable(FileAvailabilityFailureReason reason) {
        return {Kind::unavailable, {}, std::move(reason)};
    }

    bool isRetrieving() const { return kind == Kind::retrieving; }

    // Short status for assistive technologies; none for local and unknown.
    std::optional<std::string> accessibilityText() const;
    // Tooltips and the inspector; always a text ("On this computer", "Unknown", ...).
    std::string displayText() const;

    friend bool operator==(const FileAvailabilityState&, const FileAvailabilityState&) = default;
};

// "local", "cloudOnly", "retrieving", "unavailable", "unknown".
const char* fileAvailabilityKindName(FileAvailabilityState::Kind kind);

struct FileAvailabilityObservation {
    FileAvailabilityState state;
    std::chrono::system_clock::time_point observedAt;
    std::optional<FileRevision> revision;

    friend bool operator==(const FileAvailabilityObservation&, const FileAvailabilityObservation&) = default;
};

std::size_t hashValue(const CloudProviderIdentity& provider);
std::size_t hashValue(const FileAvailabilityFailureReason& reason);
std::size_t hashValue(const FileAvailabilityState& state);
std::size_t hashValue(const FileAvailabilityObservation& observation);

}  // namespace tovrin

template <>
struct std::hash<tovrin::FileAvailabilityState> {
    std::size_t operator()(const tovrin::FileAvailabilityState& s) const { return tovrin::hashValue(s); }
};
template <>
struct std::hash<tovrin::FileAvailabilityObservation> {
    std::size_t operator()(const tovrin::FileAvailabilityObservation& o) const { return tovrin::hashValue(o); }
};
