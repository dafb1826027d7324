/*
 * Finds the model's files, checks them and reads the manifest that says what they must be.
 * Locating settles on one folder, checking covers presence and the folder and file rules, and
 * reading the manifest yields the digests that readVerifiedTinyCLIPFile later compares with the
 * bytes. Failures found here are thrown as TinyCLIPProviderError: missingResource for an absent
 * file, invalidModel for one that is present but refused.
 */
#include "Tovrin/visualsearch/tinyclip_resource_set.h"

#include "Tovrin/torchscript/model_folder.h"
#include "Tovrin/visualsearch/tinyclip_provider_error.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// One mebibyte, a much tighter purpose than the model files' limit: the manifest is read whole and
// parsed in memory.
constexpr std::size_t kManifestLimitBytes = 1 << 20;
constexpr const char* kLayout = "NCHW-float32-RGB";

// Links are not followed, so a dangling link counts as present, and so does a path whose status
// cannot be read. Such files go on to the later checks and are refused there rather than reported
// as missing.
bool isPresent(const fs::path& path) {
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

[[noreturn]] void refuse(const std::string& detail) { throw TinyCLIPProviderError::invalidModel(detail); }

std::string manifestKey(const std::string& key) { return std::string(kTinyCLIPResourceManifestFileName) + ": " + key; }

// The key is looked up in object, while path serves only the message, as with "size" and
// "image.size". The result refers into object, which must outlive it.
const Json& field(const Json& object, const std::string& key, const std::string& path) {
    const auto it = object.find(key);
    if (it == object.end()) refuse(std::string(kTinyCLIPResourceManifestFileName) + " has no " + path);
    return *it;
}

std::string text(const Json& object, const std::string& key, const std::string& path) {
    const Json& value = field(object, key, path);
    if (!value.is_string() || value.get<std::string>().empty()) refuse(manifestKey(path) + " is not a text");
    return value.get<std::string>();
}

std::string digest(const Json& object, const std::string& key, const std::string& path) {
    const Json& value = field(object, key, path);
    if (!value.is_string() || !isSha256Hex(value.get<std::string>()))
        refuse(manifestKey(path) + " is not 64 hexadecimal digits");
    std::string hex = value.get<std::string>();
    // Folding to lower case lets the manifest use either case: "AB" and "ab" give the same text
    // both in the digest comparison and in the recipe identifier.
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

std::int64_t integer(const Json& object, const std::string& key, const std::string& path) {
    const Json& value = field(object, key, path);
    // A number written as 224.0 is a floating-point value in JSON parsing and is refused, even
    // though it is whole.
    if (!value.is_number_integer()) refuse(manifestKey(path) + " is not an integer");
    return value.get<std::int64_t>();
}

const Json& section(const Json& object, const std::string& key) {
    const Json& value = field(object, key, key);
    if (!value.is_object()) refuse(manifestKey(key) + " is not an object");
    return value;
}

// Three finite numbers, each above zero when positive is asked; the default when absent.
void triple(const Json& object, const std::string& key, const std::string& path, bool positive, std::array<float, 3>& out) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    const bool valid = it->is_array() && it->size() == 3 && std::all_of(it->begin(), it->end(), [positive](const Json& v) {
                           return v.is_number() && std::isfinite(v.get<double>()) && (!positive || v.get<double>() > 0);
                       });
    if (!valid) refuse(manifestKey(path) + (positive ? " is not three positive numbers" : " is not three numbers"));
    // Copied only after all three have passed, so out is never left half filled.
    for (std::size_t i = 0; i < 3; ++i) out[i] = (*it)[i].get<float>();
}

// Turns a refusal into invalidModel; returning normally means the folder was accepted.
void checkFolderTrust(const fs::path& folder) {
    if (auto refusal = trustedModelFolderRefusal(folder)) refuse(*refusal);
}

}  // namespace

TinyCLIPResourceSet TinyCLIPResourceSet::inFolder(const fs::path& folder) {
    return {folder / kTinyCLIPImageModelFileName, folder / kTinyCLIPTextModelFileName, folder / kTinyCLIPTokenizerFileName,
            folder / kTinyCLIPTokenizerFixturesFileName, folder / kTinyCLIPResourceManifestFileName};
}

std::optional<fs::path> TinyCLIPResourceSet::preferredFolder() {
    return modelFolderCandidates(kVisualSearchModelFolderPreferenceKey, "TinyCLIP").preferred;
}

// The order is the order of preference: the chosen folder, if there is one, comes before the
// installed ones.
std::vector<fs::path> TinyCLIPResourceSet::candidateFolders(const std::optional<fs::path>& preferredFolder) {
    std::vector<fs::path> folders;
    if (preferredFolder) folders.push_back(*preferredFolder);
    for (auto& folder : modelFolderCandidates(kVisualSearchModelFolderPreferenceKey, "TinyCLIP").installed)
        folders.push_back(std::move(folder));
    return folders;
}

TinyCLIPResourceSet TinyCLIPResourceSet::locateDefault(const std::optional<fs::path>& preferredFolder) {
    for (const auto& folder : candidateFolders(preferredFolder)) {
        std::error_code ignored;
        // Only a folder that does not exist is passed over. The first existing one decides, so a
        // file missing there is an error even if a later folder is complete.
        if (!fs::exists(folder, ignored)) continue;
        TinyCLIPResourceSet resources = inFolder(folder);
        for (const fs::path* file : resources.files())
            if (!isPresent(*file)) throw TinyCLIPProviderError::missingResource(file->filename().string());
        return resources;
    }
    // No candidate folder exists; the image model's name stands for the whole set.
    throw TinyCLIPProviderError::missingResource(kTinyCLIPImageModelFileName);
}

