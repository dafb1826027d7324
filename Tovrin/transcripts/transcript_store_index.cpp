// Indexing one transcript and the per-file operations of the transcript store.

#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/transcripts/detail/segment_rank_lists.h"
#include "Tovrin/transcripts/detail/store_values.h"
#include "Tovrin/transcripts/detail/summary_columns.h"

#include <sqlite3.h>

#include <algorithm>

namespace tovrin {

// Runs body inside a transaction on the writer's connection, so the vector, segment and transcript
// statements of one operation commit together. Body has to do its work through the connection it
// is handed; a statement sent over another connection would fall outside the transaction.
void TranscriptStore::writeTransaction(const std::function<void(Connection&)>& body) {
    m_writer->write([&](Connection& c) { c.transaction([&] { body(c); }); });
}

namespace detail {

// Resolves column names to positions, so that a loop over rows can do this once and read by index
// afterwards. When a name occurs twice the first position wins, because emplace leaves an existing
// key alone. The three completion columns may be absent and then stay unset; a missing one of the
// other eight throws, in the form SQLite gives a bad column name.
SummaryColumns SummaryColumns::of(const Statement& row) {
    std::map<std::string, int> columns;
    for (int i = 0; i < row.columnCount(); ++i) columns.emplace(row.columnName(i), i);
    auto at = [&](const char* name) {
        auto it = columns.find(name);
        if (it == columns.end()) throw DatabaseError(1 /* SQLITE_ERROR */, 1, std::string("no such column: ") + name);
        return it->second;
    };
    auto optionalAt = [&](const char* name) -> std::optional<int> {
        auto it = columns.find(name);
        if (it == columns.end()) return std::nullopt;
        return it->second;
    };
    SummaryColumns found;
    found.filePath = at("file_path");
    found.directoryPath = at("directory_path");
    found.language = at("language");
    found.engine = at("engine");
    found.durationSeconds = at("duration_seconds");
    found.segmentCount = at("segment_count");
    found.mediaMtime = at("media_mtime");
    found.sidecarMtime = at("sidecar_mtime");
    found.completionState = optionalAt("completion_state");
    found.finalizedThroughSeconds = optionalAt("finalized_through_seconds");
    found.failureCode = optionalAt("failure_code");
    return found;
}

namespace {

// Statement's readers, each checking the row and the column at every call.
struct CheckedColumns {
    // Borrowed, so this wrapper must not outlive the statement. The text readers hand out views
    // into the row rather than copies.
    const Statement& row;
    std::string_view text(int column) const { return row.columnTextView(column); }
    std::optional<std::string_view> optionalText(int column) const { return row.columnOptionalTextView(column); }
    double real(int column) const { return row.columnDouble(column); }
    std::optional<double> optionalReal(int column) const { return row.columnOptionalDouble(column); }
    std::int64_t integer(int column) const { return row.columnInt64(column); }
};

// One body serves both the unchecked row reader and CheckedColumns, which keeps the two paths from
// reading a row differently. A Columns type has to offer text, optionalText, real, optionalReal
// and integer. A completion state that is NULL or any text other than "partial" reads as not
// partial.
template <typename Columns>
SummaryValues readSummary(const Columns& row, const SummaryColumns& columns) {
    SummaryValues values;
    values.filePath = row.text(columns.filePath);
    values.directoryPath = row.text(columns.directoryPath);
    values.language = row.text(columns.language);
    values.engine = row.text(columns.engine);
    values.durationSeconds = row.real(columns.durationSeconds);
    values.segmentCount = row.integer(columns.segmentCount);
    values.mediaMtime = row.real(columns.mediaMtime);
    values.sidecarMtime = row.real(columns.sidecarMtime);
    // Rows written before the completion columns existed read as complete through their duration.
    if (columns.completionState) values.partial = row.optionalText(*columns.completionState) == "partial";
    // Stays unset both when the column is absent and when its value is NULL; into() replaces
    // either with the duration.
    if (columns.finalizedThroughSeconds) values.finalizedThroughSeconds = row.optionalReal(*columns.finalizedThroughSeconds);
    if (columns.failureCode) values.failureCode = row.optionalText(*columns.failureCode);
    return values;
}

}  // namespace

// Tests all positions with one minimum and one maximum. An absent optional column stands in as 0,
// which cannot change the answer: 0 is never below the lower bound, and it reaches columnCount
// only when there are no columns, where the required positions fail as well. With 11 columns a
// highest position of 10 passes and 11 does not.
bool SummaryColumns::within(int columnCount) const {
    const auto [lowest, highest] =
        std::minmax({filePath, directoryPath, language, engine, durationSeconds, segmentCount, mediaMtime, sidecarMtime,
                     completionState.value_or(0), finalizedThroughSeconds.value_or(0), failureCode.value_or(0)});
    return lowest >= 0 && highest < columnCount;
}

SummaryValues SummaryValues::of(const Statement& row, const SummaryColumns& columns) {
    // A search reads eleven columns of thousands of rows, and a check at every
    // value showed in its time. Without a current row holding every column the
    // checked readers say what is wrong.
    const auto values = RowValues::of(row);
    // The one range check here replaces a check per value, so the unchecked reader must not be
    // used without both conditions.
    if (values && columns.within(values->width())) return readSummary(*values, columns);
    return readSummary(CheckedColumns{row}, columns);
}

// Overwrites a summary the caller owns, copying the text into its strings, so one object can be
// filled again from row to row. For that reason each field is set on every call, whether or not
// the row holds a value for it.
void SummaryValues::into(TranscriptSummary& summary) const {
    summary.filePath.assign(filePath);
    summary.directoryPath.assign(directoryPath);
    summary.language.assign(language);
    summary.engine.assign(engine);
    summary.durationSeconds = durationSeconds;
    summary.segmentCount = segmentCount;
    summary.mediaModifiedAt = fromUnixSeconds(mediaMtime);
    summary.sidecarModifiedAt = fromUnixSeconds(sidecarMtime);
    summary.completionState = partial ? TranscriptCompletion::State::partial : TranscriptCompletion::State::complete;
    // Applies to partial rows too: a row of 120 s with no finalized position reads as finalized
    // through 120 s.
    summary.finalizedThroughSeconds = finalizedThroughSeconds.value_or(durationSeconds);
    // The reset matters when the summary is reused; without it a row lacking a failure code would
    // keep the code of the row before.
    if (failureCode)
        summary.failureCode.emplace(*failureCode);
    else
        summary.failureCode.reset();
}

TranscriptSummary decodeSummary(const Statement& row, const SummaryColumns& columns) {
    TranscriptSummary summary;
    SummaryValues::of(row, columns).into(summary);
    return summary;
}

}  // namespace detail

// Looks the columns up again at each call, which suits a single row. A loop should resolve
// SummaryColumns once and call detail::decodeSummary, as summaries() does.
TranscriptSummary TranscriptStore::decodeSummary(const Statement& row) {
    return detail::decodeSummary(row, detail::SummaryColumns::of(row));
}

// Many rows to a statement: FTS5 writes its pending terms out as a new
// segment of its index at every statement of a transaction, so a statement
// per row wrote (and later merged) a full-text segment per row. Batches have
// two fixed sizes, so that their statements are prepared once whatever the
// window's size: unused rows bind NULL positions and are left out.
void TranscriptStore::insertSegments(Connection& c, const std::string& filePath,
                                     const std::vector<TranscriptSegment>& segments, std::size_t from) {
    constexpr int kColumns = 6;  // position in the batch, then the row
    // A new value of -1 makes sqlite3_limit report the current limit without changing it.
    const auto limit = static_cast<std::size_t>(sqlite3_limit(c.nativeHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    // Keeps a batch within the connection's parameter limit: 999 parameters allow 999 / 6 = 166
    // rows, while a limit of 32766 would allow 5461 and is capped at 512.
    const std::size_t large = std::clamp<std::size_t>(limit / kColumns, 1, 512);
    // Never larger than the large size, so a connection with a low parameter limit uses the same
    // statement for both.
    const std::size_t small = std::min<std::size_t>(large, 64);
    // SQLite names the columns of a VALUES list column1, column2 and so on. Here column1 is the
    // position in the batch: it filters out unused rows and fixes the insertion order, but is not
    // stored. The text depends on the row count alone, so equal batch sizes find the same cached
    // statement.
    const auto sqlFor = [](std::size_t rows) {
        std::string sql = "INSERT INTO segments (file_path, segment_index, start_seconds, end_seconds, text)"
                          " SELECT column2, column3, column4, column5, column6 FROM (VALUES ";
        for (std::size_t i = 0; i < rows; ++i) sql += i ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
        // Rows get their identifiers in the document's order, which is the order kept rows are counted in.
        return sql + ") WHERE column1 IS NOT NULL ORDER BY column1";
    };
    // The inner loop advances at. With a large size of 512, 600 segments go out as 512, then 64,
    // then the last 24 in a 64-row statement whose other 40 rows are left out.
    for (std::size_t at = from; at < segments.size();) {
        const std::size_t batch = segments.size() - at >= large ? large : small;
        LentStatement lent = c.cached(sqlFor(batch));
        Statement& insert = *lent;
        // Parameters of rows past this count are not bound below, so they have to be NULL when the
        // statement is lent. A position left over from an earlier use would pass the filter and
        // insert that old row again.
        const std::size_t rows = std::min(batch, segments.size() - at);
        int parameter = 1;
        for (std::size_t i = 0; i < rows; ++i, ++at) {
            const auto& segment = segments[at];
            // The position restarts at 0 in each batch. Order across batches comes from running
            // the statements one after another.
            insert.bind(parameter, static_cast<std::int64_t>(i))
                .bind(parameter + 1, filePath)
                .bind(parameter + 2, segment.index)
                .bind(parameter + 3, segment.startSeconds)
                .bind(parameter + 4, segment.startSeconds + segment.durationSeconds)
                .bind(parameter + 5, segment.text);
            parameter += kColumns;
        }
        insert.step();
    }
}

// Keeping 0 rows takes the branch that clears the file's vectors and segments before writing the
// document anew.
void TranscriptStore::indexTranscript(const std::string& filePath, const std::string& directoryPath,
                                      const TranscriptDocument& document, SystemTime mediaModifiedAt,
                                      SystemTime sidecarModifiedAt, const TranscriptCompletion& completion) {
    indexTranscriptKeeping(filePath, directoryPath, document, mediaModifiedAt, sidecarModifiedAt, completion, 0);
}

// Works in a fixed order inside one transaction: settle how many stored rows can stay, remove the
// vectors and segments of the others, write the transcript row, then insert the document's
// segments from that count on. Kept rows are matched by count alone; their text and times are not
// compared with the document, so the caller must pass a count whose leading segments are
// unchanged.
void TranscriptStore::indexTranscriptKeeping(const std::string& filePath, const std::string& directoryPath,
                                             const TranscriptDocument& document, SystemTime mediaModifiedAt,
                                             SystemTime sidecarModifiedAt, const TranscriptCompletion& completion,
                                             std::size_t keptSegments) {
    // Taken before the transaction starts, so a replaced clock does not run while the writer is
    // held, and time spent waiting for the writer is not included.
    const std::string indexedAt = formatDatetimeText(now());
    // Caps the count at the document's length, so the insertion below starts inside the list or at
    // its end. A document cut from 10 segments to 8 with 8 kept just loses its last two rows.
    keptSegments = std::min(keptSegments, document.segments.size());
    writeTransaction([&](Connection& c) {
        // A copy, because the stored count may force it down to 0, which means a full rewrite.
        std::size_t kept = keptSegments;
        if (kept > 0) {
            // Every write of a file's segments writes their count too, so the
            // rows to replace are the last count - kept ones: no walk over the kept rows.
            LentStatement count = c.cached("SELECT segment_count FROM transcripts WHERE file_path = ?");
            count->bind(1, filePath);
            // A file without a transcript row yields -1, which is below any kept count and so
            // leads to the full rewrite.
            const std::int64_t rows = count->step() ? count->columnInt64(0) : -1;
            if (rows < static_cast<std::int64_t>(kept)) kept = 0;  // not the rows the kept segments were written as
            // Equal counts skip this block: nothing is removed and new segments are simply
            // appended.
            if (rows > static_cast<std::int64_t>(kept) && kept > 0) {
                std::vector<std::int64_t> replaced;
                // Identifiers rise in the order rows were written, so the newest ones are the rows
                // to replace. With 100 stored and 95 kept, this reads the 5 highest.
                LentStatement after = c.cached("SELECT id FROM segments WHERE file_path = ? ORDER BY id DESC LIMIT ?");
                after->bind(1, filePath).bind(2, rows - static_cast<std::int64_t>(kept));
                while (after->step()) replaced.push_back(after->columnInt64(0));
                if (!replaced.empty()) {
                    TranscriptVectorRepository::deleteVectors(c, replaced);
                    // One statement: the full-text index writes its pending rows out at each statement.
                    Statement remove = c.prepare("DELETE FROM segments WHERE file_path = ? AND id >= ?");
                    // The list is in descending order, so its last entry is the lowest identifier
                    // to remove, and the range from there up covers exactly the rows whose vectors
                    // were just dropped.
                    remove.bind(1, filePath).bind(2, replaced.back());
                    remove.step();
                }
            }
        }
        // Reached for a full index and as the fallback when the stored rows do not fit the kept
        // count. For a file not indexed before, both deletions find nothing.
        if (kept == 0) {
            TranscriptVectorRepository::deleteVectors(c, filePath);
            Statement remove = c.prepare("DELETE FROM segments WHERE file_path = ?");
            remove.bind(1, filePath);
            remove.step();
        }
        // Updates an existing row in place. The bookmark is not among the listed columns and so
        // survives; replacing the row would delete it first and lose that value. A new column that
        // indexing should refresh has to be added to both the insert and the update list.
        LentStatement lentUpsert = c.cached(R"sql(
INSERT INTO transcripts (file_path, directory_path, language, engine, duration_seconds, segment_count,
    media_mtime, sidecar_mtime, indexed_at, asset_id, has_origin, completion_state,
    finalized_through_seconds, failure_code)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(file_path) DO UPDATE SET
    directory_path = excluded.directory_path,
    language = excluded.language,
    engine = excluded.engine,
    duration_seconds = excluded.duration_seconds,
    segment_count = excluded.segment_count,
    media_mtime = excluded.media_mtime,
    sidecar_mtime = excluded.sidecar_mtime,
    indexed_at = excluded.indexed_at,
    asset_id = excluded.asset_id,
    has_origin = excluded.has_origin,
    completion_state = excluded.completion_state,
    finalized_through_seconds = excluded.finalized_through_seconds,
    failure_code = excluded.failure_code
)sql");
        Statement& upsert = *lentUpsert;
        upsert.bind(1, filePath)
            .bind(2, directoryPath)
            .bind(3, document.languageCode)
            .bind(4, document.engine)
            .bind(5, document.durationSeconds)
            .bind(6, std::int64_t(document.segments.size()))
            .bind(7, detail::unixSeconds(mediaModifiedAt))
            .bind(8, detail::unixSeconds(sidecarModifiedAt))
            .bind(9, indexedAt)
            .bind(10, document.assetID)
            .bind(11, std::int64_t(document.origin && !document.origin->empty() ? 1 : 0))
            .bind(12, completion.state == TranscriptCompletion::State::partial ? "partial" : "complete")
            .bind(13, completion.finalizedThroughSeconds)
            .bind(14, completion.failureCode);
        upsert.step();
        // Follows the upsert because segments refer to their transcript by file path, so a new
        // file's row has to exist first.
        insertSegments(c, filePath, document.segments, kept);
        // As the library grows, more prefixes become common enough to keep.
        if (c.tableExists("segment_rank_state") && detail::rankListsDue(c, detail::RankListLimits{}))
            detail::rebuildRankLists(c, detail::RankListLimits{});
    });
}

// Vectors are removed by an explicit call. The segments are not named here; they go with the
// transcript row they refer to.
void TranscriptStore::deleteTranscript(const std::string& filePath) {
    writeTransaction([&](Connection& c) {
        TranscriptVectorRepository::deleteVectors(c, filePath);
        Statement s = c.prepare("DELETE FROM transcripts WHERE file_path = ?");
        s.bind(1, filePath);
        s.step();
    });
}

void TranscriptStore::moveTranscript(const std::string& newFilePath, const std::string& newDirectoryPath,
                                     const std::string& oldFilePath) {
    writeTransaction([&](Connection& c) {
        // Between the two updates the segments still name a path that no transcript has. Deferring
        // moves the foreign key check to the commit, when both sides agree again; SQLite switches
        // the setting off at the end of the transaction.
        c.execute("PRAGMA defer_foreign_keys = ON");
        Statement transcript = c.prepare("UPDATE transcripts SET file_path = ?, directory_path = ? WHERE file_path = ?");
        transcript.bind(1, newFilePath).bind(2, newDirectoryPath).bind(3, oldFilePath);
        transcript.step();
        // Changes the path alone, so the identifiers that tie vectors to segments stay valid. It
        // precedes the refiling, which is given the new path.
        Statement segments = c.prepare("UPDATE segments SET file_path = ? WHERE file_path = ?");
        segments.bind(1, newFilePath).bind(2, oldFilePath);
        segments.step();
        // The vectors carry the folder as metadata; a folder-scoped query would miss them otherwise.
        TranscriptVectorRepository::refileVectors(c, newFilePath);
    });
}

// An unknown path matches no row and passes silently. The indexing date is left as it was.
void TranscriptStore::updateBookmark(const Bookmark& bookmark, const std::string& filePath) {
    writeTransaction([&](Connection& c) {
        Statement s = c.prepare("UPDATE transcripts SET bookmark = ? WHERE file_path = ?");
        s.bind(1, bookmark).bind(2, filePath);
        s.step();
    });
}

void TranscriptStore::deleteAllTranscripts() {
    writeTransaction([&](Connection& c) {
        TranscriptVectorRepository::resetVectorTables(c);
        // The rank lists are derived from the segments, so they are emptied in the same
        // transaction. The table test allows for a store opened with a migrator that stops before
        // that table is created.
        if (c.tableExists("segment_rank_state")) detail::clearRankLists(c);
        c.execute("DELETE FROM transcripts");
    });
}

std::optional<TranscriptSummary> TranscriptStore::summary(const std::string& filePath) const {
    std::optional<TranscriptSummary> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare("SELECT * FROM transcripts WHERE file_path = ?");
        s.bind(1, filePath);
        // The file path is unique in this table, so one step is enough; without a row the result
        // stays empty.
        if (s.step()) result = decodeSummary(s);
    });
    return result;
}

std::map<std::string, TranscriptSummary> TranscriptStore::summaries(const std::string& directoryPath) const {
    std::map<std::string, TranscriptSummary> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare("SELECT * FROM transcripts WHERE directory_path = ?");
        s.bind(1, directoryPath);
        // Filled at the first row and reused for the others, sparing a name lookup per row. A
        // folder without transcripts never resolves any columns.
        std::optional<detail::SummaryColumns> columns;
        while (s.step()) {
            if (!columns) columns = detail::SummaryColumns::of(s);
            auto summary = detail::decodeSummary(s, *columns);
            // Copied out first, because the summary that holds the path is moved into the map in
            // the next statement.
            std::string key = summary.filePath;
            result.insert_or_assign(std::move(key), std::move(summary));
        }
    });
    return result;
}

