#pragma once
// The text embedding provider the embeddings commands use: the automation
// fixture (--fixture), a table of vectors (--table-provider FILE, see
// TableEmbeddingProvider), a chosen model folder (--model-dir DIR), or the
// installed model of this computer.
#include "command_registry.h"

#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/embeddings/table_embedding_provider.h"
#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "Tovrin/shell/ui_test_embedding_provider.h"

#include <memory>

namespace tovrin::dev {

inline std::filesystem::path chosenModelFolder(const Arguments& a) {
    if (const auto dir = a.value("model-dir")) return *dir;
    return textEmbeddingModelFolder();
}

inline std::shared_ptr<EmbeddingProviding> embeddingProviderFrom(const Arguments& a) {
    const int chosen = int(a.has("fixture")) + int(a.has("table-provider")) + int(a.has("model-dir"));
    if (chosen > 1) throw CommandError("choose one of --fixture, --table-provider FILE and --model-dir DIR");
    if (a.has("fixture")) return std::make_shared<UITestEmbeddingProvider>(kUITestEmbeddingModelIdentifier);
    if (const auto table = a.value("table-provider")) {
        try {
            return std::make_shared<TableEmbeddingProvider>(TableEmbeddingProvider::fromJson(readJsonFile(*table)));
        } catch (const CommandError&) {
            throw;
        } catch (const std::exception& e) {
            throw CommandError("--table-provider " + *table + ": " + e.what());
        }
    }
    if (a.has("model-dir")) return std::make_shared<ContextualEmbeddingProvider>(makeFolderTextEmbeddingModel(chosenModelFolder(a)));
    return std::make_shared<ContextualEmbeddingProvider>();
}

}  // namespace tovrin::dev
