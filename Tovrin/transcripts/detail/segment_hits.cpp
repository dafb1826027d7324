/*
 * Decides inside a full-text query whether a row's rank is wanted, records where its phrases
 * matched, and builds a marked excerpt from such a record. The caller binds a collector as a
 * pointer argument; for a row within the rank bounds the SQL function fills it and returns 1. The
 * next accepted row overwrites it, so its contents must be used or copied before stepping on. The
 * snippet code takes the text, token count, instances and phrase sizes as plain values and needs
 * no FTS5 call. Its word positions must agree with the index's, which is why it splits text with
 * the same normalizer as the tokenizer.
 */
#include "Tovrin/transcripts/detail/segment_hits.h"

#include "Tovrin/search/search_text_normalizer.h"
#include "Tovrin/transcripts/detail/search_text_fts5.h"

#include <cstdint>
#include <new>

namespace tovrin::detail {
namespace {

// --- tovrin_segment_hit(segments_fts, rank, collector)

int readHit(const Fts5ExtensionApi* api, Fts5Context* fts, SegmentHitCollector& collector) {
    int rc = api->xColumnSize(fts, 0, &collector.tokenCount);
    int count = 0;
    if (rc == SQLITE_OK) rc = api->xInstCount(fts, &count);
    // Sized to zero on an error or when nothing matched, so no instances from an earlier row
    // remain.
    collector.instances.resize(rc == SQLITE_OK && count > 0 ? std::size_t(count) : 0);
    for (int i = 0; rc == SQLITE_OK && i < count; ++i) {
        SegmentPhraseInstance& instance = collector.instances[std::size_t(i)];
        rc = api->xInst(fts, i, &instance.phrase, &instance.column, &instance.offset);
    }
    const int phrases = api->xPhraseCount(fts);
    // Phrase sizes belong to the query, not the row, so they are read again only when the number
    // of phrases changes. A collector therefore serves one query.
    if (rc == SQLITE_OK && collector.phraseSizes.size() != std::size_t(phrases)) {
        collector.phraseSizes.resize(std::size_t(phrases));
        for (int p = 0; p < phrases; ++p) collector.phraseSizes[std::size_t(p)] = api->xPhraseSize(fts, p);
    }
    return rc;
}

void segmentHit(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int count,
                sqlite3_value** values) {
    if (count != 2) {
        sqlite3_result_error(context, "tovrin_segment_hit takes the rank and a collector", -1);
        return;
    }
    // Yields null unless the value was bound as a pointer with this same type name, so ordinary
    // SQL values end in the error below.
    auto* collector = static_cast<SegmentHitCollector*>(sqlite3_value_pointer(values[1], kSegmentHitCollectorType));
    if (!collector) {
        sqlite3_result_error(context, "tovrin_segment_hit needs a bound collector", -1);
        return;
    }
    const double rank = sqlite3_value_double(values[0]);
    // Both bounds are inclusive, and the test comes first so that refused rows skip the reading of
    // instances. With worst -2 and from -5, ranks -5 and -2 pass while -1.5 and -6 return 0 and
    // leave the collector untouched.
    if (rank > collector->worst || (collector->from && rank < *collector->from)) {
        sqlite3_result_int(context, 0);
        return;
    }
    collector->rank = rank;
    int rc = SQLITE_OK;
    try {
        rc = readHit(api, fts, *collector);
    } catch (const std::bad_alloc&) {
        rc = SQLITE_NOMEM;
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    sqlite3_result_int(context, 1);
}

// --- The snippet

struct WordBytes {
    int begin = 0;
    int end = 0;
};

// The row's words, as the tokenizer hands them to auxiliary functions.
const std::vector<WordBytes>& wordsOf(std::string_view text) {
    // Reused between calls to save allocations; the returned reference is overwritten by the next
    // call on the same thread. The index of an entry is its token position.
    thread_local std::vector<WordBytes> words;
    words.clear();
    SearchTextNormalizer::visitTokens(text, [&](const SearchTextByteToken& word) {
        words.push_back({int(word.begin), int(word.end)});
        return true;
    });
    return words;
}

// Holds views and references, so the text and both vectors must outlive it. build moves the output
// away, which makes a builder good for one snippet.
class SnippetBuilder {
public:
    SnippetBuilder(std::string_view text, const std::vector<SegmentPhraseInstance>& instances,
                   const std::vector<int>& phraseSizes)
        : m_text(text), m_instances(instances), m_phraseSizes(phraseSizes) {}

    int phraseSize(int phrase) const {
        return phrase >= 0 && std::size_t(phrase) < m_phraseSizes.size() ? m_phraseSizes[std::size_t(phrase)] : 0;
    }

    // The score of the window of `tokens` tokens from `from`: 1000 for each
    // phrase met, 1 for each repeat; first and last span its instances.
    int score(int from, int tokens, int* first, int* last) {
        m_seen.assign(m_phraseSizes.size(), 0);
        int total = 0;
        *first = -1;
        *last = 0;
        for (const SegmentPhraseInstance& instance : m_instances) {
            // An instance counts when its first token lies in the window, even if its last one
            // falls outside.
            if (instance.column != 0 || instance.offset < from || instance.offset >= from + tokens) continue;
            const bool known = instance.phrase >= 0 && std::size_t(instance.phrase) < m_seen.size();
            // Phrases 0, 1 and 0 again score 1000 + 1000 + 1 = 2001, so variety outweighs
            // repetition.
            total += known && m_seen[std::size_t(instance.phrase)] ? 1 : 1000;
            if (known) m_seen[std::size_t(instance.phrase)] = 1;
            if (*first < 0) *first = instance.offset;
            *last = instance.offset + phraseSize(instance.phrase);
        }
        return total;
    }

    // The text from `at`, at most `bytes` of it (all when negative), never past a NUL.
    void copy(int at, int bytes) {
        std::string_view piece = m_text.substr(std::size_t(at));
        piece = piece.substr(0, piece.find('\0'));
        if (bytes >= 0) piece = piece.substr(0, std::size_t(bytes));
        m_out.append(piece);
    }
    void mark(std::string_view text) { m_out.append(text.substr(0, text.find('\0'))); }

    // Overlapping phrase instances of column 0 taken as one.
    struct Coalesced {
        // Both ends are inclusive token positions, and -1 means no group is left. next is the
        // first instance not yet taken.
        int start = -1;
        int last = -1;
        std::size_t next = 0;
    };
    // Takes the next group, relying on instances being in text order. Phrases on tokens 3-4 and
    // 4-5 merge into 3-5; one starting at 6 only touches the group and opens the next.
    void advance(Coalesced& c) const {
        c.start = c.last = -1;
        for (; c.next < m_instances.size(); ++c.next) {
            const SegmentPhraseInstance& instance = m_instances[c.next];
            if (instance.column != 0) continue;
            const int last = instance.offset - 1 + phraseSize(instance.phrase);
            if (c.start < 0) {
                c.start = instance.offset;
                c.last = last;
            } else if (instance.offset <= c.last) {
                if (last > c.last) c.last = last;
            } else {
                break;
            }
        }
    }

    std::string build(int tokenCount, const SnippetMarks& marks) {
        const std::vector<WordBytes>& words = wordsOf(m_text);
        // Sentences start at the first word and at each word after a "." or
        // ":" and white space.
        m_starts.clear();
        for (std::size_t w = 0; w < words.size(); ++w) {
            if (w == 0) {
                m_starts.push_back(0);
                continue;
            }
            int i = words[w].begin - 1;
            char c = 0;
            for (; i >= 0; --i) {
                c = m_text[std::size_t(i)];
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            }
            // The first condition requires white space before the word. In "Yes. Go 3.5" the word
            // "Go" starts a sentence, but the "5" does not.
            if (i != words[w].begin - 1 && (c == '.' || c == ':')) m_starts.push_back(int(w));
        }

        // The best window: around an instance, or from the start of its sentence.
        const int tokens = marks.tokens;
        int bestStart = 0, bestScore = 0, columnSize = 0;
        for (const SegmentPhraseInstance& instance : m_instances) {
            if (instance.column != 0) continue;
            int first = 0, last = 0;
            int total = score(instance.offset, tokens, &first, &last);
            // The strict comparison keeps the earlier window on a tie.
            if (total > bestScore) {
                // Centres the matches, then keeps the window inside the row. With 10 tokens and
                // matches spanning 20 to 22, it starts at 20 - (10 - 2) / 2 = 16; in a row of 24
                // tokens that would overrun, so it moves to 14.
                int adjusted = first - (tokens - (last - first)) / 2;
                if (adjusted + tokens > tokenCount) adjusted = tokenCount - tokens;
                if (adjusted < 0) adjusted = 0;
                bestScore = total;
                bestStart = adjusted;
                columnSize = tokenCount;
            }
            // A row that fits the window whole gains nothing from starting at a sentence.
            if (m_starts.empty() || tokenCount <= tokens) continue;
            std::size_t s = 0;
            while (s + 1 < m_starts.size() && m_starts[s + 1] <= instance.offset) ++s;
            if (m_starts[s] >= instance.offset) continue;
            // The bonus prefers a sentence start among similar windows, yet stays below the 1000
            // for another phrase: 1100 beats 1000 but loses to 2000.
            total = score(m_starts[s], tokens, &first, &last) + (m_starts[s] == 0 ? 120 : 100);
            if (total > bestScore) {
                bestScore = total;
                bestStart = m_starts[s];
                columnSize = tokenCount;
            }
        }
        // Still zero when no window scored; the excerpt then starts at the first word.
        if (columnSize == 0) columnSize = tokenCount;

        // The window's words, each coalesced instance between the marks.
        const int rangeStart = bestStart, rangeEnd = bestStart + tokens - 1;
        Coalesced current;
        advance(current);
        if (bestStart > 0) mark(marks.ellipsis);
        while (current.start >= 0 && current.start < bestStart) advance(current);
        int at = 0;
        for (std::size_t w = 0; w < words.size(); ++w) {
            const int position = int(w), begin = words[w].begin, end = words[w].end;
            if (rangeEnd >= 0) {
                if (position < rangeStart || position > rangeEnd) continue;
                // Text before the window is dropped. A window from token 0 leaves at alone, so
                // leading punctuation is kept.
                if (rangeStart && position == rangeStart) at = begin;
            }
            if (position == current.start) {
                copy(at, begin - at);
                mark(marks.open);
                at = begin;
            }
            // Not an else branch: a one-word group is opened above and closed here in the same
            // pass.
            if (position == current.last) {
                if (rangeEnd >= 0 && current.start < rangeStart) mark(marks.open);
                copy(at, end - at);
                mark(marks.close);
                at = end;
                advance(current);
            }
            if (rangeEnd >= 0 && position == rangeEnd) {
                copy(at, end - at);
                at = end;
                // Closes a group that runs past the window, so the marks stay paired: group 8-11
                // in a window ending at 9 closes after word 9.
                if (position >= current.start && position < current.last) mark(marks.close);
            }
        }
        // A window that reaches the last token also takes the text after it, such as a final full
        // stop; otherwise an ellipsis shows the cut.
        if (rangeEnd >= columnSize - 1)
            copy(at, int(m_text.size()) - at);
        else
            mark(marks.ellipsis);
        return std::move(m_out);
    }

private:
    std::string_view m_text;
    const std::vector<SegmentPhraseInstance>& m_instances;
    const std::vector<int>& m_phraseSizes;
    std::vector<unsigned char> m_seen;
    std::vector<int> m_starts;
    std::string m_out;
};

}  // namespace

std::string segmentSnippet(std::string_view text, int tokenCount, const std::vector<SegmentPhraseInstance>& instances,
                           const std::vector<int>& phraseSizes, const SnippetMarks& marks) {
    return SnippetBuilder(text, instances, phraseSizes).build(tokenCount, marks);
}

int registerSegmentHitFunction(sqlite3* db, const char** failed) {
    *failed = "the segment hit function: no FTS5";
    fts5_api* api = db ? fts5ApiOf(db) : nullptr;
    if (!api || api->iVersion < 2) return SQLITE_ERROR;
    *failed = kSegmentHitFunction;
    // No user data is registered, as the collector arrives as an argument of each call.
    const int rc = api->xCreateFunction(api, kSegmentHitFunction, nullptr, segmentHit, nullptr);
    if (rc == SQLITE_OK) *failed = nullptr;
    return rc;
}

}  // namespace tovrin::detail
