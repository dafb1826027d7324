// The loadable module lib/tovrin_search_text.so: the stock sqlite3 shell can
// ".load" it to read and write "transcripts.sqlite", whose segment index
// needs the tokenizer (SQLite finds sqlite3_tovrinsearchtext_init by the
// file's name).
#include "Tovrin/transcripts/detail/search_text_fts5.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int sqlite3_tovrinsearchtext_init(sqlite3* db, char** pzErrMsg,
                                                                                   const void* /*pApi*/) {
    const char* failed = nullptr;
    const int rc = tovrin::detail::registerSearchTextFts5(db, &failed);
    if (rc != SQLITE_OK && pzErrMsg && failed) {
        // The shell frees the message with sqlite3_free.
        *pzErrMsg = static_cast<char*>(sqlite3_malloc(int(std::strlen(failed)) + 1));
        if (*pzErrMsg) std::strcpy(*pzErrMsg, failed);
    }
    return rc;
}
