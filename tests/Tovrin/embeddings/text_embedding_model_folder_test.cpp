// The real TorchScript path: a tiny encoder made here with libtorch, with its
// vocab.txt and model.json, loaded through the backend as an installed model.
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "Tovrin/torchscript/torchscript_runtime.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"
#include "tests/support/temp_folder.h"
#include "tests/support/torchscript/tiny_torchscript_model.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// A token's position is its id, as in the lines of vocab.txt: "[PAD]" is 0 and "##ly" is 16.
// Changing the order changes the ids fed to the model and to the expected values alike.
const std::vector<std::string> kVocabulary = {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "the", "quick", "brown", "fox",
                                              "jumps", "over", "lazy", "dog", ",", ".", "un", "##like", "##ly"};
constexpr std::int64_t kWidth = 4;
// The limit includes "[CLS]" and "[SEP]", which leaves room for six pieces of text.
constexpr std::int64_t kMaximumSequence = 8;

// If hashing fails, the result holds no string and std::get throws, so a test cannot go on with a
// wrong hash.
std::string sha256Of(const fs::path& file) { return std::get<std::string>(IntelligenceExecutableIdentity::sha256(file)); }

// The stream is a temporary and closes at the end of the statement, so the file is complete before
// the next step hashes or loads it.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Holds a valid model folder that each test then damages or uses. The members are public because
// the spoil functions further down call writeManifest through a ModelFolder reference, which
// protected access would not allow from a derived test class.
class ModelFolder : public ::testing::Test {
public:
    // The model is written before the manifest, which hashes it. One test calls this again between
    // its cases to restore the files.
    void SetUp() override {
        test::writeTinyTorchScriptModel(m_temp / "model.pt", static_cast<std::int64_t>(kVocabulary.size()), kWidth);
        std::string vocabulary;
        for (const auto& line : kVocabulary) vocabulary += line + "\n";
        writeText(m_temp / "vocab.txt", vocabulary);
        writeManifest();
    }

    // The change is applied last, after the hash has been filled in, so it can replace any field
    // while the others stay valid. Calling an empty std::function would throw, hence the check.
    void writeManifest(const std::function<void(Json&)>& change = {}) {
        Json manifest{{"identifier", "tiny-encoder"},
                      {"revision", 3},
                      {"dimension", kWidth},
                      {"maximumSequenceLength", kMaximumSequence},
                      {"script", "latin"},
                      {"tokenizer", {{"kind", "wordpiece"}, {"lowercase", true}, {"stripAccents", true}}},
                      {"modelSHA256", sha256Of(m_temp / "model.pt")}};
        if (change) change(manifest);
        writeText(m_temp / "model.json", manifest.dump());
    }

    // A token that is not in the list gives 17, one past the last id, so callers must spell tokens
    // exactly as above.
    std::int64_t id(const std::string& token) const {
        return std::find(kVocabulary.begin(), kVocabulary.end(), token) - kVocabulary.begin();
    }

    // Mean of the tiny model's rows, rounded to float, then float L2.
    std::vector<float> expectedEmbedding(const std::vector<std::string>& tokens) const {
        // The caller lists "[CLS]" and "[SEP]" too, because the mean runs over all tokens and not
        // only over those of the text.
        std::vector<std::int64_t> ids;
        for (const auto& t : tokens) ids.push_back(id(t));
        const auto rows = test::tinyModelOutput(ids, kWidth);
        std::vector<float> values;
        for (std::size_t c = 0; c < kWidth; ++c) {
            // The sum is kept in double and rounded to float once, after the division. The length
            // is then computed in float. A mean of (3, 4, 0, 0) has squares of 25 and becomes
            // (0.6, 0.8, 0, 0).
            double sum = 0;
            for (const auto& row : rows) sum += row[c];
            values.push_back(static_cast<float>(sum / static_cast<double>(rows.size())));
        }
        float squares = 0;
        for (const float v : values) squares += v * v;
        for (float& v : values) v /= std::sqrt(squares);
        return values;
    }

