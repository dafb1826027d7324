#pragma once
// Search language and transcript search: the query language's expression
// tree and parser, the word normaliser, prepared-document matching and the
// rows of transcript search results.

#include "Tovrin/search/canonical_search_expression.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/search_text_normalizer.h"
#include "Tovrin/search/transcript_segment_search_row.h"
