/*
 * Gives store tests a database of their own, short ways to fill it, and ways to read it back
 * without the store's query methods. index() builds a document and writes it through the store;
 * embed() then looks up the identifiers that write assigned and files a vector for each, so it has
 * to come after index(). The inspection helpers run on the store's writer connection. Time comes
 * from a member that a test can move, so stored timestamps are predictable.
 */
#pragma once
// A transcript store on a real file in a fresh folder, small generated
// documents, and plain SQL against the file to see what a write left.

#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/vec1/vec1.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

// Segments lie back to back from zero: three texts at the default length start at 0, 2 and 4, and
// the document lasts 6 seconds. An empty list gives a duration of 0. No asset identifier is set;
// callers add one.
inline TranscriptDocument makeDocument(const std::vector<std::string>& texts, double segmentSeconds = 2.0) {
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    document.durationSeconds = double(texts.size()) * segmentSeconds;
    for (std::size_t i = 0; i < texts.size(); ++i)
        document.segments.push_back({std::int64_t(i), double(i) * segmentSeconds, segmentSeconds, std::nullopt, texts[i]});
    return document;
}

// The first column of the first row the statement returns.
inline std::int64_t scalar(Connection& c, const std::string& sql) {
    // Use this with statements sure to return a row, such as COUNT(*), because the result of
    // step() is not looked at. The fixture's own scalar() returns 0 when there is no row.
    Statement s = c.prepare(sql);
    s.step();
    return s.columnInt64(0);
}

inline SystemTime unixTime(double seconds) {
    // Rounding to the nearest tick, where a plain cast would cut off, keeps fractions such as
    // 1000.5 from landing one tick low.
    return SystemTime(std::chrono::round<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

// FTS5's own ranked query over every match, snippeted and in full order (cut
// to LIMIT rows when given): the order a first page must reproduce.
inline std::vector<TranscriptSegmentSearchRow> rankedQueryRows(TranscriptStore& store, const std::string& expression,
                                                               const std::optional<std::string>& folder,
                                                               std::optional<std::int64_t> limit = std::nullopt) {
    // bm25 gives better matches smaller numbers, so the ascending order below puts the best first.
    // Path and segment index break ties, which makes the order fully determined.
    std::string sql =
        "SELECT s.file_path, s.segment_index, s.start_seconds, s.end_seconds, s.text, "
        "snippet(segments_fts, 0, ?, ?, '…', 12), bm25(segments_fts) AS rank, t.directory_path, t.language, "
        "t.duration_seconds FROM segments_fts JOIN segments s ON s.id = segments_fts.rowid "
        "JOIN transcripts t ON t.file_path = s.file_path WHERE segments_fts MATCH ?";
    if (folder) sql += " AND t.directory_path = ?";
    sql += " ORDER BY rank, s.file_path, s.segment_index";
    if (limit) sql += " LIMIT ?";
    std::vector<TranscriptSegmentSearchRow> rows;
    store.writer()->read([&](Connection& c) {
        Statement s = c.prepare(sql);
        // Values are bound in the order the question marks appear in the text: the two snippet
        // marks, the expression, then folder and limit if given. The conditions here must mirror
        // those that built the SQL.
        int index = 1;
        s.bind(index++, TranscriptStore::kSnippetStart);
        s.bind(index++, TranscriptStore::kSnippetEnd);
        s.bind(index++, expression);
        if (folder) s.bind(index++, *folder);
        if (limit) s.bind(index++, *limit);
        while (s.step()) {
            TranscriptSegmentSearchRow row;
            // Column numbers follow the SELECT list from 0, so a column added there shifts the
            // ones after it here.
            row.filePath = s.columnText(0);
            row.segmentIndex = s.columnInt64(1);
            row.startSeconds = s.columnDouble(2);
            row.endSeconds = s.columnDouble(3);
            row.text = s.columnText(4);
            row.snippet = s.columnText(5);
            row.rank = s.columnDouble(6);
            row.directoryPath = s.columnText(7);
            row.language = s.columnText(8);
            row.fileDurationSeconds = s.columnDouble(9);
            rows.push_back(std::move(row));
        }
    });
    return rows;
}

class TranscriptStoreFixture : public ::testing::Test {
protected:
    TranscriptStoreFixture() : m_store(std::make_unique<TranscriptStore>(dbPath())) {
        // The lambda reads m_now at each call, so a test moves the store's clock by changing the
        // member.
        m_store->setClock([this] { return m_now; });
    }

    std::filesystem::path dbPath() const { return m_folder.path() / "transcripts.sqlite"; }
    TranscriptStore& store() { return *m_store; }

    // Media and sidecar times are fixed at 1000 and 2000, so indexing a file again changes only
    // what the test passes in and the store's clock.
    void index(const std::string& file, const std::string& folder, const std::vector<std::string>& texts,
               std::optional<std::string> assetID = std::nullopt) {
        auto document = makeDocument(texts);
        document.assetID = std::move(assetID);
        m_store->indexTranscript(file, folder, document, unixTime(1000), unixTime(2000), document.effectiveCompletion());
    }

    // Plain SQL on the writer, as another reader of the file would see it.
    std::int64_t scalar(const std::string& sql) {
        std::int64_t value = 0;
        m_store->writer()->read([&](Connection& c) {
            Statement s = c.prepare(sql);
            if (s.step()) value = s.columnInt64(0);
        });
        return value;
    }
    // A NULL comes back as the word NULL, so a test can tell it from empty text.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        m_store->writer()->read([&](Connection& c) {
            Statement s = c.prepare(sql);
            while (s.step()) out.push_back(s.isNull(0) ? "NULL" : s.columnText(0));
        });
        return out;
    }
    // Sorted by segment index, so entry i belongs to segment i of a freshly indexed document.
    std::vector<std::int64_t> segmentIDs(const std::string& file) {
        std::vector<std::int64_t> ids;
        m_store->writer()->read([&](Connection& c) {
            Statement s = c.prepare("SELECT id FROM segments WHERE file_path = ? ORDER BY segment_index");
            s.bind(1, file);
            while (s.step()) ids.push_back(s.columnInt64(0));
        });
        return ids;
    }
    // A unit vector per segment of the file, all pointing the same way.
    void embed(const std::string& file, const std::string& recipe = "r") {
        // A file without segments gives an empty batch.
        std::vector<TranscriptVectorRepository::StoredEmbedding> batch;
        for (auto id : segmentIDs(file)) batch.push_back({id, {1, 0, 0}});
        m_store->vectorRepository().storeEmbeddings(batch, recipe);
    }
    std::vector<std::string> nearestFiles(const std::optional<std::string>& folder, const std::string& recipe = "r") {
        std::vector<std::string> files;
        // The query equals the vector embed() stores, so which files come back depends on folder
        // and recipe, not on direction.
        const float query[] = {1, 0, 0};
        for (const auto& row : m_store->vectorRepository().nearestSegments(query, recipe, folder, 100, 0.5))
            files.push_back(row.filePath + "#" + std::to_string(row.segmentIndex));
        return files;
    }

    // Order matters: the store opens a file inside this folder, so the folder is built first, and
    // as members are destroyed in reverse, the store closes before its directory is removed.
    TempFolder m_folder;
    SystemTime m_now = unixTime(1'700'000'000);
    std::unique_ptr<TranscriptStore> m_store;
};

}  // namespace tovrin::test
