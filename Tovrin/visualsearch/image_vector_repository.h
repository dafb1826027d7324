#pragma once
// The image embeddings database "image-embeddings.sqlite": one vector per
// candidate picture, all of one embedding space recorded in a single state
// row, in the vec1 table image_vectors (flat index, cosine distance) beside
// the subject rows; publishing, removal, pruning, listing, reading back,
// per-folder counts, the log checkpoint and the ranked near-duplicate search.
//
//   auto store = ImageVectorRepository::open();                // support folder; throws
//   store->publish(subject, embedding, std::chrono::system_clock::now());
//   auto outcome = store->search(query, candidates, referenceAssetID, 100, 0.995, false, stop);
//
// Every operation blocks its caller while it runs one read or one write
// transaction on the store's serial connection; any thread may call, and
// callers keep them off the main thread. Arguments are checked before the
// database is touched. A failed write leaves the store as it was. Errors are
// ImageVectorRepositoryError, EmbeddingVectorError, Vec1VectorEncodingError,
// CancellationError and DatabaseError.

#include "Tovrin/database/database.h"
#include "Tovrin/embeddings/embedding_space.h"
#include "Tovrin/visualsearch/image_vector_search.h"
#include "Tovrin/visualsearch/image_vector_subject.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class ImageVectorRepositoryError : public std::runtime_error {
public:
    enum class Kind { invalidIdentifier = 1, invalidState, closed };

    static ImageVectorRepositoryError invalidIdentifier();
    static ImageVectorRepositoryError invalidState();
    static ImageVectorRepositoryError closed();

    Kind kind() const { return m_kind; }
    std::string errorDescription() const { return what(); }

    friend bool operator==(const ImageVectorRepositoryError& a, const ImageVectorRepositoryError& b) {
        return a.m_kind == b.m_kind;
    }

private:
    explicit ImageVectorRepositoryError(Kind kind);
    Kind m_kind;
};

class ImageVectorRepository {
public:
    struct State {
        EmbeddingSpaceIdentity space;
        std::int64_t generation = 0;
        friend bool operator==(const State&, const State&) = default;
    };

    static constexpr const char* kDatabaseFileName = "image-embeddings.sqlite";
    static constexpr const char* kVectorTableDeclaration =
        "CREATE VIRTUAL TABLE image_vectors USING vec1(vector, scope_id, candidate_kind)";
    // Subject rows deleted by one statement when pruning.
    static constexpr std::size_t kPruneBatchSize = 500;

    // The six migration identifiers, in order.
    static const std::vector<std::string>& migrationNames();
    // The tables the protected migrations guard.
    static const std::vector<std::string>& protectedTables();
    // WAL, foreign keys on, 5 s busy timeout, vec1 registered on the connection.
    static DatabaseOptions connectionOptions();
    // The first count migrations (all six by default), so a file of any earlier
    // schema can be made. Throws std::invalid_argument for a count above six.
    static Migrator makeMigrator(std::size_t count = 6);

    // "image-embeddings.sqlite" in the support folder (created when missing).
    // Throws std::system_error when the folder cannot be had.
    static std::filesystem::path defaultDatabasePath();
    // The store at defaultDatabasePath().
    static std::unique_ptr<ImageVectorRepository> open();
    // Opens (creating) the file and applies the migrations still missing.
    // Throws DatabaseError, Vec1ExtensionError, or the failing migration's own
    // error (ProtectedDatabaseMigrationError among them).
    explicit ImageVectorRepository(const std::filesystem::path& databasePath);
    ImageVectorRepository(const std::filesystem::path& databasePath, const Migrator& migrator);

    ImageVectorRepository(const ImageVectorRepository&) = delete;
    ImageVectorRepository& operator=(const ImageVectorRepository&) = delete;

    // The migration identifiers this object's opening applied, and all recorded ones.
    const std::vector<std::string>& appliedAtOpen() const { return m_appliedAtOpen; }
    std::vector<std::string> appliedMigrations() const;

    // The state row; nullopt without one. Throws invalidState when it does not decode.
    std::optional<State> state() const;

    // Stores the subject's vector, replacing the candidate's earlier one in
    // place. A store of another space, or one whose state does not decode, is
    // started over for the embedding's space first. Throws invalidIdentifier
    // for an empty identifier or a negative or non-finite timestamp.
    void publish(const ImageVectorSubject& subject, const NormalizedEmbedding& embedding, SystemTime publishedAt);
    // Throws invalidIdentifier when either identifier is empty.
    void removeRevision(const std::string& assetID, const std::string& revisionID);
    // Removes the subjects filed under the identifier as folder or as scope;
    // answers how many. Throws invalidIdentifier when it is empty.
    std::int64_t removeDirectory(const std::string& directoryID);
    // Empties the store and removes its state row.
    void removeAll();
    // Removes every subject not in keep, when the store holds space; answers how many.
    std::int64_t prune(const ImageVectorSubjectSet& keep, const EmbeddingSpaceIdentity& space);
    // The subjects stored for space (of one scope when given); empty for another space.
    ImageVectorSubjectSet publishedSubjects(const EmbeddingSpaceIdentity& space,
                                            const std::optional<std::string>& scopeID = std::nullopt) const;
    // The candidate's stored vector, checked as a unit vector of space; nullopt
    // when absent or of another space.
    std::optional<NormalizedEmbedding> storedEmbedding(const std::string& assetID, const std::string& revisionID,
                                                       const std::string& candidateID,
                                                       const EmbeddingSpaceIdentity& space) const;
    std::map<std::string, std::int64_t> vectorCountsByDirectory() const;
    // Truncates the write-ahead log, outside any transaction.
    void checkpoint();
    // Releases the database connection (after a hand-off); every later call
    // throws closed. Closing twice does nothing.
    void close();

    // The stored vectors of the candidates nearest the query, nearest first,
    // at most limit, near-duplicates of a match already taken dropped unless
    // includesNearDuplicates. The candidates must share one scope (else
    // invalidIdentifier); a state of another space throws incompatibleSpace
    // with (stored, query). Throws CancellationError once stop is requested.
    ImageVectorSearchOutcome search(const NormalizedEmbedding& query, const ImageVectorSubjectSet& candidates,
                                    const std::optional<std::string>& excludingAssetID, std::int64_t limit,
                                    double duplicateSimilarityThreshold, bool includesNearDuplicates,
                                    std::stop_token stop = {}) const;

    // Inside a read or write the caller holds.
    static std::optional<State> readState(Connection& connection);
    // Drops every vector and subject; with a space writes its state row with
    // the next generation and configures the empty vector table.
    static void replaceState(Connection& connection, const std::optional<EmbeddingSpaceIdentity>& space);
    // Throws invalidIdentifier unless every identifier is nonempty and the
    // timestamp is absent or finite and not negative.
    static void validateSubject(const ImageVectorSubject& subject);

    // The serial connection (tests and tools look at the file through it).
    // The open connection pool; throws closed after close().
    std::shared_ptr<DatabasePool> writer() const;

private:
    mutable std::mutex m_writerMutex;
    std::shared_ptr<DatabasePool> m_writer;
    std::vector<std::string> m_appliedAtOpen;
};

}  // namespace tovrin
