#pragma once
// The transcript index "transcripts.sqlite": its schema, the ordered
// migrations that build it, and opening it on one serial writer connection
// with the vector extension attached and a 5 s busy timeout; per-file
// indexing and lookups, full-text and file-path search, the Moment Watch
// scoped queries, output rules, automation exclusions, settled outcomes,
// statistics, forgetting a folder and compaction.
//
//   TranscriptStore store(path);                 // throws DatabaseError, Vec1ExtensionError,
//                                                // ProtectedDatabaseMigrationError
//   store.indexTranscript(media, folder, document, mediaDate, sidecarDate, document.effectiveCompletion());
//   auto rows = store.searchSegments("\"budget review\"", "/media/talks", 50);
//   auto page = store.searchSegmentPage("\"budget\"*", "/media/talks", std::nullopt, 50, accept);
//   store.vectorRepository().storeEmbeddings(...);
//
// Each member operation runs one read or one write transaction on the serial
// writer and may be called from any thread; a failed write leaves nothing.
// The static ones run inside a read or write the caller already holds.
// Errors are DatabaseError unless said otherwise.

#include "Tovrin/database/database.h"
#include "Tovrin/embeddings/embeddings.h"
#include "Tovrin/momentwatch/moment_watch_raw_results.h"
#include "Tovrin/transcripts/output_rule_storing.h"
#include "Tovrin/transcripts/surviving_asset_location.h"
#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_searching.h"
#include "Tovrin/transcripts/transcript_status.h"
#include "Tovrin/transcripts/transcript_vector_repository.h"
#include "Tovrin/transcripts/transcription_automation_exclusion.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct LegacyTranscriptionDirectory {
    std::string path;
    bool enabled = true;
    double enabledAtSeconds = 0;  // seconds since 1970
    friend bool operator==(const LegacyTranscriptionDirectory&, const LegacyTranscriptionDirectory&) = default;
};

class TranscriptStore final : public TranscriptSearching, public OutputRuleStoring {
public:
    using EmbeddingFileCandidate = TranscriptEmbeddingFileCandidate;
    using SegmentTextRow = TranscriptSegmentTextRow;
    using OutputRuleRow = tovrin::OutputRuleRow;
    using Bookmark = std::vector<std::uint8_t>;  // opaque, stored and returned unchanged
    using Clock = std::function<SystemTime()>;

    struct SegmentEmbedding {
        std::int64_t segmentID = 0;
        NormalizedEmbedding embedding;
    };
    // The last file of the previous page of matching files.
    struct MatchingFileCursor {
        std::string directoryPath;
        std::string filePath;
    };
    struct TranscriptionStatistics {
        std::int64_t fileCount = 0;
        std::int64_t segmentCount = 0;
        double totalDurationSeconds = 0;
        std::int64_t embeddingCount = 0;
        friend bool operator==(const TranscriptionStatistics&, const TranscriptionStatistics&) = default;
    };
    struct RecentTranscriptRow {
        std::string filePath;
        std::string directoryPath;
        std::string language;
        double durationSeconds = 0;
        std::int64_t segmentCount = 0;
        SystemTime indexedAt;
        friend bool operator==(const RecentTranscriptRow&, const RecentTranscriptRow&) = default;
    };
    struct RetainedDirectoryCounts {
        std::int64_t transcriptCount = 0;
        std::int64_t segmentCount = 0;
        std::int64_t embeddingCount = 0;
        friend bool operator==(const RetainedDirectoryCounts&, const RetainedDirectoryCounts&) = default;
    };
    // What forgetting a folder removed.
    struct ForgottenDirectoryData {
        std::int64_t transcriptCount = 0;
        std::int64_t exclusionCount = 0;
        std::int64_t settledOutcomeCount = 0;
        std::int64_t outputRuleCount = 0;
        friend bool operator==(const ForgottenDirectoryData&, const ForgottenDirectoryData&) = default;
    };

    static constexpr std::int64_t kRecentTranscriptLimit = 15;
    static constexpr const char* kSnippetStart = "\x01";
    static constexpr const char* kSnippetEnd = "\x02";

    static constexpr const char* kDatabaseFileName = "transcripts.sqlite";
    static constexpr const char* kMigrationTable = "transcript_migrations";

    // The migration identifiers, in the order they apply.
    static const std::vector<std::string>& migrationNames();
    // The tables whose data no protected migration may change, in order.
    static const std::vector<std::string>& protectedTables();
    // The migrator of this schema; with through, only the migrations up to and
    // including that identifier (std::invalid_argument for an unknown one).
    static Migrator migrator(std::optional<std::string_view> through = std::nullopt);
    // Connection settings: foreign keys, WAL, 5 s busy timeout, vec1 registered
    // first, then the full-text tokenizer and path match (transcript_full_text.h).
    static DatabaseOptions connectionOptions();

