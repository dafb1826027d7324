#pragma once
// The application shell's helpers. For now: the services built inside launch
// intervals by the composition roots.

#include "Tovrin/shell/measured_service_construction.h"
