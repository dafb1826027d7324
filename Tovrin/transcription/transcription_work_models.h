#pragma once
// The values transcription work travels in between the queue, the engine,
// the coordinator and the jobs list: a claimed item and its result, why a
// file is transcribed, the pre-check of a selection, and one file of a
// batch with the weighted completion of the whole batch.
//
//   auto fraction = TranscriptionBatchWorkItem::overallFraction(items);   // nothing for an empty batch
//   if (result.isClaimed()) run(result.claimed());
//
// Plain values; any thread.

#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/transcription/transcription_eta_estimator.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QUrl>

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

struct TranscriptionIntelligenceExecution {
    LibraryIntelligenceWork work;
    LibraryIntelligenceTarget target;
};

struct ClaimedTranscriptionIntelligenceWork {
    Uuid leaseID;
    LibraryIntelligenceWork work;
    LibraryIntelligenceTarget target;
};

class TranscriptionIntelligenceClaimResult {
public:
    enum class Kind { deferred = 1, claimed, none };

    static TranscriptionIntelligenceClaimResult deferred(IntelligenceDeferralReason reason) { return {reason}; }
    static TranscriptionIntelligenceClaimResult claimed(ClaimedTranscriptionIntelligenceWork work) { return {std::move(work)}; }
    static TranscriptionIntelligenceClaimResult none() { return {std::monostate{}}; }

    Kind kind() const { return static_cast<Kind>(m_value.index() + 1); }
    bool isDeferred() const { return kind() == Kind::deferred; }
    bool isClaimed() const { return kind() == Kind::claimed; }
    bool isNone() const { return kind() == Kind::none; }
    // Only for the matching kind.
    IntelligenceDeferralReason deferralReason() const { return std::get<IntelligenceDeferralReason>(m_value); }
    const ClaimedTranscriptionIntelligenceWork& claimedWork() const {
        return std::get<ClaimedTranscriptionIntelligenceWork>(m_value);
    }

private:
    using Value = std::variant<IntelligenceDeferralReason, ClaimedTranscriptionIntelligenceWork, std::monostate>;
    TranscriptionIntelligenceClaimResult(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

// Thrown when running a claimed item fails, so that the owner knows which
// item to settle; the pipeline's error is carried unchanged.
class TranscriptionIntelligenceExecutionFailure : public std::runtime_error {
public:
    TranscriptionIntelligenceExecutionFailure(LibraryIntelligenceWork work, LibraryIntelligenceTarget target,
                                              std::exception_ptr underlyingError);

    const LibraryIntelligenceWork& work() const { return m_work; }
    const LibraryIntelligenceTarget& target() const { return m_target; }
    const std::exception_ptr& underlyingError() const { return m_underlyingError; }
    [[noreturn]] void rethrowUnderlying() const { std::rethrow_exception(m_underlyingError); }

private:
    LibraryIntelligenceWork m_work;
    LibraryIntelligenceTarget m_target;
    std::exception_ptr m_underlyingError;
};

class TranscriptionRequestOrigin {
public:
    enum class Kind { explicitSelection = 1, continuousDirectory };

    static TranscriptionRequestOrigin explicitSelection(Uuid batchID) { return {Kind::explicitSelection, batchID}; }
    static TranscriptionRequestOrigin continuousDirectory() { return {Kind::continuousDirectory, std::nullopt}; }

    Kind kind() const { return m_kind; }
    // Set for explicitSelection only.
    const std::optional<Uuid>& batchID() const { return m_batchID; }

    friend bool operator==(const TranscriptionRequestOrigin&, const TranscriptionRequestOrigin&) = default;

private:
    TranscriptionRequestOrigin(Kind kind, std::optional<Uuid> batchID) : m_kind(kind), m_batchID(batchID) {}
    Kind m_kind;
    std::optional<Uuid> m_batchID;
};

struct TranscriptionSelectionPreflight {
    std::vector<QUrl> eligibleURLs;
    std::vector<QUrl> existingTranscriptURLs;
    std::int64_t unavailableCount = 0;
    std::int64_t unsupportedCount = 0;
    double knownMediaDurationSeconds = 0;
    std::int64_t unknownDurationCount = 0;
    std::optional<TranscriptionETAEstimate> estimatedProcessingRange;

    friend bool operator==(const TranscriptionSelectionPreflight&, const TranscriptionSelectionPreflight&) = default;
};

struct TranscriptionBatchWorkItem {
    std::string id;
    std::optional<double> estimatedWorkSeconds;
    double completionFraction = 0;

    friend bool operator==(const TranscriptionBatchWorkItem&, const TranscriptionBatchWorkItem&) = default;

    // Completion weighted by expected work; items without an estimate weigh
    // the median of the positive estimates (1 when there are none). Nothing
    // for an empty list.
    static std::optional<double> overallFraction(const std::vector<TranscriptionBatchWorkItem>& items);
};

}  // namespace tovrin
