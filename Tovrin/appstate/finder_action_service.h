#pragma once
// The file-manager actions moved to the file operations; kept so includes of
// the application state's header keep working.
#include "Tovrin/fileops/finder_action_service.h"
