// The provider's steps over a scripted model: token vectors chosen per test,
// loads, unloads and asset requests counted.
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tovrin {
namespace {

// Counts the calls the provider makes and answers from public fields, so a test can change the
// outcome between two calls. The token vectors are the same whatever the text, which keeps pooling
// apart from the wording.
class ScriptedModel final : public TextEmbeddingModel {
public:
    // Inside the initializer the name vectors means the parameter, which is moved into the field
    // of the same name.
    explicit ScriptedModel(std::int64_t dimension, std::vector<std::vector<double>> vectors = {})
        : m_dimension(dimension), vectors(std::move(vectors)) {}

    std::string identifier() const override { return "scripted.encoder"; }
    std::int64_t revision() const override { return 7; }
    std::int64_t dimension() const override { return m_dimension; }
    std::int64_t maximumSequenceLength() const override { return 16; }
    bool hasAvailableAssets() override {
        ++assetChecks;
        return assetsPresent;
    }
    TextModelAssetAnswer requestAssets() override {
        ++assetRequests;
        return answer;
    }
    // The attempt is counted before it can throw, so loads holds the tries and not the successes.
    // A failed try leaves loaded as it was.
    void load() override {
        ++loads;
        if (loadError) throw TextEmbeddingModelError(*loadError);
        loaded = true;
    }
    void unload() override {
        ++unloads;
        loaded = false;
    }
    // Throws unless load() has succeeded, so a provider that skips loading cannot pass. The text
    // is recorded exactly as received, and each token is given the whole text as its range.
    std::vector<TextTokenVector> tokenVectors(std::u16string_view text) override {
        if (!loaded) throw TextEmbeddingModelError("not loaded");
        texts.emplace_back(text);
        std::vector<TextTokenVector> tokens;
        for (const auto& v : vectors) tokens.push_back({v, 0, static_cast<std::int64_t>(text.size())});
        return tokens;
    }

    std::int64_t m_dimension;
    std::vector<std::vector<double>> vectors;
    bool assetsPresent = true;
    TextModelAssetAnswer answer{TextModelAssetAnswer::Kind::available, std::nullopt};
    std::optional<std::string> loadError;
    bool loaded = false;
    int assetChecks = 0, assetRequests = 0, loads = 0, unloads = 0;
    std::vector<std::u16string> texts;
};

// Catches EmbeddingError alone; an exception of another type goes on and fails the test.
EmbeddingError::Kind embeddingErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EmbeddingError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no EmbeddingError";
    // Only completes the function. The failure recorded above stands even if a caller expects this
    // very kind.
    return EmbeddingError::Kind::modelUnavailable;
}

// The Part's steps 7-8, written out: double mean rounded to float, then float L2.
std::vector<float> meanThenNormalize(const std::vector<std::vector<double>>& vectors, std::size_t dimension) {
    // The sums stay in double. A vector shorter than the dimension adds to the leading sums only,
    // and a longer one is cut.
    std::vector<double> sums(dimension, 0.0);
    for (const auto& v : vectors)
        for (std::size_t i = 0; i < std::min(dimension, v.size()); ++i) sums[i] += v[i];
    std::vector<float> values;
    // Divides by the number of vectors, short ones included, and rounds to float once, after the
    // division.
    for (const double s : sums) values.push_back(static_cast<float>(s / static_cast<double>(vectors.size())));
    // Float here, not double: the result is compared with the provider's for exact equality, so
    // the types and the order of these steps must match. The mean must not be all zeros, or the
    // division below would give NaN.
    float squares = 0;
    for (const float v : values) squares += v * v;
    for (float& v : values) v /= std::sqrt(squares);
    return values;
}

TEST(ContextualEmbeddingProvider, RecipeIdentifierNamesTheModelAndEveryStep) {
    ContextualEmbeddingProvider provider(std::make_shared<ScriptedModel>(384));
    // The revision, dimension and sequence length come from the scripted model, so a change in any
    // of them gives another identifier.
    EXPECT_EQ(provider.modelIdentifier(),
              "natural-language-contextual|model=scripted.encoder|revision=7|dimension=384|max-sequence=16|script=latin|"
              "preprocess=trim|pool=all-token-mean|normalize=float32-l2|retrieval-unit=segment|recipe=v1");
}

TEST(ContextualEmbeddingProvider, ConstructionTakesTheInstalledSourceAndLoadsNothing) {
    auto model = std::make_shared<ScriptedModel>(2);
    // The source is installed for the whole process, not for one provider.
    installTextEmbeddingModelSource([model] { return model; });
    ContextualEmbeddingProvider provider;
    // Cleared as soon as the provider is built. The provider has already taken its model, and
    // later tests do not find this source still installed.
    installTextEmbeddingModelSource({});
    EXPECT_EQ(provider.modelIdentifier(), ContextualEmbeddingProvider::recipeIdentifier(*model));
    // No counter can be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(model->loads + model->assetChecks + model->assetRequests, 0);

    ContextualEmbeddingProvider none;  // the null source again
    EXPECT_EQ(none.modelIdentifier(), ContextualEmbeddingProvider::kUnavailableModelIdentifier);
}

TEST(ContextualEmbeddingProvider, WithoutAModelEveryEmbeddingIsUnavailable) {
    ContextualEmbeddingProvider provider(nullptr);
    EXPECT_EQ(provider.modelIdentifier(),
              "natural-language-contextual|script=latin|unavailable|recipe=segment-token-mean-l2-v1");
    EXPECT_FALSE(provider.assetsAreAvailable());
    EXPECT_EQ(embeddingErrorOf([&] { provider.embed("word"); }), EmbeddingError::Kind::modelUnavailable);
    // Blank text is refused before the model is looked at, so the error is emptyText even where
    // there is no model.
    EXPECT_EQ(embeddingErrorOf([&] { provider.normalizedEmbedding("  "); }), EmbeddingError::Kind::emptyText);
    try {
        provider.normalizedEmbedding("word");
    } catch (const EmbeddingError& e) {
        EXPECT_STREQ(e.what(), "The on-device embedding model is unavailable.");
    }
}

TEST(ContextualEmbeddingProvider, BlankTextIsEmptyWithoutLoading) {
    // Besides the ASCII blanks the list has the no-break, em and ideographic spaces, the line and
    // paragraph separators and U+0085, so a check for ASCII alone would not do.
    for (const char* blank : {"", " \n", "\t\r\n\v\f", "\u00A0\u2003\u3000", "\u2028\u2029\u0085", " \u00A0\n"}) {
        SCOPED_TRACE(blank);
        // The model has a vector to give, so the error can only come from the check of the text
        // and not from an empty list of tokens.
        auto model = std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{1, 0}});
        ContextualEmbeddingProvider provider(model);
        EXPECT_EQ(embeddingErrorOf([&] { provider.embed(blank); }), EmbeddingError::Kind::emptyText);
        EXPECT_EQ(model->loads + model->assetChecks, 0);
    }
}

