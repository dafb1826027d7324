#pragma once
// The device environment: snapshots of power, thermal, memory, disk and
// playback state, their change events and monitor, and the deferral reasons
// they give background work.

#include "Tovrin/deviceenvironment/device_bus_watcher.h"
#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/deviceenvironment/device_environment_snapshot.h"
#include "Tovrin/deviceenvironment/device_environment_sources.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
