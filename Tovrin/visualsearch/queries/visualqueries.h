#pragma once
// Visual Search queries' public header: the query vector of a description or
// a reference with the held vector it reuses, the folder search controller
// with its results and measurement, and the sections of a search over
// everything.

#include "Tovrin/visualsearch/queries/unified_search_section.h"
#include "Tovrin/visualsearch/queries/visual_query_embedding.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_measurement.h"
