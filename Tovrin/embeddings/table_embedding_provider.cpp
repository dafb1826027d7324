/*
 * Answers embeddings from a fixed table, built directly or decoded from JSON. embed trims the
 * text, looks it up, falls back to the optional default vector and otherwise throws; the length
 * and magnitude of a vector are not checked here.
 */
#include "Tovrin/embeddings/table_embedding_provider.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QString>

namespace tovrin {

namespace {

std::vector<float> decodeVector(const Json& array, const std::string& what) {
    if (!array.is_array()) throw json::DecodingError(what + " is not an array of numbers");
    std::vector<float> values;
    for (const auto& value : array) {
        // One element that is not a number, null included, refuses the whole vector; what names
        // the culprit in the message.
        if (!value.is_number()) throw json::DecodingError(what + " is not an array of numbers");
        values.push_back(value.get<float>());
    }
    return values;
}

}  // namespace

TableEmbeddingProvider::TableEmbeddingProvider(std::string modelIdentifier,
                                               std::map<std::string, std::vector<float>> vectors,
                                               std::optional<std::vector<float>> otherwise)
    : m_modelIdentifier(std::move(modelIdentifier)), m_vectors(vectors.begin(), vectors.end()),
      m_otherwise(std::move(otherwise)) {}

TableEmbeddingProvider TableEmbeddingProvider::fromJson(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("an embedding table is a JSON object");
    const auto identifier = object.find("modelIdentifier");
    if (identifier == object.end() || !identifier->is_string())
        throw json::DecodingError("an embedding table needs a \"modelIdentifier\" string");
    const auto table = object.find("vectors");
    if (table == object.end() || !table->is_object())
        throw json::DecodingError("an embedding table needs a \"vectors\" object");
    std::map<std::string, std::vector<float>> vectors;
    // Keys are kept as written while embed looks up trimmed text, so a key must have no white
    // space at its ends to be found.
    for (const auto& [text, vector] : table->items()) vectors[text] = decodeVector(vector, "the vector of \"" + text + "\"");
    std::optional<std::vector<float>> otherwise;
    if (const auto found = object.find("otherwise"); found != object.end() && !found->is_null())
        otherwise = decodeVector(*found, "\"otherwise\"");
    return TableEmbeddingProvider(identifier->get<std::string>(), std::move(vectors), std::move(otherwise));
}

std::vector<float> TableEmbeddingProvider::embed(std::string_view text, std::stop_token stop) {
    // Comes before the blank check, so a cancelled request for a blank text reports the
    // cancellation.
    checkCancellation(stop);
    const std::string key =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
    if (key.empty()) throw EmbeddingError(EmbeddingError::Kind::emptyText);
    if (const auto found = m_vectors.find(key); found != m_vectors.end()) return found->second;
    if (m_otherwise) return *m_otherwise;
    throw MissingTextError();
}

}  // namespace tovrin
