#pragma once
// Search language and transcript search: the one text normaliser, the query
// language's parser and diagnostics, evaluation with evidence and canonical
// text, the full-text renderings, the Moment Watch rule compiler, the result
// sections, the rows of transcript search results with the shape of their
// semantic ranking, and the background search of a folder's names and paths
// with the folder's prepared names and the counters of its searches.

#include "Tovrin/search/background_folder_search.h"
#include "Tovrin/search/canonical_search_expression.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/folder_search_index.h"
#include "Tovrin/search/folder_search_measurement.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/search/search_full_text.h"
#include "Tovrin/search/search_match_type.h"
#include "Tovrin/search/search_tag_clause.h"
#include "Tovrin/search/search_text_normalizer.h"
#include "Tovrin/search/transcript_search_error.h"
#include "Tovrin/search/transcript_segment_search_row.h"
#include "Tovrin/search/transcript_semantic_ranker.h"
