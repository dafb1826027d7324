#pragma once
// Deciding which of the places a monitored folder may be now is the recorded
// folder. A pure function: conservative, it accepts a place only when its
// evidence matches exactly one way and nothing else on the saved volume
// contradicts it.
//
//   auto r = resolveMonitoredDirectoryIdentity(savedVolume, savedInode, savedPath, removable, candidates);
//   if (r.candidateIndex) use(places[*r.candidateIndex]);

#include "Tovrin/library/library_records.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class MonitoredDirectoryCandidateOrigin { bookmark = 0, savedPath = 1, mountedVolume = 2 };

enum class MonitoredDirectoryIdentityReason {
    exactPersistentIdentity = 0,
    exactWeakIdentity = 1,
    legacyInternalPath = 2,
    noCandidate = 3,
    missingPersistedExternalIdentity = 4,
    missingCandidateIdentity = 5,
    volumeMismatch = 6,
    persistentObjectMismatch = 7,
    relativePathMismatch = 8,
    duplicatePersistentIdentity = 9,
    duplicateWeakIdentity = 10,
};

enum class MonitoredDirectoryIdentityDecision { accepted = 0, acceptedWeakly = 1, ambiguous = 2, conflicting = 3 };

inline constexpr json::EnumNames<MonitoredDirectoryCandidateOrigin, 3> kMonitoredDirectoryCandidateOriginNames{{
    {MonitoredDirectoryCandidateOrigin::bookmark, "bookmark"},
    {MonitoredDirectoryCandidateOrigin::savedPath, "savedPath"},
    {MonitoredDirectoryCandidateOrigin::mountedVolume, "mountedVolume"},
}};

inline constexpr json::EnumNames<MonitoredDirectoryIdentityReason, 11> kMonitoredDirectoryIdentityReasonNames{{
    {MonitoredDirectoryIdentityReason::exactPersistentIdentity, "exactPersistentIdentity"},
    {MonitoredDirectoryIdentityReason::exactWeakIdentity, "exactWeakIdentity"},
    {MonitoredDirectoryIdentityReason::legacyInternalPath, "legacyInternalPath"},
    {MonitoredDirectoryIdentityReason::noCandidate, "noCandidate"},
    {MonitoredDirectoryIdentityReason::missingPersistedExternalIdentity, "missingPersistedExternalIdentity"},
    {MonitoredDirectoryIdentityReason::missingCandidateIdentity, "missingCandidateIdentity"},
    {MonitoredDirectoryIdentityReason::volumeMismatch, "volumeMismatch"},
    {MonitoredDirectoryIdentityReason::persistentObjectMismatch, "persistentObjectMismatch"},
    {MonitoredDirectoryIdentityReason::relativePathMismatch, "relativePathMismatch"},
    {MonitoredDirectoryIdentityReason::duplicatePersistentIdentity, "duplicatePersistentIdentity"},
    {MonitoredDirectoryIdentityReason::duplicateWeakIdentity, "duplicateWeakIdentity"},
}};

inline constexpr json::EnumNames<MonitoredDirectoryIdentityDecision, 4> kMonitoredDirectoryIdentityDecisionNames{{
    {MonitoredDirectoryIdentityDecision::accepted, "accepted"},
    {MonitoredDirectoryIdentityDecision::acceptedWeakly, "acceptedWeakly"},
    {MonitoredDirectoryIdentityDecision::ambiguous, "ambiguous"},
    {MonitoredDirectoryIdentityDecision::conflicting, "conflicting"},
}};

// Raw values are the case names; an unknown text gives no value.
const char* rawValue(MonitoredDirectoryIdentityReason reason);
std::optional<MonitoredDirectoryIdentityReason> monitoredDirectoryIdentityReasonFromRaw(std::string_view raw);

struct MonitoredDirectoryIdentityCandidate {
    MonitoredDirectoryCandidateOrigin origin = MonitoredDirectoryCandidateOrigin::savedPath;
    std::optional<FilesystemResourceIdentityEvidence> evidence;
    friend bool operator==(const MonitoredDirectoryIdentityCandidate&, const MonitoredDirectoryIdentityCandidate&) = default;
};

struct MonitoredDirectoryIdentityResolution {
    MonitoredDirectoryIdentityDecision decision = MonitoredDirectoryIdentityDecision::ambiguous;
    MonitoredDirectoryIdentityReason reason = MonitoredDirectoryIdentityReason::noCandidate;
    std::optional<std::size_t> candidateIndex;  // present exactly for accepted and acceptedWeakly
    friend bool operator==(const MonitoredDirectoryIdentityResolution&, const MonitoredDirectoryIdentityResolution&) = default;
};

// onRemovableVolume: the caller's judgement that the saved folder lies on a
// removable volume. Never fails; any thread.
MonitoredDirectoryIdentityResolution resolveMonitoredDirectoryIdentity(
    const std::optional<LibraryBytes>& savedVolumeIdentifier, const std::optional<LibraryBytes>& savedFileResourceIdentifier,
    const std::optional<std::string>& savedVolumeRelativePath, bool onRemovableVolume,
    const std::vector<MonitoredDirectoryIdentityCandidate>& candidates);

}  // namespace tovrin
