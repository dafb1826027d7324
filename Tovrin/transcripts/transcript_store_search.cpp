// Full-text and file-path search, and the Moment Watch scoped queries.

#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/search/search_text_normalizer.h"
#include "Tovrin/transcripts/detail/search_text_fts5.h"
#include "Tovrin/transcripts/detail/segment_hits.h"
#include "Tovrin/transcripts/detail/segment_rank_lists.h"
#include "Tovrin/transcripts/detail/summary_columns.h"
#include "Tovrin/transcripts/transcript_full_text.h"
#include "Tovrin/visualsearch/visualsearch.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>

namespace tovrin {
namespace {

// The matches a page can still use, in no order, with their rows: the hit
// function ranks each match and passes over the rest before the joins read
// anything (detail/segment_hits.h), the index leading the joins.
const std::string kSegmentHits =
    std::string("SELECT s.file_path, s.segment_index, s.start_seconds, s.end_seconds, s.text, t.directory_path,\n"
                "    t.language, t.duration_seconds\n"
                "FROM segments_fts\n"
                "CROSS JOIN segments s ON s.id = segments_fts.rowid\n"
                "CROSS JOIN transcripts t ON t.file_path = s.file_path\n"
                "WHERE segments_fts MATCH ? AND ") +
    detail::kSegmentHitFunction + "(segments_fts, rank, ?)";

const detail::SnippetMarks kSnippetMarks{TranscriptStore::kSnippetStart, TranscriptStore::kSnippetEnd, "\u2026", 12};

// The folder and file lists are IN subqueries, which SQLite builds once per
// statement; joined to json_each they were parsed and scanned again for
// every matching segment.
constexpr const char* kScopedJoins =
    "FROM segments_fts\n"
    "JOIN segments s ON s.id = segments_fts.rowid\n"
    "JOIN transcripts t ON t.file_path = s.file_path\n"
    "WHERE t.directory_path IN (SELECT value FROM json_each(?))\n";

// Backslash first, so the escapes added for "%" and "_" are not doubled.
std::string likeEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == '\\' || ch == '%' || ch == '_') out += '\\';
        out += ch;
    }
    return out;
}

void checkPageSize(std::int64_t pageSize) {
    // One more row than the page is read to learn whether another page follows.
    if (pageSize < 1 || pageSize >= std::numeric_limits<std::int64_t>::max())
        throw std::invalid_argument("The page size must be a positive count below 2^63 - 1.");
}

std::string trimmed(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
}

// The summaries of a search, whose count is known only after the last row.
// Grown row by row, the vector moved each summary about twice and touched
// twice its memory; the rows are kept flat instead, their texts end to end,
// and each summary is built once, in place, in a vector of their count.
class SummaryRows {
public:
    // This thread's, emptied. Kept between searches: the rows of a common stem
    // take a megabyte or two, and memory fresh from the system, faulted in page
    // by page, cost more than filling it.
    static SummaryRows& emptied() {
        thread_local SummaryRows rows;
        rows.m_rows.clear();
        rows.m_text.clear();
        return rows;
    }

    // What a search of most of a large library took is given back.
    void trim() {
        if (m_rows.capacity() > kKeptRows || m_text.capacity() > kKeptTextBytes) {
            m_rows = {};
            m_text = {};
        }
    }

    void add(const detail::SummaryValues& values) {
        // A braced list is evaluated in order: the texts are kept in the order they are read back.
        m_rows.push_back({values.durationSeconds, values.mediaMtime, values.sidecarMtime,
                          values.finalizedThroughSeconds.value_or(0), values.segmentCount,
                          {keep(values.filePath), keep(values.directoryPath), keep(values.language), keep(values.engine),
                           values.failureCode ? keep(*values.failureCode) : 0},
                          values.partial, values.finalizedThroughSeconds.has_value(), values.failureCode.has_value()});
    }

