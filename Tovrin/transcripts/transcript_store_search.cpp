// Full-text and file-path search, and the Moment Watch scoped queries.

#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/transcripts/detail/summary_columns.h"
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

constexpr const char* kSegmentSearch =
    "SELECT s.file_path, s.segment_index, s.start_seconds, s.end_seconds, s.text AS full_text,\n"
    "    snippet(segments_fts, 0, ?, ?, '…', 12) AS snip, bm25(segments_fts) AS rank,\n"
    "    t.directory_path, t.language, t.duration_seconds\n"
    "FROM segments_fts\n"
    "JOIN segments s ON s.id = segments_fts.rowid\n"
    "JOIN transcripts t ON t.file_path = s.file_path\n"
    "WHERE segments_fts MATCH ?";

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

TranscriptSegmentSearchRow decodeSegmentRow(Statement& s, int first) {
    TranscriptSegmentSearchRow row;
    row.filePath = s.columnText(first);
    row.segmentIndex = s.columnInt64(first + 1);
    row.startSeconds = s.columnDouble(first + 2);
    row.endSeconds = s.columnDouble(first + 3);
    row.snippet = s.columnText(first + 5);
    row.text = s.isNull(first + 4) ? row.snippet : s.columnText(first + 4);
    row.rank = s.columnDouble(first + 6);
    row.directoryPath = s.columnText(first + 7);
    row.language = s.columnText(first + 8);
    row.fileDurationSeconds = s.columnDouble(first + 9);
    return row;
}

bool rankedBefore(const TranscriptSegmentSearchRow& a, const TranscriptSegmentSearchRow& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.filePath != b.filePath) return a.filePath < b.filePath;
    return a.segmentIndex < b.segmentIndex;
}

// The rows of the given segments with their snippets and the ranks already
// computed for them, in the order given. One pass over the match within the
// ids' rowid range; no bm25 here, it would count each phrase's rows again.
std::vector<TranscriptSegmentSearchRow> segmentRows(Connection& c, const std::string& matchExpression,
                                                    const std::vector<std::int64_t>& ids, const std::vector<double>& ranks) {
    std::vector<TranscriptSegmentSearchRow> rows;
    if (ids.empty()) return rows;
    std::string json = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) json += ',';
        json += std::to_string(ids[i]);
    }
    json += "]";
    // "+rowid" keeps the id list out of FTS5's constraints: offered as rowid
    // equalities, each id would run the whole match again.
    Statement s = c.prepare(
        "SELECT segments_fts.rowid, s.file_path, s.segment_index, s.start_seconds, s.end_seconds, s.text AS full_text,\n"
        "    snippet(segments_fts, 0, ?, ?, '…', 12) AS snip, 0 AS rank,\n"
        "    t.directory_path, t.language, t.duration_seconds\n"
        "FROM segments_fts\n"
        "JOIN segments s ON s.id = segments_fts.rowid\n"
        "JOIN transcripts t ON t.file_path = s.file_path\n"
        "WHERE segments_fts MATCH ? AND segments_fts.rowid BETWEEN ? AND ?\n"
        "AND +segments_fts.rowid IN (SELECT value FROM json_each(?))");
    s.bind(1, TranscriptStore::kSnippetStart).bind(2, TranscriptStore::kSnippetEnd).bind(3, matchExpression);
    s.bind(4, *std::min_element(ids.begin(), ids.end())).bind(5, *std::max_element(ids.begin(), ids.end())).bind(6, json);
    std::map<std::int64_t, TranscriptSegmentSearchRow> byID;
    while (s.step()) byID.emplace(s.columnInt64(0), decodeSegmentRow(s, 1));
    rows.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto found = byID.find(ids[i]);
        // Gone meanwhile: left out, as the one query would have.
        if (found == byID.end()) continue;
        rows.push_back(std::move(found->second));
        rows.back().rank = ranks[i];
    }
    return rows;
}

}  // namespace

