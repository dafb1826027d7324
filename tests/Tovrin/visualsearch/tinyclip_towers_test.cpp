// The TinyCLIP provider on real TorchScript towers: tiny random-weight towers
// of the model's shape (made by make_tinyclip_towers.py before these tests),
// each run by tovrin-torchscript-runner, checked against the same towers run
// by Python; the failure variants; and tovrin-dev visual model.
#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"
#include "Tovrin/visualsearch/tinyclip_image_input.h"
#include "tests/Tovrin/visualsearch/tinyclip_model_folder.h"
#include "tests/support/tool_runner.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

fs::path tower(const char* name) { return test::testTowers() / name; }

// The interpreter that imports torch (Debian's, not a pyenv one first on PATH).
std::string shellPython() {
    // An empty TOVRIN_TORCH_PYTHON counts as unset, so the fallback path is taken then too. The
    // result is already shell-quoted, ready to be pasted into a command line.
    const char* chosen = std::getenv("TOVRIN_TORCH_PYTHON");
    return test::shellQuote(chosen && *chosen ? chosen : "/usr/bin/python3");
}

// The right colour fills all 90 by 60 pixels first, then the left one covers columns 0 to 44. The
// two sides differ, so swapping the arguments gives a picture that a working tower must tell
// apart.
QImage halves(QColor left, QColor right) {
    QImage image(90, 60, QImage::Format_RGB32);
    image.fill(right);
    QPainter painter(&image);
    painter.fillRect(0, 0, 45, 60, left);
    return image;
}

// What Python's torch gives for each (tower, input) pair, L2-normalised.
std::vector<std::vector<float>> referenceVectors(const std::vector<std::pair<fs::path, TorchScriptTensor>>& runs,
                                                 const fs::path& scratch) {
    // The command line is the script, the word forward, then a tower path and an input file path
    // for each run, in the order of runs. The script's answers are read back in that same order,
    // so callers can index the result as they filled the list.
    std::string command = shellPython() + " " + test::shellQuote(std::string(TOVRIN_SOURCE_DIR) +
                                                                 "/tests/support/tinyclip/make_tinyclip_towers.py") + " forward";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& tensor = runs[i].second;
        Json spec{{"shape", tensor.shape}};
        std::visit([&spec](const auto& values) { spec["values"] = values; }, tensor.values);
        // The type follows the alternative the variant holds: index 1 is float32, index 2 is int32
        // and the remaining case is written as int64. Reordering the alternatives of
        // TorchScriptTensor's values would mislabel the inputs here without a compile error.
        spec["type"] = tensor.values.index() == 1 ? "float32" : tensor.values.index() == 2 ? "int32" : "int64";
        const auto input = scratch / ("input" + std::to_string(i) + ".json");
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // script can therefore read the whole file once the command starts.
        std::ofstream(input) << spec.dump();
        command += " " + test::shellQuote(runs[i].first.string()) + " " + test::shellQuote(input.string());
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[65536];
    // The pipe is tested before each read, so a failed popen reads nothing and shows up as -1 in
    // the next check. Reading to the end before pclose also keeps the script from blocking on a
    // full pipe.
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
    std::vector<std::vector<float>> vectors;
    for (const Json& values : Json::parse(out)) {
        std::vector<float> v = values.get<std::vector<float>>();
        // The squares are summed and the division is done in double, so that rounding here stays
        // far below the tolerance of expectNear. For example, (3, 4) has 25 as its sum and becomes
        // (0.6, 0.8).
        double squares = 0;
        for (const float x : v) squares += double(x) * double(x);
        for (float& x : v) x = float(double(x) / std::sqrt(squares));
        vectors.push_back(std::move(v));
    }
    return vectors;
}

// The sizes must agree before the loop may index both vectors. An ASSERT leaves only this helper:
// the first component that is off ends the comparison, and the calling test goes on.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_NEAR(actual[i], expected[i], 2e-5) << "component " << i;
}

