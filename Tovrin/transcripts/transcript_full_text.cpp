/*
 * Registers the full-text tokenizers and SQL functions on one connection, turning the first
 * failure into a DatabaseError.
 */
#include "Tovrin/transcripts/transcript_full_text.h"

#include "Tovrin/transcripts/detail/search_text_fts5.h"
#include "Tovrin/transcripts/detail/segment_hits.h"

#include <string>
#include <string_view>

namespace tovrin {

// string_view makes these compare characters at compile time; comparing the bare pointers would
// compare addresses.
static_assert(std::string_view(TranscriptFullText::kTokenizer) == detail::kSearchTextTokenizer);
static_assert(std::string_view(TranscriptFullText::kWordTokenizer) == detail::kSearchWordTokenizer);
static_assert(std::string_view(TranscriptFullText::kTokenPrefixFunction) == detail::kSearchTokenPrefixFunction);

void TranscriptFullText::registerOn(Connection& connection) {
    sqlite3* db = connection.nativeHandle();
    const char* failed = nullptr;
    int rc = detail::registerSearchTextFts5(db, &failed);
    if (rc == SQLITE_OK) rc = detail::registerSegmentHitFunction(db, &failed);
    if (rc == SQLITE_OK) return;
    const char* message = db ? sqlite3_errmsg(db) : nullptr;
    // The low byte of an extended SQLite result code is its primary code: 266 & 0xff is 10. The
    // error carries both.
    throw DatabaseError(rc & 0xff, rc,
                        std::string("Cannot register ") + (failed ? failed : "the full-text tokenizer") +
                            (message ? std::string(": ") + message : ""));
}

}  // namespace tovrin
