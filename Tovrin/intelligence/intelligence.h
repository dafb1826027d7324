#pragma once
// Intelligence scheduling: the resource profile of a capability, the device
// snapshot and deferral policy, the device environment monitor, the
// capability model, the durable work queue and pipeline, and the adaptive
// scheduler with its claims.

#include "Tovrin/deviceenvironment/device_bus_watcher.h"
#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/deviceenvironment/device_environment_snapshot.h"
#include "Tovrin/deviceenvironment/device_environment_sources.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/intelligence/adaptive_intelligence_policy.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_capability_factory.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligence/intelligence_dispatch_stream.h"
#include "Tovrin/intelligence/intelligence_pipeline.h"
#include "Tovrin/intelligence/leased_intelligence_queue.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/intelligence/scheduled_intelligence_claim.h"
#include "Tovrin/intelligencework/intelligence_capability.h"
#include "Tovrin/intelligencework/intelligence_resource_profile.h"
#include "Tovrin/intelligencework/library_intelligence_priority.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/deviceenvironment/device_environment_source.h"
