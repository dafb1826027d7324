#pragma once
// Durable file moves and copies: the recovery record of a batch, the table of
// file-system operations, the executor of move and copy batches, its launch
// recovery, and the journal folders.

#include "Tovrin/fileops/durable_file_mutation_executor.h"
#include "Tovrin/fileops/file_mutation_intent.h"
#include "Tovrin/fileops/file_mutation_journal_folder.h"
#include "Tovrin/fileops/file_mutation_operations.h"
