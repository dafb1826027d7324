/*
 * Makes a text embedding model out of a folder holding model.json, vocab.txt and model.pt. The
 * manifest is read and validated first, and a model object exists only if it passes; the other two
 * files are checked when assets are asked about and again when the model loads. Helpers report
 * failure as an optional sentence, empty on success, which load turns into an exception. After
 * load, tokenVectors tokenizes a text, runs the module once and cuts its output into one vector
 * per token. The last function connects all this to the process-wide model source.
 */
#include "text_embedding_model_folder.h"

#include "Tovrin/torchscript/model_folder.h"
#include "Tovrin/torchscript/torchscript_runtime.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <cctype>
#include <memory>

namespace tovrin {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kManifestLimitBytes = 1 << 20;

// The shared checks speak in phrases; this model's refusals are sentences.
std::string sentence(std::string phrase) {
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    if (!phrase.empty()) phrase[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(phrase[0])));
    return phrase + ".";
}

std::optional<std::string> checkFolder(const fs::path& folder) {
    if (auto refusal = trustedModelFolderRefusal(folder)) return sentence(*refusal);
    return std::nullopt;
}

// Adds the full stop but, unlike checkFolder, leaves the first letter as it comes.
std::optional<std::string> openTrustedFile(const fs::path& folder, const char* name, std::size_t limit, TrustedModelFile& file) {
    if (auto refusal = openTrustedModelFile(folder, name, limit, file)) return *refusal + ".";
    return std::nullopt;
}

std::optional<std::string> readTrustedFile(const fs::path& folder, const char* name, std::size_t limit, std::string& bytes) {
    if (auto refusal = readTrustedModelFile(folder, name, limit, bytes)) return *refusal + ".";
    return std::nullopt;
}

constexpr std::size_t kAssetLimitBytes = kModelFileLimitBytes;
const char* const kMismatch = "model.pt does not match the manifest's modelSHA256.";

// The asset check: hashes the trusted file as it streams by.
std::optional<std::string> checkModelFile(const fs::path& folder, const TextEmbeddingModelManifest& manifest) {
    TrustedModelFile file;
    if (auto refusal = openTrustedFile(folder, "model.pt", kAssetLimitBytes, file)) return refusal;
    // Hashes through the descriptor already opened, not by opening the path again, so the file
    // that passed the check is the file that is hashed.
    const auto sha256 = IntelligenceExecutableIdentity::sha256(file.fd());
    if (!std::holds_alternative<std::string>(sha256)) return std::string("model.pt is not readable.");
    if (std::get<std::string>(sha256) != manifest.modelSHA256) return std::string(kMismatch);
    return std::nullopt;
}

// The load: the bytes that will run, hashed as held.
std::optional<std::string> readModelFile(const fs::path& folder, const TextEmbeddingModelManifest& manifest, std::string& bytes) {
    if (auto refusal = readTrustedFile(folder, "model.pt", kAssetLimitBytes, bytes)) return refusal;
    // Hashes the buffer that load then hands to the runtime: a change to the file after this point
    // cannot alter what runs.
    const std::string digest = sha256Hex(bytes);
    if (digest.empty()) return std::string("model.pt could not be hashed.");
    if (digest != manifest.modelSHA256) return std::string(kMismatch);
    return std::nullopt;
}

// True only for numbers written as integers: 384 passes, 384.0 and "384" do not.
bool isInteger(const Json& value) { return value.is_number_integer(); }