    // Opens (creating it when missing) the file and applies pending migrations.
    explicit TranscriptStore(const std::filesystem::path& databasePath);
    TranscriptStore(const std::filesystem::path& databasePath, const Migrator& migrator);
    // Applies the migrator's pending migrations on the writer. A failing
    // migration's own error is thrown (the earlier ones stay applied).
    TranscriptStore(std::shared_ptr<DatabasePool> writer, const Migrator& migrator);

    // "transcripts.sqlite" in the support folder (created when missing).
    static std::filesystem::path defaultDatabasePath();
    static std::unique_ptr<TranscriptStore> openDefault();

    const std::shared_ptr<DatabasePool>& writer() const { return m_writer; }
    // For a hand-off to another process: "PRAGMA wal_checkpoint(TRUNCATE)" on
    // the writer outside a transaction, then the pool closed (waiting for
    // calls under way). Later calls throw DatabaseError (SQLITE_MISUSE); a
    // second call does nothing. Throws the checkpoint's error, the store left open.
    void checkpointAndClose() const;
    bool isClosed() const { return m_writer->isClosed(); }
    TranscriptVectorRepository& vectorRepository() { return m_vectorRepository; }
    const std::vector<std::string>& migrationsAppliedAtOpen() const { return m_appliedAtOpen; }
    std::vector<std::string> appliedMigrations() const;

    // Inside the caller's database access.
    static std::vector<LegacyTranscriptionDirectory> legacyTranscriptionDirectories(Connection& connection);
    static void dropLegacyTranscriptionDirectories(Connection& connection);

    // The date written as indexed_at; the system clock unless replaced (tests).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // --- Indexing and per-file operations ---

    // Replaces the file's transcript row (keeping its bookmark), its segments
    // with new identifiers, their full-text entries, and drops their vectors.
    void indexTranscript(const std::string& filePath, const std::string& directoryPath, const TranscriptDocument& document,
                         SystemTime mediaModifiedAt, SystemTime sidecarModifiedAt, const TranscriptCompletion& completion);
    // The same, keeping the file's first keptSegments segment rows (in the
    // order they were written) with their identifiers, full-text entries and
    // vectors: document's segments from keptSegments on replace the rest. A
    // growing transcript writes only its new segments.
    void indexTranscriptKeeping(const std::string& filePath, const std::string& directoryPath,
                                const TranscriptDocument& document, SystemTime mediaModifiedAt,
                                SystemTime sidecarModifiedAt, const TranscriptCompletion& completion,
                                std::size_t keptSegments);
    // Removes the row, its segments, full-text entries and vectors; a path without a row changes nothing.
    void deleteTranscript(const std::string& filePath);
    // Keeps segment identifiers and vectors; the vectors are filed under the
    // new folder. Onto a path that has a row it fails on the primary key.
    void moveTranscript(const std::string& newFilePath, const std::string& newDirectoryPath, const std::string& oldFilePath);
    void updateBookmark(const Bookmark& bookmark, const std::string& filePath);
    // Every transcript, segment and vector; rules, exclusions and outcomes stay.
    void deleteAllTranscripts();

    std::optional<TranscriptSummary> summary(const std::string& filePath) const;
    std::map<std::string, TranscriptSummary> summaries(const std::string& directoryPath) const;
    std::vector<TranscriptSegment> segments(const std::string& filePath) const;
    std::optional<std::string> filePath(const std::string& assetID) const;
    std::map<std::string, Bookmark> bookmarks(const std::string& directoryPath) const;

    // Embedding forwarders. storeEmbeddings throws EmbeddingVectorError
    // incompatibleSpace for a batch of mixed spaces before any write, and the
    // repository's errors otherwise. Empty lists touch nothing.
    void storeEmbeddings(const std::vector<SegmentEmbedding>& embeddings);
    void markEmbeddingSkips(const std::vector<std::int64_t>& segmentIDs, const std::string& recipe);
    void discardEmbeddings(const std::vector<std::int64_t>& segmentIDs, const std::string& recipe);

    // A transcripts row (SELECT *) as the rest of the system sees it.
    static TranscriptSummary decodeSummary(const Statement& row);

    // --- Search ---

    std::vector<TranscriptSegmentSearchRow> searchSegments(const std::string& matchExpression,
                                                           const std::optional<std::string>& directoryPath,
                                                           std::optional<std::int64_t> limit) const override;
    TranscriptSegmentPage searchSegmentPage(const std::string& matchExpression,
                                            const std::optional<std::string>& directoryPath,
                                            const std::optional<TranscriptSegmentCursor>& after, std::int64_t pageSize,
                                            const TranscriptSegmentFilter& accept) const override;
    void visitMatchingSegments(const std::string& matchExpression, const std::optional<std::string>& directoryPath,
                               const TranscriptSegmentFilter& visit) const override;
    std::vector<TranscriptSummary> searchFilePaths(const std::string& text, const std::optional<std::string>& directoryPath,
                                                   std::optional<std::int64_t> limit) const override;
    std::vector<TranscriptSummary> searchFilePathWords(const std::string& term,
                                                       const std::optional<std::string>& directoryPath,
                                                       std::optional<std::int64_t> limit) const override;

