#pragma once
// The library store's public header: the store over "library.sqlite" (monitored
// folders, assets, revisions, locations, work state, change cursors, forget
// intents), its records and errors, the lexical path standardiser every
// comparison of folder paths goes through, and the census observations the
// store applies; with them the directory census, the monitored folders'
// identity and registry, the change source, the reconciliation coordinator
// and supervisor, and the data retention (forget) service.

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/asset_reconciliation_coordinator.h"
#include "Tovrin/library/asset_reconciliation_supervisor.h"
#include "Tovrin/library/directory_census.h"
#include "Tovrin/library/filesystem_asset_observation.h"
#include "Tovrin/library/library_data_retention_service.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/library/library_store_error.h"
#include "Tovrin/library/monitored_directory_identity.h"
#include "Tovrin/library/monitored_directory_registry.h"
