// Output rules, automation exclusions and settled outcomes of the transcript store.

#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/transcripts/detail/store_values.h"

namespace tovrin {

// Stores and reads back output rules, exclusions from automation and settled outcomes, each in its
// own table. Every change is one prepared statement inside writeTransaction, and the readers fill
// a local container through m_writer->read. Saving inserts or overwrites, so a caller need not
// know whether a row exists, and deleting what is not there changes nothing. A rule is identified
// by folder and output type together, the other two by file path. Media times are stored as Unix
// seconds and the creation and settling times as text, so a save and its reader must change
// together.
void TranscriptStore::saveOutputRule(const std::string& directoryPath, const std::string& outputType,
                                     const std::string& mode, const std::optional<std::string>& destinationPath) {
    writeTransaction([&](Connection& c) {
        Statement s = c.prepare(
            "INSERT INTO output_rules (directory_path, output_type, mode, destination_path) VALUES (?, ?, ?, ?)\n"
            "ON CONFLICT(directory_path, output_type) DO UPDATE SET mode = excluded.mode, "
            "destination_path = excluded.destination_path");
        s.bind(1, directoryPath).bind(2, outputType).bind(3, mode).bind(4, destinationPath);
        s.step();
    });
}

// Both values are needed to name one rule; the folder's rules for other output types stay.
void TranscriptStore::deleteOutputRule(const std::string& directoryPath, const std::string& outputType) {
    writeTransaction([&](Connection& c) {
        Statement s = c.prepare("DELETE FROM output_rules WHERE directory_path = ? AND output_type = ?");
        s.bind(1, directoryPath).bind(2, outputType);
        s.step();
    });
}

void TranscriptStore::deleteOutputRules(const std::string& directoryPath) {
    writeTransaction([&](Connection& c) {
        Statement s = c.prepare("DELETE FROM output_rules WHERE directory_path = ?");
        s.bind(1, directoryPath);
        s.step();
    });
}

std::vector<OutputRuleRow> TranscriptStore::outputRules(const std::string& directoryPath) const {
    std::vector<OutputRuleRow> rows;
    m_writer->read([&](Connection& c) {
        // No order is asked for, so callers must not rely on the sequence of the rules.
        Statement s = c.prepare("SELECT output_type, mode, destination_path FROM output_rules WHERE directory_path = ?");
        s.bind(1, directoryPath);
        while (s.step()) rows.push_back({s.columnText(0), s.columnText(1), s.columnOptionalText(2)});
    });
    return rows;
}

void TranscriptStore::saveExclusion(const TranscriptionAutomationExclusion& exclusion) {
    writeTransaction([&](Connection& c) {
        // In the update part, "excluded" is SQLite's name for the row that could not be inserted
        // and has nothing to do with exclusions. A second save for a path replaces all the other
        // columns, created_at among them. The conflict clause needs a unique file_path.
        Statement s = c.prepare(
            "INSERT INTO transcription_exclusions (file_path, directory_path, bookmark, media_mtime, created_at)\n"
            "VALUES (?, ?, ?, ?, ?)\n"
            "ON CONFLICT(file_path) DO UPDATE SET directory_path = excluded.directory_path, "
            "bookmark = excluded.bookmark, media_mtime = excluded.media_mtime, created_at = excluded.created_at");
        s.bind(1, exclusion.filePath).bind(2, exclusion.directoryPath).bind(3, exclusion.bookmark);
        // An unknown modification time is stored as NULL, which keeps it apart from a real time of
        // 0 seconds.
        if (exclusion.mediaModifiedAt)
            s.bind(4, detail::unixSeconds(*exclusion.mediaModifiedAt));
        else
            s.bindNull(4);
        s.bind(5, formatDatetimeText(exclusion.createdAt));
        s.step();
    });
}

void TranscriptStore::deleteExclusion(const std::string& filePath) {
    writeTransaction([&](Connection& c) {
        Statement s = c.prepare("DELETE FROM transcription_exclusions WHERE file_path = ?");
        s.bind(1, filePath);
        s.step();
    });
}

void TranscriptStore::moveExclusion(const std::string& newFilePath, const std::string& newDirectoryPath,
                                    const std::optional<Bookmark>& bookmark, const std::string& oldFilePath) {
    writeTransaction([&](Connection& c) {
        // The media time and creation time stay as they were, but the bookmark is always replaced
        // by the argument. An old path without a row changes nothing. Since file_path is unique, a
        // move onto a path that has its own exclusion breaks the constraint and does not overwrite
        // that row.
        Statement s = c.prepare(
            "UPDATE transcription_exclusions SET file_path = ?, directory_path = ?, bookmark = ? WHERE file_path = ?");
        s.bind(1, newFilePath).bind(2, newDirectoryPath).bind(3, bookmark).bind(4, oldFilePath);
        s.step();
    });
}

std::vector<TranscriptionAutomationExclusion> TranscriptStore::exclusions() const {
    std::vector<TranscriptionAutomationExclusion> rows;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(
            "SELECT file_path, directory_path, bookmark, media_mtime, created_at FROM transcription_exclusions "
            "ORDER BY file_path");
        while (s.step()) {
            TranscriptionAutomationExclusion exclusion;
            exclusion.filePath = s.columnText(0);
            exclusion.directoryPath = s.columnText(1);
            exclusion.bookmark = s.columnOptionalBlob(2);
            // A NULL leaves mediaModifiedAt unset, the counterpart of bindNull in saveExclusion.
            if (auto seconds = s.columnOptionalDouble(3)) exclusion.mediaModifiedAt = detail::fromUnixSeconds(*seconds);
            exclusion.createdAt = detail::requireDatetime(s, 4, "created_at");
            rows.push_back(std::move(exclusion));
        }
    });
    return rows;
}

