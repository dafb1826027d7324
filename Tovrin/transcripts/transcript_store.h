#pragma once
// The transcript index "transcripts.sqlite": its schema, the ordered
// migrations that build it, and opening it on one serial writer connection
// with the vector extension attached and a 5 s busy timeout.
//
//   TranscriptStore store(path);                 // throws DatabaseError, Vec1ExtensionError,
//                                                // ProtectedDatabaseMigrationError
//   store.vectorRepository().storeEmbeddings(...);

#include "Tovrin/database/database.h"
#include "Tovrin/transcripts/transcript_vector_repository.h"

#include <filesystem>
#include <memory>
#include <optional>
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

class TranscriptStore {
public:
    using EmbeddingFileCandidate = TranscriptEmbeddingFileCandidate;
    using SegmentTextRow = TranscriptSegmentTextRow;

    static constexpr const char* kDatabaseFileName = "transcripts.sqlite";
    static constexpr const char* kMigrationTable = "transcript_migrations";

    // The migration identifiers, in the order they apply.
    static const std::vector<std::string>& migrationNames();
    // The tables whose data no protected migration may change, in order.
    static const std::vector<std::string>& protectedTables();
    // The migrator of this schema; with through, only the migrations up to and
    // including that identifier (std::invalid_argument for an unknown one).
    static Migrator migrator(std::optional<std::string_view> through = std::nullopt);
    // Connection settings: foreign keys, WAL, 5 s busy timeout, vec1 registered first.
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
    TranscriptVectorRepository& vectorRepository() { return m_vectorRepository; }
    const std::vector<std::string>& migrationsAppliedAtOpen() const { return m_appliedAtOpen; }
    std::vector<std::string> appliedMigrations() const;

    // Inside the caller's database access.
    static std::vector<LegacyTranscriptionDirectory> legacyTranscriptionDirectories(Connection& connection);
    static void dropLegacyTranscriptionDirectories(Connection& connection);

private:
    std::shared_ptr<DatabasePool> m_writer;
    std::vector<std::string> m_appliedAtOpen;
    TranscriptVectorRepository m_vectorRepository;
};

}  // namespace tovrin