std::vector<TranscriptSegment> TranscriptStore::segments(const std::string& filePath) const {
    std::vector<TranscriptSegment> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(
            "SELECT segment_index, start_seconds, end_seconds, text FROM segments WHERE file_path = ? ORDER BY segment_index");
        s.bind(1, filePath);
        while (s.step()) {
            TranscriptSegment segment;
            segment.index = s.columnInt64(0);
            segment.startSeconds = s.columnDouble(1);
            // Rows store the end time, so the duration is derived: 12.5 to 14.5 gives 2.0. An end
            // before the start gives 0 rather than a negative length.
            const double duration = s.columnDouble(2) - segment.startSeconds;
            segment.durationSeconds = duration > 0 ? duration : 0;
            segment.text = s.columnText(3);
            result.push_back(std::move(segment));
        }
    });
    return result;
}

// Nothing orders the rows, so when several files carry the same asset ID a caller cannot count on
// which path comes back.
std::optional<std::string> TranscriptStore::filePath(const std::string& assetID) const {
    std::optional<std::string> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare("SELECT file_path FROM transcripts WHERE asset_id = ? LIMIT 1");
        s.bind(1, assetID);
        if (s.step()) result = s.columnText(0);
    });
    return result;
}

// A path missing from the map may belong to a transcript without a bookmark as well as to a file
// with no transcript.
std::map<std::string, TranscriptStore::Bookmark> TranscriptStore::bookmarks(const std::string& directoryPath) const {
    std::map<std::string, Bookmark> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(
            "SELECT file_path, bookmark FROM transcripts WHERE directory_path = ? AND bookmark IS NOT NULL");
        s.bind(1, directoryPath);
        while (s.step()) result.insert_or_assign(s.columnText(0), s.columnBlob(1));
    });
    return result;
}