    fs::path folder() const { return m_temp.path(); }

    test::TempFolder m_temp;
};

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    // ASSERT_EQ leaves this helper when the sizes differ, so the loop cannot read past the shorter
    // vector. It does not end the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << "component " << i;
}

TEST_F(ModelFolder, TheManifestNamesTheRecipeAndConstructionReadsNothingElse) {
    fs::remove(folder() / "model.pt");  // construction must not need it
    ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(folder()));
    // Revision, dimension and max-sequence come from the manifest, so the name is known even
    // though model.pt is gone.
    EXPECT_EQ(provider.modelIdentifier(),
              "natural-language-contextual|model=tiny-encoder|revision=3|dimension=4|max-sequence=8|script=latin|"
              "preprocess=trim|pool=all-token-mean|normalize=float32-l2|retrieval-unit=segment|recipe=v1");
    EXPECT_FALSE(provider.assetsAreAvailable());
    EXPECT_EQ(checkTextEmbeddingModelAssets(folder(), std::get<TextEmbeddingModelManifest>(readTextEmbeddingModelManifest(folder()))),
              "model.pt is missing.");
}

TEST_F(ModelFolder, EmbedsWhatTheModelComputesTrimmedOrNot) {
    ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(folder()));
    EXPECT_TRUE(provider.assetsAreAvailable());
    // Folded to lower case and split at punctuation, this text gives six pieces, which with the
    // two special tokens fill the limit of eight exactly.
    const NormalizedEmbedding plain = provider.normalizedEmbedding("The quick, brown fox.");
    expectNear(plain.values, expectedEmbedding({"[CLS]", "the", "quick", ",", "brown", "fox", ".", "[SEP]"}));
    EXPECT_EQ(plain.space, EmbeddingSpaceIdentity::make(provider.modelIdentifier(), kWidth));
    // The no-break space U+00A0 must be trimmed like the ASCII whitespace. The same tokens then
    // reach the same model, so the values can be compared exactly.
    EXPECT_EQ(provider.normalizedEmbedding(" \u00A0The quick, brown fox.\n\t").values, plain.values);

    // This goes through the plain embed call and a word cut into pieces; its vector must be
    // normalized like the other.
    expectNear(provider.embed("Unlikely"), expectedEmbedding({"[CLS]", "un", "##like", "##ly", "[SEP]"}));
}

TEST_F(ModelFolder, ATextLongerThanTheMaximumSequenceStillEmbeds) {
    std::string longText;
    // 300 rounds of nine words make 2700 words, far beyond the limit.
    for (int i = 0; i < 300; ++i) longText += "the quick brown fox jumps over the lazy dog ";
    ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(folder()));
    // The model stops at eight positions: the first six words and the separator.
    expectNear(provider.normalizedEmbedding(longText).values,
               expectedEmbedding({"[CLS]", "the", "quick", "brown", "fox", "jumps", "over", "[SEP]"}));
}

TEST_F(ModelFolder, ACorruptProgramGivesTheRuntimesTextAndStaysUnloaded) {
    writeText(folder() / "model.pt", "PK\x03\x04 not a TorchScript archive");
    writeManifest();  // the hash matches: the runtime itself must refuse it
    std::string runtimeText;
    try {
        // The runtime is asked directly for its text on the same bytes, so the test does not
        // depend on how libtorch words it.
        torchScriptRuntime().load("PK\x03\x04 not a TorchScript archive");
    } catch (const TorchScriptError& e) {
        runtimeText = e.what();
    }
    // An empty text would mean that the runtime accepted the bytes, and the comparisons below
    // would prove nothing.
    ASSERT_FALSE(runtimeText.empty());

    ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(folder()));
    // Availability covers the files and the hash, not whether the runtime can load the program.
    EXPECT_TRUE(provider.assetsAreAvailable());
    // The second attempt shows that a failed load leaves no half-loaded state behind: it must
    // reach the runtime again and fail with the same text.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            provider.embed("the fox");
            ADD_FAILURE() << "a corrupt program was run";
        } catch (const TextEmbeddingModelError& e) {
            EXPECT_EQ(e.what(), runtimeText);  // loaded again, not "not loaded"
        }
    }
}

