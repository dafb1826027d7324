/*
 * Runs the launch hand-off and then takes the ownership lease for the gui owner, at once if
 * possible and otherwise with a bounded wait.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_launch_ownership.h"

namespace tovrin {

IntelligenceLaunchOwnership takeIntelligenceOwnershipAtLaunch(const IntelligenceAgentLifecycle& lifecycle,
                                                              const std::filesystem::path& supportFolder,
                                                              const IntelligenceLaunchOwnershipTimings& timings) {
    IntelligenceLaunchOwnership ownership{lifecycle.prepareForApplicationLaunch(timings.stepSeconds), false,
                                          IntelligenceOwnershipLeaseError{}};
    // A failed hand-off skips the immediate try but does not end the launch: the wait below still
    // runs, and the failure stays in the result.
    if (!ownership.handoff) {
        ownership.lease = IntelligenceOwnershipLease::acquire(supportFolder, IntelligenceProcessOwner::gui, 0, timings.leasePollSeconds);
        if (std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(ownership.lease)) return ownership;
    }
    // Set before the outcome is known, so it is true even when the wait ends in a lease error.
    ownership.waitedForLease = true;
    ownership.lease = IntelligenceOwnershipLease::acquire(supportFolder, IntelligenceProcessOwner::gui, timings.leaseWaitSeconds,
                                                          timings.leasePollSeconds);
    return ownership;
}

}  // namespace tovrin