TEST(ContextualEmbeddingProvider, TheModelSeesTheTextTrimmedOfUnicodeWhiteSpace) {
    // Only the ends are trimmed: the no-break space inside the fourth text stays. The last text is
    // four bytes of UTF-8 and reaches the model as one surrogate pair.
    const struct {
        const char* given;
        std::u16string seen;
    } cases[] = {
        {"word", u"word"},
        {"  two words \n", u"two words"},
        {"\u00A0\u2003caf\u00E9\u3000\u2029", u"caf\u00E9"},
        {"\u0085inner\u00A0space\u0085", u"inner\u00A0space"},
        {"\xF0\x9F\x98\x80 \t", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto model = std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{3, 4}});
        ContextualEmbeddingProvider provider(model);
        // The vector (3, 4) has length 5, which gives 0.6 and 0.8.
        EXPECT_EQ(provider.embed(c.given), (std::vector<float>{0.6f, 0.8f}));
        ASSERT_EQ(model->texts.size(), 1u);
        EXPECT_EQ(model->texts[0], c.seen);
    }
}

TEST(ContextualEmbeddingProvider, PoolsTokenVectorsOfAnyLengthIntoTheModelsDimension) {
    // In the third case the sums are 6, 8 and 0, the mean of two tokens is (3, 4, 0) and its
    // length 5 gives 0.6, 0.8 and 0. In the fourth, four tokens give the mean (1.5, 2) with length
    // 2.5 and so the same two values. A mean of all zeros is returned as it is, not divided by its
    // length.
    const struct {
        const char* name;
        std::int64_t dimension;
        std::vector<std::vector<double>> tokens;
        std::vector<float> expected;
    } cases[] = {
        {"one token", 2, {{3, 4}}, {0.6f, 0.8f}},
        {"longer vectors are cut", 2, {{3, 4, 1000}, {3, 4, -7}}, {0.6f, 0.8f}},
        {"shorter vectors add to the leading sums", 3, {{6}, {0, 8, 0}}, {0.6f, 0.8f, 0.0f}},
        {"the mean counts every token", 2, {{6, 0}, {0, 8}, {0, 0}, {0, 0}}, {0.6f, 0.8f}},
        {"all zeros stay zero", 3, {{0, 0, 0}, {0, 0}}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContextualEmbeddingProvider provider(std::make_shared<ScriptedModel>(c.dimension, c.tokens));
        EXPECT_EQ(provider.embed("text"), c.expected);
    }
}

TEST(ContextualEmbeddingProvider, NoTokensIsEmptyText) {
    auto model = std::make_shared<ScriptedModel>(2);
    ContextualEmbeddingProvider provider(model);
    EXPECT_EQ(embeddingErrorOf([&] { provider.embed("text"); }), EmbeddingError::Kind::emptyText);
    // That there are no tokens is known only after the model has run, so unlike blank text this
    // case costs a load.
    EXPECT_EQ(model->loads, 1);
}

TEST(ContextualEmbeddingProvider, MeansInDoubleThenRoundsToFloatThenNormalizesInFloat) {
    // Sums that a float accumulator would lose (1e8 + 3 is not a float) and
    // squares whose float sum differs from the double one.
    const std::vector<std::vector<double>> tokens = {{1e8, 0.1, 3.0}, {3.0, 0.2, 1e-3}, {-1e8, 0.3, 7.0}};
    const std::vector<float> expected = meanThenNormalize(tokens, 3);

    // Floats near 1e8 lie 8 apart, so 1e8 + 3 rounds back to 1e8 and adding -1e8 leaves 0. The
    // double sum is 3 and its mean is 1, so the first component tells the two ways apart.
    std::vector<float> floatSums(3, 0.0f);
    for (const auto& t : tokens)
        for (std::size_t i = 0; i < 3; ++i) floatSums[i] += static_cast<float>(t[i]);
    ASSERT_NE(floatSums[0] / 3.0f, static_cast<float>(3.0 / 3.0)) << "the case must tell a float mean apart";

    ContextualEmbeddingProvider provider(std::make_shared<ScriptedModel>(3, tokens));
    const auto values = provider.embed("text");
    EXPECT_EQ(values, expected);
    const NormalizedEmbedding embedding = provider.normalizedEmbedding("text");
    EXPECT_EQ(embedding.values, expected);
    // The space is made from the recipe identifier and the dimension, so vectors from another
    // recipe do not count as the same space.
    EXPECT_EQ(embedding.space, EmbeddingSpaceIdentity::make(provider.modelIdentifier(), 3));
}

TEST(ContextualEmbeddingProvider, AllZeroVectorsFailOnlyWhenNormalized) {
    ContextualEmbeddingProvider provider(std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{0, 0}}));
    // embed() hands the zeros back. Only the normalized form has to have a direction, and it
    // reports their absence with an error type of its own.
    EXPECT_EQ(provider.embed("text"), (std::vector<float>{0, 0}));
    try {
        provider.normalizedEmbedding("text");
        ADD_FAILURE() << "a zero vector was accepted";
    } catch (const EmbeddingVectorError& e) {
        EXPECT_EQ(e, EmbeddingVectorError::zeroMagnitude());
    }
}