// GoogleTest builds a new fixture object for each test, so a test may swap towers or rewrite the
// manifest in m_model without changing what another test sees.
class RealTowers : public ::testing::Test {
protected:
    test::TinyCLIPModelFolder m_model{test::testTowers()};
};

TEST_F(RealTowers, PicturesAndDescriptionsGiveWhatTheTowersComputeAndReloadAfterARelease) {
    TinyCLIPEmbeddingProvider provider(m_model.resources());
    const auto file = m_model.temp() / "red-blue.png";
    ASSERT_TRUE(halves(Qt::red, Qt::blue).save(QString::fromStdString(file.string())));

    const NormalizedEmbedding fromFile = provider.embedImage(file);
    EXPECT_EQ(fromFile.space, provider.embeddingSpace());
    // A file and the already decoded picture must give an identical embedding, its space included,
    // so both overloads have to prepare the pixels alike.
    EXPECT_EQ(provider.embedImage(*decodeOrientedImage(file)), fromFile);
    // The same two colours in swapped places must change the vector. A tower, or an input step,
    // that ignored where the pixels lie would pass the equality above but not this.
    const NormalizedEmbedding other = provider.embedImage(halves(Qt::blue, Qt::red));
    EXPECT_NE(other.values, fromFile.values);
    const NormalizedEmbedding barn = provider.embedText("a red barn");
    const NormalizedEmbedding snow = provider.embedText("cat in snow");
    EXPECT_NE(barn.values, snow.values);

    const TinyCLIPTokenizer tokenizer(TinyCLIPTokenizer::Assets::decode(test::miniFile(77)));
    const auto ids = tokenizer.encode("a red barn");
    const auto manifest = provider.manifest();
    // The reference inputs are built outside the provider. The picture is drawn afresh, which
    // matches the saved one because PNG is lossless, and the ids go in as one row of 77. Mean and
    // deviation come from the provider's own manifest, so both sides scale the pixels by the same
    // numbers. The image run comes first, hence reference[0] for the picture and reference[1] for
    // the text.
    const auto reference = referenceVectors(
        {{tower("image.pt"), tinyCLIPInputTensor(*tinyCLIPInputBitmap(halves(Qt::red, Qt::blue)), manifest.mean, manifest.deviation)},
         {tower("text.pt"), TorchScriptTensor{{1, 77}, ids}}},
        m_model.temp().path());
    ASSERT_EQ(reference.size(), 2u);
    expectNear(fromFile.values, reference[0]);
    expectNear(barn.values, reference[1]);

    provider.releaseModels();  // the runners end; the next call starts a new one
    // This is exact equality, not expectNear: the same tower loaded again must repeat its result
    // to the last bit.
    EXPECT_EQ(provider.embedText("a red barn"), barn);
}

