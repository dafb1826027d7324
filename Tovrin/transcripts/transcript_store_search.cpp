// Full-text and file-path search, and the Moment Watch scoped queries.

#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/visualsearch/visualsearch.h"

#include <QString>

#include <limits>
#include <stdexcept>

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

}  // namespace

std::vector<TranscriptSegmentSearchRow> TranscriptStore::searchSegments(const std::string& matchExpression,
                                                                        const std::optional<std::string>& directoryPath,
                                                                        std::optional<std::int64_t> limit) const {
    std::string sql = kSegmentSearch;
    if (directoryPath) sql += "\nAND t.directory_path = ?";
    sql += "\nORDER BY rank, s.file_path, s.segment_index";
    if (limit) sql += "\nLIMIT ?";
    std::vector<TranscriptSegmentSearchRow> rows;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(sql);
        int index = 1;
        s.bind(index++, kSnippetStart);
        s.bind(index++, kSnippetEnd);
        s.bind(index++, matchExpression);
        if (directoryPath) s.bind(index++, *directoryPath);
        if (limit) s.bind(index++, *limit);
        while (s.step()) {
            TranscriptSegmentSearchRow row;
            row.filePath = s.columnText(0);
            row.segmentIndex = s.columnInt64(1);
            row.startSeconds = s.columnDouble(2);
            row.endSeconds = s.columnDouble(3);
            row.snippet = s.columnText(5);
            row.text = s.isNull(4) ? row.snippet : s.columnText(4);
            row.rank = s.columnDouble(6);
            row.directoryPath = s.columnText(7);
            row.language = s.columnText(8);
            row.fileDurationSeconds = s.columnDouble(9);
            rows.push_back(std::move(row));
        }
    });
    return rows;
}

std::vector<TranscriptSummary> TranscriptStore::searchFilePaths(const std::string& text,
                                                                const std::optional<std::string>& directoryPath,
                                                                std::optional<std::int64_t> limit) const {
    const std::string needle = trimmed(text);
    if (needle.empty()) return {};
    std::string sql = "SELECT * FROM transcripts\nWHERE file_path LIKE '%' || ? || '%' ESCAPE '\\'";
    if (directoryPath) sql += "\nAND directory_path = ?";
    sql += "\nORDER BY file_path";
    if (limit) sql += "\nLIMIT ?";
    std::vector<TranscriptSummary> rows;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(sql);
        int index = 1;
        s.bind(index++, likeEscaped(needle));
        if (directoryPath) s.bind(index++, *directoryPath);
        if (limit) s.bind(index++, *limit);
        while (s.step()) rows.push_back(decodeSummary(s));
    });
    return rows;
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

}  // namespace tovrin
