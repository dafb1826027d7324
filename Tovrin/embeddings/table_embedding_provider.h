#pragma once
// A text embedding provider that looks texts up in a table: the fixture of
// tools, tests and benchmarks, where vectors must be known and free. Texts
// are trimmed of white space first; a blank text is emptyText, as with the
// model.
//
//   TableEmbeddingProvider table("table-v1", {{"budget review", {0.6f, 0.8f}}}, std::vector<float>{1, 0});
//   auto provider = TableEmbeddingProvider::fromJson(json);   // {"modelIdentifier":…,"vectors":{…},"otherwise":[…]}
//
// Vectors are returned as stored; normalizedEmbedding checks them. Immutable
// after construction: any thread may call.

#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

class TableEmbeddingProvider final : public EmbeddingProviding {
public:
    // Thrown for a text the table lacks when there is no "otherwise" vector.
    struct MissingTextError : std::runtime_error {
        MissingTextError() : std::runtime_error("The embedding table has no vector for this text.") {}
    };

    TableEmbeddingProvider(std::string modelIdentifier, std::map<std::string, std::vector<float>> vectors,
                           std::optional<std::vector<float>> otherwise = std::nullopt);
    // "modelIdentifier" (string), "vectors" (object: text to array of numbers),
    // optional "otherwise" (array). Throws json::DecodingError naming what is wrong.
    static TableEmbeddingProvider fromJson(const Json& object);

    const std::string& modelIdentifier() const override { return m_modelIdentifier; }
    // emptyText for a blank text, the text's vector, else the otherwise
    // vector, else MissingTextError. Throws CancellationError when stop was requested.
    std::vector<float> embed(std::string_view text, std::stop_token stop = {}) override;
    bool assetsAreAvailable() override { return true; }
    void unloadModel() override {}

private:
    std::string m_modelIdentifier;
    std::map<std::string, std::vector<float>, std::less<>> m_vectors;
    std::optional<std::vector<float>> m_otherwise;
};

}  // namespace tovrin