void TranscriptStore::storeEmbeddings(const std::vector<SegmentEmbedding>& embeddings) {
    if (embeddings.empty()) return;
    const EmbeddingSpaceIdentity& first = embeddings.front().embedding.space;
    // The whole batch is compared with the first item before anything is stored, which is what
    // allows the single recipe identifier of that item to be passed for all of them below.
    for (const auto& item : embeddings) item.embedding.space.checkCompatible(first);
    std::vector<TranscriptVectorRepository::StoredEmbedding> stored;
    stored.reserve(embeddings.size());
    for (const auto& item : embeddings) stored.push_back({item.segmentID, item.embedding.values});
    m_vectorRepository.storeEmbeddings(stored, first.recipeIdentifier);
}

void TranscriptStore::markEmbeddingSkips(const std::vector<std::int64_t>& segmentIDs, const std::string& recipe) {
    // Returns before a transaction is opened, so an empty list does not wait for the writer.
    if (segmentIDs.empty()) return;
    writeTransaction([&](Connection& c) { TranscriptVectorRepository::markSkipped(c, segmentIDs, recipe); });
}

void TranscriptStore::discardEmbeddings(const std::vector<std::int64_t>& segmentIDs, const std::string& recipe) {
    if (segmentIDs.empty()) return;
    writeTransaction([&](Connection& c) { TranscriptVectorRepository::discardEmbeddings(c, segmentIDs, recipe); });
}

}  // namespace tovrin