    std::vector<TranscriptSummary> summaries() const {
        std::vector<TranscriptSummary> out;
        out.reserve(m_rows.size());
        std::size_t at = 0;
        auto next = [&](std::uint32_t size) {
            const std::string_view text(m_text.data() + at, size);
            at += size;
            return text;
        };
        for (const Row& row : m_rows) {
            detail::SummaryValues values;
            values.filePath = next(row.sizes[0]);
            values.directoryPath = next(row.sizes[1]);
            values.language = next(row.sizes[2]);
            values.engine = next(row.sizes[3]);
            if (row.hasFailureCode) values.failureCode = next(row.sizes[4]);
            values.durationSeconds = row.durationSeconds;
            values.segmentCount = row.segmentCount;
            values.mediaMtime = row.mediaMtime;
            values.sidecarMtime = row.sidecarMtime;
            values.partial = row.partial;
            if (row.hasFinalized) values.finalizedThroughSeconds = row.finalizedThroughSeconds;
            values.into(out.emplace_back());
        }
        return out;
    }

private:
    struct Row {
        double durationSeconds, mediaMtime, sidecarMtime, finalizedThroughSeconds;
        std::int64_t segmentCount;
        std::array<std::uint32_t, 5> sizes;  // of the texts, end to end in m_text
        bool partial, hasFinalized, hasFailureCode;
    };

    // SQLite's texts are below 2^31 bytes.
    std::uint32_t keep(std::string_view text) {
        m_text.append(text);
        return std::uint32_t(text.size());
    }

    static constexpr std::size_t kKeptRows = std::size_t(1) << 15;
    static constexpr std::size_t kKeptTextBytes = std::size_t(4) << 20;

    std::string m_text;
    std::vector<Row> m_rows;
};

}  // namespace

namespace {

// The row of a hit the collector has just taken, its snippet built from its text.
TranscriptSegmentSearchRow decodeSegmentRow(Statement& s, const detail::SegmentHitCollector& hit) {
    TranscriptSegmentSearchRow row;
    row.filePath = s.columnText(0);
    row.segmentIndex = s.columnInt64(1);
    row.startSeconds = s.columnDouble(2);
    row.endSeconds = s.columnDouble(3);
    row.text = s.columnText(4);
    row.snippet = detail::segmentSnippet(row.text, hit.tokenCount, hit.instances, hit.phraseSizes, kSnippetMarks);
    row.rank = hit.rank;
    row.directoryPath = s.columnText(5);
    row.language = s.columnText(6);
    row.fileDurationSeconds = s.columnDouble(7);
    return row;
}

bool rankedBefore(const TranscriptSegmentSearchRow& a, const TranscriptSegmentSearchRow& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.filePath != b.filePath) return a.filePath < b.filePath;
    return a.segmentIndex < b.segmentIndex;
}

// At or before the cursor in searchSegments' order.
bool notAfter(double rank, const std::string& filePath, std::int64_t segmentIndex, const TranscriptSegmentCursor& cursor) {
    if (rank != cursor.rank) return rank < cursor.rank;
    if (filePath != cursor.filePath) return filePath < cursor.filePath;
    return segmentIndex <= cursor.segmentIndex;
}

// Keeps the rows that rank among the best count (ties at the last kept),
// and passes over any row ranked after them from now on.
void keepBest(std::vector<TranscriptSegmentSearchRow>& rows, std::size_t count, detail::SegmentHitCollector& collector) {
    const auto byRank = [](const TranscriptSegmentSearchRow& a, const TranscriptSegmentSearchRow& b) { return a.rank < b.rank; };
    std::nth_element(rows.begin(), rows.begin() + std::ptrdiff_t(count - 1), rows.end(), byRank);
    collector.worst = rows[count - 1].rank;
    std::erase_if(rows, [&](const TranscriptSegmentSearchRow& row) { return row.rank > collector.worst; });
}