// Snippets and joins cost far more than ranking, so the best rows are chosen
// first and only they are read in full. Without a folder the choice is FTS5's
// own rank order: a window that ends on a rank tie with the limit's row is
// widened, so the window holds every row that can sort into the limit.
std::vector<TranscriptSegmentSearchRow> TranscriptStore::searchSegments(const std::string& matchExpression,
                                                                        const std::optional<std::string>& directoryPath,
                                                                        std::optional<std::int64_t> limit) const {
    std::vector<TranscriptSegmentSearchRow> rows;
    // A negative limit is no limit, as SQLite's LIMIT has it.
    if (limit && *limit < 0) limit.reset();
    if (limit && *limit == 0) return rows;
    m_writer->read([&](Connection& c) {
        if (!limit) {
            Statement s = c.prepare(std::string(kSegmentSearch) +
                                    (directoryPath ? "\nAND t.directory_path = ?" : "") +
                                    "\nORDER BY rank, s.file_path, s.segment_index");
            s.bind(1, kSnippetStart).bind(2, kSnippetEnd).bind(3, matchExpression);
            if (directoryPath) s.bind(4, *directoryPath);
            while (s.step()) rows.push_back(decodeSegmentRow(s, 0));
            return;
        }
        std::vector<std::int64_t> ids;
        if (directoryPath) {
            Statement s = c.prepare(
                "SELECT s.id, bm25(segments_fts) FROM segments_fts\n"
                "JOIN segments s ON s.id = segments_fts.rowid\n"
                "JOIN transcripts t ON t.file_path = s.file_path\n"
                "WHERE segments_fts MATCH ? AND t.directory_path = ?\n"
                "ORDER BY bm25(segments_fts), s.file_path, s.segment_index LIMIT ?");
            s.bind(1, matchExpression).bind(2, *directoryPath).bind(3, *limit);
            std::vector<double> ranks;
            while (s.step()) {
                ids.push_back(s.columnInt64(0));
                ranks.push_back(s.columnDouble(1));
            }
            s.reset();
            rows = segmentRows(c, matchExpression, ids, ranks);
            return;
        }
        Statement ranked = c.prepare("SELECT rowid, rank FROM segments_fts WHERE segments_fts MATCH ? ORDER BY rank LIMIT ?");
        std::int64_t window = *limit < std::numeric_limits<std::int64_t>::max() / 2 ? 2 * *limit : *limit;
        std::vector<double> ranks;
        for (;;) {
            ids.clear();
            ranks.clear();
            ranked.reset();
            ranked.bind(1, matchExpression).bind(2, window);
            while (ranked.step()) {
                ids.push_back(ranked.columnInt64(0));
                ranks.push_back(ranked.columnDouble(1));
            }
            const auto fetched = static_cast<std::int64_t>(ids.size());
            if (fetched < window || fetched <= *limit || ranks[std::size_t(*limit - 1)] != ranks.back()) break;
            if (window > std::numeric_limits<std::int64_t>::max() / 2) break;
            window *= 2;
        }
        ranked.reset();
        // Past the limit's rank no row can sort into the limit.
        if (static_cast<std::int64_t>(ids.size()) > *limit) {
            const double cutoff = ranks[std::size_t(*limit - 1)];
            std::size_t keep = std::size_t(*limit);
            while (keep < ranks.size() && ranks[keep] == cutoff) ++keep;
            ids.resize(keep);
            ranks.resize(keep);
        }
        rows = segmentRows(c, matchExpression, ids, ranks);
        std::sort(rows.begin(), rows.end(), rankedBefore);
        if (static_cast<std::int64_t>(rows.size()) > *limit) rows.resize(std::size_t(*limit));
    });
    return rows;
}

std::vector<TranscriptSummary> TranscriptStore::searchFilePaths(const std::string& text,
                                                                const std::optional<std::string>& directoryPath,
                                                                std::optional<std::int64_t> limit) const {
    const std::string needle = trimmed(text);
    if (needle.empty()) return {};
    // Only the summary columns, so the summary index answers without the table.
    // The pattern is built in SQL: a bare "LIKE ?" would make SQLite prepare
    // the statement again for every new binding.
    auto sql = [&](const char* columns) {
        std::string statement =
            std::string("SELECT ") + columns + " FROM transcripts\nWHERE file_path LIKE '%' || ? || '%' ESCAPE '\\'";
        if (directoryPath) statement += "\nAND directory_path = ?";
        statement += "\nORDER BY file_path";
        if (limit) statement += "\nLIMIT ?";
        return statement;
    };
    SummaryRows& rows = SummaryRows::emptied();
    m_writer->read([&](Connection& c) {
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
        s.bind(index++, likeEscaped(needle));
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
