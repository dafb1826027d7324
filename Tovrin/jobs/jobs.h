#pragma once
// The background jobs subsystem's public header: job records and their texts,
// and the jobs centre with its history file and controls.

#include "Tovrin/jobs/background_activity.h"
#include "Tovrin/jobs/background_activity_center.h"