TEST_F(RealTowers, TowersOfAnotherShapeAreRefusedAtLoad) {
    const std::string image = kTinyCLIPImageModelFileName;
    const std::string text = kTinyCLIPTextModelFileName;
    // Each row names a tower that goes in the place of one of the model's files. The expected
    // detail starts with the replaced file's name, not the variant's, since the provider only sees
    // the name inside the model folder.
    const struct {
        const char* variant;
        const char* replaces;
        std::string detail;  // the invalidModel detail
    } cases[] = {
        {"image-two-outputs.pt", kTinyCLIPImageModelFileName, image + " must have one expected input and one vector output"},
        {"text-dict-outputs.pt", kTinyCLIPTextModelFileName, text + " must have one expected input and one vector output"},
        {"image-511.pt", kTinyCLIPImageModelFileName, image + " output is not 512-dimensional"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        // A folder for each case keeps one case's swapped tower out of the next one, so each load
        // has a single reason to fail.
        test::TinyCLIPModelFolder model(test::testTowers());
        model.useTower(c.replaces, tower(c.variant));
        // The manifest is written after the swap so that it describes the new tower. Then the
        // refusal comes from the tower's shape and not from a file that disagrees with the
        // manifest.
        model.writeManifest();
        TinyCLIPEmbeddingProvider provider(model.resources());
        try {
            provider.loadModels();
            // Reaching this line means the load succeeded. The failure is recorded without leaving
            // the loop, so the remaining variants still run; an exception of another type is not
            // caught below and fails the test.
            ADD_FAILURE() << "loaded";
        } catch (const TinyCLIPProviderError& e) {
            EXPECT_EQ(e, TinyCLIPProviderError::invalidModel(c.detail)) << e.what();
        }
    }
}

TEST_F(RealTowers, Int64IdsWhenTheManifestSaysSo) {
    m_model.writeManifest([](Json& m) { m["text"]["inputType"] = "int64"; });
    TinyCLIPEmbeddingProvider wide(m_model.resources());
    // The text has to be embedded before the manifest goes back to its default below, so that this
    // provider works under the int64 setting whenever it reads the file.
    const auto viaInt64 = wide.embedText("a red barn");
    m_model.writeManifest();
    TinyCLIPEmbeddingProvider narrow(m_model.resources());
    // Only the values are compared. The ids are the same numbers in either width, so the vectors
    // must match exactly.
    EXPECT_EQ(viaInt64.values, narrow.embedText("a red barn").values);
}

TEST_F(RealTowers, TheRuntimesOwnErrorsAndAZeroVectorPassThrough) {
    m_model.useTower(kTinyCLIPImageModelFileName, tower("image-patch-tokens.pt"));
    m_model.writeManifest();
    TinyCLIPEmbeddingProvider wrongRank(m_model.resources());
    try {
        // The provider has to let the runtime's error through as a TorchScriptError with its
        // message intact. The word permute in that message shows that the failure arose inside the
        // tower and was not reworded on the way.
        wrongRank.embedImage(halves(Qt::red, Qt::blue));
        ADD_FAILURE() << "a picture went into a tower that wants patch tokens";
    } catch (const TorchScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("permute"), std::string::npos) << e.what();
    }

    // The second half reuses the folder: this tower replaces the patch-token one, and a new
    // provider is made after the manifest is rewritten. A vector of zeros has length 0, so no
    // scaling can bring it to length 1 and it must end in an error.
    m_model.useTower(kTinyCLIPImageModelFileName, tower("image-zeros.pt"));
    m_model.writeManifest();
    TinyCLIPEmbeddingProvider zeros(m_model.resources());
    try {
        zeros.embedImage(halves(Qt::red, Qt::blue));
        ADD_FAILURE() << "a zero vector was normalised";
    } catch (const EmbeddingVectorError& e) {
        EXPECT_EQ(e, EmbeddingVectorError::zeroMagnitude());
    }
}

// tovrin-dev visual model, on a fresh home.
class VisualModelCommand : public RealTowers {
protected:
    // The arguments are taken by value, so putting the two leading words in front leaves the
    // caller's list alone: {"status"} runs as visual model status. Home, data and config all point
    // into the temporary folder, so a model installed for the user running the tests cannot change
    // the outcome.
    test::ToolResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"visual", "model"});
        return test::runTovrinDev(args,
                                  {{"HOME", (m_model.temp() / "home").string()},
                                   {"XDG_DATA_HOME", (m_model.temp() / "data").string()},
                                   {"XDG_CONFIG_HOME", (m_model.temp() / "config").string()}},
                                  m_model.temp().path());
    }
    std::string folder() const { return m_model.folder().string(); }
};

TEST_F(VisualModelCommand, WithoutAModelStatusSaysUnavailableAndCheckFails) {
    const auto status = run({"status"});
    // Status treats a missing model as an answer, so it exits with 0 and puts the error in its
    // JSON. Check, further down, reports the same sentence on stderr and exits with a failure.
    ASSERT_EQ(status.exitCode, 0) << status.err;
    const Json out = Json::parse(status.out);
    EXPECT_EQ(out["available"], false);
    EXPECT_EQ(out["error"], "The bundled TinyCLIP resource is missing: TinyCLIP-ViT-39M-16-19M-image-fp16.pt.");
    // The first place searched lies under the XDG_DATA_HOME that run() sets.
    EXPECT_EQ(out["candidates"][0], (m_model.temp() / "data" / "Tovrin" / "models" / "TinyCLIP").string());

    const auto check = run({"check"});
    EXPECT_NE(check.exitCode, 0);
    EXPECT_NE(check.err.find("The bundled TinyCLIP resource is missing: TinyCLIP-ViT-39M-16-19M-image-fp16.pt."),
              std::string::npos) << check.err;
}

