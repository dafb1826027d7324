#pragma once
// The full-text tokenizers and the token-prefix function of
// transcript_full_text.h on a bare SQLite connection: what the store
// registers on its connections and the loadable module on the shell's.

#include <sqlite3.h>

namespace tovrin::detail {

inline constexpr const char* kSearchTextTokenizer = "tovrin_search_text";
inline constexpr const char* kSearchWordTokenizer = "tovrin_search_word";
inline constexpr const char* kSearchTokenPrefixFunction = "tovrin_search_token_prefix";

// The connection's FTS5 interface; null without FTS5.
fts5_api* fts5ApiOf(sqlite3* db);

// SQLITE_OK, or SQLite's code with *failed naming what could not be registered.
int registerSearchTextFts5(sqlite3* db, const char** failed);

}  // namespace tovrin::detail
