#include "Tovrin/transcripts/detail/segment_rank_lists.h"

#include "Tovrin/search/search_text_normalizer.h"
#include "Tovrin/transcripts/detail/search_text_fts5.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace tovrin::detail {
namespace {

// A segment that is inserted, deleted or given new text updates the kept
// prefixes' counts and lists; with no prefix kept the triggers do nothing.
// A limit leaves a segment out when it is longer than the lengths kept
// whole and, at the next length, comes after the last kept in path, index
// and ID order (or that length keeps none).
constexpr const char* kInsertBody = R"sql(
    INSERT INTO segment_rank_leaders(term, tf, length, segment_id)
        SELECT p.key, p.value, tovrin_segment_length(new.text), new.id
        FROM json_each(tovrin_segment_prefixes(new.text)) p JOIN segment_rank_terms t ON t.term = p.key
        WHERE NOT EXISTS (SELECT 1 FROM segment_rank_limits l WHERE l.term = p.key AND l.tf = p.value
            AND (tovrin_segment_length(new.text) > l.max_length + 1
                 OR (tovrin_segment_length(new.text) = l.max_length + 1
                     AND (l.last_id IS NULL
                          OR (new.file_path, new.segment_index, new.id) > (l.last_path, l.last_index, l.last_id)))));
    UPDATE segment_rank_terms SET rows = rows + 1
        WHERE term IN (SELECT key FROM json_each(tovrin_segment_prefixes(new.text)));
)sql";

constexpr const char* kDeleteBody = R"sql(
    DELETE FROM segment_rank_leaders WHERE segment_id = old.id;
    UPDATE segment_rank_terms SET rows = rows - 1
        WHERE term IN (SELECT key FROM json_each(tovrin_segment_prefixes(old.text)));
)sql";

constexpr const char* kWhenKept = "WHEN EXISTS (SELECT 1 FROM segment_rank_terms)";

// A list being built: the rows of one (prefix, tf) no longer than the
// lengths the rows seen so far let it keep whole, and those of the next
// length, of which the first in path order may fill the rest.
struct Stream {
    std::map<int, std::int64_t> lengths;  // rows of each length
    int maxLength = std::numeric_limits<int>::max();  // kept whole through it
    std::vector<std::pair<int, std::int64_t>> rows;  // length, segment ID
    std::size_t nextSettle = 0;

    void add(int length, std::int64_t id, std::int64_t cap) {
        ++lengths[length];
        if (maxLength != std::numeric_limits<int>::max() && length > maxLength + 1) return;
        rows.emplace_back(length, id);
        if (rows.size() <= std::max<std::size_t>(nextSettle, std::size_t(2 * cap))) return;
        settle(cap);
        nextSettle = 2 * rows.size();
    }

    // The largest length whose rows and those shorter fit in the cap.
    void settle(std::int64_t cap) {
        std::int64_t total = 0;
        for (const auto& [length, count] : lengths) {
            if (total + count > cap) {
                maxLength = length - 1;
                std::erase_if(rows, [&](const auto& row) { return row.first > maxLength + 1; });
                return;
            }
            total += count;
        }
    }

    // Rows kept whole, through maxLength.
    std::int64_t whole() const {
        std::int64_t total = 0;
        for (const auto& [length, count] : lengths)
            if (length <= maxLength) total += count;
        return total;
    }
};

SegmentKey keyOf(Statement& lookup, std::int64_t id) {
    lookup.reset();
    lookup.bind(1, id);
    SegmentKey key;
    key.id = id;
    if (lookup.step()) {
        key.path = lookup.columnText(0);
        key.index = lookup.columnInt64(1);
    }
    return key;
}

std::int64_t segmentCount(Connection& c) {
    Statement s = c.prepare("SELECT count(*) FROM segments");
    return s.step() ? s.columnInt64(0) : 0;
}

std::int64_t keptMinimum(std::int64_t segments, const RankListLimits& limits) {
    return std::max<std::int64_t>(limits.minimumRows, std::int64_t(std::ceil(limits.share * double(segments))));
}

using KeptPrefixes = std::map<std::string, int, std::less<>>;  // each with its number