void TranscriptStore::saveSettledOutcome(const TranscriptionSettledOutcome& outcome) {
    writeTransaction([&](Connection& c) {
        // A file has one outcome at a time: settling it again replaces the kind, message and both
        // times, and also the folder if the file is now saved under another.
        Statement s = c.prepare(
            "INSERT INTO transcription_settled_outcomes (file_path, directory_path, kind, message, media_mtime, settled_at)\n"
            "VALUES (?, ?, ?, ?, ?, ?)\n"
            "ON CONFLICT(file_path) DO UPDATE SET directory_path = excluded.directory_path, kind = excluded.kind, "
            "message = excluded.message, media_mtime = excluded.media_mtime, settled_at = excluded.settled_at");
        s.bind(1, outcome.filePath)
            .bind(2, outcome.directoryPath)
            .bind(3, rawValue(outcome.kind))
            .bind(4, outcome.message)
            .bind(5, detail::unixSeconds(outcome.mediaModifiedAt))
            .bind(6, formatDatetimeText(outcome.settledAt));
        s.step();
    });
}

void TranscriptStore::deleteSettledOutcome(const std::string& filePath) {
    writeTransaction([&](Connection& c) {
        Statement s = c.prepare("DELETE FROM transcription_settled_outcomes WHERE file_path = ?");
        s.bind(1, filePath);
        s.step();
    });
}

// Matches the stored folder exactly, so outcomes filed under a subfolder are not included. The
// result is keyed and ordered by file path.
std::map<std::string, TranscriptionSettledOutcome> TranscriptStore::settledOutcomes(const std::string& directoryPath) const {
    std::map<std::string, TranscriptionSettledOutcome> result;
    m_writer->read([&](Connection& c) {
        Statement s = c.prepare(
            "SELECT file_path, directory_path, kind, message, media_mtime, settled_at FROM transcription_settled_outcomes "
            "WHERE directory_path = ?");
        s.bind(1, directoryPath);
        while (s.step()) {
            // Kinds this version does not know are another writer's business, not an error.
            auto kind = transcriptionSettledOutcomeKindFromRaw(s.columnText(2));
            // The skip comes before the other columns are decoded, and the row stays in the table
            // untouched.
            if (!kind) continue;
            TranscriptionSettledOutcome outcome;
            outcome.filePath = s.columnText(0);
            outcome.directoryPath = s.columnText(1);
            outcome.kind = *kind;
            outcome.message = s.columnOptionalText(3);
            outcome.mediaModifiedAt = detail::fromUnixSeconds(s.columnDouble(4));
            outcome.settledAt = detail::requireDatetime(s, 5, "settled_at");
            // The key is a copy taken before the outcome is moved, so the stored outcome keeps its
            // own filePath and the key does not depend on a string being moved from.
            std::string key = outcome.filePath;
            result.insert_or_assign(std::move(key), std::move(outcome));
        }
    });
    return result;
}

}  // namespace tovrin