// A segment's instances of each prefix phrase, as the index's xInst lists
// them (by position, then phrase), and its length.
struct PrefixInstances {
    std::vector<detail::SegmentPhraseInstance> instances;
    std::vector<int> tfs;
    int length = 0;
};

void readInstances(detail::IndexedWords& words, std::string_view text, const std::vector<std::string>& prefixes,
                   PrefixInstances& out) {
    out.instances.clear();
    out.tfs.assign(prefixes.size(), 0);
    int position = 0;
    const int rc = words.read(text, [&](std::string_view stem, std::string_view word) {
        for (std::size_t p = 0; p < prefixes.size(); ++p)
            if (word.starts_with(prefixes[p]) || stem.starts_with(prefixes[p])) {
                out.instances.push_back({int(p), 0, position});
                ++out.tfs[p];
            }
        ++position;
    });
    if (rc != SQLITE_OK) throw DatabaseError(rc & 0xff, rc, "Cannot read a segment as the index does");
    out.length = position;
}

// The candidates of a conjunction of kept prefixes: the segments some list
// keeps that hold them all, ranked. A segment no list keeps ranks no better
// than the sum of the lists' bounds; with one list whole, every match is
// among the kept. A kept segment missing from a list is not at any tf that
// list keeps whole for its length, which bounds its share of that phrase
// without reading it; segments are read best bound first, until the bound
// of the next is past the page's last row.
detail::RankListCandidates conjunctionCandidates(Connection& c, detail::IndexedWords& words,
                                                 const std::vector<std::string>& prefixes,
                                                 const std::vector<detail::RankListCandidates>& lists, std::size_t wanted) {
    detail::RankListCandidates found;
    std::vector<std::int64_t> matching;
    double boundScore = 0.0;
    bool whole = false;
    for (const auto& list : lists) {
        matching.push_back(list.matching);
        whole = whole || list.bound.whole();
        if (!whole) boundScore += -list.bound.rank;
    }
    const double bound = whole ? std::numeric_limits<double>::infinity() : -1.0 * boundScore;
    const detail::FullTextTotals& totals = lists.front().totals;

    // Each kept segment's tf in each list (0: not kept there) and length.
    struct Kept {
        std::vector<int> tfs;
        int length = 0;
    };
    std::map<std::int64_t, Kept> kept;
    for (std::size_t p = 0; p < lists.size(); ++p)
        for (const auto& candidate : lists[p].candidates) {
            Kept& k = kept[candidate.segmentID];
            k.tfs.resize(lists.size(), 0);
            k.tfs[p] = candidate.tf;
            k.length = candidate.length;
        }
    std::vector<std::pair<double, std::int64_t>> order;  // least rank, segment ID
    std::vector<detail::RankedCandidate>& exact = found.candidates;
    for (auto& [id, k] : kept) {
        double score = 0.0;
        bool known = true, possible = true;
        for (std::size_t p = 0; p < lists.size() && possible; ++p) {
            if (k.tfs[p]) {
                score += -detail::phraseRank(matching[p], totals, k.tfs[p], k.length);
                continue;
            }
            known = false;
            // Not kept by this list: at a tf whose limit is below its length, or not holding the phrase.
            double best = -1;
            for (const auto& [tf, maxLength] : lists[p].limits)
                if (k.length > maxLength) best = std::max(best, -detail::phraseRank(matching[p], totals, tf, k.length));
            if (best < 0)
                possible = false;
            else
                score += best;
        }
        if (!possible) continue;
        if (known)
            exact.push_back({detail::phrasesRank(matching, totals, k.tfs, k.length), id, 0, k.length});
        else
            order.emplace_back(-1.0 * score, id);
    }
    std::sort(order.begin(), order.end());
    // Only a segment ranked before the bound reaches the page: with fewer
    // than the page that can, the index ranks it, and nothing is read here.
    const auto reachable = [&](double least) { return least < bound; };
    if (std::size_t(std::count_if(exact.begin(), exact.end(), [&](const auto& e) { return reachable(e.rank); })) +
            std::size_t(std::count_if(order.begin(), order.end(), [&](const auto& o) { return reachable(o.first); })) <
        wanted) {
        found.candidates.clear();
        found.bound.rank = -std::numeric_limits<double>::infinity();
        return found;
    }
    const auto byRank = [](const detail::RankedCandidate& a, const detail::RankedCandidate& b) { return a.rank < b.rank; };
    // The rank of the page's last row among those read so far.
    const auto last = [&]() {
        if (exact.size() < wanted) return std::numeric_limits<double>::infinity();
        std::nth_element(exact.begin(), exact.begin() + std::ptrdiff_t(wanted - 1), exact.end(), byRank);
        return exact[wanted - 1].rank;
    };
    LentStatement text = c.cached("SELECT text FROM segments WHERE id = ?");
    PrefixInstances read;
    double pageEnd = last();
    std::size_t at = 0;
    for (; at < order.size() && !(order[at].first > pageEnd); ++at) {
        text->bind(1, order[at].second);
        if (text->step()) {
            readInstances(words, text->columnTextView(0), prefixes, read);
            if (std::find(read.tfs.begin(), read.tfs.end(), 0) == read.tfs.end()) {
                exact.push_back({detail::phrasesRank(matching, totals, read.tfs, read.length), order[at].second, 0, read.length});
                if (exact.size() >= wanted) pageEnd = last();
            }
        }
        text->reset();
    }
    // What is not read ranks no better than its bound.
    found.bound.rank = at < order.size() ? std::min(bound, order[at].first) : bound;
    std::sort(exact.begin(), exact.end(), byRank);
    return found;
}

