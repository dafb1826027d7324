#pragma once
// A TinyCLIP model folder a test writes for itself, as a user installs one:
// two tower files, the mini tokenizer at context length 77, fixtures made by
// that tokenizer, and a manifest holding the digests of what was written.
//
//   test::TinyCLIPModelFolder model;                       // placeholder towers
//   test::TinyCLIPModelFolder real(test::testTowers());   // the generated towers
//   TinyCLIPEmbeddingProvider provider(model.resources(), runtime);

#include "Tovrin/visualsearch/tinyclip_resource_set.h"
#include "Tovrin/visualsearch/tinyclip_tokenizer.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"
#include "tests/Tovrin/visualsearch/tinyclip_test_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace tovrin::test {

// Where the CTest fixture writes the generated towers (make_tinyclip_towers.py).
inline std::filesystem::path testTowers() { return std::filesystem::path(TOVRIN_BINARY_DIR) / "tests" / "tinyclip-towers"; }

inline std::string fileSHA256(const std::filesystem::path& file) {
    return std::get<std::string>(IntelligenceExecutableIdentity::sha256(file));
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TinyCLIPModelFolder {
public:
    // Towers copied from towers/image.pt and towers/text.pt, or placeholder bytes.
    explicit TinyCLIPModelFolder(const std::optional<std::filesystem::path>& towers = std::nullopt) {
        std::filesystem::create_directory(folder());
        if (towers) {
            useTower(kTinyCLIPImageModelFileName, *towers / "image.pt");
            useTower(kTinyCLIPTextModelFileName, *towers / "text.pt");
        } else {
            writeFile(kTinyCLIPImageModelFileName, "image tower");
            writeFile(kTinyCLIPTextModelFileName, "text tower");
        }
        writeFile(kTinyCLIPTokenizerFileName, miniFile(77).dump());
        writeFile(kTinyCLIPTokenizerFixturesFileName, fixtures().dump());
        writeManifest();
    }

    std::filesystem::path folder() const { return m_temp / "TinyCLIP"; }
    std::filesystem::path file(const char* name) const { return folder() / name; }
    TinyCLIPResourceSet resources() const { return TinyCLIPResourceSet::inFolder(folder()); }
    const TempFolder& temp() const { return m_temp; }

    void writeFile(const char* name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    void useTower(const char* name, const std::filesystem::path& tower) const {
        std::filesystem::copy_file(tower, file(name), std::filesystem::copy_options::overwrite_existing);
    }

    // [{"text", "ids"}] of a few descriptions, by the mini tokenizer.
    static Json fixtures() {
        const TinyCLIPTokenizer tokenizer(TinyCLIPTokenizer::Assets::decode(miniFile(77)));
        Json list = Json::array();
        for (const char* text : {"a red barn", "cat in snow", ""}) list.push_back({{"text", text}, {"ids", tokenizer.encode(text)}});
        return list;
    }

    // The manifest with the digests of the files as they are now; change
    // edits it before it is written.
    Json manifest() const {
        return Json{{"checkpoint", kTinyCLIPCheckpoint},
                    {"sourceCheckpointSHA256", std::string(64, 'a')},
                    {"files",
                     {{kTinyCLIPImageModelFileName, fileSHA256(file(kTinyCLIPImageModelFileName))},
                      {kTinyCLIPTextModelFileName, fileSHA256(file(kTinyCLIPTextModelFileName))},
                      {kTinyCLIPTokenizerFileName, fileSHA256(file(kTinyCLIPTokenizerFileName))},
                      {kTinyCLIPTokenizerFixturesFileName, fileSHA256(file(kTinyCLIPTokenizerFixturesFileName))}}},
                    {"imageWeightsSHA256", std::string(64, 'B')},
                    {"textWeightsSHA256", std::string(64, 'c')},
                    {"image", {{"layout", "NCHW-float32-RGB"}, {"size", 224}}},
                    {"text", {{"contextLength", 77}, {"inputType", "int32"}}},
                    {"dimension", 512}};
    }
    void writeManifest(const std::function<void(Json&)>& change = {}) const {
        Json m = manifest();
        if (change) change(m);
        writeFile(kTinyCLIPResourceManifestFileName, m.dump());
    }

private:
    TempFolder m_temp;
};

}  // namespace tovrin::test
