#pragma once
// The background jobs subsystem's public header: job records and their texts,
// the jobs centre with its history file and controls, the completion
// notifier, and the debounce of the Jobs button's processing indicator.
// The widgets are in Tovrin/jobsui.

#include "Tovrin/jobs/background_activity.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/jobs/compact_jobs_presentation_state.h"
#include "Tovrin/jobs/job_completion_notifier.h"
