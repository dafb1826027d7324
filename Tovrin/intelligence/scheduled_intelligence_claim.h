#pragma once
// What one claim of the adaptive scheduler gives a work queue: a started item
// under a lease, a reason to wait, or nothing to do.
//
//   auto result = scheduler.leaseWork(store, "transcription", profile, "transcription-driver", now).get();
//   if (result.kind() == ScheduledIntelligenceClaimResult::Kind::claimed) run(result.claim()->work);

#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>

namespace tovrin {

struct ScheduledIntelligenceClaim {
    Uuid leaseID;                      // hand back to releaseLease when done
    LibraryIntelligenceWork work;      // as started: running, attempt raised, started at the claim's date
    LibraryIntelligenceTarget target;  // the file the item acts on

    friend bool operator==(const ScheduledIntelligenceClaim&, const ScheduledIntelligenceClaim&) = default;
};

class ScheduledIntelligenceClaimResult {
public:
    enum class Kind { deferred = 1, claimed, none };

    static ScheduledIntelligenceClaimResult deferred(IntelligenceDeferralReason reason) {
        return ScheduledIntelligenceClaimResult(Kind::deferred, reason, std::nullopt);
    }
    static ScheduledIntelligenceClaimResult claimed(ScheduledIntelligenceClaim claim) {
        return ScheduledIntelligenceClaimResult(Kind::claimed, std::nullopt, std::move(claim));
    }
    static ScheduledIntelligenceClaimResult none() { return ScheduledIntelligenceClaimResult(Kind::none, std::nullopt, std::nullopt); }

    Kind kind() const { return m_kind; }
    // Present exactly for deferred.
    std::optional<IntelligenceDeferralReason> reason() const { return m_reason; }
    // Present exactly for claimed.
    const std::optional<ScheduledIntelligenceClaim>& claim() const { return m_claim; }

    friend bool operator==(const ScheduledIntelligenceClaimResult&, const ScheduledIntelligenceClaimResult&) = default;

private:
    ScheduledIntelligenceClaimResult(Kind kind, std::optional<IntelligenceDeferralReason> reason,
                                     std::optional<ScheduledIntelligenceClaim> claim)
        : m_kind(kind), m_reason(reason), m_claim(std::move(claim)) {}

    Kind m_kind;
    std::optional<IntelligenceDeferralReason> m_reason;
    std::optional<ScheduledIntelligenceClaim> m_claim;
};

// {"result":"claimed","leaseID":…,"work":{…},"target":{…}}, {"result":"deferred","reason":…}, {"result":"none"}.
Json toJson(const ScheduledIntelligenceClaimResult& result);
Json toJson(const LibraryIntelligenceTarget& target);

}  // namespace tovrin
