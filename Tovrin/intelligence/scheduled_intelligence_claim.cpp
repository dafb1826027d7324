/*
 * Turns the outcome of one claim into JSON, choosing the fields by its kind.
 */
#include "Tovrin/intelligence/scheduled_intelligence_claim.h"

namespace tovrin {

Json toJson(const LibraryIntelligenceTarget& target) {
    return Json{{"assetID", target.assetID}, {"revisionID", target.revisionID}, {"canonicalPath", target.canonicalPath}};
}

Json toJson(const ScheduledIntelligenceClaimResult& result) {
    switch (result.kind()) {
    case ScheduledIntelligenceClaimResult::Kind::deferred:
        return Json{{"result", "deferred"}, {"reason", rawValue(*result.reason())}};
    case ScheduledIntelligenceClaimResult::Kind::claimed: {
        // The dereference relies on claimed() being the factory that fills the claim; under
        // another kind the optional is empty and reading it would be undefined.
        const auto& claim = *result.claim();
        return Json{{"result", "claimed"},
                    {"leaseID", claim.leaseID.string()},
                    {"work", encodeIntelligenceWork(claim.work)},
                    {"target", toJson(claim.target)}};
    }
    case ScheduledIntelligenceClaimResult::Kind::none:
    // A value outside the enum also ends here, so every path returns an object.
    default:
        return Json{{"result", "none"}};
    }
}

}  // namespace tovrin
