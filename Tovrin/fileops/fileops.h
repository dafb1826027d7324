#pragma once
// Durable file moves and copies: the recovery record of a batch, the table of
// file-system operations, the executor of move and copy batches, its launch
// recovery, and the journal folders; the browser's file actions over them
// (Trash, drops as moves or copies with progress) and their vocabulary.

#include "Tovrin/fileops/durable_file_mutation_executor.h"
#include "Tovrin/fileops/file_mutation_intent.h"
#include "Tovrin/fileops/file_mutation_journal_folder.h"
#include "Tovrin/fileops/file_mutation_operations.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/fileops/file_actioning.h"
#include "Tovrin/fileops/file_transfer_progress.h"
#include "Tovrin/fileops/freedesktop_trash.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/fileops/confined_file_action_service.h"
#include "Tovrin/fileops/file_launch_risk.h"
#include "Tovrin/fileops/file_manager_action_service.h"
