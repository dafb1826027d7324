#include "text_embedding_model_folder.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/torchscript/torchscript_runtime.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <QSettings>
#include <QString>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tovrin {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kManifestLimitBytes = 1 << 20;
constexpr std::size_t kChunkBytes = 1 << 20;

bool foreignOwner(uid_t owner) { return owner != ::geteuid() && owner != 0; }

std::optional<std::string> checkFolder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "The model folder " + folder.string() + " is missing.";
    if (!S_ISDIR(st.st_mode)) return "The model folder " + folder.string() + " is not a folder.";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "The model folder is writable by group or others.";
    if (foreignOwner(st.st_uid)) return "The model folder belongs to another user.";
    return std::nullopt;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string hex(const unsigned char* bytes, unsigned int count) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Opens one file of the folder when it is trustworthy: a regular file (no
// symbolic link), readable, neither group- nor world-writable, ours or root's.
// The open file itself is checked, so a file swapped after the check is not
// the one read. Returns why it was refused.
std::optional<std::string> openTrustedFile(const fs::path& folder, const char* name, std::size_t limit, FileDescriptor& file) {
    const fs::path path = folder / name;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ENOENT) return std::string(name) + " is missing.";
        if (errno == ELOOP) return std::string(name) + " is a symbolic link.";
        return std::string(name) + " is not readable.";
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::string(name) + " is not a regular file.";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return std::string(name) + " is writable by group or others.";
    if (foreignOwner(st.st_uid)) return std::string(name) + " belongs to another user.";
    if (static_cast<std::uint64_t>(st.st_size) > limit) return std::string(name) + " is too large.";
    return std::nullopt;
}

std::optional<std::string> readTrustedFile(const fs::path& folder, const char* name, std::size_t limit, std::string& bytes) {
    FileDescriptor file;
    if (auto refusal = openTrustedFile(folder, name, limit, file)) return refusal;
    std::string chunk(kChunkBytes, '\0');
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string(name) + " is not readable.";
        if (n == 0) return std::nullopt;
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
        if (bytes.size() > limit) return std::string(name) + " is too large.";
    }
}

constexpr std::size_t kAssetLimitBytes = std::size_t(8) << 30;
const char* const kMismatch = "model.pt does not match the manifest's modelSHA256.";

// The asset check: hashes the trusted file as it streams by.
std::optional<std::string> checkModelFile(const fs::path& folder, const TextEmbeddingModelManifest& manifest) {
    FileDescriptor file;
    if (auto refusal = openTrustedFile(folder, "model.pt", kAssetLimitBytes, file)) return refusal;
    const auto sha256 = IntelligenceExecutableIdentity::sha256(file.fd);
    if (!std::holds_alternative<std::string>(sha256)) return std::string("model.pt is not readable.");
    if (std::get<std::string>(sha256) != manifest.modelSHA256) return std::string(kMismatch);
    return std::nullopt;
}

// The load: the bytes that will run, hashed as held.
std::optional<std::string> readModelFile(const fs::path& folder, const TextEmbeddingModelManifest& manifest, std::string& bytes) {
    if (auto refusal = readTrustedFile(folder, "model.pt", kAssetLimitBytes, bytes)) return refusal;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string("model.pt could not be hashed.");
    if (hex(digest, length) != manifest.modelSHA256) return std::string(kMismatch);
    return std::nullopt;
}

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
    if (it == object.end() || !isInteger(*it) || it->get<std::int64_t>() < minimum)
        return std::string("model.json: ") + key + " must be an integer of at least " + std::to_string(minimum) + ".";
    out = it->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> booleanField(const Json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return std::string("model.json: tokenizer.") + key + " must be true or false.";
    out = it->get<bool>();
    return std::nullopt;
}

class FolderTextEmbeddingModel final : public TextEmbeddingModel {
public:
    FolderTextEmbeddingModel(fs::path folder, TextEmbeddingModelManifest manifest)
        : m_folder(std::move(folder)), m_manifest(std::move(manifest)) {}

    std::string identifier() const override { return m_manifest.identifier; }
    std::int64_t revision() const override { return m_manifest.revision; }
    std::int64_t dimension() const override { return m_manifest.dimension; }
    std::int64_t maximumSequenceLength() const override { return m_manifest.maximumSequenceLength; }

    bool hasAvailableAssets() override { return !checkTextEmbeddingModelAssets(m_folder, m_manifest); }

    // Nothing is ever downloaded: the assets are either here or not.
    TextModelAssetAnswer requestAssets() override {
        return {hasAvailableAssets() ? TextModelAssetAnswer::Kind::available : TextModelAssetAnswer::Kind::notAvailable,
                std::nullopt};
    }

