#pragma once
// Subsystem 1's public header: the failure record and its catalogue, the
// reporter, the diagnostic journal and router, the support folder and the
// protected migration guard.

#include "Tovrin/core/backup_envelope.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_report.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/document_kind.h"
#include "Tovrin/core/escape_key_policy.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/file_operations.h"
#include "Tovrin/core/file_tree_copy.h"
#include "Tovrin/core/moment_watch_backup.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/protected_migration.h"
#include "Tovrin/core/stored_zip_archive.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/core/window_frame_cleanup.h"
