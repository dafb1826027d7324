#pragma once
// The background agent's served side: the service that answers the four
// calls over the runtime controller, and the lock that keeps one agent per
// socket.

#include "Tovrin/agentservice/intelligence_agent_instance_lock.h"
#include "Tovrin/agentservice/intelligence_agent_service.h"
