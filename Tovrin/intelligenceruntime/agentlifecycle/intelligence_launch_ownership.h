#pragma once
// The application's start-up stage that takes the intelligence work over from
// the background agent: the launch hand-off, then the ownership lease as
// "gui". When the hand-off or the first attempt at the lease fails, the lease
// is waited for instead (the agent's recovery loop lets go of it within a
// second of being quiesced; a dying agent's descriptor frees it too).
//
//   auto ownership = takeIntelligenceOwnershipAtLaunch(lifecycle, supportFolder);
//   if (auto* lease = std::get_if<std::unique_ptr<IntelligenceOwnershipLease>>(&ownership.lease)) ...
//
// Blocks the calling thread for up to the step bounds plus the lease wait.

#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <filesystem>

namespace tovrin {

struct IntelligenceLaunchOwnershipTimings {
    double stepSeconds = 3.0;
    double leaseWaitSeconds = 15.0;
    double leasePollSeconds = 0.1;
};

struct IntelligenceLaunchOwnership {
    IntelligenceAgentLifecycleOutcome handoff;  // nullopt: the agent let go
    bool waitedForLease = false;
    IntelligenceOwnershipLease::Attempt lease;
};

IntelligenceLaunchOwnership takeIntelligenceOwnershipAtLaunch(const IntelligenceAgentLifecycle& lifecycle,
                                                              const std::filesystem::path& supportFolder,
                                                              const IntelligenceLaunchOwnershipTimings& timings = {});

}  // namespace tovrin
