#pragma once
// Transcript search over the transcript store: the compiled corpus query, the
// result model with match identities and navigation, and the controller that
// answers a folder's transcript queries with exact, then related results.

#include "Tovrin/transcriptsearch/compiled_corpus_query.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