TEST(ContextualEmbeddingProvider, AssetAnswersDecideTheLoadAndNoneIsCached) {
    using Kind = TextModelAssetAnswer::Kind;
    // At most one of the two error fields is set, and with neither the embedding succeeds. When an
    // answer carries a message, that message is what the caller gets, whether the kind is failed
    // or notAvailable.
    const struct {
        const char* name;
        TextModelAssetAnswer answer;
        std::optional<EmbeddingError::Kind> error;
        std::optional<std::string> modelError;
    } cases[] = {
        {"available after the request", {Kind::available, std::nullopt}, std::nullopt, std::nullopt},
        {"not available", {Kind::notAvailable, std::nullopt}, EmbeddingError::Kind::assetsUnavailable, std::nullopt},
        {"failed without an error", {Kind::failed, std::nullopt}, EmbeddingError::Kind::assetsUnavailable, std::nullopt},
        {"failed with the platform's error", {Kind::failed, "The disk is full."}, std::nullopt, "The disk is full."},
        {"not available with an error", {Kind::notAvailable, "Offline."}, std::nullopt, "Offline."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{3, 4}});
        model->assetsPresent = false;
        model->answer = c.answer;
        ContextualEmbeddingProvider provider(model);
        // Only asks whether the assets are there: the request counts below leave no room for a
        // request made by this call.
        EXPECT_FALSE(provider.assetsAreAvailable());
        // The second attempt shows what was remembered from the first.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            if (c.error) {
                EXPECT_EQ(embeddingErrorOf([&] { provider.embed("text"); }), *c.error);
            } else if (c.modelError) {
                try {
                    provider.embed("text");
                    ADD_FAILURE() << "no model error";
                } catch (const TextEmbeddingModelError& e) {
                    EXPECT_EQ(e.what(), *c.modelError);
                }
            } else {
                EXPECT_EQ(provider.embed("text"), (std::vector<float>{0.6f, 0.8f}));
            }
        }
        const bool loads = !c.error && !c.modelError;
        // A loaded model is reused; a refused one is asked about again.
        EXPECT_EQ(model->assetRequests, loads ? 1 : 2);
        EXPECT_EQ(model->loads, loads ? 1 : 0);
    }
}

