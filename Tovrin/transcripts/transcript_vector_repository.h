#pragma once
// One semantic vector per transcript segment, for exactly one embedding space
// (recipe and dimension) at a time, kept in the vec1 table of the transcript
// database; pending work for the producer, and nearest-neighbour queries.
//
//   repository.storeEmbeddings({{segmentId, vector}}, "minilm-v1");
//   auto rows = repository.nearestSegments(query, "minilm-v1", "/media/talks", 50, 0.5);
//
// Asynchronous-style operations run one read or one write on the store's
// serial writer; the static ones run inside a read or write the caller holds.

#include "Tovrin/database/database.h"
#include "Tovrin/search/transcript_segment_search_row.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// A transcript file that still has segments without a vector; segmentCount
// counts those pending segments.
struct TranscriptEmbeddingFileCandidate {
    std::string filePath;
    std::string directoryPath;
    std::optional<std::string> assetID;
    std::int64_t segmentCount = 0;
    friend bool operator==(const TranscriptEmbeddingFileCandidate&, const TranscriptEmbeddingFileCandidate&) = default;
};

// One pending segment with what the producer needs to embed it.
struct TranscriptSegmentTextRow {
    std::int64_t segmentID = 0;
    std::string text;
    std::string filePath;
    std::string directoryPath;
    std::int64_t segmentIndex = 0;
    friend bool operator==(const TranscriptSegmentTextRow&, const TranscriptSegmentTextRow&) = default;
};

class TranscriptVectorRepositoryError : public std::runtime_error {
public:
    enum class Kind { dimensionMismatch = 1, emptyBatch, emptyVector, nonFiniteVector, zeroMagnitude };

    static TranscriptVectorRepositoryError dimensionMismatch(std::int64_t expected, std::int64_t actual);
    static TranscriptVectorRepositoryError emptyBatch();
    static TranscriptVectorRepositoryError emptyVector();
    static TranscriptVectorRepositoryError nonFiniteVector();
    static TranscriptVectorRepositoryError zeroMagnitude();

    Kind kind() const { return m_kind; }
    std::int64_t expected() const { return m_expected; }
    std::int64_t actual() const { return m_actual; }
    std::string errorDescription() const { return what(); }

    friend bool operator==(const TranscriptVectorRepositoryError& a, const TranscriptVectorRepositoryError& b) {
        return a.m_kind == b.m_kind && a.m_expected == b.m_expected && a.m_actual == b.m_actual;
    }

private:
    TranscriptVectorRepositoryError(Kind kind, std::int64_t expected, std::int64_t actual);
    Kind m_kind;
    std::int64_t m_expected;
    std::int64_t m_actual;
};

class TranscriptVectorRepository {
public:
    struct State {
        std::string recipeIdentifier;
        std::int64_t dimension = 0;
        std::int64_t generation = 0;
        friend bool operator==(const State&, const State&) = default;
    };
    struct Match {
        std::int64_t segmentID = 0;
        double distance = 0;
        friend bool operator==(const Match&, const Match&) = default;
    };
    struct StoredEmbedding {
        std::int64_t segmentID = 0;
        std::vector<float> vector;
    };

    // The vector table's declaration, used by the migrations and by resets.
    static constexpr const char* kVectorTableDeclaration =
        "CREATE VIRTUAL TABLE transcript_vectors\nUSING vec1(vector, directory_path)";
    // Extended result code of a batch naming a segment without a transcript.
    static constexpr int kUnknownSegmentExtendedCode = 787;  // SQLITE_CONSTRAINT_FOREIGNKEY
    static constexpr const char* kUnknownSegmentMessage = "Unknown transcript segment";

    // No database work happens here.
    explicit TranscriptVectorRepository(std::shared_ptr<DatabasePool> writer);

    std::int64_t storedVectorCount(const std::string& recipe) const;
    std::int64_t pendingSegmentCount(const std::string& recipe) const;
    std::vector<TranscriptEmbeddingFileCandidate> embeddingFileCandidates(const std::string& recipe) const;
    std::vector<TranscriptSegmentTextRow> pendingSegments(const std::string& recipe, std::int64_t limit,
                                                          const std::optional<std::string>& filePath = std::nullopt) const;
    // Validates everything first; then one write that commits whole or not at all.
    void storeEmbeddings(const std::vector<StoredEmbedding>& embeddings, const std::string& recipe);
    // limit below 2^62. Throws CancellationError when stop is requested before a window query.
    std::vector<TranscriptSegmentSearchRow> nearestSegments(std::span<const float> query, const std::string& recipe,
                                                            const std::optional<std::string>& directoryPath,
                                                            std::int64_t limit, double minimumSimilarity,
                                                            std::stop_token stop = {}) const;
    void resetVectors();
    std::optional<State> state() const;

    // Inside the caller's read or write.
    static std::optional<State> readState(Connection& connection);
    static bool isFileEmbedded(Connection& connection, const std::string& filePath, const std::string& recipe);
    static void markSkipped(Connection& connection, const std::vector<std::int64_t>& segmentIDs, const std::string& recipe);
    static void discardEmbeddings(Connection& connection, const std::vector<std::int64_t>& segmentIDs,
                                  const std::string& recipe);
    static void deleteVectors(Connection& connection, const std::string& filePath);
    static void deleteVectors(Connection& connection, const std::vector<std::int64_t>& segmentIDs);
    static void resetVectorTables(Connection& connection);
    // Files every stored vector of the file's segments again under the folder
    // its transcript now has; call from every write that changes that folder.
    static void refileVectors(Connection& connection, const std::string& filePath);

    static std::vector<float> validate(std::vector<float> vector);

private:
    std::shared_ptr<DatabasePool> m_writer;
};

}  // namespace tovrin
