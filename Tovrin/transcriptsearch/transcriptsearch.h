#pragma once
// Transcript search over the transcript store: the compiled corpus query, the
// result model with match identities and navigation, and the controller's
// pure operations.

#include "Tovrin/transcriptsearch/compiled_corpus_query.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
