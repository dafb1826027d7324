#pragma once
// The clip provenance card (the sources, which open at a clipped moment or
// show where they were last seen, the cut windows, the export settings) and
// the selection span lane with its hover bubble.

#include "Tovrin/clipexport/clipexport_ui/clip_provenance_card.h"
#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"