// The first page of a query of kept prefixes from their lists
// (detail/segment_rank_lists.h): the candidates in rank order, each tie read
// whole and put in path and index order, while they rank before every
// segment the lists leave out. None when a prefix is not kept or the bound
// comes before the page is full: the index ranks it then.
std::optional<TranscriptSegmentPage> readKeptPage(Connection& c, const std::string& matchExpression,
                                                  const std::optional<std::string>& directoryPath, std::size_t pageSize,
                                                  const TranscriptSegmentFilter& accept) {
    const std::vector<std::string> prefixes = detail::prefixPhrasesOf(matchExpression);
    // A file opened through an earlier migration has no lists.
    if (prefixes.empty() || !c.tableExists("segment_rank_terms")) return std::nullopt;
    std::vector<detail::RankListCandidates> lists;
    for (const auto& prefix : prefixes) {
        auto list = detail::rankListCandidates(c, prefix);
        if (!list) return std::nullopt;
        lists.push_back(std::move(*list));
    }
    auto words = detail::IndexedWords::create(c.nativeHandle());
    if (!words) return std::nullopt;
    const std::size_t wanted = pageSize + 1;
    const detail::RankListCandidates found =
        lists.size() == 1 ? std::move(lists.front()) : conjunctionCandidates(c, *words, prefixes, lists, wanted);

    LentStatement row = c.cached("SELECT s.file_path, s.segment_index, s.start_seconds, s.end_seconds, s.text,\n"
                                 "    t.directory_path, t.language, t.duration_seconds\n"
                                 "FROM segments s CROSS JOIN transcripts t ON t.file_path = s.file_path\n"
                                 "WHERE s.id = ?");
    detail::SegmentHitCollector hit;
    hit.phraseSizes.assign(prefixes.size(), 1);
    PrefixInstances read;
    TranscriptSegmentPage page;
    const std::vector<detail::RankedCandidate>& candidates = found.candidates;
    std::size_t at = 0;
    bool past = false;  // a segment the bound does not admit was met
    while (page.rows.size() < wanted && !past) {
        if (at == candidates.size()) {
            // Every candidate read: the answer when they are every match.
            if (!found.bound.whole()) return std::nullopt;
            break;
        }
        const double rank = candidates[at].rank;
        if (rank > found.bound.rank) return std::nullopt;
        std::vector<std::pair<detail::SegmentKey, TranscriptSegmentSearchRow>> tie;
        for (; at < candidates.size() && candidates[at].rank == rank; ++at) {
            row->bind(1, candidates[at].segmentID);
            if (row->step()) {
                ++page.rowsRead;
                readInstances(*words, row->columnTextView(4), prefixes, read);
                hit.rank = rank;
                hit.instances = read.instances;
                hit.tokenCount = read.length;
                TranscriptSegmentSearchRow decoded = decodeSegmentRow(*row, hit);
                detail::SegmentKey key{decoded.filePath, decoded.segmentIndex, candidates[at].segmentID};
                tie.emplace_back(std::move(key), std::move(decoded));
            }
            row->reset();
        }
        std::sort(tie.begin(), tie.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [key, decoded] : tie) {
            if (page.rows.size() == wanted) break;
            if (!found.bound.admits(rank, key)) {
                past = true;
                break;
            }
            if ((!directoryPath || decoded.directoryPath == *directoryPath) && (!accept || accept(decoded)))
                page.rows.push_back(std::move(decoded));
        }
    }
    if (past && page.rows.size() < wanted) return std::nullopt;
    if (page.rows.size() > pageSize) {
        page.rows.resize(pageSize);
        page.next = TranscriptSegmentCursor{page.rows.back().rank, page.rows.back().filePath, page.rows.back().segmentIndex};
    }
    return page;
}

