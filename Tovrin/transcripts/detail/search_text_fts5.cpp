// The search tokenizer and token-prefix function at the level of SQLite's C
// interface, so that the loadable module can carry them too.
#include "Tovrin/transcripts/detail/search_text_fts5.h"

#include "Tovrin/search/search_text_normalizer.h"

#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::detail {
namespace {

using TokenCallback = int (*)(void* context, int flags, const char* token, int bytes, int begin, int end);

// --- The one-word tokenizer: porter's parent when a single token is stemmed.

int wordCreate(void*, const char**, int, Fts5Tokenizer** out) {
    static int instance;  // stateless: every table shares it
    *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
    return SQLITE_OK;
}

// wordCreate hands out the address of a static, so there is nothing to free.
void wordDelete(Fts5Tokenizer*) {}

// Reports the whole input as a single token, so porter stems exactly the word it was given and
// does not split it again. Empty input yields no token and still succeeds.
int wordTokenize(Fts5Tokenizer*, void* context, int, const char* text, int bytes, TokenCallback token) {
    return bytes > 0 ? token(context, 0, text, bytes, 0, bytes) : SQLITE_OK;
}

// --- The search tokenizer.

struct SearchTokenizer {
    // Porter's function table, filled by searchCreate. It must be in place before stemmer is made,
    // because the destructor deletes through it.
    fts5_tokenizer porter{};
    Fts5Tokenizer* stemmer = nullptr;  // porter over the one-word tokenizer
    // Holds the result of the latest stemOf call. The next call overwrites it, so a view of it
    // lasts no longer than that.
    std::string stem;

    SearchTokenizer() = default;
    SearchTokenizer(const SearchTokenizer&) = delete;
    SearchTokenizer& operator=(const SearchTokenizer&) = delete;
    ~SearchTokenizer() {
        if (stemmer) porter.xDelete(stemmer);
    }

