#pragma once
// One durable work item per asset and capability, as stored in the library's
// "intelligence_state" table, its state machine and companion values.
//
//   LibraryIntelligenceWork next = applyIntelligenceTransition(work, LibraryIntelligenceState::queued, now, {}, {});
//   bool ok = isAllowedIntelligenceTransition(from, to);

#include "Tovrin/intelligencework/intelligence_capability.h"
#include "Tovrin/intelligencework/library_intelligence_priority.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class LibraryIntelligenceState { planned = 1, queued, running, succeeded, failed, deferred, cancelled, stale };

inline constexpr json::EnumNames<LibraryIntelligenceState, 8> kLibraryIntelligenceStateNames{{
    {LibraryIntelligenceState::planned, "planned"},
    {LibraryIntelligenceState::queued, "queued"},
    {LibraryIntelligenceState::running, "running"},
    {LibraryIntelligenceState::succeeded, "succeeded"},
    {LibraryIntelligenceState::failed, "failed"},
    {LibraryIntelligenceState::deferred, "deferred"},
    {LibraryIntelligenceState::cancelled, "cancelled"},
    {LibraryIntelligenceState::stale, "stale"},
}};

inline const char* rawValue(LibraryIntelligenceState value) { return json::enumRaw(value, kLibraryIntelligenceStateNames); }
inline std::optional<LibraryIntelligenceState> libraryIntelligenceStateFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kLibraryIntelligenceStateNames);
}
std::vector<LibraryIntelligenceState> allLibraryIntelligenceStates();
std::vector<LibraryIntelligencePriority> allLibraryIntelligencePriorities();
std::vector<LibraryIntelligenceWorkScale> allLibraryIntelligenceWorkScales();

// Succeeded, failed, deferred, cancelled and stale.
bool isSettled(LibraryIntelligenceState state);

// The pairs the generic transition may take; built once, shared by every thread.
const std::map<LibraryIntelligenceState, std::set<LibraryIntelligenceState>>& allowedIntelligenceTransitions();
// A state without an entry maps to the empty set.
const std::set<LibraryIntelligenceState>& allowedIntelligenceTransitions(LibraryIntelligenceState from);
bool isAllowedIntelligenceTransition(LibraryIntelligenceState from, LibraryIntelligenceState to);

// One run of an item: a different stored run means it was requeued or claimed again.
struct LibraryIntelligenceRun {
    std::int64_t attemptCount = 0;
    std::optional<SystemTime> queuedAt;
    friend bool operator==(const LibraryIntelligenceRun&, const LibraryIntelligenceRun&) = default;
};

struct LibraryIntelligenceWork {
    std::string assetID;
    std::string capabilityID;
    std::string recipeIdentifier;
    std::string revisionID;
    LibraryIntelligenceState state = LibraryIntelligenceState::planned;
    LibraryIntelligencePriority priority = LibraryIntelligencePriority::nearline;
    LibraryIntelligenceWorkScale workScale = LibraryIntelligenceWorkScale::sustained;
    std::int64_t attemptCount = 0;
    std::optional<SystemTime> queuedAt;
    std::optional<SystemTime> startedAt;
    std::optional<SystemTime> settledAt;
    std::optional<std::string> failureCode;
    std::optional<IntelligenceBytes> artifactReference;
    std::int64_t generation = 0;

    LibraryIntelligenceRun run() const { return {attemptCount, queuedAt}; }
    friend bool operator==(const LibraryIntelligenceWork&, const LibraryIntelligenceWork&) = default;
};

// The file a claimed item acts on.
struct LibraryIntelligenceTarget {
    std::string assetID;
    std::string revisionID;
    std::string canonicalPath;
    friend bool operator==(const LibraryIntelligenceTarget&, const LibraryIntelligenceTarget&) = default;
};

struct LibraryIntelligenceQueueSummary {
    std::int64_t itemCount = 0;
    std::vector<std::string> directoryPaths;
    friend bool operator==(const LibraryIntelligenceQueueSummary&, const LibraryIntelligenceQueueSummary&) = default;
};

// The column effects of a generic transition to `to` (its guards are the store's).
// Does not check the pair. Throws std::overflow_error when the attempt count cannot grow.
LibraryIntelligenceWork applyIntelligenceTransition(const LibraryIntelligenceWork& work, LibraryIntelligenceState to,
                                                    SystemTime now, const std::optional<std::string>& failureCode,
                                                    const std::optional<IntelligenceBytes>& artifactReference);

// The record as JSON keyed by column names; dates in the stored text form, the artifact as hex.
Json encodeIntelligenceWork(const LibraryIntelligenceWork& work);
LibraryIntelligenceWork decodeIntelligenceWork(const Json& object);

}  // namespace tovrin