TEST(ContextualEmbeddingProvider, PresentAssetsAreNotRequested) {
    auto model = std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{3, 4}});
    ContextualEmbeddingProvider provider(model);
    EXPECT_TRUE(provider.assetsAreAvailable());
    provider.embed("text");
    // With the assets already there the provider goes straight to the load.
    EXPECT_EQ(model->assetRequests, 0);
    EXPECT_EQ(model->loads, 1);
}

TEST(ContextualEmbeddingProvider, AFailedLoadPassesThroughAndLeavesNothingLoaded) {
    auto model = std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{3, 4}});
    model->loadError = "The runtime refused the file.";
    ContextualEmbeddingProvider provider(model);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            provider.embed("text");
            ADD_FAILURE() << "the load failure was lost";
        } catch (const TextEmbeddingModelError& e) {
            EXPECT_STREQ(e.what(), "The runtime refused the file.");
        }
    }
    // A failure is not remembered: each attempt calls load() again.
    EXPECT_EQ(model->loads, 2);
    provider.unloadModel();
    EXPECT_EQ(model->unloads, 0);  // nothing was loaded

    // The same provider recovers as soon as the load works, without being built anew.
    model->loadError.reset();
    EXPECT_EQ(provider.embed("text"), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(model->loads, 3);
}

TEST(ContextualEmbeddingProvider, UnloadForgetsTheModelAndTheNextEmbeddingLoadsIt) {
    auto model = std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{3, 4}});
    ContextualEmbeddingProvider provider(model);
    // Nothing has been loaded yet, so the model is not told to unload.
    provider.unloadModel();
    EXPECT_EQ(model->unloads, 0);
    provider.embed("one");
    provider.embed("two");
    EXPECT_EQ(model->loads, 1);
    provider.unloadModel();
    // The second call finds nothing loaded, which keeps the count at 1.
    provider.unloadModel();
    EXPECT_EQ(model->unloads, 1);
    // The scripted model throws when it is not loaded, so this result also proves that the
    // provider loaded it again.
    EXPECT_EQ(provider.embed("three"), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(model->loads, 2);
}

TEST(ContextualEmbeddingProvider, AStopRequestEndsTheCallBeforeLoading) {
    auto model = std::make_shared<ScriptedModel>(2, std::vector<std::vector<double>>{{3, 4}});
    ContextualEmbeddingProvider provider(model);
    std::stop_source stop;
    // Requested before the call. The text is not blank and the model could answer, so only the
    // stop can end the embedding here.
    stop.request_stop();
    EXPECT_THROW(provider.normalizedEmbedding("text", stop.get_token()), CancellationError);
    EXPECT_EQ(model->loads, 0);
}

}  // namespace
}  // namespace tovrin
