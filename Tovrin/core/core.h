#pragma once
// Core's public header: the failure record and its catalogue, the
// reporter, the diagnostic journal and router, the support folder and the
// protected migration guard, start-up failure kinds, launch intervals and the
// build's source commit.

#include "Tovrin/core/app_startup_failure_kind.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/core/bundle_source_commit.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/escape_key_policy.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/file_operations.h"
#include "Tovrin/core/file_tree_copy.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/protected_migration.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/core/stored_zip_archive.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/core/window_frame_cleanup.h"
