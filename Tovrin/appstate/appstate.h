#pragma once
// The application state core's public header: the observable application
// state that views read and call, the file-manager actions it drives, and
// the binding of library data retention to it.

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/finder_action_service.h"
#include "Tovrin/appstate/library_data_retention_host.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/appstate/viewer_tag_range.h"