    void load() override {
        if (auto refusal = checkFolder(m_folder)) throw TextEmbeddingModelError(*refusal);
        std::string program;
        if (auto refusal = readModelFile(m_folder, m_manifest, program)) throw TextEmbeddingModelError(*refusal);
        std::string vocabulary;
        if (auto refusal = readTrustedFile(m_folder, "vocab.txt", kAssetLimitBytes, vocabulary))
            throw TextEmbeddingModelError(*refusal);
        std::optional<WordPieceTokenizer> tokenizer;
        try {
            tokenizer = WordPieceTokenizer::make(vocabulary, m_manifest.tokenizer);
        } catch (const std::invalid_argument& e) {
            throw TextEmbeddingModelError(e.what());
        }
        try {
            m_module = torchScriptRuntime().load(program);
        } catch (const TorchScriptError& e) {
            throw TextEmbeddingModelError(e.what());
        }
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
            output = m_module->forward({TorchScriptTensor{{1, count}, std::move(ids)},
                                        TorchScriptTensor{{1, count}, std::vector<std::int64_t>(tokens.size(), 1)}});
        } catch (const TorchScriptError& e) {
            throw TextEmbeddingModelError(e.what());
        }
        if (output.shape.size() != 3 || output.shape[0] != 1 || output.shape[1] != count || output.shape[2] < 1)
            throw TextEmbeddingModelError("The model's output is not one vector for each of the " + std::to_string(count) +
                                          " tokens.");
        const auto& values = std::get<std::vector<float>>(output.values);
        const auto width = static_cast<std::size_t>(output.shape[2]);
        std::vector<TextTokenVector> vectors;
        vectors.reserve(tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const float* row = values.data() + i * width;
            vectors.push_back({std::vector<double>(row, row + width), tokens[i].location, tokens[i].length});
        }
        return vectors;
    }

private:
    fs::path m_folder;
    TextEmbeddingModelManifest m_manifest;
    std::unique_ptr<TorchScriptModule> m_module;
    std::optional<WordPieceTokenizer> m_tokenizer;
};

}  // namespace

std::variant<TextEmbeddingModelManifest, std::string> readTextEmbeddingModelManifest(const fs::path& folder) {
    if (auto refusal = checkFolder(folder)) return *refusal;
    std::string text;
    if (auto refusal = readTrustedFile(folder, "model.json", kManifestLimitBytes, text)) return *refusal;
    const Json object = Json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::string("model.json is not a JSON object.");

    TextEmbeddingModelManifest manifest;
    if (auto refusal = stringField(object, "identifier", manifest.identifier)) return *refusal;
    // The recipe joins its fields with "|"; an identifier holding one could pass for another recipe.
    if (manifest.identifier.find('|') != std::string::npos) return std::string("model.json: identifier must not contain \"|\".");
    if (auto refusal = integerField(object, "revision", 0, manifest.revision)) return *refusal;
    if (auto refusal = integerField(object, "dimension", 1, manifest.dimension)) return *refusal;
    if (auto refusal = integerField(object, "maximumSequenceLength", 3, manifest.maximumSequenceLength)) return *refusal;
    std::string script;
    if (auto refusal = stringField(object, "script", script)) return *refusal;
    if (script != "latin") return std::string("model.json: script is not \"latin\".");

    const auto tokenizer = object.find("tokenizer");
    if (tokenizer == object.end() || !tokenizer->is_object()) return std::string("model.json: tokenizer must be an object.");
    std::string kind;
    if (auto refusal = stringField(*tokenizer, "kind", kind)) return *refusal;
    if (kind != "wordpiece") return std::string("model.json: tokenizer.kind is not \"wordpiece\".");
    if (auto refusal = booleanField(*tokenizer, "lowercase", manifest.tokenizer.lowercase)) return *refusal;
    if (auto refusal = booleanField(*tokenizer, "stripAccents", manifest.tokenizer.stripAccents)) return *refusal;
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
    for (char& c : sha256) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (sha256.size() != 64 || sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::string("model.json: modelSHA256 must be 64 hexadecimal digits.");
    manifest.modelSHA256 = sha256;
    return manifest;
}

std::optional<std::string> checkTextEmbeddingModelAssets(const fs::path& folder, const TextEmbeddingModelManifest& manifest) {
    if (auto refusal = checkFolder(folder)) return refusal;
    FileDescriptor vocabulary;
    if (auto refusal = openTrustedFile(folder, "vocab.txt", kAssetLimitBytes, vocabulary)) return refusal;
    return checkModelFile(folder, manifest);
}

std::shared_ptr<TextEmbeddingModel> makeFolderTextEmbeddingModel(const fs::path& folder) {
    auto manifest = readTextEmbeddingModelManifest(folder);
    if (auto* valid = std::get_if<TextEmbeddingModelManifest>(&manifest))
        return std::make_shared<FolderTextEmbeddingModel>(folder, std::move(*valid));
    return nullptr;
}

fs::path textEmbeddingModelFolder() {
    const auto file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    const QString chosen = settings.value(QString::fromUtf8(kModelFolderPreferenceKey)).toString();
    if (!chosen.isEmpty()) return fs::path(chosen.toStdString());

    std::vector<fs::path> candidates;
    std::error_code error;
    const fs::path data = userDataDirectory(false, error);
    if (!error) candidates.push_back(data / kSupportFolderName / "models" / "text-embedding");
    candidates.push_back(installPrefixOfExecutable(currentExecutablePath()) / "share" / "tovrin" / "models" / "text-embedding");
    for (const auto& candidate : candidates) {
        std::error_code ignored;
        if (fs::symlink_status(candidate / "model.json", ignored).type() != fs::file_type::not_found) return candidate;
    }
    return candidates.front();
}

void installTextEmbeddingModelFolders() {
    if (!torchScriptRuntimeIsBuilt()) return;  // the null source stays: no model can run
    installTextEmbeddingModelSource([] { return makeFolderTextEmbeddingModel(textEmbeddingModelFolder()); });
}

}  // namespace tovrin