TEST_F(ModelFolder, UnloadDropsTheModuleAndTheNextEmbeddingLoadsItAgain) {
    ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(folder()));
    // This first call loads the module, so that there is something to unload, and keeps the values
    // to compare with at the end.
    const auto before = provider.embed("lazy dog");
    fs::copy_file(folder() / "model.pt", folder() / "saved.pt");
    provider.unloadModel();
    // A model file changed while unloaded is checked again at the next load.
    std::ofstream(folder() / "model.pt", std::ios::app) << "tail";
    EXPECT_THROW(provider.embed("lazy dog"), EmbeddingError);
    // Without overwrite_existing the copy would fail, since model.pt exists. With the old bytes
    // back the hash matches again, and the failed attempt before must not prevent the load.
    fs::copy_file(folder() / "saved.pt", folder() / "model.pt", fs::copy_options::overwrite_existing);
    EXPECT_EQ(provider.embed("lazy dog"), before);
}

TEST_F(ModelFolder, UntrustedOrMismatchedAssetsAreNotAvailable) {
    // Each spoil function receives a copy of the folder and breaks one thing about an asset, never
    // the manifest. Mode 0664 sets the write bit of the group and 0646 that of others, so the two
    // bits are tested apart.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::string refusal;
    } cases[] = {
        {"hash mismatch", [](const fs::path& f) { std::ofstream(f / "model.pt", std::ios::app) << "x"; },
         "model.pt does not match the manifest's modelSHA256."},
        {"symlinked model", [](const fs::path& f) {
             // The renamed file keeps its bytes, so its hash would still match through the link;
             // the link itself has to be the reason for the refusal.
             fs::rename(f / "model.pt", f / "real.pt");
             fs::create_symlink(f / "real.pt", f / "model.pt");
         }, "model.pt is a symbolic link."},
        {"group-writable vocabulary", [](const fs::path& f) { ::chmod((f / "vocab.txt").c_str(), 0664); },
         "vocab.txt is writable by group or others."},
        {"world-writable model", [](const fs::path& f) { ::chmod((f / "model.pt").c_str(), 0646); },
         "model.pt is writable by group or others."},
        {"model is a folder", [](const fs::path& f) {
             fs::remove(f / "model.pt");
             fs::create_directory(f / "model.pt");
         }, "model.pt is not a regular file."},
        {"missing vocabulary", [](const fs::path& f) { fs::remove(f / "vocab.txt"); }, "vocab.txt is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps the damage of one from reaching the next, and the
        // fixture's own folder stays as it was.
        test::TempFolder temp;
        for (const char* name : {"model.pt", "vocab.txt", "model.json"}) fs::copy_file(folder() / name, temp / name);
        c.spoil(temp.path());
        const auto manifest = readTextEmbeddingModelManifest(temp.path());
        // The manifest must still be readable here. That is why the provider below has a real
        // model identifier and yet no available assets.
        ASSERT_TRUE(std::holds_alternative<TextEmbeddingModelManifest>(manifest));
        EXPECT_EQ(checkTextEmbeddingModelAssets(temp.path(), std::get<TextEmbeddingModelManifest>(manifest)), c.refusal);

        ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(temp.path()));
        EXPECT_NE(provider.modelIdentifier(), ContextualEmbeddingProvider::kUnavailableModelIdentifier);
        EXPECT_FALSE(provider.assetsAreAvailable());
        try {
            provider.embed("the fox");
            ADD_FAILURE() << "untrusted assets were loaded";
        } catch (const EmbeddingError& e) {
            EXPECT_EQ(e.kind(), EmbeddingError::Kind::assetsUnavailable);
        }
    }
}

