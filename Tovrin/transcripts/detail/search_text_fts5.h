#pragma once
// The full-text tokenizers and the token-prefix function of
// transcript_full_text.h on a bare SQLite connection: what the store
// registers on its connections and the loadable module on the shell's.

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string_view>

namespace tovrin::detail {

inline constexpr const char* kSearchTextTokenizer = "tovrin_search_text";
inline constexpr const char* kSearchWordTokenizer = "tovrin_search_word";
inline constexpr const char* kSearchTokenPrefixFunction = "tovrin_search_token_prefix";
// tovrin_segment_prefixes(text): a JSON object of every word prefix the
// text's positions hold as the index reads it, each with the count of
// positions holding it; tovrin_segment_length(text): the count of positions.
inline constexpr const char* kSegmentPrefixesFunction = "tovrin_segment_prefixes";
inline constexpr const char* kSegmentLengthFunction = "tovrin_segment_length";

// A document's positions as the segment index's tokenizer writes them: each
// position's stem and its word (the same when the stem is the word).
class IndexedWords {
public:
    using Visit = std::function<void(std::string_view stem, std::string_view word)>;
    // Null without FTS5 or the porter stemmer.
    static std::unique_ptr<IndexedWords> create(sqlite3* db);
    ~IndexedWords();
    IndexedWords(const IndexedWords&) = delete;
    IndexedWords& operator=(const IndexedWords&) = delete;

    // SQLITE_OK, or SQLite's code.
    int read(std::string_view text, const Visit& visit);

private:
    IndexedWords() = default;
    struct Tokenizer;
    Tokenizer* m_tokenizer = nullptr;
};

// Each distinct prefix, cut at a character boundary, of a position's stem
// and word: what a one-word prefix query ("pre"*) matches there, once.
void visitPositionPrefixes(std::string_view stem, std::string_view word, const std::function<void(std::string_view)>& visit);

// The connection's FTS5 interface; null without FTS5.
fts5_api* fts5ApiOf(sqlite3* db);

// SQLITE_OK, or SQLite's code with *failed naming what could not be registered.
int registerSearchTextFts5(sqlite3* db, const char** failed);

}  // namespace tovrin::detail