// Each prefix of the index's terms whose terms together are in enough rows:
// a superset of the prefixes in that many rows, closed under shortening.
KeptPrefixes candidatePrefixes(Connection& c, std::int64_t minimum) {
    c.execute("CREATE VIRTUAL TABLE temp.tovrin_segment_terms USING fts5vocab(main, 'segments_fts', 'row')");
    std::unordered_map<std::string, std::int64_t> rows;
    {
        Statement s = c.prepare("SELECT term, doc FROM temp.tovrin_segment_terms");
        while (s.step()) {
            const std::string_view term = s.columnTextView(0);
            const std::int64_t doc = s.columnInt64(1);
            visitPositionPrefixes(term, term, [&](std::string_view prefix) { rows[std::string(prefix)] += doc; });
        }
    }
    c.execute("DROP TABLE temp.tovrin_segment_terms");
    KeptPrefixes kept;
    for (const auto& [prefix, count] : rows)
        if (count >= minimum) kept.emplace(prefix, 0);
    int number = 0;
    for (auto& entry : kept) entry.second = number++;
    return kept;
}

// The kept prefixes of a position, each once.
void visitKeptPrefixes(std::string_view stem, std::string_view word, const KeptPrefixes& kept,
                       const std::function<void(int)>& visit) {
    // Kept prefixes are closed under shortening: the first one missing ends a walk.
    bool going = true;
    std::size_t last = 0;
    visitPositionPrefixes(stem, word, [&](std::string_view prefix) {
        if (prefix.size() <= last) going = true;  // the stem's own prefixes begin
        last = prefix.size();
        if (!going) return;
        auto it = kept.find(prefix);
        if (it == kept.end()) {
            going = false;
            return;
        }
        visit(it->second);
    });
}

std::uint64_t varint(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
    // SQLite's: seven bits a byte, high bit set while more follow; a ninth byte gives eight.
    std::uint64_t value = 0;
    for (int i = 0; i < 9 && at < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[at++];
        if (i == 8) return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    return value;
}

}  // namespace

