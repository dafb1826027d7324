#pragma once
// The intelligence runtime: what every intelligence owner runs, the agent's
// runtime and the application state alike. The worker lifecycles of the
// capabilities; the environment route (device events recorded with the
// scheduler, then handled one at a time) and the dispatch route; the worker
// steps of one event and the ordered quiesce that resumes at a failed step;
// the library observation that hands every reconciled monitored folder to
// the workers; the agent's headless runtime (TovrinIntelligenceRuntime: its
// own stores, scheduler, jobs centre, coordinator, Related Search and Visual
// Search under the ownership lease) and the controller that builds, starts,
// quiesces and keeps recovering it (IntelligenceAgentRuntimeController).
// The agent's lifecycle on the application's side is agentlifecycle/.

#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_owner_routes.h"
#include "Tovrin/intelligenceruntime/intelligence_quiesce_sequence.h"
#include "Tovrin/intelligenceruntime/intelligence_services.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
