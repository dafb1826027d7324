#pragma once
// The provenance of an exported clip or merged output, read from its
// sidecar: its origin entries and export settings, each source found at its
// recorded path or else through its asset ID in the transcript index, the
// sources grouped in order of first appearance, and the mode labels.

#include "Tovrin/clipexport/provenance/clip_provenance_data.h"