void createRankLists(Connection& c) {
    c.execute(R"sql(
CREATE TABLE segment_rank_terms (term TEXT PRIMARY KEY, rows INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE segment_rank_limits (
    term TEXT NOT NULL,
    tf INTEGER NOT NULL,
    max_length INTEGER NOT NULL,
    last_path TEXT,
    last_index INTEGER,
    last_id INTEGER,
    PRIMARY KEY (term, tf)
) WITHOUT ROWID;
CREATE TABLE segment_rank_leaders (
    term TEXT NOT NULL,
    tf INTEGER NOT NULL,
    length INTEGER NOT NULL,
    segment_id INTEGER NOT NULL,
    PRIMARY KEY (term, tf, length, segment_id)
) WITHOUT ROWID;
CREATE INDEX segment_rank_leaders_segment ON segment_rank_leaders(segment_id);
CREATE TABLE segment_rank_state (singleton_id INTEGER PRIMARY KEY CHECK (singleton_id = 1), built_rows INTEGER NOT NULL);
)sql");
    c.execute(std::string("CREATE TRIGGER segment_rank_ai AFTER INSERT ON segments ") + kWhenKept + " BEGIN" + kInsertBody +
              "END;"
              "CREATE TRIGGER segment_rank_ad AFTER DELETE ON segments " +
              kWhenKept + " BEGIN" + kDeleteBody +
              "END;"
              "CREATE TRIGGER segment_rank_au AFTER UPDATE OF text, file_path, segment_index ON segments " +
              kWhenKept + " BEGIN" + kDeleteBody + kInsertBody + "END;");
}

void rebuildRankLists(Connection& c, const RankListLimits& limits) {
    c.execute("DELETE FROM segment_rank_leaders; DELETE FROM segment_rank_limits; DELETE FROM segment_rank_terms;"
              "DELETE FROM segment_rank_state;");
    const std::int64_t segments = segmentCount(c);
    const std::int64_t minimum = keptMinimum(segments, limits);
    KeptPrefixes kept;
    if (segments >= minimum) kept = candidatePrefixes(c, minimum);

    std::vector<std::int64_t> matching(kept.size(), 0);
    std::vector<std::map<int, Stream>> streams(kept.size());  // by prefix number, then tf
    if (!kept.empty()) {
        auto words = IndexedWords::create(c.nativeHandle());
        if (!words) throw DatabaseError(1 /* SQLITE_ERROR */, 1, "Cannot read segments as the index does");
        Statement s = c.prepare("SELECT id, text FROM segments");
        std::vector<std::pair<int, int>> counts;  // prefix number, tf
        while (s.step()) {
            counts.clear();
            int length = 0;
            const int rc = words->read(s.columnTextView(1), [&](std::string_view stem, std::string_view word) {
                ++length;
                visitKeptPrefixes(stem, word, kept, [&](int prefix) {
                    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == prefix; });
                    if (it == counts.end())
                        counts.emplace_back(prefix, 1);
                    else
                        ++it->second;
                });
            });
            if (rc != SQLITE_OK) throw DatabaseError(rc & 0xff, rc, "Cannot read a segment as the index does");
            const std::int64_t id = s.columnInt64(0);
            for (const auto& [prefix, tf] : counts) {
                ++matching[std::size_t(prefix)];
                streams[std::size_t(prefix)][tf].add(length, id, limits.keptPerTf);
            }
        }
    }

    Statement term = c.prepare("INSERT INTO segment_rank_terms(term, rows) VALUES (?, ?)");
    Statement limit = c.prepare("INSERT INTO segment_rank_limits(term, tf, max_length, last_path, last_index, last_id) "
                                "VALUES (?, ?, ?, ?, ?, ?)");
    Statement key = c.prepare("SELECT file_path, segment_index FROM segments WHERE id = ?");
    Statement leader = c.prepare("INSERT INTO segment_rank_leaders(term, tf, length, segment_id) VALUES (?, ?, ?, ?)");
    for (const auto& [prefix, number] : kept) {
        // Kept as a candidate, the prefix may still be in too few rows once counted.
        if (matching[std::size_t(number)] < minimum) continue;
        term.reset();
        term.bind(1, prefix).bind(2, matching[std::size_t(number)]);
        term.step();
        for (auto& [tf, stream] : streams[std::size_t(number)]) {
            stream.settle(limits.keptPerTf);
            if (stream.maxLength != std::numeric_limits<int>::max()) {
                // The next length's first rows in path order fill the rest: a
                // tie of many segments (one-word replies) still gives its page.
                const std::int64_t room = limits.keptPerTf - stream.whole();
                std::vector<SegmentKey> next;
                for (const auto& [length, id] : stream.rows)
                    if (length == stream.maxLength + 1) next.push_back(keyOf(key, id));
                std::sort(next.begin(), next.end());
                next.resize(std::min(next.size(), std::size_t(std::max<std::int64_t>(room, 0))));
                std::set<std::int64_t> partial;
                for (const auto& k : next) partial.insert(k.id);
                std::erase_if(stream.rows, [&](const auto& row) {
                    return row.first == stream.maxLength + 1 && !partial.contains(row.second);
                });
                limit.reset();
                limit.bind(1, prefix).bind(2, tf).bind(3, stream.maxLength);
                if (next.empty()) {
                    limit.bindNull(4).bindNull(5).bindNull(6);
                } else {
                    limit.bind(4, next.back().path).bind(5, next.back().index).bind(6, next.back().id);
                }
                limit.step();
            }
            for (const auto& [length, id] : stream.rows) {
                leader.reset();
                leader.bind(1, prefix).bind(2, tf).bind(3, length).bind(4, id);
                leader.step();
            }
        }
    }
    Statement state = c.prepare("INSERT INTO segment_rank_state(singleton_id, built_rows) VALUES (1, ?)");
    state.bind(1, segments);
    state.step();
}

void clearRankLists(Connection& c) {
    c.execute("DELETE FROM segment_rank_leaders; DELETE FROM segment_rank_limits; DELETE FROM segment_rank_terms;"
              "UPDATE segment_rank_state SET built_rows = 0;");
}

bool rankListsDue(Connection& c, const RankListLimits& limits) {
    Statement s = c.prepare("SELECT built_rows FROM segment_rank_state WHERE singleton_id = 1");
    const std::int64_t built = s.step() ? s.columnInt64(0) : 0;
    const FullTextTotals totals = fullTextTotals(c);
    return totals.rows >= limits.minimumRows && totals.rows >= 2 * built;
}

FullTextTotals fullTextTotals(Connection& c) {
    // FTS5 keeps its totals as the record of rowid 1 of its data table: the
    // row count, then each column's token count.
    Statement s = c.prepare("SELECT block FROM segments_fts_data WHERE id = 1");
    FullTextTotals totals;
    if (!s.step()) return totals;
    const std::vector<std::uint8_t> block = s.columnBlob(0);
    std::size_t at = 0;
    totals.rows = std::int64_t(varint(block, at));
    if (at < block.size()) totals.tokens = std::int64_t(varint(block, at));
    return totals;
}

