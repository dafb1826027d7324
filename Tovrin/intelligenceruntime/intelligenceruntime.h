#pragma once
// The intelligence runtime and the agent's lifecycle on the application's side.

#include "Tovrin/intelligenceruntime/intelligence_agent_lifecycle.h"
#include "Tovrin/intelligenceruntime/explicit_intelligence_asset_registrar.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
