#pragma once
// Search results UI: snippets with their highlighted runs, the tag labels a
// tag match shows, the match rows, cards, table and grid, and the bar over a
// selection.
//
//   AttributedText shown = highlightedSnippet("a \x01match\x02 here");
//   auto* labels = new MatchedTagLabels({"Travel", "Family"});

#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/searchresults/match_frame_thumbnails.h"
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/match_result_views.h"
#include "Tovrin/searchresults/match_row_delegates.h"
#include "Tovrin/searchresults/matched_tag_labels.h"
#include "Tovrin/searchresults/native_query_text_field.h"
#include "Tovrin/searchresults/native_search_field.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/searchresults/selection_action_bar.h"
