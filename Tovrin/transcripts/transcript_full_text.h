#pragma once
// The full-text tokenizer and the path match of "transcripts.sqlite", on
// every connection that opens it: the search normaliser's tokens (each
// character folded alone: NFKC, case, accents and width), then SQLite's
// porter stem, so the index holds what a query folds to.
//
//   TranscriptFullText::registerOn(connection);      // throws DatabaseError
//   CREATE VIRTUAL TABLE t USING fts5(text, tokenize='tovrin_search_text');
//   SELECT file_path FROM transcripts WHERE tovrin_search_token_prefix(file_path, 'strasse');
//
// A document token whose stem differs is indexed unstemmed too, at the same
// position: a prefix query ("generat"*) is matched by the unstemmed words,
// since the stem of a word's beginning need not begin the word's stem
// ("generation" stems to "gener"); a phrase is matched by its stems. Either
// way the index finds every segment the query language's own matching
// accepts, and possibly more, which the query filter then drops.
//
// Registration is per connection; the functions run on the connection's thread.

#include "Tovrin/database/database.h"

namespace tovrin {

struct TranscriptFullText {
    // The tokenizer the segment index is declared with.
    static constexpr const char* kTokenizer = "tovrin_search_text";
    // One word in, itself out: the parent the porter stemmer wraps to stem one token.
    static constexpr const char* kWordTokenizer = "tovrin_search_word";
    // tovrin_search_token_prefix(text, query): 1 when each of the query's
    // normalised tokens begins a normalised token of the text, else 0; NULL
    // for a NULL argument.
    static constexpr const char* kTokenPrefixFunction = "tovrin_search_token_prefix";

    // Registers the tokenizers, the function and the ranked pages' reading of
    // the index (detail/segment_hits.h). Throws DatabaseError when
    // the connection has no FTS5 or a registration fails.
    static void registerOn(Connection& connection);
};

}  // namespace tovrin
