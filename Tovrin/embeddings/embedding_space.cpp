/*
 * Defines what makes two vectors comparable, a recipe string and a dimension, and admits only
 * vectors of unit length that fit their space. The make functions validate and throw an
 * EmbeddingVectorError built by one of its factories, which stores the details beside the message
 * so that errors can be compared. The JSON functions carry a space to and from storage without
 * that validation, and the hash lets spaces serve as keys in unordered containers.
 */
#include "Tovrin/embeddings/embedding_space.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstring>

namespace tovrin {
namespace {

// Shortest text that reads back as the same double, with ".0" on whole numbers.
std::string shortestText(double value) {
    char buffer[64];
    // The shortest form of a double is far below 64 characters, so the error code is not looked
    // at.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, written.ptr);
    // 2 is written "2" and becomes "2.0"; 0.5 and 1e+22 stay as they are, and the finite test
    // keeps "inf" and "nan" from gaining a suffix.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

bool isBlank(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().isEmpty();
}

}  // namespace

// The stored spelling. The name table in decodeEmbeddingSpaceIdentity must hold the same text, or
// encoded spaces could not be read back.
const char* rawValue(EmbeddingNormalization value) {
    switch (value) {
    case EmbeddingNormalization::float32L2: return "float32-l2";
    }
    return "float32-l2";
}

EmbeddingVectorError::EmbeddingVectorError(Kind kind, const std::string& message)
    : std::runtime_error(message), m_kind(kind) {}

EmbeddingVectorError EmbeddingVectorError::invalidDimension(std::int64_t dimension) {
    EmbeddingVectorError error(Kind::invalidDimension,
                               "An embedding space has invalid dimension " + std::to_string(dimension) + ".");
    error.m_first = dimension;
    return error;
}

// m_first and m_second mean different things by kind: here the expected and the actual dimension,
// in invalidDimension just the refused one in m_first.
EmbeddingVectorError EmbeddingVectorError::dimensionMismatch(std::int64_t expected, std::int64_t actual) {
    EmbeddingVectorError error(Kind::dimensionMismatch, "A semantic vector has dimension " + std::to_string(actual) +
                                                            "; expected " + std::to_string(expected) + ".");
    error.m_first = expected;
    error.m_second = actual;
    return error;
}

EmbeddingVectorError EmbeddingVectorError::notNormalized(double magnitude) {
    EmbeddingVectorError error(Kind::notNormalized,
                               "A semantic vector has magnitude " + shortestText(magnitude) + "; expected unit length.");
    error.m_magnitude = magnitude;
    return error;
}

EmbeddingVectorError EmbeddingVectorError::incompatibleSpace(const EmbeddingSpaceIdentity& reference,
                                                             const EmbeddingSpaceIdentity& tested) {
    // The message names the tested recipe first and gives no dimensions; those are kept in the
    // fields, where comparison sees them.
    EmbeddingVectorError error(Kind::incompatibleSpace, "Embedding spaces are incompatible (" + tested.recipeIdentifier +
                                                            " vs " + reference.recipeIdentifier + ").");
    error.m_referenceRecipe = reference.recipeIdentifier;
    error.m_referenceDimension = reference.dimension;
    error.m_testedRecipe = tested.recipeIdentifier;
    error.m_testedDimension = tested.dimension;
    return error;
}

EmbeddingVectorError EmbeddingVectorError::emptyRecipeIdentifier() {
    return {Kind::emptyRecipeIdentifier, "An embedding-space recipe identifier is empty."};
}

EmbeddingVectorError EmbeddingVectorError::emptyVector() { return {Kind::emptyVector, "A semantic vector is empty."}; }

EmbeddingVectorError EmbeddingVectorError::nonFiniteVector() {
    return {Kind::nonFiniteVector, "A semantic vector contains a non-finite value."};
}

EmbeddingVectorError EmbeddingVectorError::zeroMagnitude() {
    return {Kind::zeroMagnitude, "A semantic vector has zero magnitude."};
}

// Compares the details, not the message. Fields a kind does not use keep their defaults, so they
// never make two errors of that kind differ.
bool operator==(const EmbeddingVectorError& a, const EmbeddingVectorError& b) {
    return a.m_kind == b.m_kind && a.m_first == b.m_first && a.m_second == b.m_second &&
           a.m_magnitude == b.m_magnitude && a.m_referenceRecipe == b.m_referenceRecipe &&
           a.m_referenceDimension == b.m_referenceDimension && a.m_testedRecipe == b.m_testedRecipe &&
           a.m_testedDimension == b.m_testedDimension;
}

EmbeddingSpaceIdentity EmbeddingSpaceIdentity::make(std::string recipeIdentifier, std::int64_t dimension) {
    // Checked before the dimension: a blank recipe with dimension 0 reports the recipe.
    if (isBlank(recipeIdentifier)) throw EmbeddingVectorError::emptyRecipeIdentifier();
    if (dimension < 1) throw EmbeddingVectorError::invalidDimension(dimension);
    return {std::move(recipeIdentifier), dimension, EmbeddingNormalization::float32L2};
}

void EmbeddingSpaceIdentity::checkCompatible(const EmbeddingSpaceIdentity& reference) const {
    if (recipeIdentifier != reference.recipeIdentifier || dimension != reference.dimension)
        throw EmbeddingVectorError::incompatibleSpace(reference, *this);
}

NormalizedEmbedding NormalizedEmbedding::make(std::vector<float> values, const EmbeddingSpaceIdentity& space,
                                              double tolerance) {
    if (values.empty()) throw EmbeddingVectorError::emptyVector();
    if (std::int64_t(values.size()) != space.dimension)
        throw EmbeddingVectorError::dimensionMismatch(space.dimension, std::int64_t(values.size()));
    double sum = 0;
    for (float value : values) {
        if (!std::isfinite(value)) throw EmbeddingVectorError::nonFiniteVector();
        // Squared as doubles: the square of the largest float, about 1e77, still fits, and that of
        // the smallest does not vanish, so a sum of 0 means that every value is zero.
        sum += double(value) * double(value);
    }
    if (sum == 0 || !std::isfinite(sum)) throw EmbeddingVectorError::zeroMagnitude();
    const double magnitude = std::sqrt(sum);
    // Written as a negated >= so that a NaN tolerance refuses the vector instead of accepting it.
    // At tolerance 0.001, {0.6, 0.8} passes, while {0.6, 0.81} has magnitude about 1.008 and is
    // refused.
    if (!(tolerance >= std::fabs(magnitude - 1))) throw EmbeddingVectorError::notNormalized(magnitude);
    return {space, std::move(values)};
}

Json encodeEmbeddingSpaceIdentity(const EmbeddingSpaceIdentity& space) {
    return Json{{"recipeIdentifier", space.recipeIdentifier},
                {"dimension", space.dimension},
                {"normalization", rawValue(space.normalization)}};
}

EmbeddingSpaceIdentity decodeEmbeddingSpaceIdentity(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("an embedding space is not an object");
    static constexpr json::EnumNames<EmbeddingNormalization, 1> kNames{{{EmbeddingNormalization::float32L2, "float32-l2"}}};
    const auto normalization = object.find("normalization");
    if (normalization == object.end()) throw json::DecodingError("\"normalization\" is missing");
    // Built directly rather than through make, so a stored dimension of 0 or a blank recipe comes
    // back as it is; a caller that needs a valid space must check it.
    return {json::requireString(object, "recipeIdentifier"), json::requireInt64(object, "dimension"),
            json::decodeEnum(*normalization, kNames)};
}

}  // namespace tovrin

// Covers the same three fields that operator== compares, so equal spaces hash alike. A field added
// to the struct may be left out here, but one that equality ignores must not be put in.
std::size_t std::hash<tovrin::EmbeddingSpaceIdentity>::operator()(const tovrin::EmbeddingSpaceIdentity& space) const noexcept {
    std::size_t seed = std::hash<std::string>{}(space.recipeIdentifier);
    seed ^= std::hash<std::int64_t>{}(space.dimension) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= std::size_t(space.normalization) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
