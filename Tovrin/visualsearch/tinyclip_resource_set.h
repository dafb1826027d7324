#pragma once
// The five files of an installed TinyCLIP model, where they are found, and
// the manifest that describes them. Nothing ships with Tovrin: the user puts
// a model folder in one place and Tovrin checks it before any file is used.
//
// The folder: the first that exists of the preference "visualSearch.modelFolder"
// (when set), $XDG_DATA_HOME/Tovrin/models/TinyCLIP and
// <prefix>/share/tovrin/models/TinyCLIP. It is used whole; files of two
// folders are never mixed.
//
//   TinyCLIPResourceSet files = TinyCLIPResourceSet::locateDefault(TinyCLIPResourceSet::preferredFolder());
//   TinyCLIPResourceManifest manifest = TinyCLIPResourceManifest::read(files);  // TinyCLIPProviderError
//
// Plain values and functions; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr const char* kTinyCLIPImageModelFileName = "TinyCLIP-ViT-39M-16-19M-image-fp16.pt";
inline constexpr const char* kTinyCLIPTextModelFileName = "TinyCLIP-ViT-39M-16-19M-text-fp16.pt";
inline constexpr const char* kTinyCLIPTokenizerFileName = "TinyCLIP-ViT-39M-16-19M-tokenizer.json";
inline constexpr const char* kTinyCLIPTokenizerFixturesFileName = "TinyCLIP-ViT-39M-16-19M-tokenizer_fixtures.json";
inline constexpr const char* kTinyCLIPResourceManifestFileName = "TinyCLIPResources.json";
inline constexpr const char* kTinyCLIPCheckpoint = "TinyCLIP-ViT-39M-16-Text-19M-YFCC15M";
inline constexpr const char* kVisualSearchModelFolderPreferenceKey = "visualSearch.modelFolder";

struct TinyCLIPResourceSet {
    std::filesystem::path imageModelURL;
    std::filesystem::path textModelURL;
    std::filesystem::path tokenizerURL;
    std::filesystem::path tokenizerFixturesURL;
    std::filesystem::path resourceManifestURL;

    // The five files of one folder, whether or not they exist.
    static TinyCLIPResourceSet inFolder(const std::filesystem::path& folder);

    // The folders looked at, in order: preferredFolder when given, then the
    // two installed places.
    static std::vector<std::filesystem::path> candidateFolders(const std::optional<std::filesystem::path>& preferredFolder);
    // The preference's folder, when set.
    static std::optional<std::filesystem::path> preferredFolder();

    // The files of the first candidate folder that exists. Throws
    // missingResource naming the first absent file in the order above (the
    // image model's name when no folder exists).
    static TinyCLIPResourceSet locateDefault(const std::optional<std::filesystem::path>& preferredFolder);

    // The five paths in the order above.
    std::array<const std::filesystem::path*, 5> files() const {
        return {&imageModelURL, &textModelURL, &tokenizerURL, &tokenizerFixturesURL, &resourceManifestURL};
    }

    friend bool operator==(const TinyCLIPResourceSet&, const TinyCLIPResourceSet&) = default;
};

// What "TinyCLIPResources.json" says; docs/models.md gives the format.
struct TinyCLIPResourceManifest {
    enum class TextInputType { int32 = 1, int64 };

    std::string checkpoint;
    // Lower-case SHA-256 of the four other files, required before each is used.
    std::string imageModelSHA256;
    std::string textModelSHA256;
    std::string tokenizerSHA256;
    std::string tokenizerFixturesSHA256;
    // Declared digests of what the towers were made from; recipe text only.
    std::string sourceCheckpointSHA256;
    std::string imageWeightsSHA256;
    std::string textWeightsSHA256;
    std::int64_t imageSize = 224;
    std::int64_t dimension = 512;
    std::int64_t contextLength = 77;
    TextInputType textInputType = TextInputType::int32;
    std::array<float, 3> mean{0.48145466f, 0.4578275f, 0.40821073f};
    std::array<float, 3> deviation{0.26862954f, 0.26130258f, 0.27577711f};

    // Reads and checks the manifest file of a resource set (a trusted regular
    // file in a trusted folder). Throws invalidModel naming what is missing or
    // wrong, with the size and context-length details for those two.
    static TinyCLIPResourceManifest read(const TinyCLIPResourceSet& resources);

    friend bool operator==(const TinyCLIPResourceManifest&, const TinyCLIPResourceManifest&) = default;
};

// Throws missingResource for the first of the five files that does not exist,
// then invalidModel for the first file or folder that may not be trusted (a
// symbolic link, writable by group or others, or another user's).
void checkTinyCLIPResources(const TinyCLIPResourceSet& resources);

// The bytes of one of the set's files once it passes the checks above and
// hashes to expectedSHA256; throws invalidModel ("<name> digest does not
// match the manifest") otherwise.
std::string readVerifiedTinyCLIPFile(const std::filesystem::path& file, const std::string& expectedSHA256);

}  // namespace tovrin