    int stemOf(std::string_view word) {
        // Cleared first so that a word for which porter emits no token leaves an empty stem, not
        // the previous word's.
        stem.clear();
        return porter.xTokenize(stemmer, &stem, FTS5_TOKENIZE_DOCUMENT, word.data(), int(word.size()),
                                [](void* context, int, const char* token, int bytes, int, int) {
                                    static_cast<std::string*>(context)->assign(token, std::size_t(bytes));
                                    return SQLITE_OK;
                                });
    }
};

// Builds the tokenizer in two steps: find porter's table, then create a porter instance whose
// parent is the one-word tokenizer. userData must be the fts5_api pointer, which
// registerSearchTextFts5 passes on registration and IndexedWords::create passes directly.
int searchCreate(void* userData, const char**, int arguments, Fts5Tokenizer** out) {
    *out = nullptr;
    if (arguments != 0) return SQLITE_ERROR;  // the tokenizer takes no options
    try {
        auto* api = static_cast<fts5_api*>(userData);
        auto tokenizer = std::make_unique<SearchTokenizer>();
        void* porterData = nullptr;
        int rc = api->xFindTokenizer(api, "porter", &porterData, &tokenizer->porter);
        // Porter looks its parent up by name, so kSearchWordTokenizer must already be registered
        // on the same connection or xCreate fails.
        const char* parent[] = {kSearchWordTokenizer};
        if (rc == SQLITE_OK) rc = tokenizer->porter.xCreate(porterData, parent, 1, &tokenizer->stemmer);
        if (rc != SQLITE_OK) {
            tokenizer->stemmer = nullptr;  // not made: nothing to delete
            return rc;
        }
        *out = reinterpret_cast<Fts5Tokenizer*>(tokenizer.release());
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

void searchDelete(Fts5Tokenizer* tokenizer) { delete reinterpret_cast<SearchTokenizer*>(tokenizer); }

// Documents get each stem and, where it differs, the word itself at the same
// position; a query phrase its stems; a prefix query its words unstemmed.
// The snippet's reading of a document (FTS5_TOKENIZE_AUX) needs only where
// each position's first token lies, never its text: the words unstemmed.
int searchTokenize(Fts5Tokenizer* instance, void* context, int flags, const char* text, int bytes, TokenCallback token) {
    auto& self = *reinterpret_cast<SearchTokenizer*>(instance);
    // Tested before query, since a prefix query carries both flags. Leaving its words unstemmed is
    // what makes it work: a document's "running" is stored as "run" and "running", and "runni"*
    // can match only the second.
    const bool prefix = (flags & (FTS5_TOKENIZE_PREFIX | FTS5_TOKENIZE_AUX)) != 0;
    const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
    int rc = SQLITE_OK;
    try {
        SearchTextNormalizer::visitTokens(
            std::string_view(text, bytes > 0 ? std::size_t(bytes) : 0), [&](const SearchTextByteToken& word) {
                // Byte offsets into the original text, not into the normalized word, whose length
                // may differ.
                const int begin = int(word.begin), end = int(word.end);
                if (prefix) {
                    rc = token(context, 0, word.normalized.data(), int(word.normalized.size()), begin, end);
                    return rc == SQLITE_OK;
                }
                // Stemming both sides lets a query for "running" find "runs", as both become
                // "run". The first failure is kept in rc and ends the visit.
                rc = self.stemOf(word.normalized);
                if (rc == SQLITE_OK) rc = token(context, 0, self.stem.data(), int(self.stem.size()), begin, end);
                // FTS5_TOKEN_COLOCATED puts the word at its stem's position, so it adds a match
                // without shifting later words or breaking phrases.
                if (rc == SQLITE_OK && !query && self.stem != word.normalized)
                    rc = token(context, FTS5_TOKEN_COLOCATED, word.normalized.data(), int(word.normalized.size()),
                               begin, end);
                return rc == SQLITE_OK;
            });
    } catch (const std::bad_alloc&) {
        // Exceptions are turned into codes here because the caller is SQLite's C code.
        return SQLITE_NOMEM;
    } catch (...) {
        return SQLITE_ERROR;
    }
    return rc;
}

// --- tovrin_search_token_prefix(text, query)

using QueryTokens = std::vector<std::string>;

// Normalizes the query like a document but does not stem it, so its tokens compare with raw word
// beginnings. The tokens are copied because they are kept after the visit ends.
QueryTokens queryTokensOf(std::string_view query) {
    QueryTokens tokens;
    SearchTextNormalizer::visitTokens(query, [&](const SearchTextByteToken& t) {
        tokens.emplace_back(t.normalized);
        return true;
    });
    return tokens;
}

// True when each query token begins some word of the text, in whatever order. One word may serve
// several tokens: "remote" satisfies "re rem", but not "re mo". A query without tokens matches
// nothing.
bool beginsEach(std::string_view text, const QueryTokens& query) {
    if (query.empty()) return false;
    std::vector<bool> found(query.size(), false);
    std::size_t missing = query.size();
    SearchTextNormalizer::visitTokens(text, [&](const SearchTextByteToken& t) {
        for (std::size_t i = 0; i < query.size(); ++i)
            if (!found[i] && t.normalized.starts_with(query[i])) {
                found[i] = true;
                --missing;
            }
        // Stops reading the text once the last missing token is found.
        return missing > 0;
    });
    return missing == 0;
}

std::string_view textOf(sqlite3_value* value) {
    // The text is fetched before its byte count, because sqlite3_value_text may convert the value
    // and the count must describe the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, std::size_t(sqlite3_value_bytes(value))) : std::string_view();
}

void tokenPrefix(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    try {
        // The query is the same for every row of a statement: folded once.
        auto* query = static_cast<QueryTokens*>(sqlite3_get_auxdata(context, 1));
        QueryTokens local;
        if (!query) {
            local = queryTokensOf(textOf(arguments[1]));
            // SQLite may discard the stored value at once, even inside this call, so it receives
            // its own copy and this row works from local.
            sqlite3_set_auxdata(context, 1, new QueryTokens(local), [](void* p) { delete static_cast<QueryTokens*>(p); });
            query = &local;
        }
        sqlite3_result_int(context, beginsEach(textOf(arguments[0]), *query) ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

// --- tovrin_segment_prefixes(text), tovrin_segment_length(text)

// What the two functions read of a text; the index's triggers ask both of the same text in turn.
struct SegmentPrefixes {
    // The key of the one-entry cache in prefixesOf; json and length are valid for exactly this
    // text.
    std::string text;
    std::string json;
    int length = 0;
};

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Returns the thread's cached answer, rebuilt when the text differs, so the second of two calls on
// one text costs a comparison. The pointer holds until the next call on the thread. Null means an
// error has already been set on the context. A NULL value reads as empty text, giving {} and
// length 0.
const SegmentPrefixes* prefixesOf(sqlite3_context* context, sqlite3_value* value) {
    thread_local SegmentPrefixes last;
    // Tells an unfilled cache from one that holds the empty text.
    thread_local bool valid = false;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const std::string_view text(bytes ? bytes : "", bytes ? std::size_t(sqlite3_value_bytes(value)) : 0);
    if (valid && last.text == text) return &last;
    // Dropped before rebuilding, so that an error or exception part way cannot leave a
    // half-written entry that looks usable.
    valid = false;
    auto* words = static_cast<IndexedWords*>(sqlite3_user_data(context));
    // Sorted keys make the JSON the same for the same text, and std::less<> allows lookup by view
    // without building a string.
    std::map<std::string, int, std::less<>> counts;
    int length = 0;
    const int rc = words->read(text, [&](std::string_view stem, std::string_view word) {
        ++length;
        // Each position reports a given prefix once, so a count is a number of positions, not of
        // occurrences. The words "cat car" give {"c":2,"ca":2,"car":1,"cat":1} and length 2.
        visitPositionPrefixes(stem, word, [&](std::string_view prefix) {
            auto it = counts.find(prefix);
            if (it == counts.end()) it = counts.emplace(std::string(prefix), 0).first;
            ++it->second;
        });
    });
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return nullptr;
    }
    last.text.assign(text);
    last.length = length;
    last.json = "{";
    for (const auto& [prefix, count] : counts) {
        if (last.json.size() > 1) last.json += ',';
        appendJsonString(last.json, prefix);
        last.json += ':' + std::to_string(count);
    }
    last.json += '}';
    valid = true;
    return &last;
}

void segmentPrefixes(sqlite3_context* context, int, sqlite3_value** arguments) {
    try {
        // SQLITE_TRANSIENT makes SQLite copy the JSON, which the next call with another text
        // overwrites.
        if (const SegmentPrefixes* found = prefixesOf(context, arguments[0]))
            sqlite3_result_text(context, found->json.data(), int(found->json.size()), SQLITE_TRANSIENT);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void segmentLength(sqlite3_context* context, int, sqlite3_value** arguments) {
    try {
        if (const SegmentPrefixes* found = prefixesOf(context, arguments[0])) sqlite3_result_int(context, found->length);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

}  // namespace

// Gives the header's pointer a type without exposing SearchTokenizer there. The pointer holds the
// object made by searchCreate, and read and the destructor cast it back.
struct IndexedWords::Tokenizer {
    SearchTokenizer tokenizer;
};

// Calls searchCreate directly instead of going through an FTS5 table. The one-word tokenizer must
// be registered on db beforehand, or the result is null.
std::unique_ptr<IndexedWords> IndexedWords::create(sqlite3* db) {
    fts5_api* api = db ? fts5ApiOf(db) : nullptr;
    if (!api) return nullptr;
    Fts5Tokenizer* made = nullptr;
    if (searchCreate(api, nullptr, 0, &made) != SQLITE_OK || !made) return nullptr;
    std::unique_ptr<IndexedWords> words(new IndexedWords);
    words->m_tokenizer = reinterpret_cast<Tokenizer*>(made);
    return words;
}

IndexedWords::~IndexedWords() {
    if (m_tokenizer) searchDelete(reinterpret_cast<Fts5Tokenizer*>(m_tokenizer));
}

// Follows the document path of searchTokenize, so its positions agree with the index. Both views
// given to visit are good only during that call; the stem's buffer is reused for the next word.
int IndexedWords::read(std::string_view text, const Visit& visit) {
    auto& self = *reinterpret_cast<SearchTokenizer*>(m_tokenizer);
    int rc = SQLITE_OK;
    try {
        SearchTextNormalizer::visitTokens(text, [&](const SearchTextByteToken& word) {
            rc = self.stemOf(word.normalized);
            if (rc != SQLITE_OK) return false;
            visit(self.stem, word.normalized);
            return true;
        });
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    return rc;
}

void visitPositionPrefixes(std::string_view stem, std::string_view word, const std::function<void(std::string_view)>& visit) {
    // A cut is allowed at the end or before a byte that is not a UTF-8 continuation byte, so no
    // character is split.
    const auto boundary = [](std::string_view text, std::size_t at) {
        return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    // The bytes that stem and word have in common. The second loop starts beyond them to avoid
    // reporting a prefix twice: for "happi" and "happy" shared is 4, the word gives h, ha, hap,
    // happ and happy, and the stem adds happi.
    std::size_t shared = 0;
    while (shared < stem.size() && shared < word.size() && stem[shared] == word[shared]) ++shared;
    for (std::size_t at = 1; at <= word.size(); ++at)
        if (boundary(word, at)) visit(word.substr(0, at));
    for (std::size_t at = shared + 1; at <= stem.size(); ++at)
        if (boundary(stem, at)) visit(stem.substr(0, at));
}

// Gets the interface by binding the address of api as a typed pointer, which the fts5() SQL
// function fills in when stepped. If that does not happen, api stays null.
fts5_api* fts5ApiOf(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

// The order matters: word tokenizer, search tokenizer, then the functions, since each later part
// uses the earlier ones. *failed is set before each attempt, so an early return leaves the right
// name in it.
int registerSearchTextFts5(sqlite3* db, const char** failed) {
    *failed = "the full-text tokenizer: no FTS5";
    fts5_api* api = db ? fts5ApiOf(db) : nullptr;
    if (!api || api->iVersion < 2) return SQLITE_ERROR;
    fts5_tokenizer word{wordCreate, wordDelete, wordTokenize};
    *failed = kSearchWordTokenizer;
    int rc = api->xCreateTokenizer(api, kSearchWordTokenizer, nullptr, &word, nullptr);
    if (rc != SQLITE_OK) return rc;
    fts5_tokenizer search{searchCreate, searchDelete, searchTokenize};
    *failed = kSearchTextTokenizer;
    // Passing api as user data is how searchCreate later finds porter.
    rc = api->xCreateTokenizer(api, kSearchTextTokenizer, api, &search, nullptr);
    if (rc != SQLITE_OK) return rc;
    *failed = kSearchTokenPrefixFunction;
    rc = sqlite3_create_function_v2(db, kSearchTokenPrefixFunction, 2,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, tokenPrefix, nullptr,
                                    nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    // The segment index's triggers call these on every write of a segment.
    *failed = kSegmentPrefixesFunction;
    std::unique_ptr<IndexedWords> words = IndexedWords::create(db);
    if (!words) return SQLITE_ERROR;
    // Both segment functions use this one object. The first registration owns it and frees it
    // through release.
    IndexedWords* shared = words.release();
    const auto release = [](void* p) { delete static_cast<IndexedWords*>(p); };
    rc = sqlite3_create_function_v2(db, kSegmentPrefixesFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    shared, segmentPrefixes, nullptr, nullptr, release);
    if (rc != SQLITE_OK) return rc;  // the destructor ran
    *failed = kSegmentLengthFunction;
    // Registered without a destructor, since a second one would free the shared object twice.
    rc = sqlite3_create_function_v2(db, kSegmentLengthFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    shared, segmentLength, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    *failed = nullptr;
    return SQLITE_OK;
}

}  // namespace tovrin::detail
