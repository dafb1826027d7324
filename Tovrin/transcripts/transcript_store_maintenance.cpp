// Statistics, forgetting a folder and compaction of the transcript store.

#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/core/support_directory.h"
#include "Tovrin/transcripts/detail/store_values.h"

#include <sys/stat.h>

namespace tovrin {
namespace {

// Reports figures on the stored transcripts, takes a folder out of the store and compacts the
// database file. The queries run inside m_writer->read and fill a local result through a captured
// reference. forgetDirectory instead works on the connection it is handed: it settles the fate of
// each transcript first, then deletes the doomed ones, and last counts and clears the folder's own
// rows in the other tables. countWhere and runWith serve that last step, binding one text value as
// the statement's first parameter; countWhere gives 0 when there is no row or the value is NULL.
std::int64_t countWhere(Connection& c, const char* sql, const std::string& value) {
    Statement s = c.prepare(sql);
    s.bind(1, value);
    if (!s.step()) return 0;
    return s.columnOptionalInt64(0).value_or(0);
}

void runWith(Connection& c, const char* sql, const std::string& value) {
    Statement s = c.prepare(sql);
    s.bind(1, value);
    s.step();
}

}  // namespace

// The recipe narrows embeddingCount alone; the other figures cover the whole store and come from a
// separate read.
TranscriptStore::TranscriptionStatistics TranscriptStore::statistics(const std::string& recipe) const {
    TranscriptionStatistics statistics;
    statistics.embeddingCount = m_vectorRepository.storedVectorCount(recipe);
    m_writer->read([&](Connection& c) {
        // Separate subqueries keep the totals independent. Over a join, a 60-second file with 3
        // segments would add 180 seconds. SUM over an empty table is NULL, hence the IFNULL.
        Statement s = c.prepare(
            "SELECT (SELECT COUNT(*) FROM transcripts) AS file_count, (SELECT COUNT(*) FROM segments) AS segment_count, "
            "(SELECT IFNULL(SUM(duration_seconds), 0) FROM transcripts) AS total_duration");
        if (!s.step()) return;
        statistics.fileCount = s.columnOptionalInt64(0).value_or(0);
        statistics.segmentCount = s.columnOptionalInt64(1).value_or(0);
        statistics.totalDurationSeconds = s.columnOptionalDouble(2).value_or(0);
    });
    return statistics;
}

std::vector<TranscriptStore::RecentTranscriptRow> TranscriptStore::recentTranscripts() const {
    std::vector<RecentTranscriptRow> rows;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(
            "SELECT file_path, directory_path, language, duration_seconds, segment_count, indexed_at FROM transcripts "
            "ORDER BY indexed_at DESC LIMIT ?");
        s.bind(1, kRecentTranscriptLimit);
        while (s.step())
            rows.push_back({s.columnText(0), s.columnText(1), s.columnText(2), s.columnDouble(3), s.columnInt64(4),
                            detail::requireDatetime(s, 5, "indexed_at")});
    });
    return rows;
}

std::map<std::string, TranscriptStore::RetainedDirectoryCounts> TranscriptStore::retainedDirectoryCounts() const {
    std::map<std::string, RetainedDirectoryCounts> result;
    m_writer->read([&](Connection& c) {
        // The joins repeat rows, so each count is DISTINCT: one transcript with 3 segments, 2 of
        // them with vectors, counts as 1, 3 and 2. LEFT JOIN keeps folders whose transcripts have
        // no segments, and COUNT passes over the NULLs, giving 0.
        Statement s = c.prepare(
            "SELECT t.directory_path, COUNT(DISTINCT t.file_path) AS transcript_count, "
            "COUNT(DISTINCT s.id) AS segment_count, COUNT(DISTINCT e.segment_id) AS embedding_count\n"
            "FROM transcripts t\n"
            "LEFT JOIN segments s ON s.file_path = t.file_path\n"
            "LEFT JOIN transcript_vector_rows e ON e.segment_id = s.id\n"
            "GROUP BY t.directory_path ORDER BY t.directory_path");
        while (s.step()) result.insert_or_assign(s.columnText(0), RetainedDirectoryCounts{s.columnInt64(1), s.columnInt64(2),
                                                                                          s.columnInt64(3)});
    });
    return result;
}

