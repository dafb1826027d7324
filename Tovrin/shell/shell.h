#pragma once
// The application shell's helpers. For now: the services built inside launch
// intervals by the composition roots and the automation mode's fixtures.

#include "Tovrin/shell/measured_service_construction.h"
#include "Tovrin/shell/ui_test_embedding_provider.h"
#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
