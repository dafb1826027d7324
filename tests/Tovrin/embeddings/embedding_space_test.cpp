/*
 * Pins down how embedding spaces and normalized vectors are built, compared, encoded and refused.
 * Bad input goes through one helper that runs a call, checks the kind of the error and hands back
 * its text, so a test can compare the exact wording too. Several inputs break more than one rule
 * at once, and the expected kind then shows which check has to run first. Input that passes must
 * come back unchanged, with no trimming and no rescaling.
 */
#include "Tovrin/embeddings/embeddings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace tovrin {
namespace {

using Kind = EmbeddingVectorError::Kind;

// With no exception the failure is recorded and an empty string returned, so a caller that
// compares the text fails as well. An exception of another type is not caught here and ends the
// test.
template <typename Body>
std::string refusal(Body&& body, Kind expected) {
    try {
        body();
    } catch (const EmbeddingVectorError& error) {
        EXPECT_EQ(error.kind(), expected);
        return error.what();
    }
    ADD_FAILURE() << "nothing was refused";
    return {};
}

TEST(EmbeddingSpaceTest, ValidationTestsTheIdentifierBeforeTheDimension) {
    struct Case {
        std::string recipe;
        std::int64_t dimension;
        Kind kind;
        const char* message;
    };
    // The second row breaks both rules, and the identifier's message must win. The first holds
    // only whitespace, including the non-ASCII U+2003, and still counts as empty.
    const Case cases[] = {
        {" \n\t\u2003", 512, Kind::emptyRecipeIdentifier, "An embedding-space recipe identifier is empty."},
        {"", 0, Kind::emptyRecipeIdentifier, "An embedding-space recipe identifier is empty."},
        {"r", 0, Kind::invalidDimension, "An embedding space has invalid dimension 0."},
        {"r", -3, Kind::invalidDimension, "An embedding space has invalid dimension -3."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&] { EmbeddingSpaceIdentity::make(c.recipe, c.dimension); }, c.kind), c.message) << c.recipe;
    // The blank test must not trim what is stored: the spaces are part of the identity.
    const auto space = EmbeddingSpaceIdentity::make(" minilm ", 384);
    EXPECT_EQ(space.recipeIdentifier, " minilm ");
    EXPECT_EQ(space.dimension, 384);
}

TEST(EmbeddingSpaceTest, CompatibilityComparesExactIdentifiersAndNamesTheTestedSpaceFirst) {
    const auto plain = EmbeddingSpaceIdentity::make("minilm", 384);
    const auto spaced = EmbeddingSpaceIdentity::make(" minilm", 384);
    EXPECT_NE(plain, spaced);
    EXPECT_NE(std::hash<EmbeddingSpaceIdentity>{}(plain), std::hash<EmbeddingSpaceIdentity>{}(spaced));
    EXPECT_NO_THROW(plain.checkCompatible(EmbeddingSpaceIdentity::make("minilm", 384)));
    // The object the method is called on comes first in the text, hence " minilm" with its space
    // before "minilm".
    EXPECT_EQ(refusal([&] { spaced.checkCompatible(plain); }, Kind::incompatibleSpace),
              "Embedding spaces are incompatible ( minilm vs minilm).");
    EXPECT_THROW(plain.checkCompatible(EmbeddingSpaceIdentity::make("minilm", 512)), EmbeddingVectorError);
    try {
        spaced.checkCompatible(plain);
    } catch (const EmbeddingVectorError& error) {
        // The factory takes the two spaces the other way round: first the argument of
        // checkCompatible, then the object it was called on. Equality depends on that order.
        EXPECT_EQ(error, EmbeddingVectorError::incompatibleSpace(plain, spaced));
        EXPECT_FALSE(error == EmbeddingVectorError::incompatibleSpace(spaced, plain));
    }
}

TEST(EmbeddingSpaceTest, CodingKeepsValuesAsStored) {
    const auto space = EmbeddingSpaceIdentity::make("minilm", 3);
    const Json coded = encodeEmbeddingSpaceIdentity(space);
    EXPECT_EQ(coded, Json::parse(R"({"recipeIdentifier":"minilm","dimension":3,"normalization":"float32-l2"})"));
    EXPECT_EQ(decodeEmbeddingSpaceIdentity(coded), space);
    // Decoding does not apply the rules of make, which would refuse both the empty identifier and
    // the dimension 0.
    const auto odd = decodeEmbeddingSpaceIdentity(Json::parse(R"({"recipeIdentifier":"","dimension":0,"normalization":"float32-l2"})"));
    EXPECT_EQ(odd.dimension, 0);
    // Normalization is the member that decoding does check: another value or a missing one is an
    // error.
    EXPECT_THROW(decodeEmbeddingSpaceIdentity(Json::parse(R"({"recipeIdentifier":"r","dimension":3,"normalization":"l1"})")),
                 json::DecodingError);
    EXPECT_THROW(decodeEmbeddingSpaceIdentity(Json::parse(R"({"recipeIdentifier":"r","dimension":3})")), json::DecodingError);
}

TEST(EmbeddingSpaceTest, NormalizedEmbeddingsRefuseInOrderAndKeepValuesUnchanged) {
    const auto two = EmbeddingSpaceIdentity::make("r", 2);
    const auto three = EmbeddingSpaceIdentity::make("r", 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> values;
        const EmbeddingSpaceIdentity* space;
        Kind kind;
        const char* message;
    };
    // Rows follow the order of the checks. The row with nan also has the wrong length, and the
    // length is reported. Squaring 3e38 gives about 9e76, beyond the range of float, yet the
    // result must be "not normalized", not "non-finite". A null message means that only the kind
    // is compared.
    const Case cases[] = {
        {{}, &three, Kind::emptyVector, "A semantic vector is empty."},
        {{nan, 1}, &three, Kind::dimensionMismatch, "A semantic vector has dimension 2; expected 3."},
        {{1, inf}, &two, Kind::nonFiniteVector, "A semantic vector contains a non-finite value."},
        {{0, 0}, &two, Kind::zeroMagnitude, "A semantic vector has zero magnitude."},
        {{3e38f, 3e38f}, &two, Kind::notNormalized, nullptr},
        {{1, 1}, &two, Kind::notNormalized, "A semantic vector has magnitude 1.4142135623730951; expected unit length."},
        {{2, 0}, &two, Kind::notNormalized, "A semantic vector has magnitude 2.0; expected unit length."},
        {{1.0011f, 0}, &two, Kind::notNormalized, nullptr},
    };
    for (const auto& c : cases) {
        auto message = refusal([&] { NormalizedEmbedding::make(c.values, *c.space, 0.001); }, c.kind);
        if (c.message) {
            EXPECT_EQ(message, c.message);
        }
    }
    const auto accepted = NormalizedEmbedding::make({0.6f, 0.8f}, two, 0.001);
    EXPECT_EQ(accepted.values, (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(accepted.space, two);
    // The tolerance of 0.001 lies between the two near misses: 1.0009 is off by 0.0009 and passes,
    // 1.0011 in the table is off by 0.0011 and is refused.
    EXPECT_NO_THROW(NormalizedEmbedding::make({1.0009f, 0}, two, 0.001));
}

}  // namespace
}  // namespace tovrin