std::optional<std::string> stringField(const Json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty())
        return std::string("model.json: ") + key + " must be a non-empty string.";
    out = it->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> integerField(const Json& object, const char* key, std::int64_t minimum, std::int64_t& out) {
    const auto it = object.find(key);
    // A number too large for a signed 64-bit integer, such as 9223372036854775808, turns negative
    // on conversion and so falls below the minimums used here, which are 0 or more.
    if (it == object.end() || !isInteger(*it) || it->get<std::int64_t>() < minimum)
        return std::string("model.json: ") + key + " must be an integer of at least " + std::to_string(minimum) + ".";
    out = it->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> booleanField(const Json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    // The message puts "tokenizer." before the key, so this helper suits only fields of that
    // object.
    if (it == object.end() || !it->is_boolean()) return std::string("model.json: tokenizer.") + key + " must be true or false.";
    out = it->get<bool>();
    return std::nullopt;
}

// Runs on the manifest it was made with. An edited model.json has no effect on an existing object,
// but a replaced model.pt no longer matches its digest and is refused at the next check or load.
class FolderTextEmbeddingModel final : public TextEmbeddingModel {
public:
    FolderTextEmbeddingModel(fs::path folder, TextEmbeddingModelManifest manifest)
        : m_folder(std::move(folder)), m_manifest(std::move(manifest)) {}

    std::string identifier() const override { return m_manifest.identifier; }
    std::int64_t revision() const override { return m_manifest.revision; }
    std::int64_t dimension() const override { return m_manifest.dimension; }
    std::int64_t maximumSequenceLength() const override { return m_manifest.maximumSequenceLength; }

    // An empty refusal means available. Each call hashes the whole of model.pt, so it is costly
    // for a large model and its answer is not cached.
    bool hasAvailableAssets() override { return !checkTextEmbeddingModelAssets(m_folder, m_manifest); }

    // Nothing is ever downloaded: the assets are either here or not.
    TextModelAssetAnswer requestAssets() override {
        return {hasAvailableAssets() ? TextModelAssetAnswer::Kind::available : TextModelAssetAnswer::Kind::notAvailable,
                std::nullopt};
    }

    void load() override {
        // Checks again rather than relying on an earlier hasAvailableAssets, since the folder may
        // have changed in between.
        if (auto refusal = checkFolder(m_folder)) throw TextEmbeddingModelError(*refusal);
        std::string program;
        if (auto refusal = readModelFile(m_folder, m_manifest, program)) throw TextEmbeddingModelError(*refusal);
        std::string vocabulary;
        if (auto refusal = readTrustedFile(m_folder, "vocab.txt", kAssetLimitBytes, vocabulary))
            throw TextEmbeddingModelError(*refusal);
        std::optional<WordPieceTokenizer> tokenizer;
        try {
            // Built before the runtime sees the program, so a bad vocabulary fails without the
            // cost of loading the module.
            tokenizer = WordPieceTokenizer::make(vocabulary, m_manifest.tokenizer);
        } catch (const std::invalid_argument& e) {
            throw TextEmbeddingModelError(e.what());
        }
        try {
            m_module = torchScriptRuntime().load(program);
        } catch (const TorchScriptError& e) {
            throw TextEmbeddingModelError(e.what());
        }
        // Stored last, when nothing more can throw: a failed load leaves both the module and the
        // tokenizer as they were.
        m_tokenizer = std::move(tokenizer);
    }

    void unload() override {
        m_module.reset();
        m_tokenizer.reset();
    }

    std::vector<TextTokenVector> tokenVectors(std::u16string_view text) override {
        if (!m_module || !m_tokenizer) throw TextEmbeddingModelError("The embedding model is not loaded.");
        const auto tokens = m_tokenizer->tokenize(text, static_cast<std::size_t>(m_manifest.maximumSequenceLength));
        const auto count = static_cast<std::int64_t>(tokens.size());
        std::vector<std::int64_t> ids;
        ids.reserve(tokens.size());
        for (const auto& token : tokens) ids.push_back(token.id);
        TorchScriptTensor output;
        try {
            // One text makes a batch of one. Five tokens give two tensors of shape {1, 5}: the
            // ids, and a row of ones, since a single text has no padding to mask out.
            output = m_module->forward({TorchScriptTensor{{1, count}, std::move(ids)},
                                        TorchScriptTensor{{1, count}, std::vector<std::int64_t>(tokens.size(), 1)}});
        } catch (const TorchScriptError& e) {
            throw TextEmbeddingModelError(e.what());
        }
        // The number of axes is tested first so that the indexing after it is valid. The token
        // count must match because the loop below reads one row for each token.
        if (output.shape.size() != 3 || output.shape[0] != 1 || output.shape[1] != count || output.shape[2] < 1)
            throw TextEmbeddingModelError("The model's output is not one vector for each of the " + std::to_string(count) +
                                          " tokens.");
        const auto& values = std::get<std::vector<float>>(output.values);
        // The width is the output's own, not the manifest's dimension; the provider's embed uses
        // only the places the two share.
        const auto width = static_cast<std::size_t>(output.shape[2]);
        std::vector<TextTokenVector> vectors;
        vectors.reserve(tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // Rows lie end to end: with a width of 384, token 2 covers values 768 to 1151.
            const float* row = values.data() + i * width;
            vectors.push_back({std::vector<double>(row, row + width), tokens[i].location, tokens[i].length});
        }
        return vectors;
    }

private:
    fs::path m_folder;
    TextEmbeddingModelManifest m_manifest;
    // Set together with the tokenizer by load and cleared with it by unload; tokenVectors refuses
    // to run without both.
    std::unique_ptr<TorchScriptModule> m_module;
    std::optional<WordPieceTokenizer> m_tokenizer;
};

}  // namespace