// The first pageSize accepted rows in searchSegments' order after the cursor
// (all of them without a page size). The index's matches are ranked in the
// order the index keeps them; only those that can still reach the page are
// read in full, and at most about twice the page is held, so that a page
// costs the ranking of the matches and not their sorting, and its memory
// follows the page. A tie at the page's end is read whole, then put in path
// and index order.
TranscriptSegmentPage readPage(Connection& c, const std::string& matchExpression,
                               const std::optional<std::string>& directoryPath,
                               const std::optional<TranscriptSegmentCursor>& after, std::optional<std::size_t> pageSize,
                               const TranscriptSegmentFilter& accept) {
    if (!after && pageSize && *pageSize > 0) {
        // The lists, the index's totals and the rows from one snapshot: another
        // process may write the file between two statements.
        const bool own = sqlite3_get_autocommit(c.nativeHandle()) != 0;
        if (own) c.execute("BEGIN");
        std::optional<TranscriptSegmentPage> kept;
        try {
            kept = readKeptPage(c, matchExpression, directoryPath, *pageSize, accept);
        } catch (...) {
            if (own) c.execute("ROLLBACK");
            throw;
        }
        if (own) c.execute("COMMIT");
        if (kept) return std::move(*kept);
    }
    detail::SegmentHitCollector collector;
    if (after) collector.from = after->rank;
    LentStatement hits = c.cached(directoryPath ? kSegmentHits + "\nAND t.directory_path = ?" : kSegmentHits);
    hits->bind(1, matchExpression);
    const int bound = sqlite3_bind_pointer(hits->handle(), 2, &collector, detail::kSegmentHitCollectorType, nullptr);
    if (bound != SQLITE_OK) throw DatabaseError(bound, bound, "Cannot bind the segment hit collector");
    if (directoryPath) hits->bind(3, *directoryPath);

    // The page and one row more, which tells whether another page follows.
    const std::size_t wanted = pageSize ? *pageSize + 1 : 0;
    TranscriptSegmentPage page;
    std::vector<TranscriptSegmentSearchRow>& kept = page.rows;
    while (hits->step()) {
        ++page.rowsRead;
        TranscriptSegmentSearchRow row = decodeSegmentRow(*hits, collector);
        if (after && row.rank == after->rank && notAfter(row.rank, row.filePath, row.segmentIndex, *after)) continue;
        if (accept && !accept(row)) continue;
        kept.push_back(std::move(row));
        // Full, nothing ranked after the worst kept can reach the page; at
        // twice that, the rows beyond the best are let go.
        if (wanted && (kept.size() == wanted || kept.size() >= 2 * wanted)) keepBest(kept, wanted, collector);
    }
    hits->reset();
    std::sort(kept.begin(), kept.end(), rankedBefore);
    if (pageSize && kept.size() > *pageSize) {
        kept.resize(*pageSize);
        page.next = TranscriptSegmentCursor{kept.back().rank, kept.back().filePath, kept.back().segmentIndex};
    }
    return page;
}

}  // namespace

