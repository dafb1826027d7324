#pragma once
// The background jobs subsystem's public header: job records and their texts,
// the jobs centre with its history file and controls, and the completion
// notifier.

#include "Tovrin/jobs/background_activity.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/jobs/job_completion_notifier.h"
