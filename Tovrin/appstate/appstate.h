#pragma once
// The application state core's public header: the observable application
// state that views read and call, and the file-manager actions it drives.

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/finder_action_service.h"
#include "Tovrin/appstate/viewer_tag_range.h"