namespace {

// One phrase's share of FTS5's bm25 score.
double phraseScore(std::int64_t nHit, const FullTextTotals& totals, int tf, int length) {
    // As FTS5's bm25 computes it, operation for operation, so that ranks compare equal.
    constexpr double k1 = 1.2;
    constexpr double b = 0.75;
    const std::int64_t nRow = totals.rows;
    double idf = std::log((double(nRow - nHit) + 0.5) / (double(nHit) + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    const double avgdl = double(totals.tokens) / double(nRow);
    const double freq = double(tf), D = double(length);
    return idf * ((freq * (k1 + 1.0)) / (freq + k1 * (1 - b + b * D / avgdl)));
}

}  // namespace

double phraseRank(std::int64_t matchingRows, const FullTextTotals& totals, int tf, int length) {
    double score = 0.0;
    score += phraseScore(matchingRows, totals, tf, length);
    return -1.0 * score;
}

double phrasesRank(const std::vector<std::int64_t>& matchingRows, const FullTextTotals& totals, const std::vector<int>& tfs,
                   int length) {
    double score = 0.0;
    for (std::size_t i = 0; i < tfs.size(); ++i) score += phraseScore(matchingRows[i], totals, tfs[i], length);
    return -1.0 * score;
}

std::optional<RankListCandidates> rankListCandidates(Connection& c, std::string_view prefix) {
    LentStatement term = c.cached("SELECT rows FROM segment_rank_terms WHERE term = ?");
    term->bind(1, prefix);
    if (!term->step()) return std::nullopt;
    const std::int64_t matching = term->columnInt64(0);
    term->reset();
    const FullTextTotals totals = fullTextTotals(c);
    if (totals.rows <= 0 || matching <= 0) return std::nullopt;

    RankListCandidates found;
    found.matching = matching;
    found.totals = totals;
    LentStatement limits =
        c.cached("SELECT tf, max_length, last_path, last_index, last_id FROM segment_rank_limits WHERE term = ?");
    limits->bind(1, prefix);
    while (limits->step()) {
        const int tf = int(limits->columnInt64(0)), maxLength = int(limits->columnInt64(1));
        found.limits[tf] = maxLength;
        RankBound bound{phraseRank(matching, totals, tf, maxLength + 1), std::nullopt};
        // The next length's first segments are kept: the rest of them come after the last kept, unless
        // the length after ranks the same.
        if (!limits->isNull(4) && phraseRank(matching, totals, tf, maxLength + 2) != bound.rank)
            bound.after = SegmentKey{limits->columnText(2), limits->columnInt64(3), limits->columnInt64(4)};
        if (bound < found.bound) found.bound = bound;
    }
    limits->reset();

    LentStatement leaders = c.cached("SELECT tf, length, segment_id FROM segment_rank_leaders WHERE term = ?");
    leaders->bind(1, prefix);
    std::map<std::pair<int, int>, double> ranks;
    while (leaders->step()) {
        RankedCandidate candidate;
        candidate.tf = int(leaders->columnInt64(0));
        candidate.length = int(leaders->columnInt64(1));
        candidate.segmentID = leaders->columnInt64(2);
        auto it = ranks.find({candidate.tf, candidate.length});
        if (it == ranks.end())
            it = ranks.emplace(std::make_pair(candidate.tf, candidate.length),
                               phraseRank(matching, totals, candidate.tf, candidate.length))
                     .first;
        candidate.rank = it->second;
        found.candidates.push_back(candidate);
    }
    leaders->reset();
    std::sort(found.candidates.begin(), found.candidates.end(),
              [](const RankedCandidate& a, const RankedCandidate& b) { return a.rank < b.rank; });
    return found;
}

std::vector<std::string> prefixPhrasesOf(std::string_view expression) {
    // The controller writes a conjunction of prefixes as ("a"* AND "b"*).
    const bool conjunction = expression.starts_with('(') && expression.ends_with(')');
    if (conjunction) expression = expression.substr(1, expression.size() - 2);
    std::vector<std::string> prefixes;
    for (;;) {
        if (expression.size() < 3 || expression.front() != '"') return {};
        const std::size_t close = expression.find('"', 1);
        if (close == std::string_view::npos || close + 1 >= expression.size() || expression[close + 1] != '*') return {};
        int tokens = 0;
        SearchTextNormalizer::visitTokens(expression.substr(1, close - 1), [&](const SearchTextByteToken& token) {
            if (++tokens == 1) prefixes.emplace_back(token.normalized);
            return tokens < 2;
        });
        if (tokens != 1) return {};
        expression.remove_prefix(close + 2);
        if (expression.empty()) break;
        if (!conjunction || !expression.starts_with(" AND ")) return {};
        expression.remove_prefix(5);
    }
    if (conjunction && prefixes.size() < 2) return {};
    return prefixes;
}

}  // namespace tovrin::detail