    // Moment Watch scoped queries; empty scope or file lists read nothing.
    MomentWatchRawSummary matchSummary(const std::string& matchExpression, const std::vector<std::string>& scopes) const;
    // pageSize from 1 to 2^63 - 2 (std::invalid_argument otherwise).
    MomentWatchMatchingFilePage matchingFiles(const std::vector<std::string>& scopes, const std::string& matchExpression,
                                              const std::optional<MatchingFileCursor>& cursor, std::int64_t pageSize) const;
    std::vector<MomentWatchRawSegment> matchingSegments(const std::string& matchExpression,
                                                        const std::vector<std::string>& scopes,
                                                        const std::vector<std::string>& filePaths) const;
    // Every segment matching matchExpression in the scopes, without its text,
    // rank or asset ID: by directory, file path, start, end, then segment
    // index, each handed to visit in one object reused from row to row, so
    // the rows are never all held. An exception from visit ends the read.
    void visitMatchingSegmentTimes(const std::string& matchExpression, const std::vector<std::string>& scopes,
                                   const std::function<void(const MomentWatchRawSegment&)>& visit) const;
    // The same, inside the caller's read; scopes as jsonArrayText.
    static MomentWatchMatchingFilePage matchingFiles(Connection& connection, const std::string& scopesJson,
                                                     const std::string& matchExpression,
                                                     const std::optional<MatchingFileCursor>& cursor, std::int64_t pageSize);

    // --- Output rules, exclusions, settled outcomes ---

    void saveOutputRule(const std::string& directoryPath, const std::string& outputType, const std::string& mode,
                        const std::optional<std::string>& destinationPath) override;
    void deleteOutputRule(const std::string& directoryPath, const std::string& outputType) override;
    void deleteOutputRules(const std::string& directoryPath) override;
    std::vector<OutputRuleRow> outputRules(const std::string& directoryPath) const override;

    void saveExclusion(const TranscriptionAutomationExclusion& exclusion);
    void deleteExclusion(const std::string& filePath);
    // Keeps the media date and creation date; an absent bookmark clears the stored one.
    void moveExclusion(const std::string& newFilePath, const std::string& newDirectoryPath,
                       const std::optional<Bookmark>& bookmark, const std::string& oldFilePath);
    // Every exclusion, by file path.
    std::vector<TranscriptionAutomationExclusion> exclusions() const;

    void saveSettledOutcome(const TranscriptionSettledOutcome& outcome);
    void deleteSettledOutcome(const std::string& filePath);
    // Rows of another kind than "noAudio" or "failed" are left out.
    std::map<std::string, TranscriptionSettledOutcome> settledOutcomes(const std::string& directoryPath) const;

    // --- Statistics, forgetting, maintenance ---

    TranscriptionStatistics statistics(const std::string& recipe) const;
    // Newest first, at most 15.
    std::vector<RecentTranscriptRow> recentTranscripts() const;
    // Folders with transcripts; embeddings of every recipe count.
    std::map<std::string, RetainedDirectoryCounts> retainedDirectoryCounts() const;
    // Size of "transcripts.sqlite" in the support folder (not created); nothing on any failure.
    static std::optional<std::int64_t> databaseSizeBytes();
    static std::optional<std::int64_t> databaseSizeBytes(const std::filesystem::path& databasePath);
    // Size of the file this store opened alone (no "-wal" or "-shm"); nothing when it cannot be read.
    std::optional<std::int64_t> databaseFileSize() const { return databaseSizeBytes(m_databasePath); }
    // Inside the caller's write: deletes, moves or re-files the folder's
    // transcripts by their assets, and deletes its exclusions, outcomes and rules.
    static ForgottenDirectoryData forgetDirectory(Connection& connection, const std::string& directoryPath,
                                                  const std::set<std::string>& removedAssetIDs,
                                                  const std::map<std::string, LibrarySurvivingAssetLocation>& surviving);
    // "VACUUM" on the writer, outside any transaction; other writers wait.
    void vacuum();

private:
    SystemTime now() const { return m_clock ? m_clock() : std::chrono::system_clock::now(); }
    // One write transaction on the writer; rolled back when body throws.
    void writeTransaction(const std::function<void(Connection&)>& body);
    // The rows of segments from from on, many to a statement.
    void insertSegments(Connection& c, const std::string& filePath, const std::vector<TranscriptSegment>& segments,
                        std::size_t from);

    std::shared_ptr<DatabasePool> m_writer;
    std::filesystem::path m_databasePath;  // the writer's file, read as it opens
    Clock m_clock;
    std::vector<std::string> m_appliedAtOpen;
    TranscriptVectorRepository m_vectorRepository;
};

}  // namespace tovrin
