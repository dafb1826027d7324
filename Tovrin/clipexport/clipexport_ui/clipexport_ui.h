#pragma once
// The clip provenance card and the selection span lane.

#include "Tovrin/clipexport/clipexport_ui/clip_provenance_card.h"
#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"
