#pragma once
// Media composition's public header. For now: the origin record a merged
// composition keeps in its transcript sidecar.

#include "Tovrin/composition/composition_origin.h"
