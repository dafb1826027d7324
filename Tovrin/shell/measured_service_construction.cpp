/*
 * Passes the lifecycle's construction as a callback to the launch measurement, which hands the
 * built value back.
 */
#include "Tovrin/shell/measured_service_construction.h"

#include "Tovrin/core/launch_performance.h"

namespace tovrin {

IntelligenceAgentLifecycle makeMeasuredAgentLifecycle() {
    return LaunchPerformance::measure("HelperIdentity", [] { return IntelligenceAgentLifecycle::production(2.0); });
}

}  // namespace tovrin
