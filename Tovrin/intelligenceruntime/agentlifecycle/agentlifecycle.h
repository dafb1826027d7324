#pragma once
// The application's side of the background agent's lifecycle: the stale agent
// sweep, the login item, the lifecycle with its launch hand-off and activation
// at quit, the lease taken at launch, the install-time commands, and the
// Background Intelligence service and settings model.

#include "Tovrin/intelligenceruntime/agentlifecycle/agent_login_item.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_service.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_settings_model.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/installed_agent_commands.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_launch_ownership.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/stale_intelligence_agent_sweep.h"
