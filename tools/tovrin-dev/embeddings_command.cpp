// tovrin-dev embeddings: the text embedding provider from outside, on an
// installed model folder, a chosen one or the automation fixture.

#include "command_registry.h"

#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "Tovrin/shell/ui_test_embedding_provider.h"

#include <cmath>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

std::filesystem::path chosenFolder(const Arguments& a) {
    if (const auto dir = a.value("model-dir")) return *dir;
    return textEmbeddingModelFolder();
}

std::shared_ptr<EmbeddingProviding> makeProvider(const Arguments& a) {
    if (a.has("fixture")) return std::make_shared<UITestEmbeddingProvider>(kUITestEmbeddingModelIdentifier);
    if (a.has("model-dir")) return std::make_shared<ContextualEmbeddingProvider>(makeFolderTextEmbeddingModel(chosenFolder(a)));
    return std::make_shared<ContextualEmbeddingProvider>();
}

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
                   "The text embedding provider's model and which check refused it [--model-dir DIR | --fixture]",
                   {"fixture"}, [](Arguments& a) {
    const auto provider = makeProvider(a);
    Json out{{"modelIdentifier", provider->modelIdentifier()}, {"assetsAreAvailable", provider->assetsAreAvailable()}};
    if (!a.has("fixture")) {
        const auto folder = chosenFolder(a);
        out["modelFolder"] = folder.string();
        const auto manifest = readTextEmbeddingModelManifest(folder);
        if (const auto* refusal = std::get_if<std::string>(&manifest)) {
            out["manifest"] = nullptr;
            out["refusal"] = *refusal;
        } else {
            const auto& valid = std::get<TextEmbeddingModelManifest>(manifest);
            out["manifest"] = manifestJson(valid);
            const auto assetRefusal = checkTextEmbeddingModelAssets(folder, valid);
            out["refusal"] = assetRefusal ? Json(*assetRefusal) : Json();
        }
    }
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("embeddings embed",
                   "One text's normalised embedding: dimension, norm and values [--model-dir DIR | --fixture] TEXT",
                   {"fixture"}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("embeddings embed takes one TEXT");
    const auto provider = makeProvider(a);
    const NormalizedEmbedding embedding = provider->normalizedEmbedding(a.positional().front());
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
