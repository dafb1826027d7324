// Indexing one transcript and the per-file operations of the transcript store.

#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/transcripts/detail/store_values.h"
#include "Tovrin/transcripts/detail/summary_columns.h"

#include <algorithm>

namespace tovrin {

void TranscriptStore::writeTransaction(const std::function<void(Connection&)>& body) {
    m_writer->write([&](Connection& c) { c.transaction([&] { body(c); }); });
}

namespace detail {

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

TranscriptSummary decodeSummary(const Statement& row, const SummaryColumns& columns) {
    TranscriptSummary summary;
    summary.filePath = row.columnText(columns.filePath);
    summary.directoryPath = row.columnText(columns.directoryPath);
    summary.language = row.columnText(columns.language);
    summary.engine = row.columnText(columns.engine);
    summary.durationSeconds = row.columnDouble(columns.durationSeconds);
    summary.segmentCount = row.columnInt64(columns.segmentCount);
    summary.mediaModifiedAt = fromUnixSeconds(row.columnDouble(columns.mediaMtime));
    summary.sidecarModifiedAt = fromUnixSeconds(row.columnDouble(columns.sidecarMtime));
    // Rows written before the completion columns existed read as complete through their duration.
    const auto& state = columns.completionState;
    summary.completionState = state && row.columnOptionalText(*state) == "partial" ? TranscriptCompletion::State::partial
                                                                                   : TranscriptCompletion::State::complete;
    const auto& finalized = columns.finalizedThroughSeconds;
    summary.finalizedThroughSeconds =
        finalized ? row.columnOptionalDouble(*finalized).value_or(summary.durationSeconds) : summary.durationSeconds;
    if (columns.failureCode) summary.failureCode = row.columnOptionalText(*columns.failureCode);
    return summary;
}

}  // namespace detail

TranscriptSummary TranscriptStore::decodeSummary(const Statement& row) {
    return detail::decodeSummary(row, detail::SummaryColumns::of(row));
}

void TranscriptStore::indexTranscript(const std::string& filePath, const std::string& directoryPath,
                                      const TranscriptDocument& document, SystemTime mediaModifiedAt,
                                      SystemTime sidecarModifiedAt, const TranscriptCompletion& completion) {
    indexTranscriptKeeping(filePath, directoryPath, document, mediaModifiedAt, sidecarModifiedAt, completion, 0);
}

void TranscriptStore::indexTranscriptKeeping(const std::string& filePath, const std::string& directoryPath,
                                             const TranscriptDocument& document, SystemTime mediaModifiedAt,
                                             SystemTime sidecarModifiedAt, const TranscriptCompletion& completion,
                                             std::size_t keptSegments) {
    const std::string indexedAt = formatDatetimeText(now());
    keptSegments = std::min(keptSegments, document.segments.size());
    writeTransaction([&](Connection& c) {
        if (keptSegments == 0) {
            TranscriptVectorRepository::deleteVectors(c, filePath);
            Statement remove = c.prepare("DELETE FROM segments WHERE file_path = ?");
            remove.bind(1, filePath);
            remove.step();
        } else {
            std::vector<std::int64_t> replaced;
            Statement after = c.prepare("SELECT id FROM segments WHERE file_path = ? ORDER BY id LIMIT -1 OFFSET ?");
            after.bind(1, filePath).bind(2, static_cast<std::int64_t>(keptSegments));
            while (after.step()) replaced.push_back(after.columnInt64(0));
            after.finalize();
            TranscriptVectorRepository::deleteVectors(c, replaced);
            Statement remove = c.prepare("DELETE FROM segments WHERE id = ?");
            for (const std::int64_t id : replaced) {
                remove.reset();
                remove.bind(1, id);
                remove.step();
            }
        }
        Statement upsert = c.prepare(R"sql(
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
        Statement insert = c.prepare(
            "INSERT INTO segments (file_path, segment_index, start_seconds, end_seconds, text) VALUES (?, ?, ?, ?, ?)");
        for (auto it = document.segments.begin() + static_cast<std::ptrdiff_t>(keptSegments); it != document.segments.end(); ++it) {
            const auto& segment = *it;
            insert.reset();
            insert.bind(1, filePath)
                .bind(2, segment.index)
                .bind(3, segment.startSeconds)
                .bind(4, segment.startSeconds + segment.durationSeconds)
                .bind(5, segment.text);
            insert.step();
        }
    });
}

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
        c.execute("PRAGMA defer_foreign_keys = ON");
        Statement transcript = c.prepare("UPDATE transcripts SET file_path = ?, directory_path = ? WHERE file_path = ?");
        transcript.bind(1, newFilePath).bind(2, newDirectoryPath).bind(3, oldFilePath);
        transcript.step();
        Statement segments = c.prepare("UPDATE segments SET file_path = ? WHERE file_path = ?");
        segments.bind(1, newFilePath).bind(2, oldFilePath);
        segments.step();
        // The vectors carry the folder as metadata; a folder-scoped query would miss them otherwise.
        TranscriptVectorRepository::refileVectors(c, newFilePath);
    });
}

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
        c.execute("DELETE FROM transcripts");
    });
}

std::optional<TranscriptSummary> TranscriptStore::summary(const std::string& filePath) const {
    std::optional<TranscriptSummary> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare("SELECT * FROM transcripts WHERE file_path = ?");
        s.bind(1, filePath);
        if (s.step()) result = decodeSummary(s);
    });
    return result;
}

std::map<std::string, TranscriptSummary> TranscriptStore::summaries(const std::string& directoryPath) const {
    std::map<std::string, TranscriptSummary> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare("SELECT * FROM transcripts WHERE directory_path = ?");
        s.bind(1, directoryPath);
        std::optional<detail::SummaryColumns> columns;
        while (s.step()) {
            if (!columns) columns = detail::SummaryColumns::of(s);
            auto summary = detail::decodeSummary(s, *columns);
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
            const double duration = s.columnDouble(2) - segment.startSeconds;
            segment.durationSeconds = duration > 0 ? duration : 0;
            segment.text = s.columnText(3);
            result.push_back(std::move(segment));
        }
    });
    return result;
}

std::optional<std::string> TranscriptStore::filePath(const std::string& assetID) const {
    std::optional<std::string> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare("SELECT file_path FROM transcripts WHERE asset_id = ? LIMIT 1");
        s.bind(1, assetID);
        if (s.step()) result = s.columnText(0);
    });
    return result;
}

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
    for (const auto& item : embeddings) item.embedding.space.checkCompatible(first);
    std::vector<TranscriptVectorRepository::StoredEmbedding> stored;
    stored.reserve(embeddings.size());
    for (const auto& item : embeddings) stored.push_back({item.segmentID, item.embedding.values});
    m_vectorRepository.storeEmbeddings(stored, first.recipeIdentifier);
}

void TranscriptStore::markEmbeddingSkips(const std::vector<std::int64_t>& segmentIDs, const std::string& recipe) {
    if (segmentIDs.empty()) return;
    writeTransaction([&](Connection& c) { TranscriptVectorRepository::markSkipped(c, segmentIDs, recipe); });
}

void TranscriptStore::discardEmbeddings(const std::vector<std::int64_t>& segmentIDs, const std::string& recipe) {
    if (segmentIDs.empty()) return;
    writeTransaction([&](Connection& c) { TranscriptVectorRepository::discardEmbeddings(c, segmentIDs, recipe); });
}

}  // namespace tovrin
