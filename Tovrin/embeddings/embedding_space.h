#pragma once
// Embedding spaces and the normalised vectors that belong to them. A vector
// enters the system only as a NormalizedEmbedding, checked when it is made.
//
//   auto space = EmbeddingSpaceIdentity::make("minilm-v1", 384);        // throws
//   auto vector = NormalizedEmbedding::make(values, space, 0.001);      // throws
//   space.checkCompatible(storedSpace);                                // throws incompatibleSpace

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

enum class EmbeddingNormalization { float32L2 = 1 };

const char* rawValue(EmbeddingNormalization value);  // "float32-l2"

struct EmbeddingSpaceIdentity;

class EmbeddingVectorError : public std::runtime_error {
public:
    enum class Kind {
        invalidDimension = 1,
        dimensionMismatch,
        notNormalized,
        incompatibleSpace,
        emptyRecipeIdentifier,
        emptyVector,
        nonFiniteVector,
        zeroMagnitude,
    };

    static EmbeddingVectorError invalidDimension(std::int64_t dimension);
    static EmbeddingVectorError dimensionMismatch(std::int64_t expected, std::int64_t actual);
    static EmbeddingVectorError notNormalized(double magnitude);
    // The reference space first, then the space under test.
    static EmbeddingVectorError incompatibleSpace(const EmbeddingSpaceIdentity& reference,
                                                  const EmbeddingSpaceIdentity& tested);
    static EmbeddingVectorError emptyRecipeIdentifier();
    static EmbeddingVectorError emptyVector();
    static EmbeddingVectorError nonFiniteVector();
    static EmbeddingVectorError zeroMagnitude();

    Kind kind() const { return m_kind; }
    std::string errorDescription() const { return what(); }

    friend bool operator==(const EmbeddingVectorError& a, const EmbeddingVectorError& b);

private:
    EmbeddingVectorError(Kind kind, const std::string& message);
    Kind m_kind;
    std::int64_t m_first = 0;
    std::int64_t m_second = 0;
    double m_magnitude = 0;
    std::string m_referenceRecipe;
    std::int64_t m_referenceDimension = 0;
    std::string m_testedRecipe;
    std::int64_t m_testedDimension = 0;
};

struct EmbeddingSpaceIdentity {
    std::string recipeIdentifier;  // exactly as given, never trimmed
    std::int64_t dimension = 0;
    EmbeddingNormalization normalization = EmbeddingNormalization::float32L2;

    // Validates: a recipe identifier with something besides white space, a
    // dimension of at least 1. Throws EmbeddingVectorError.
    static EmbeddingSpaceIdentity make(std::string recipeIdentifier, std::int64_t dimension);

    // Throws incompatibleSpace (reference = other, tested = *this) unless the
    // recipe identifiers are the same string and the dimensions are equal.
    void checkCompatible(const EmbeddingSpaceIdentity& reference) const;

    friend bool operator==(const EmbeddingSpaceIdentity&, const EmbeddingSpaceIdentity&) = default;
};

struct NormalizedEmbedding {
    EmbeddingSpaceIdentity space;
    std::vector<float> values;

    // Accepts values of the space's dimension, all finite, whose magnitude is
    // within tolerance of 1; keeps them unchanged. Throws EmbeddingVectorError.
    static NormalizedEmbedding make(std::vector<float> values, const EmbeddingSpaceIdentity& space, double tolerance);

    friend bool operator==(const NormalizedEmbedding&, const NormalizedEmbedding&) = default;
};

// Keys "recipeIdentifier", "dimension", "normalization". Decoding takes the
// values as stored, without validation; throws json::DecodingError when malformed.
Json encodeEmbeddingSpaceIdentity(const EmbeddingSpaceIdentity& space);
EmbeddingSpaceIdentity decodeEmbeddingSpaceIdentity(const Json& object);

}  // namespace tovrin

template <>
struct std::hash<tovrin::EmbeddingSpaceIdentity> {
    std::size_t operator()(const tovrin::EmbeddingSpaceIdentity& space) const noexcept;
};
