// tovrin-dev embeddings, run as a user would run it: a fresh support folder, a
// model folder found by the preference or at its default place, the fixture.
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "tests/support/torchscript/tiny_torchscript_model.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, which serves as home, data and configuration root for
// the tool, so no test sees the settings or models of the user or of another test.
class EmbeddingsCommand : public ::testing::Test {
protected:
    test::ToolResult run(const std::vector<std::string>& args) {
        return test::runTovrinDev(args,
                                  {{"HOME", (m_temp / "home").string()},
                                   {"XDG_DATA_HOME", (m_temp / "data").string()},
                                   {"XDG_CONFIG_HOME", (m_temp / "config").string()}},
                                  m_temp.path());
    }

    // A tiny model in folder, as a user would install one.
    static void installModel(const fs::path& folder) {
        // The order matters: model.json records the hash of model.pt, so the model must be
        // complete on disk first. The vocabulary's size goes into the model as well, so that the
        // two agree on the number of ids.
        fs::create_directories(folder);
        const std::vector<std::string> vocabulary = {"[UNK]", "[CLS]", "[SEP]", "hello", "world"};
        test::writeTinyTorchScriptModel(folder / "model.pt", static_cast<std::int64_t>(vocabulary.size()), 3);
        std::ofstream vocab(folder / "vocab.txt");
        for (const auto& line : vocabulary) vocab << line << '\n';
        std::ofstream(folder / "model.json")
            << Json{{"identifier", "tiny-cli"},
                    {"revision", 1},
                    {"dimension", 3},
                    {"maximumSequenceLength", 16},
                    {"script", "latin"},
                    {"tokenizer", {{"kind", "wordpiece"}, {"lowercase", true}, {"stripAccents", true}}},
                    {"modelSHA256", std::get<std::string>(IntelligenceExecutableIdentity::sha256(folder / "model.pt"))}}
                   .dump();
    }

    // A wrong exit code is recorded together with the tool's error text, and parsing still goes
    // on; output that is not JSON then throws and ends the test.
    static Json parsed(const test::ToolResult& r) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Json::parse(r.out);
    }

    test::TempFolder m_temp;
};

TEST_F(EmbeddingsCommand, AFreshSupportFolderHasNoModel) {
    const Json info = parsed(run({"embeddings", "info"}));
    EXPECT_EQ(info["modelIdentifier"], ContextualEmbeddingProvider::kUnavailableModelIdentifier);
    EXPECT_EQ(info["assetsAreAvailable"], false);
    EXPECT_EQ(info["modelFolder"], (m_temp / "data" / "Tovrin" / "models" / "text-embedding").string());
    EXPECT_TRUE(info["manifest"].is_null());
    EXPECT_EQ(info["refusal"], "The model folder " + info["modelFolder"].get<std::string>() + " is missing.");

    // Both calls lack a model, but the blank text gets its own message, so the text must be
    // checked before the model is.
    const auto embed = run({"embeddings", "embed", "hello world"});
    EXPECT_NE(embed.exitCode, 0);
    EXPECT_EQ(embed.err, "tovrin-dev: The on-device embedding model is unavailable.\n");
    const auto blank = run({"embeddings", "embed", " \n "});
    EXPECT_NE(blank.exitCode, 0);
    EXPECT_EQ(blank.err, "tovrin-dev: There is no text to embed.\n");
}

TEST_F(EmbeddingsCommand, AnInstalledModelIsFoundAndEmbeds) {
    installModel(m_temp / "data" / "Tovrin" / "models" / "text-embedding");
    const Json info = parsed(run({"embeddings", "info"}));
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // identifier is left open.
    EXPECT_EQ(info["modelIdentifier"].get<std::string>().rfind("natural-language-contextual|model=tiny-cli|revision=1|dimension=3|", 0), 0u);
    EXPECT_EQ(info["assetsAreAvailable"], true);
    EXPECT_EQ(info["manifest"]["maximumSequenceLength"], 16);
    EXPECT_TRUE(info["refusal"].is_null());

    const Json embed = parsed(run({"embeddings", "embed", "  hello world "}));
    EXPECT_EQ(embed["dimension"], 3);
    EXPECT_EQ(embed["modelIdentifier"], info["modelIdentifier"]);
    double squares = 0;
    for (const auto& v : embed["values"]) squares += v.get<double>() * v.get<double>();
    // Exact equality holds only if the tool sums the squares of the printed values in double and
    // in the same order. The distance from 1 needs a tolerance, since the components were rounded
    // to float.
    EXPECT_EQ(embed["norm"].get<double>(), std::sqrt(squares));
    EXPECT_NEAR(embed["norm"].get<double>(), 1.0, 1e-6);
}

TEST_F(EmbeddingsCommand, ThePreferenceChoosesTheFolderAndModelDirOverridesIt) {
    installModel(m_temp / "chosen");
    {
        // The settings object lives in a block of its own because its destructor writes pending
        // changes to disk; the tool is another process and reads the file.
        QSettings settings(QString::fromStdString(
                               SettingsPreferencesStore(m_temp / "config").fileOfDomain(kAppPreferencesDomain).string()),
                           QSettings::IniFormat);
        settings.setValue(kModelFolderPreferenceKey, QString::fromStdString((m_temp / "chosen").string()));
    }
    const Json chosen = parsed(run({"embeddings", "info"}));
    EXPECT_EQ(chosen["modelFolder"], (m_temp / "chosen").string());
    EXPECT_EQ(chosen["assetsAreAvailable"], true);

    // A refused folder says which check refused it.
    fs::create_directories(m_temp / "spoiled");
    // The copy is damaged, not the original, so the preference still names a valid folder. If
    // --model-dir did not win, the assets would be reported as available.
    for (const char* name : {"model.pt", "vocab.txt", "model.json"}) fs::copy_file(m_temp / "chosen" / name, m_temp / "spoiled" / name);
    // One more byte changes the hash of model.pt, while the copied model.json keeps the old one.
    std::ofstream(m_temp / "spoiled" / "model.pt", std::ios::app) << "x";
    const Json spoiled = parsed(run({"embeddings", "info", "--model-dir", (m_temp / "spoiled").string()}));
    EXPECT_EQ(spoiled["assetsAreAvailable"], false);
    EXPECT_EQ(spoiled["refusal"], "model.pt does not match the manifest's modelSHA256.");
    const auto embed = run({"embeddings", "embed", "--model-dir", (m_temp / "spoiled").string(), "hello"});
    EXPECT_NE(embed.exitCode, 0);
    // The text differs from that of a fresh folder: here the manifest can be read, so a model is
    // known and only its assets fail.
    EXPECT_EQ(embed.err, "tovrin-dev: The embedding model assets could not be downloaded.\n");
}

TEST_F(EmbeddingsCommand, TheFixtureIsTheFirstAxis) {
    const Json info = parsed(run({"embeddings", "info", "--fixture"}));
    // The whole object is compared, so the fixture must report these two members and no others,
    // such as modelFolder or refusal.
    EXPECT_EQ(info, (Json{{"modelIdentifier", "tovrin.ui-test.embedding.v1"}, {"assetsAreAvailable", false}}));
    const Json embed = parsed(run({"embeddings", "embed", "--fixture", "anything"}));
    // No model is installed in this test, and the vector is a unit vector as it stands, so its
    // norm is exactly 1.
    EXPECT_EQ(embed["values"], Json::array({1.0, 0.0, 0.0}));
    EXPECT_EQ(embed["norm"], 1.0);
    EXPECT_EQ(embed["dimension"], 3);
}

}  // namespace
}  // namespace tovrin
