#pragma once
// Transcript search over the transcript store: the compiled corpus query, the
// result model with match identities and navigation, and the controller that
// answers a folder's transcript queries with exact, then related results, and
// the trace of a key in the search field to the first result row painted.

#include "Tovrin/transcriptsearch/compiled_corpus_query.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/transcriptsearch/search_typing_trace.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
