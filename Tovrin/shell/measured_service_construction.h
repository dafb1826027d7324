#pragma once
// The agent lifecycle the application expects, built inside its launch
// interval so a trace of a launch shows what it costs. The audio viewer model
// and the embedding provider are measured where the application state makes
// them (appstate/measured_service_construction.h).

#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

namespace tovrin {

// "HelperIdentity": the production lifecycle with a 2 s request timeout. Its
// own "HelperExecutableHash" interval lies inside.
IntelligenceAgentLifecycle makeMeasuredAgentLifecycle();

}  // namespace tovrin
