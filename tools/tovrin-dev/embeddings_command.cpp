// tovrin-dev embeddings: the text embedding provider from outside, on an
// installed model folder, a chosen one or the automation fixture.

#include "command_registry.h"
#include "embedding_provider_option.h"

#include <cmath>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Shows the text embedding provider chosen by the options, either as a description of its model or
// as the vector it gives for one text. Both commands build the provider with
// embeddingProviderFrom, so they take the same options and refuse the same clashes, and each
// prints one JSON object. The info command also reads the model folder itself, because that is
// where the reason for a refusal comes from.
Json manifestJson(const TextEmbeddingModelManifest& m) {
    return {{"identifier", m.identifier},
            {"revision", m.revision},
            {"dimension", m.dimension},
            {"maximumSequenceLength", m.maximumSequenceLength},
            {"modelSHA256", m.modelSHA256},
            {"tokenizer",
             {{"kind", "wordpiece"},
              {"lowercase", m.tokenizer.lowercase},
              {"stripAccents", m.tokenizer.stripAccents},
              {"unknownToken", m.tokenizer.unknownToken},
              {"classToken", m.tokenizer.classToken},
              {"separatorToken", m.tokenizer.separatorToken}}}};
}

TOVRIN_DEV_COMMAND("embeddings info",
                   "The text embedding provider's model and which check refused it [--model-dir DIR | --fixture | --table-provider FILE]",
                   {"fixture"}, [](Arguments& a) {
    const auto provider = embeddingProviderFrom(a);
    Json out{{"modelIdentifier", provider->modelIdentifier()}, {"assetsAreAvailable", provider->assetsAreAvailable()}};
    // The fixture and the table work without a model folder, so for them the folder, manifest and
    // refusal keys are left out, not printed as null.
    if (!a.has("fixture") && !a.has("table-provider")) {
        const auto folder = chosenModelFolder(a);
        out["modelFolder"] = folder.string();
        const auto manifest = readTextEmbeddingModelManifest(folder);
        // A string in the variant is the reason the manifest was refused. The asset check needs a
        // valid manifest, so it runs only in the other branch.
        if (const auto* refusal = std::get_if<std::string>(&manifest)) {
            out["manifest"] = nullptr;
            out["refusal"] = *refusal;
        } else {
            const auto& valid = std::get<TextEmbeddingModelManifest>(manifest);
            out["manifest"] = manifestJson(valid);
            const auto assetRefusal = checkTextEmbeddingModelAssets(folder, valid);
            // Json() is null, so a null refusal means that both the manifest and the assets
            // passed.
            out["refusal"] = assetRefusal ? Json(*assetRefusal) : Json();
        }
    }
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("embeddings embed",
                   "One text's normalised embedding: dimension, norm and values [--model-dir DIR | --fixture | --table-provider FILE] TEXT",
                   {"fixture"}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("embeddings embed takes one TEXT");
    const auto provider = embeddingProviderFrom(a);
    const NormalizedEmbedding embedding = provider->normalizedEmbedding(a.positional().front());
    // The norm is measured from the returned values, summed in double: values 0.6 and 0.8 give
    // 0.36 + 0.64 and a norm of about 1.
    double squares = 0;
    Json values = Json::array();
    for (const float v : embedding.values) {
        squares += static_cast<double>(v) * static_cast<double>(v);
        values.push_back(static_cast<double>(v));
    }
    printJson({{"modelIdentifier", embedding.space.recipeIdentifier},
               {"dimension", embedding.space.dimension},
               {"norm", std::sqrt(squares)},
               {"values", values}});
    return 0;
});

}  // namespace