std::vector<TranscriptSegmentSearchRow> TranscriptStore::searchSegments(const std::string& matchExpression,
                                                                        const std::optional<std::string>& directoryPath,
                                                                        std::optional<std::int64_t> limit) const {
    // A negative limit is no limit, as SQLite's LIMIT has it.
    if (limit && *limit < 0) limit.reset();
    if (limit && *limit == 0) return {};
    std::optional<std::size_t> pageSize;
    if (limit) pageSize = std::size_t(std::min<std::int64_t>(*limit, std::numeric_limits<std::int32_t>::max()));
    std::vector<TranscriptSegmentSearchRow> rows;
    m_writer->read([&](Connection& c) { rows = readPage(c, matchExpression, directoryPath, std::nullopt, pageSize, nullptr).rows; });
    return rows;
}

TranscriptSegmentPage TranscriptStore::searchSegmentPage(const std::string& matchExpression,
                                                         const std::optional<std::string>& directoryPath,
                                                         const std::optional<TranscriptSegmentCursor>& after,
                                                         std::int64_t pageSize, const TranscriptSegmentFilter& accept) const {
    if (pageSize < 1) throw std::invalid_argument("The page size must be a positive count.");
    TranscriptSegmentPage page;
    m_writer->read([&](Connection& c) {
        page = readPage(c, matchExpression, directoryPath, after,
                        std::size_t(std::min<std::int64_t>(pageSize, std::numeric_limits<std::int32_t>::max())), accept);
    });
    return page;
}

void TranscriptStore::visitMatchingSegments(const std::string& matchExpression,
                                            const std::optional<std::string>& directoryPath,
                                            const TranscriptSegmentFilter& visit) const {
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(std::string("SELECT s.file_path, s.segment_index, s.text, t.directory_path\n"
                                            "FROM segments_fts\n"
                                            "JOIN segments s ON s.id = segments_fts.rowid\n"
                                            "JOIN transcripts t ON t.file_path = s.file_path\n"
                                            "WHERE segments_fts MATCH ?") +
                                (directoryPath ? "\nAND t.directory_path = ?" : ""));
        s.bind(1, matchExpression);
        if (directoryPath) s.bind(2, *directoryPath);
        // One row, its texts' storage reused from segment to segment.
        TranscriptSegmentSearchRow row;
        while (s.step()) {
            row.filePath.assign(s.columnTextView(0));
            row.segmentIndex = s.columnInt64(1);
            row.text.assign(s.columnTextView(2));
            row.directoryPath.assign(s.columnTextView(3));
            if (!visit(row)) break;
        }
        s.reset();
    });
}