TEST_F(ModelFolder, WithoutAValidTrustedManifestThereIsNoModel) {
    // Unlike the table above, these cases break the manifest or the folder that holds it.
    // Rewriting it through writeManifest keeps the hash right, so one changed field is the only
    // reason for refusal. The identifier may not hold "|" because the recipe joins its fields with
    // it: "a|revision=9" would look like a second revision.
    const struct {
        const char* name;
        std::function<void(ModelFolder&, const fs::path&)> spoil;
        std::string refusal;
    } cases[] = {
        {"missing manifest", [](ModelFolder&, const fs::path& f) { fs::remove(f / "model.json"); }, "model.json is missing."},
        {"group-writable folder", [](ModelFolder&, const fs::path& f) { ::chmod(f.c_str(), 0770); },
         "The model folder is writable by group or others."},
        {"symlinked manifest", [](ModelFolder&, const fs::path& f) {
             // The link's target is relative, so it is resolved from the folder that holds the
             // link.
             fs::rename(f / "model.json", f / "real.json");
             fs::create_symlink("real.json", f / "model.json");
         }, "model.json is a symbolic link."},
        {"not JSON", [](ModelFolder&, const fs::path& f) { writeText(f / "model.json", "{identifier"); },
         "model.json is not a JSON object."},
        {"another script", [](ModelFolder& m, const fs::path&) { m.writeManifest([](Json& j) { j["script"] = "cyrillic"; }); },
         "model.json: script is not \"latin\"."},
        {"a recipe separator in the identifier",
         [](ModelFolder& m, const fs::path&) { m.writeManifest([](Json& j) { j["identifier"] = "a|revision=9"; }); },
         "model.json: identifier must not contain \"|\"."},
        {"zero dimension", [](ModelFolder& m, const fs::path&) { m.writeManifest([](Json& j) { j["dimension"] = 0; }); },
         "model.json: dimension must be an integer of at least 1."},
        {"revision as text", [](ModelFolder& m, const fs::path&) { m.writeManifest([](Json& j) { j["revision"] = "3"; }); },
         "model.json: revision must be an integer of at least 0."},
        {"another tokenizer",
         [](ModelFolder& m, const fs::path&) { m.writeManifest([](Json& j) { j["tokenizer"]["kind"] = "bpe"; }); },
         "model.json: tokenizer.kind is not \"wordpiece\"."},
        {"short hash", [](ModelFolder& m, const fs::path&) { m.writeManifest([](Json& j) { j["modelSHA256"] = "abc"; }); },
         "model.json: modelSHA256 must be 64 hexadecimal digits."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh, valid folder
        c.spoil(*this, folder());
        const auto manifest = readTextEmbeddingModelManifest(folder());
        // The result holds either the manifest or the text of the refusal; the check comes first
        // because std::get throws on the other alternative.
        ASSERT_TRUE(std::holds_alternative<std::string>(manifest));
        EXPECT_EQ(std::get<std::string>(manifest), c.refusal);
        // A refused manifest gives a null model, and the provider must accept that and report the
        // unavailable identifier.
        EXPECT_EQ(makeFolderTextEmbeddingModel(folder()), nullptr);
        ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(folder()));
        EXPECT_EQ(provider.modelIdentifier(), ContextualEmbeddingProvider::kUnavailableModelIdentifier);
        EXPECT_FALSE(provider.assetsAreAvailable());
        ::chmod(folder().c_str(), 0700);
        // The cases share one folder, so what a case left behind has to go before SetUp runs
        // again. If model.json were still a link, writing to it would write to real.json instead.
        // Removing a file that is not there is no error, so both calls can run after each case.
        fs::remove(folder() / "model.json");
        fs::remove(folder() / "real.json");
    }
}

}  // namespace
}  // namespace tovrin
