#pragma once
// Durable intelligence work as the library stores it: work items, their
// states, priorities and scales, and the capability model they name.

#include "Tovrin/intelligencework/intelligence_capability.h"
#include "Tovrin/intelligencework/intelligence_resource_profile.h"
#include "Tovrin/intelligencework/intelligence_run_stop.h"
#include "Tovrin/intelligencework/library_intelligence_priority.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