// Gives the manifest or a sentence saying why not. It stops at the first refusal, so a manifest
// with two faults reports them one at a time.
std::variant<TextEmbeddingModelManifest, std::string> readTextEmbeddingModelManifest(const fs::path& folder) {
    if (auto refusal = checkFolder(folder)) return *refusal;
    std::string text;
    if (auto refusal = readTrustedFile(folder, "model.json", kManifestLimitBytes, text)) return *refusal;
    // With exceptions turned off, malformed text yields a discarded value, which the next line
    // refuses together with arrays and bare values.
    const Json object = Json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::string("model.json is not a JSON object.");

    TextEmbeddingModelManifest manifest;
    if (auto refusal = stringField(object, "identifier", manifest.identifier)) return *refusal;
    // The recipe joins its fields with "|"; an identifier holding one could pass for another recipe.
    if (manifest.identifier.find('|') != std::string::npos) return std::string("model.json: identifier must not contain \"|\".");
    if (auto refusal = integerField(object, "revision", 0, manifest.revision)) return *refusal;
    // At least 1, as EmbeddingSpaceIdentity::make refuses anything smaller.
    if (auto refusal = integerField(object, "dimension", 1, manifest.dimension)) return *refusal;
    if (auto refusal = integerField(object, "maximumSequenceLength", 3, manifest.maximumSequenceLength)) return *refusal;
    std::string script;
    if (auto refusal = stringField(object, "script", script)) return *refusal;
    // The provider's recipe string states script=latin for every model, so another script would be
    // recorded wrongly.
    if (script != "latin") return std::string("model.json: script is not \"latin\".");

    const auto tokenizer = object.find("tokenizer");
    if (tokenizer == object.end() || !tokenizer->is_object()) return std::string("model.json: tokenizer must be an object.");
    std::string kind;
    if (auto refusal = stringField(*tokenizer, "kind", kind)) return *refusal;
    if (kind != "wordpiece") return std::string("model.json: tokenizer.kind is not \"wordpiece\".");
    if (auto refusal = booleanField(*tokenizer, "lowercase", manifest.tokenizer.lowercase)) return *refusal;
    if (auto refusal = booleanField(*tokenizer, "stripAccents", manifest.tokenizer.stripAccents)) return *refusal;
    // Pairs each key with the manifest field it fills. An absent key keeps the field's default,
    // while a present one that is null, empty or not a string refuses the manifest.
    for (const auto& [key, field] : {std::pair{"unknownToken", &manifest.tokenizer.unknownToken},
                                     std::pair{"classToken", &manifest.tokenizer.classToken},
                                     std::pair{"separatorToken", &manifest.tokenizer.separatorToken}}) {
        const auto it = tokenizer->find(key);
        if (it == tokenizer->end()) continue;  // the BERT defaults
        if (!it->is_string() || it->get<std::string>().empty())
            return std::string("model.json: tokenizer.") + key + " must be a non-empty string.";
        *field = it->get<std::string>();
    }

    std::string sha256;
    if (auto refusal = stringField(object, "modelSHA256", sha256)) return *refusal;
    // The digest is later compared as plain text, so upper-case digits are folded here, before the
    // format check and the store.
    for (char& c : sha256) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!isSha256Hex(sha256))
        return std::string("model.json: modelSHA256 must be 64 hexadecimal digits.");
    manifest.modelSHA256 = sha256;
    return manifest;
}

// Runs the quick checks first and the hash of model.pt last. vocab.txt is only opened here; its
// contents are not parsed until load.
std::optional<std::string> checkTextEmbeddingModelAssets(const fs::path& folder, const TextEmbeddingModelManifest& manifest) {
    if (auto refusal = checkFolder(folder)) return refusal;
    TrustedModelFile vocabulary;
    if (auto refusal = openTrustedFile(folder, "vocab.txt", kAssetLimitBytes, vocabulary)) return refusal;
    return checkModelFile(folder, manifest);
}

std::shared_ptr<TextEmbeddingModel> makeFolderTextEmbeddingModel(const fs::path& folder) {
    auto manifest = readTextEmbeddingModelManifest(folder);
    // A refusal ends as null and its sentence is dropped; a caller that wants the reason calls
    // readTextEmbeddingModelManifest itself.
    if (auto* valid = std::get_if<TextEmbeddingModelManifest>(&manifest))
        return std::make_shared<FolderTextEmbeddingModel>(folder, std::move(*valid));
    return nullptr;
}

fs::path textEmbeddingModelFolder() {
    const auto candidates = modelFolderCandidates(kModelFolderPreferenceKey, "text-embedding");
    // A preferred folder wins even if it holds no model, so the installed ones are not tried in
    // its place.
    if (candidates.preferred) return *candidates.preferred;
    for (const auto& candidate : candidates.installed) {
        std::error_code ignored;
        // Does not follow links, and anything but a clear "not found" counts as present. A
        // dangling or unreadable model.json thus selects its folder, and the manifest check
        // refuses it there instead of a later candidate quietly taking over.
        if (fs::symlink_status(candidate / "model.json", ignored).type() != fs::file_type::not_found) return candidate;
    }
    // With no manifest anywhere the first candidate is named; the list must not be empty.
    return candidates.installed.front();
}

void installTextEmbeddingModelFolders() {
    if (!torchScriptRuntimeIsBuilt()) return;  // the null source stays: no model can run
    // The folder is chosen anew each time the source is asked, so a model added later can be found
    // without a restart. A ContextualEmbeddingProvider made without a model argument asks once, in
    // its constructor, so this must run before it is created.
    installTextEmbeddingModelSource([] { return makeFolderTextEmbeddingModel(textEmbeddingModelFolder()); });
}

}  // namespace tovrin
