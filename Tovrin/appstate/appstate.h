#pragma once
// The application state core's public header: the observable application
// state that views read and call (with its inputs, values, runtime modes and
// preference keys), the constructions it measures, the file-manager actions
// it drives, and the binding of library data retention to it.

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/momentwatches/backup_file_chooser.h"
#include "Tovrin/appstate/dialog_fixture.h"
#include "Tovrin/appstate/dialog_presenter.h"
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/values/selection_modifiers.h"
#include "Tovrin/appstate/desktop/desktop_values.h"
#include "Tovrin/appstate/query/query_values.h"
#include "Tovrin/appstate/viewers/viewers_values.h"
#include "Tovrin/appstate/browser/browser_values.h"
#include "Tovrin/appstate/merge/merge_values.h"
#include "Tovrin/appstate/search/search_values.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/appstate/finder_action_service.h"
#include "Tovrin/appstate/intelligence/library_data_retention_host.h"
#include "Tovrin/appstate/measured_service_construction.h"
#include "Tovrin/appstate/momentwatches/moment_watches_values.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/appstate/viewer_tag_range.h"