TEST_F(VisualModelCommand, StatusAndCheckOfAnInstalledModel) {
    const auto status = run({"status", "--folder", folder()});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    const Json out = Json::parse(status.out);
    EXPECT_EQ(out["available"], true);
    EXPECT_EQ(out["folder"], folder());
    EXPECT_EQ(out["files"].size(), 5u);
    // The identifier is computed in the test process from the same manifest, so the tool and the
    // library must derive it alike.
    EXPECT_EQ(out["recipeIdentifier"],
              TinyCLIPEmbeddingProvider::recipeIdentifier(TinyCLIPResourceManifest::read(m_model.resources())));

    const auto check = run({"check", "--folder", folder()});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(Json::parse(check.out)["fixturesChecked"], 3);
    EXPECT_EQ(Json::parse(check.out)["loaded"], true);

    // A fixtures file changed after the manifest, or one the tokenizer does not
    // reproduce: the check fails (before any tower is loaded).
    m_model.writeFile(kTinyCLIPTokenizerFixturesFileName, "[]");
    const auto refused = run({"check", "--folder", folder()});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find(std::string(kTinyCLIPTokenizerFixturesFileName) + " digest does not match the manifest"),
              std::string::npos) << refused.err;

    Json wrong = test::TinyCLIPModelFolder::fixtures();
    // One id of the entry at index 1 is altered, and the manifest is then rewritten so that the
    // digest fits again. Only this way does the check get past the digest and compare ids. The
    // message counts from zero, so it names fixture 1.
    wrong[1]["ids"][1] = 63;
    m_model.writeFile(kTinyCLIPTokenizerFixturesFileName, wrong.dump());
    m_model.writeManifest();
    const auto mismatch = run({"check", "--folder", folder()});
    EXPECT_NE(mismatch.exitCode, 0);
    EXPECT_NE(mismatch.err.find("The bundled TinyCLIP model is incompatible: the tokenizer does not give the ids of " +
                                std::string(kTinyCLIPTokenizerFixturesFileName) + " for fixture 1."),
              std::string::npos) << mismatch.err;
}

TEST_F(VisualModelCommand, EmbeddingsOfAnInstalledModel) {
    const std::string recipe =
        TinyCLIPEmbeddingProvider::recipeIdentifier(TinyCLIPResourceManifest::read(m_model.resources()));
    const auto picture = m_model.temp() / "red-blue.png";
    ASSERT_TRUE(halves(Qt::red, Qt::blue).save(QString::fromStdString(picture.string())));
    // Both commands must print the same fields, so one loop checks them. Only the subcommand and
    // the last argument differ.
    for (const auto& args : {std::vector<std::string>{"embed-image", "--folder", folder(), picture.string()},
                             std::vector<std::string>{"embed-text", "--folder", folder(), "a red barn"}}) {
        SCOPED_TRACE(args[0]);
        const auto embedded = run(args);
        ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
        const Json e = Json::parse(embedded.out);
        EXPECT_EQ(e["recipeIdentifier"], recipe);
        EXPECT_EQ(e["dimension"], 512);
        EXPECT_NEAR(e["norm"].get<double>(), 1.0, 1e-5);
        EXPECT_EQ(e["vector"].size(), 512u);
    }
    // The picture does not exist, and the message names it by file name alone, without its folder.
    const auto unreadable = run({"embed-image", "--folder", folder(), (m_model.temp() / "none.jpg").string()});
    EXPECT_NE(unreadable.exitCode, 0);
    EXPECT_NE(unreadable.err.find("The image could not be decoded for Visual Search: none.jpg."), std::string::npos)
        << unreadable.err;
}

}  // namespace
}  // namespace tovrin