namespace {

// The summaries of the transcripts whose file_path the condition accepts
// (its one parameter bound to needle), by path: the summary columns only, so
// the summary index answers without the table.
std::vector<TranscriptSummary> summariesWhere(DatabasePool& writer, const char* condition, const std::string& needle,
                                              const std::optional<std::string>& directoryPath,
                                              std::optional<std::int64_t> limit) {
    auto sql = [&](const char* columns) {
        std::string statement = std::string("SELECT ") + columns + " FROM transcripts\nWHERE " + condition;
        if (directoryPath) statement += "\nAND directory_path = ?";
        statement += "\nORDER BY file_path";
        if (limit) statement += "\nLIMIT ?";
        return statement;
    };
    SummaryRows& rows = SummaryRows::emptied();
    writer.read([&](Connection& c) {
        std::optional<LentStatement> prepared;
        // The columns stand where the list names them; no lookup by name.
        std::optional<detail::SummaryColumns> columns = detail::SummaryColumns{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        try {
            prepared.emplace(c.cached(sql(detail::kSummaryColumnList)));
        } catch (const DatabaseError& error) {
            // A file opened through an earlier migration has no completion columns.
            if (error.code() != 1 /* SQLITE_ERROR */ || std::string_view(error.what()).find("no such column") == std::string_view::npos)
                throw;
            prepared.emplace(c.cached(sql(detail::kEarlySummaryColumnList)));
            columns.reset();
        }
        Statement& s = **prepared;
        int index = 1;
        s.bind(index++, needle);
        if (directoryPath) s.bind(index++, *directoryPath);
        if (limit) s.bind(index++, *limit);
        while (s.step()) {
            if (!columns) columns = detail::SummaryColumns::of(s);
            rows.add(detail::SummaryValues::of(s, *columns));
        }
    });
    auto found = rows.summaries();
    rows.trim();
    return found;
}

bool hasSearchWords(std::string_view text) {
    bool any = false;
    SearchTextNormalizer::visitTokens(text, [&](const SearchTextByteToken&) {
        any = true;
        return false;
    });
    return any;
}

}  // namespace

std::vector<TranscriptSummary> TranscriptStore::searchFilePaths(const std::string& text,
                                                                const std::optional<std::string>& directoryPath,
                                                                std::optional<std::int64_t> limit) const {
    const std::string needle = trimmed(text);
    if (needle.empty()) return {};
    // The pattern is built in SQL: a bare "LIKE ?" would make SQLite prepare
    // the statement again for every new binding.
    return summariesWhere(*m_writer, "file_path LIKE '%' || ? || '%' ESCAPE '\\'", likeEscaped(needle), directoryPath,
                          limit);
}

std::vector<TranscriptSummary> TranscriptStore::searchFilePathWords(const std::string& term,
                                                                    const std::optional<std::string>& directoryPath,
                                                                    std::optional<std::int64_t> limit) const {
    if (!hasSearchWords(term)) return {};
    return summariesWhere(*m_writer, "tovrin_search_token_prefix(file_path, ?)", term, directoryPath, limit);
}

MomentWatchRawSummary TranscriptStore::matchSummary(const std::string& matchExpression,
                                                    const std::vector<std::string>& scopes) const {
    if (scopes.empty()) return {};
    const std::string scopesJson = jsonArrayText(scopes);
    MomentWatchRawSummary summary;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(std::string("SELECT COUNT(*) AS segment_count, COUNT(DISTINCT s.file_path) AS file_count\n") +
                                kScopedJoins + "AND segments_fts MATCH ?");
        s.bind(1, scopesJson).bind(2, matchExpression);
        if (!s.step()) return;
        summary.segmentCount = s.columnOptionalInt64(0).value_or(0);
        summary.fileCount = s.columnOptionalInt64(1).value_or(0);
    });
    return summary;
}

MomentWatchMatchingFilePage TranscriptStore::matchingFiles(const std::vector<std::string>& scopes,
                                                           const std::string& matchExpression,
                                                           const std::optional<MatchingFileCursor>& cursor,
                                                           std::int64_t pageSize) const {
    checkPageSize(pageSize);
    if (scopes.empty()) return {};
    const std::string scopesJson = jsonArrayText(scopes);
    MomentWatchMatchingFilePage page;
    m_writer->read([&](Connection& c) { page = matchingFiles(c, scopesJson, matchExpression, cursor, pageSize); });
    return page;
}

