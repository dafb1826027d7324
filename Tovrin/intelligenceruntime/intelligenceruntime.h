#pragma once
// The intelligence runtime: the agent's lifecycle on the application's side
// and the worker lifecycles that run the capabilities' queues.

#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_owner_routes.h"
#include "Tovrin/intelligenceruntime/intelligence_quiesce_sequence.h"
#include "Tovrin/intelligenceruntime/intelligence_services.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
