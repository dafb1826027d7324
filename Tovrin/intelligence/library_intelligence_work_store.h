#pragma once
// The work-queue operations over the library store: plan, read, claim, move,
// defer, recover and summarise durable work items, each one transaction with
// its events and the journal trim.
//
//   LibraryIntelligenceWorkStore work(store);
//   auto row = work.planIntelligenceWork("a", "transcription", "whisper-v3", "r1",
//                                        LibraryIntelligencePriority::nearline,
//                                        LibraryIntelligenceWorkScale::small, now, "pipeline");
//
// Arguments are checked before a transaction opens and refused with
// LibraryStoreError; DatabaseError passes through unchanged after the
// rollback. A counter that would pass the largest 64-bit value throws
// std::overflow_error and writes nothing. Dates are stored to the
// millisecond; returned rows carry `now` truncated the same way. Any thread
// may call; writes of the process are serialised by the store's writer.

#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/library/library.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

inline constexpr std::int64_t kIntelligenceEventRetentionCount = 10000;

// A place in claim order (priority band, queued_at, asset_id, capability_id):
// a keyset page holds the rows strictly after it, so reading page n costs the
// same as reading page 1.
struct LibraryIntelligenceQueueCursor {
    std::int64_t band = 0;
    std::optional<std::string> queuedAt;  // as stored; nothing with `fromBand`
    std::string assetID;
    std::string capabilityID;
    bool fromBand = true;  // every row of `band` and the later bands

    static LibraryIntelligenceQueueCursor start() { return {}; }
    // The first row of the band after the priority's own.
    static LibraryIntelligenceQueueCursor afterBand(LibraryIntelligencePriority priority);
    // 0 interactive, 1 nearline, 2 the rest: the first key of the claim order.
    static std::int64_t bandOf(LibraryIntelligencePriority priority);
};

struct LibraryIntelligenceQueuePage {
    std::vector<LibraryIntelligenceWork> rows;
    LibraryIntelligenceQueueCursor next;  // after the page's last row (unchanged for an empty page)
    std::vector<LibraryIntelligenceQueueCursor> keys;  // each row's own place, in the order of rows
};

class LibraryIntelligenceWorkStore {
public:
    static constexpr const char* kCloudInputSource = "cloud-input-deferral";
    static constexpr const char* kCloudInputFailureCode = "cloud-input-unavailable";
    static constexpr const char* kInterruptedFailureCode = "interrupted";

    explicit LibraryIntelligenceWorkStore(const LibraryStore& store) : m_store(store) {}

    LibraryIntelligenceWork planIntelligenceWork(std::string_view assetID, std::string_view capabilityID,
                                                 std::string_view recipeIdentifier, std::string_view revisionID,
                                                 LibraryIntelligencePriority priority,
                                                 LibraryIntelligenceWorkScale workScale, SystemTime now,
                                                 std::string_view source) const;
    std::optional<LibraryIntelligenceWork> intelligenceWork(std::string_view assetID,
                                                            std::string_view capabilityID) const;
    LibraryIntelligenceWork transitionIntelligenceWork(std::string_view assetID, std::string_view capabilityID,
                                                       std::int64_t generation, std::string_view recipeIdentifier,
                                                       std::string_view revisionID, LibraryIntelligenceState from,
                                                       const std::optional<LibraryIntelligenceRun>& expectedRun,
                                                       LibraryIntelligenceState to, SystemTime now,
                                                       const std::optional<std::string>& failureCode,
                                                       const std::optional<IntelligenceBytes>& artifactReference,
                                                       std::string_view source) const;
    // Claim order: priority band, queued_at, asset_id, capability_id.
    std::vector<LibraryIntelligenceWork> queuedIntelligenceWork(const std::optional<std::string>& capabilityID,
                                                                bool requireAvailableLocation, std::int64_t limit,
                                                                std::int64_t offset) const;
    // The same rows in the same order, paged by the claim-order key instead of an offset.
    LibraryIntelligenceQueuePage queuedIntelligenceWork(const std::optional<std::string>& capabilityID,
                                                        bool requireAvailableLocation, std::int64_t limit,
                                                        const LibraryIntelligenceQueueCursor& after) const;
    // The same for one capability's rows of one source folder (the parent
    // folder of the row's target; nothing: rows without a target).
    LibraryIntelligenceQueuePage queuedIntelligenceWorkInFolder(std::string_view capabilityID,
                                                                const std::optional<std::string>& sourceFolder,
                                                                bool requireAvailableLocation, std::int64_t limit,
                                                                const LibraryIntelligenceQueueCursor& after) const;
    // The source folders holding queued work of the capability, each once, in
    // text order after the rows without one; one index seek per folder.
    std::vector<std::optional<std::string>> queuedIntelligenceSourceFolders(std::string_view capabilityID) const;
    // The capabilities with queued work, each once, in text order.
    std::vector<std::string> queuedIntelligenceCapabilities() const;
    // Nothing when the row moved on since the claimer read it.
    std::optional<LibraryIntelligenceWork> startIntelligenceWork(const LibraryIntelligenceWork& work, SystemTime now,
                                                                 std::string_view source) const;
    LibraryIntelligenceWork requeueForCloudInput(const LibraryIntelligenceWork& work, SystemTime now) const;
    std::int64_t markInterruptedIntelligenceWork(const std::optional<std::string>& capabilityID, SystemTime now,
                                                 std::string_view source) const;
    std::vector<LibraryIntelligenceWork> interruptedIntelligenceWork(std::string_view capabilityID) const;
    std::int64_t requeueDeferredIntelligenceWork(const std::set<std::string>& capabilityIDs,
                                                 std::string_view failureCode, SystemTime now,
                                                 std::string_view source) const;
    std::int64_t promoteQueuedIntelligenceWork(std::string_view capabilityID,
                                               const std::optional<std::set<std::string>>& assetIDs, SystemTime now,
                                               std::string_view source) const;
    std::int64_t markIntelligenceWorkStale(std::string_view capabilityID, const std::set<std::string>& assetIDs,
                                           SystemTime now, std::string_view source) const;
    LibraryIntelligenceWork completeInterruptedIntelligenceWork(const LibraryIntelligenceWork& work, SystemTime now,
                                                                const IntelligenceBytes& artifactReference,
                                                                std::string_view source) const;
    LibraryIntelligenceQueueSummary intelligenceQueueSummary(std::string_view capabilityID) const;

    // The two steps every write shares; they run inside the caller's write transaction.
    static void appendIntelligenceEvent(Connection& connection, const LibraryIntelligenceWork& work,
                                        std::string_view eventKind, SystemTime now, std::string_view source,
                                        const std::optional<std::string>& failureCode);
    static void trimIntelligenceEvents(Connection& connection);

    static std::optional<LibraryIntelligenceWork> readWork(Connection& connection, std::string_view assetID,
                                                           std::string_view capabilityID);

private:
    const LibraryStore& m_store;
};

}  // namespace tovrin