MomentWatchMatchingFilePage TranscriptStore::matchingFiles(Connection& connection, const std::string& scopesJson,
                                                           const std::string& matchExpression,
                                                           const std::optional<MatchingFileCursor>& cursor,
                                                           std::int64_t pageSize) {
    checkPageSize(pageSize);
    std::string sql = std::string("SELECT t.directory_path, t.file_path, t.asset_id, t.duration_seconds\n") + kScopedJoins +
                      "AND segments_fts MATCH ?";
    if (cursor) sql += "\nAND (t.directory_path > ? OR (t.directory_path = ? AND t.file_path > ?))";
    sql += "\nGROUP BY t.directory_path, t.file_path\nORDER BY t.directory_path, t.file_path\nLIMIT ?";
    Statement s = connection.prepare(sql);
    int index = 1;
    s.bind(index++, scopesJson);
    s.bind(index++, matchExpression);
    if (cursor) {
        s.bind(index++, cursor->directoryPath);
        s.bind(index++, cursor->directoryPath);
        s.bind(index++, cursor->filePath);
    }
    s.bind(index++, pageSize + 1);
    MomentWatchMatchingFilePage page;
    while (s.step()) {
        if (std::int64_t(page.files.size()) == pageSize) {
            page.hasMore = true;
            break;
        }
        page.files.push_back({s.columnText(0), s.columnText(1), s.columnOptionalText(2), s.columnDouble(3)});
    }
    return page;
}

std::vector<MomentWatchRawSegment> TranscriptStore::matchingSegments(const std::string& matchExpression,
                                                                     const std::vector<std::string>& scopes,
                                                                     const std::vector<std::string>& filePaths) const {
    if (scopes.empty() || filePaths.empty()) return {};
    const std::string scopesJson = jsonArrayText(scopes);
    const std::string filesJson = jsonArrayText(filePaths);
    std::vector<MomentWatchRawSegment> rows;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(
            std::string("SELECT t.directory_path, t.file_path, t.asset_id, t.duration_seconds, s.segment_index,\n"
                        "    s.start_seconds, s.end_seconds, s.text, bm25(segments_fts) AS rank\n") +
            kScopedJoins +
            "AND t.file_path IN (SELECT value FROM json_each(?))\n"
            "AND segments_fts MATCH ?\n"
            "ORDER BY t.directory_path, t.file_path, s.start_seconds, s.end_seconds, s.segment_index");
        s.bind(1, scopesJson).bind(2, filesJson).bind(3, matchExpression);
        while (s.step())
            rows.push_back({s.columnText(0), s.columnText(1), s.columnOptionalText(2), s.columnDouble(3), s.columnInt64(4),
                            s.columnDouble(5), s.columnDouble(6), s.columnText(7), s.columnOptionalDouble(8)});
    });
    return rows;
}

void TranscriptStore::visitMatchingSegmentTimes(const std::string& matchExpression, const std::vector<std::string>& scopes,
                                                const std::function<void(const MomentWatchRawSegment&)>& visit) const {
    if (scopes.empty()) return;
    const std::string scopesJson = jsonArrayText(scopes);
    m_writer->read([&](Connection& c) {
        // Without the asset ID the file's columns come from the covering summary index.
        Statement s = c.prepare(
            std::string("SELECT t.directory_path, t.file_path, t.duration_seconds, s.segment_index, s.start_seconds,\n"
                        "    s.end_seconds\n") +
            kScopedJoins +
            "AND segments_fts MATCH ?\n"
            "ORDER BY t.directory_path, t.file_path, s.start_seconds, s.end_seconds, s.segment_index");
        s.bind(1, scopesJson).bind(2, matchExpression);
        MomentWatchRawSegment row;
        while (s.step()) {
            row.directoryPath.assign(s.columnTextView(0));
            row.filePath.assign(s.columnTextView(1));
            row.fileDurationSeconds = s.columnDouble(2);
            row.segmentIndex = s.columnInt64(3);
            row.startSeconds = s.columnDouble(4);
            row.endSeconds = s.columnDouble(5);
            visit(row);
        }
    });
}

}  // namespace tovrin