// An error code, an empty folder path and a thrown exception all come back as nullopt.
std::optional<std::int64_t> TranscriptStore::databaseSizeBytes() {
    try {
        std::error_code error;
        const auto folder = appSupportDirectory(false, error);
        if (error || folder.empty()) return std::nullopt;
        return databaseSizeBytes(folder / kDatabaseFileName);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> TranscriptStore::databaseSizeBytes(const std::filesystem::path& databasePath) {
    struct stat status {};
    // A missing path or a directory gives nullopt, while an empty regular file gives 0.
    if (::stat(databasePath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return std::int64_t(status.st_size);
}

TranscriptStore::ForgottenDirectoryData TranscriptStore::forgetDirectory(
    Connection& connection, const std::string& directoryPath, const std::set<std::string>& removedAssetIDs,
    const std::map<std::string, LibrarySurvivingAssetLocation>& surviving) {
    struct Row {
        std::string filePath;
        std::optional<std::string> assetID;
    };
    // The rows are collected before any change, so the updates below do not alter the table while
    // it is being scanned.
    std::vector<Row> rows;
    {
        Statement s = connection.prepare("SELECT file_path, asset_id FROM transcripts WHERE directory_path = ? ORDER BY file_path");
        s.bind(1, directoryPath);
        while (s.step()) rows.push_back({s.columnText(0), s.columnOptionalText(1)});
    }
    // A move changes the transcript's path before its segments follow, so foreign keys may be
    // checked only at commit. SQLite drops this setting at each commit or rollback, so the caller
    // must already hold a transaction.
    connection.execute("PRAGMA defer_foreign_keys = ON");

    std::vector<std::string> doomed;
    for (const auto& row : rows) {
        // Without an asset ID a row cannot be matched to a surviving location, so it goes with the
        // folder. Removal is tested first and wins over an entry in surviving.
        if (!row.assetID || removedAssetIDs.contains(*row.assetID)) {
            doomed.push_back(row.filePath);
            continue;
        }
        auto location = surviving.find(*row.assetID);
        // An asset neither removed nor located keeps its transcript, path and folder unchanged.
        if (location == surviving.end()) continue;
        const std::string& survivingPath = location->second.canonicalPath;
        const std::string& survivingFolder = location->second.directoryPath;
        // The file stayed where it was and only its folder changes, so its segments need no
        // update.
        if (survivingPath == row.filePath) {
            Statement s = connection.prepare("UPDATE transcripts SET directory_path = ? WHERE file_path = ?");
            s.bind(1, survivingFolder).bind(2, row.filePath);
            s.step();
            TranscriptVectorRepository::refileVectors(connection, row.filePath);
            continue;
        }
        // A transcript already at the surviving path is kept and this one dropped. Earlier moves
        // in this loop count too: if two rows share an asset, the first by path moves and the
        // second finds the place taken.
        if (countWhere(connection, "SELECT COUNT(*) FROM transcripts WHERE file_path = ?", survivingPath) > 0) {
            doomed.push_back(row.filePath);
            continue;
        }
        Statement transcript = connection.prepare("UPDATE transcripts SET file_path = ?, directory_path = ? WHERE file_path = ?");
        transcript.bind(1, survivingPath).bind(2, survivingFolder).bind(3, row.filePath);
        transcript.step();
        Statement segments = connection.prepare("UPDATE segments SET file_path = ? WHERE file_path = ?");
        segments.bind(1, survivingPath).bind(2, row.filePath);
        segments.step();
        // Called with the new path, since both tables carry it by now.
        TranscriptVectorRepository::refileVectors(connection, survivingPath);
    }

    ForgottenDirectoryData data;
    for (const auto& path : doomed) {
        TranscriptVectorRepository::deleteVectors(connection, path);
        Statement s = connection.prepare("DELETE FROM transcripts WHERE file_path = ?");
        s.bind(1, path);
        s.step();
        // Must directly follow the delete, as another statement would replace the change count.
        data.transcriptCount += connection.changes();
    }

    // Counted before the deletes below, which would leave nothing to count.
    data.exclusionCount =
        countWhere(connection, "SELECT COUNT(*) FROM transcription_exclusions WHERE directory_path = ?", directoryPath);
    data.settledOutcomeCount =
        countWhere(connection, "SELECT COUNT(*) FROM transcription_settled_outcomes WHERE directory_path = ?", directoryPath);
    data.outputRuleCount = countWhere(connection, "SELECT COUNT(*) FROM output_rules WHERE directory_path = ?", directoryPath);
    runWith(connection, "DELETE FROM transcription_exclusions WHERE directory_path = ?", directoryPath);
    runWith(connection, "DELETE FROM transcription_settled_outcomes WHERE directory_path = ?", directoryPath);
    runWith(connection, "DELETE FROM output_rules WHERE directory_path = ?", directoryPath);
    // Preparing a delete on an absent table would fail, so its presence is checked first.
    if (connection.tableExists("transcription_directories"))
        runWith(connection, "DELETE FROM transcription_directories WHERE directory_path = ?", directoryPath);
    return data;
}

void TranscriptStore::vacuum() {
    // SQLite refuses VACUUM inside an open transaction, so this must not be moved into one.
    m_writer->write([](Connection& c) { c.execute("VACUUM"); });
}

}  // namespace tovrin
