#pragma once
// The provenance of an exported clip or merged output, read from its sidecar.

#include "Tovrin/clipexport/provenance/clip_provenance_data.h"