void checkTinyCLIPResources(const TinyCLIPResourceSet& resources) {
    // Presence is checked for the whole set first, so an absent file is reported as missing before
    // another file can be refused as invalid.
    for (const fs::path* file : resources.files())
        if (!isPresent(*file)) throw TinyCLIPProviderError::missingResource(file->filename().string());
    std::set<fs::path> checkedFolders;
    for (const fs::path* file : resources.files()) {
        const fs::path folder = file->parent_path();
        // Files given one by one may lie in different folders; insert() reports whether a folder
        // is new, so each is checked once.
        if (checkedFolders.insert(folder).second) checkFolderTrust(folder);
        TrustedModelFile opened;
        // Opening applies the file rules and the size limit without comparing a digest; that
        // happens when a file is read for use.
        if (auto refusal = openTrustedModelFile(folder, file->filename().string(), kModelFileLimitBytes, opened)) refuse(*refusal);
    }
}

std::string readVerifiedTinyCLIPFile(const fs::path& file, const std::string& expectedSHA256) {
    const std::string name = file.filename().string();
    // Looked for again because the file may have gone since construction; without this its absence
    // would surface as an invalid model.
    if (!isPresent(file)) throw TinyCLIPProviderError::missingResource(name);
    checkFolderTrust(file.parent_path());
    std::string bytes;
    if (auto refusal = readTrustedModelFile(file.parent_path(), name, kModelFileLimitBytes, bytes)) refuse(*refusal);
    // The digest is taken from the same bytes that are returned, so the caller parses exactly what
    // was compared. The expected digest must be lower case, as digest() leaves it.
    if (sha256Hex(bytes) != expectedSHA256) refuse(name + " digest does not match the manifest");
    return bytes;
}

TinyCLIPResourceManifest TinyCLIPResourceManifest::read(const TinyCLIPResourceSet& resources) {
    const fs::path& file = resources.resourceManifestURL;
    checkFolderTrust(file.parent_path());
    std::string bytes;
    if (auto refusal = readTrustedModelFile(file.parent_path(), file.filename().string(), kManifestLimitBytes, bytes))
        refuse(*refusal);
    // With exceptions turned off, malformed JSON comes back as a discarded value, which is then
    // refused like any other non-object.
    const Json object = Json::parse(bytes, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        refuse(std::string(kTinyCLIPResourceManifestFileName) + " is not a JSON object");

    TinyCLIPResourceManifest manifest;
    manifest.checkpoint = text(object, "checkpoint", "checkpoint");
    if (manifest.checkpoint != kTinyCLIPCheckpoint)
        refuse(manifestKey("checkpoint") + " is " + manifest.checkpoint + "; expected " + kTinyCLIPCheckpoint);
    manifest.sourceCheckpointSHA256 = digest(object, "sourceCheckpointSHA256", "sourceCheckpointSHA256");

    // This and the later sections are references into object, which lives until the function
    // returns.
    const Json& files = section(object, "files");
    // The files are keyed by file name, so the name serves both for the lookup and, after
    // "files.", in the message.
    const auto fileDigest = [&files](const char* name) { return digest(files, name, std::string("files.") + name); };
    manifest.imageModelSHA256 = fileDigest(kTinyCLIPImageModelFileName);
    manifest.textModelSHA256 = fileDigest(kTinyCLIPTextModelFileName);
    manifest.tokenizerSHA256 = fileDigest(kTinyCLIPTokenizerFileName);
    manifest.tokenizerFixturesSHA256 = fileDigest(kTinyCLIPTokenizerFixturesFileName);
    manifest.imageWeightsSHA256 = digest(object, "imageWeightsSHA256", "imageWeightsSHA256");
    manifest.textWeightsSHA256 = digest(object, "textWeightsSHA256", "textWeightsSHA256");

    const Json& image = section(object, "image");
    const std::string layout = text(image, "layout", "image.layout");
    if (layout != kLayout) refuse(manifestKey("image.layout") + " is " + layout + "; expected " + kLayout);
    manifest.imageSize = integer(image, "size", "image.size");
    // Size, context length and dimension must equal the constants the provider builds its probes
    // and checks with, so other values are refused before a tower is loaded.
    if (manifest.imageSize != 224) refuse("image input is not 224 x 224");
    // The mean may be zero or negative, but the deviation must be positive because the pixels are
    // divided by it. An absent key keeps the manifest's default.
    triple(image, "mean", "image.mean", false, manifest.mean);
    triple(image, "std", "image.std", true, manifest.deviation);

    const Json& textSection = section(object, "text");
    manifest.contextLength = integer(textSection, "contextLength", "text.contextLength");
    if (manifest.contextLength != 77) refuse("text context length " + std::to_string(manifest.contextLength) + "; expected 77");
    // Both an absent key and "int32" leave the member at its default; any text other than the two
    // names is refused.
    if (textSection.contains("inputType")) {
        const std::string type = text(textSection, "inputType", "text.inputType");
        if (type == "int64")
            manifest.textInputType = TextInputType::int64;
        else if (type != "int32")
            refuse(manifestKey("text.inputType") + " is " + type + "; expected int32 or int64");
    }

    manifest.dimension = integer(object, "dimension", "dimension");
    if (manifest.dimension != 512) refuse(manifestKey("dimension") + " is " + std::to_string(manifest.dimension) + "; expected 512");
    return manifest;
}

}  // namespace tovrin
