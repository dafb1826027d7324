// The TinyCLIP provider without libtorch: where the model folder is found,
// which files and manifests are refused, the recipe, how outputs become
// vectors, and the lazy loading, digest checks and release, over a runtime
// whose towers are plain functions.
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "tests/Tovrin/visualsearch/fake_tower_runtime.h"
#include "tests/Tovrin/visualsearch/tinyclip_model_folder.h"
#include "tests/support/scoped_environment.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <future>
#include <thread>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Kind = TinyCLIPProviderError::Kind;

// Runs f and returns the TinyCLIPProviderError it throws.
template <typename F>
TinyCLIPProviderError providerError(F&& f) {
    try {
        f();
    } catch (const TinyCLIPProviderError& e) {
        return e;
    }
    // ADD_FAILURE does not leave the function, so a value still has to be returned. The test has
    // failed by then, even where the caller expects emptyText. An exception of another type is not
    // caught here and reaches gtest.
    ADD_FAILURE() << "no TinyCLIPProviderError";
    return TinyCLIPProviderError::emptyText();
}

TEST(TinyCLIPProviderError, TextsAndEquality) {
    const struct {
        TinyCLIPProviderError error;
        const char* text;
    } cases[] = {
        {TinyCLIPProviderError::missingResource("a.json"), "The bundled TinyCLIP resource is missing: a.json."},
        {TinyCLIPProviderError::unreadableImage("b.png"), "The image could not be decoded for Visual Search: b.png."},
        {TinyCLIPProviderError::invalidModel("image input is not 224 x 224"),
         "The bundled TinyCLIP model is incompatible: image input is not 224 x 224."},
        {TinyCLIPProviderError::missingPrediction("image embedding"), "The TinyCLIP model returned no image embedding output."},
        {TinyCLIPProviderError::imageConversionFailed(), "The image could not be converted for Visual Search."},
        {TinyCLIPProviderError::emptyText(), "There is no image description to search for."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);
    // Equality takes in both the kind and the detail: the same kind with another name differs, and
    // so does the same name under another kind.
    EXPECT_EQ(TinyCLIPProviderError::missingResource("x"), TinyCLIPProviderError::missingResource("x"));
    EXPECT_FALSE(TinyCLIPProviderError::missingResource("x") == TinyCLIPProviderError::missingResource("y"));
    EXPECT_FALSE(TinyCLIPProviderError::missingResource("x") == TinyCLIPProviderError::unreadableImage("x"));
}

// A fresh home: no preference, no installed model.
class ModelPlaces : public ::testing::Test {
protected:
    fs::path data() const { return m_home / "data"; }
    // The place a model is expected under XDG_DATA_HOME, which m_data points at data() for the
    // length of the test.
    fs::path installed() const { return data() / "Tovrin" / "models" / "TinyCLIP"; }
    void prefer(const fs::path& folder) {
        // The store is asked for the file name, so the value lands where the store keeps that
        // domain. Its folder is the same one that m_config puts in XDG_CONFIG_HOME.
        const auto file = SettingsPreferencesStore(m_home / "config").fileOfDomain(kAppPreferencesDomain);
        // QSettings writes pending changes when it is destroyed, so the preference is on disk once
        // prefer returns.
        QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
        settings.setValue(kVisualSearchModelFolderPreferenceKey, QString::fromStdString(folder.string()));
    }
    static void install(const test::TinyCLIPModelFolder& model, const fs::path& folder) {
        // fs::copy creates the last folder of the target path but not the ones above it, so those
        // are made first.
        fs::create_directories(folder.parent_path());
        fs::copy(model.folder(), folder);
    }

    // Must stay the first member: members are initialised in order of declaration, and both
    // environment scopes below build their paths from it. They are also destroyed before it, while
    // the folder still exists.
    test::TempFolder m_home;
    test::ScopedEnvironment m_data{"XDG_DATA_HOME", data().string()};
    test::ScopedEnvironment m_config{"XDG_CONFIG_HOME", (m_home / "config").string()};
};

TEST_F(ModelPlaces, WithoutAFolderTheImageModelIsMissing) {
    EXPECT_EQ(TinyCLIPResourceSet::preferredFolder(), std::nullopt);
    const auto folders = TinyCLIPResourceSet::candidateFolders(std::nullopt);
    // An ASSERT, since the lines below index both entries.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], installed());
    // Only the last two names of the second candidate are checked, because the folders above them
    // are not set by this fixture.
    EXPECT_EQ(folders[1].filename(), "TinyCLIP");
    EXPECT_EQ(folders[1].parent_path().filename(), "models");
    // No candidate exists, so the error names the file that comes first in table order, the image
    // model.
    EXPECT_EQ(providerError([] { TinyCLIPResourceSet::locateDefault(std::nullopt); }),
              TinyCLIPProviderError::missingResource(kTinyCLIPImageModelFileName));
}

TEST_F(ModelPlaces, ThePreferredFolderComesFirstAndIsUsedWhole) {
    const test::TinyCLIPModelFolder model;
    install(model, installed());
    EXPECT_EQ(TinyCLIPResourceSet::locateDefault(std::nullopt), TinyCLIPResourceSet::inFolder(installed()));

    // A preferred folder that does not exist is passed over.
    prefer(m_home / "elsewhere");
    // preferredFolder reports the stored path even though nothing is there. Passing over it is the
    // work of locateDefault.
    ASSERT_EQ(TinyCLIPResourceSet::preferredFolder(), m_home / "elsewhere");
    EXPECT_EQ(TinyCLIPResourceSet::locateDefault(TinyCLIPResourceSet::preferredFolder()),
              TinyCLIPResourceSet::inFolder(installed()));

    // One that exists is the folder, even with a file missing that the
    // installed folder holds: files are never mixed.
    install(model, m_home / "elsewhere");
    // The installed folder is still complete, so a search that fell back file by file would
    // succeed here. The expected error shows that the choice is made once, for the whole folder.
    fs::remove(m_home / "elsewhere" / kTinyCLIPTokenizerFixturesFileName);
    EXPECT_EQ(providerError([] { TinyCLIPResourceSet::locateDefault(TinyCLIPResourceSet::preferredFolder()); }),
              TinyCLIPProviderError::missingResource(kTinyCLIPTokenizerFixturesFileName));
}

TEST(TinyCLIPResources, EachMissingFileIsNamedInTableOrder) {
    const char* names[] = {kTinyCLIPImageModelFileName, kTinyCLIPTextModelFileName, kTinyCLIPTokenizerFileName,
                           kTinyCLIPTokenizerFixturesFileName, kTinyCLIPResourceManifestFileName};
    // Round i removes file i and all after it. With i = 2 both towers remain while the tokenizer,
    // the fixtures and the manifest are gone, and the tokenizer must be named.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        // A new folder each round, so that the removals of one round do not reach the next.
        const test::TinyCLIPModelFolder model;
        for (std::size_t j = i; j < 5; ++j) fs::remove(model.file(names[j]));  // the first absent one is named
        test::FakeTowerRuntime runtime;
        // The constructor and locateDefault are held to the same answer, so a caller that builds
        // the resource set by hand gets the same check.
        EXPECT_EQ(providerError([&] { TinyCLIPEmbeddingProvider(model.resources(), runtime); }),
                  TinyCLIPProviderError::missingResource(names[i]));
        EXPECT_EQ(providerError([&] { TinyCLIPResourceSet::locateDefault(model.folder()); }),
                  TinyCLIPProviderError::missingResource(names[i]));
    }
}

TEST(TinyCLIPResources, UntrustedFilesAndFoldersAreRefused) {
    // Has to differ from the uid the test runs under, or the two ownership cases would change
    // nothing.
    const uid_t stranger = 4242;
    // Both write bits are covered, under one message: 0664 gives write to the group, while 0646
    // and 0757 give it to others only. The owner -1 in the chown calls leaves the group as it is.
    // The folder itself is held to the same rules as the files in it.
    const struct {
        const char* name;
        std::function<bool(const test::TinyCLIPModelFolder&)> spoil;  // false: this user cannot set it up
        std::string detail;
    } cases[] = {
        {"symlinked text tower",
         [](const auto& m) {
             // The tower is moved and linked back under its old name, so its bytes are still the
             // right ones and being a link is the only reason to refuse it.
             fs::rename(m.file(kTinyCLIPTextModelFileName), m.temp() / "text.pt");
             fs::create_symlink(m.temp() / "text.pt", m.file(kTinyCLIPTextModelFileName));
             return true;
         },
         std::string(kTinyCLIPTextModelFileName) + " is a symbolic link"},
        {"group-writable tokenizer", [](const auto& m) { return ::chmod(m.file(kTinyCLIPTokenizerFileName).c_str(), 0664) == 0; },
         std::string(kTinyCLIPTokenizerFileName) + " is writable by group or others"},
        {"world-writable image tower", [](const auto& m) { return ::chmod(m.file(kTinyCLIPImageModelFileName).c_str(), 0646) == 0; },
         std::string(kTinyCLIPImageModelFileName) + " is writable by group or others"},
        {"world-writable folder", [](const auto& m) { return ::chmod(m.folder().c_str(), 0757) == 0; },
         "the model folder is writable by group or others"},
        {"another user's fixtures",
         [stranger](const auto& m) { return ::chown(m.file(kTinyCLIPTokenizerFixturesFileName).c_str(), stranger, -1) == 0; },
         std::string(kTinyCLIPTokenizerFixturesFileName) + " belongs to another user"},
        {"another user's folder", [stranger](const auto& m) { return ::chown(m.folder().c_str(), stranger, -1) == 0; },
         "the model folder belongs to another user"},
        {"a folder in place of the manifest",
         [](const auto& m) {
             // The file has to go first, because a folder cannot be created under a name that is
             // taken.
             fs::remove(m.file(kTinyCLIPResourceManifestFileName));
             return fs::create_directory(m.file(kTinyCLIPResourceManifestFileName));
         },
         std::string(kTinyCLIPResourceManifestFileName) + " is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TinyCLIPModelFolder model;
        // chmod and chown report failure through errno, which the message prints. Keep other calls
        // from coming between spoil and that message.
        if (!c.spoil(model)) {
            // Giving a file away needs root (or CAP_CHOWN); every other case still runs.
            std::cout << "[  SKIPPED ] " << c.name << ": " << std::strerror(errno) << '\n';
            continue;
        }
        test::FakeTowerRuntime runtime;
        const auto error = providerError([&] { TinyCLIPEmbeddingProvider(model.resources(), runtime); });
        EXPECT_EQ(error, TinyCLIPProviderError::invalidModel(c.detail)) << error.what();
        // The refusal comes from the constructor, before the runtime is asked for a tower.
        EXPECT_TRUE(runtime.loads().empty());
    }
}

TEST(TinyCLIPResources, TheManifestIsReadAndChecked) {
    // Each entry changes one thing in the manifest and expects the exact detail. A size of 256 is
    // a number but the wrong one, while "224" is the right number as text and fails for its type.
    // A deviation of zero is refused because pixels are divided by it. Where a value has to match,
    // the text gives both the found and the expected one.
    const struct {
        const char* name;
        std::function<void(Json&)> change;
        std::string detail;
    } cases[] = {
        {"no source digest", [](Json& m) { m.erase("sourceCheckpointSHA256"); }, "TinyCLIPResources.json has no sourceCheckpointSHA256"},
        {"no image weights digest", [](Json& m) { m.erase("imageWeightsSHA256"); }, "TinyCLIPResources.json has no imageWeightsSHA256"},
        {"no tokenizer digest", [](Json& m) { m["files"].erase(kTinyCLIPTokenizerFileName); },
         std::string("TinyCLIPResources.json has no files.") + kTinyCLIPTokenizerFileName},
        {"short digest", [](Json& m) { m["textWeightsSHA256"] = "abc"; },
         "TinyCLIPResources.json: textWeightsSHA256 is not 64 hexadecimal digits"},
        {"another checkpoint", [](Json& m) { m["checkpoint"] = "TinyCLIP-ViT-8M-16-Text-3M-YFCC15M"; },
         "TinyCLIPResources.json: checkpoint is TinyCLIP-ViT-8M-16-Text-3M-YFCC15M; expected "
         "TinyCLIP-ViT-39M-16-Text-19M-YFCC15M"},
        {"another layout", [](Json& m) { m["image"]["layout"] = "NHWC-uint8-BGR"; },
         "TinyCLIPResources.json: image.layout is NHWC-uint8-BGR; expected NCHW-float32-RGB"},
        {"image size 256", [](Json& m) { m["image"]["size"] = 256; }, "image input is not 224 x 224"},
        {"image size as text", [](Json& m) { m["image"]["size"] = "224"; }, "TinyCLIPResources.json: image.size is not an integer"},
        {"context length 76", [](Json& m) { m["text"]["contextLength"] = 76; }, "text context length 76; expected 77"},
        {"float input ids", [](Json& m) { m["text"]["inputType"] = "float32"; },
         "TinyCLIPResources.json: text.inputType is float32; expected int32 or int64"},
        {"dimension 768", [](Json& m) { m["dimension"] = 768; }, "TinyCLIPResources.json: dimension is 768; expected 512"},
        {"zero deviation", [](Json& m) { m["image"]["std"] = {0.2, 0.0, 0.2}; },
         "TinyCLIPResources.json: image.std is not three positive numbers"},
        {"two means", [](Json& m) { m["image"]["mean"] = {0.5, 0.5}; }, "TinyCLIPResources.json: image.mean is not three numbers"},
        {"no text section", [](Json& m) { m.erase("text"); }, "TinyCLIPResources.json has no text"},
        {"not an object", [](Json& m) { m = Json::array({1, 2}); }, "TinyCLIPResources.json is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TinyCLIPModelFolder model;
        // Has to run before the provider is made, because the manifest is read and checked during
        // construction.
        model.writeManifest(c.change);
        test::FakeTowerRuntime runtime;
        EXPECT_EQ(providerError([&] { TinyCLIPEmbeddingProvider(model.resources(), runtime); }),
                  TinyCLIPProviderError::invalidModel(c.detail));
    }

    const test::TinyCLIPModelFolder model;
    model.writeManifest([](Json& m) {
        // All six numbers are sums of powers of two, so they pass from JSON to float without
        // rounding and the arrays below can be compared exactly.
        m["image"]["mean"] = {0.5, 0.25, 0.125};
        m["image"]["std"] = {0.5, 0.5, 0.25};
        // The input type is the one optional entry exercised here: without it the ids are int32,
        // as the check below shows.
        m["text"].erase("inputType");
    });
    const auto manifest = TinyCLIPResourceManifest::read(model.resources());
    EXPECT_EQ(manifest.mean, (std::array<float, 3>{0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(manifest.deviation, (std::array<float, 3>{0.5f, 0.5f, 0.25f}));
    EXPECT_EQ(manifest.textInputType, TinyCLIPResourceManifest::TextInputType::int32);
    EXPECT_EQ(manifest.imageWeightsSHA256, std::string(64, 'b'));  // digests are kept lower-case
    // The tokenizer digest in the manifest is that of the file's bytes, which is what the digest
    // tests further down build on.
    EXPECT_EQ(manifest.tokenizerSHA256, test::fileSHA256(model.file(kTinyCLIPTokenizerFileName)));
}

TEST(TinyCLIPEmbeddingProvider, TheRecipeNamesTheManifestsDigests) {
    const test::TinyCLIPModelFolder model;
    test::FakeTowerRuntime runtime;
    const TinyCLIPEmbeddingProvider provider(model.resources(), runtime);
    // Spelled out in full, so that a change of wording, order or digest shows up as another
    // embedding space. The source and weights digests are the manifest's filler values of 64
    // letters, and the other three are those of the files in the folder.
    const std::string expected =
        "tinyclip-visual|checkpoint=TinyCLIP-ViT-39M-16-Text-19M-YFCC15M|source-sha256=" + std::string(64, 'a') +
        "|image-model-sha256=" + test::fileSHA256(model.file(kTinyCLIPImageModelFileName)) +
        "|image-weights-sha256=" + std::string(64, 'b') +
        "|text-model-sha256=" + test::fileSHA256(model.file(kTinyCLIPTextModelFileName)) +
        "|text-weights-sha256=" + std::string(64, 'c') +
        "|tokenizer-sha256=" + test::fileSHA256(model.file(kTinyCLIPTokenizerFileName)) +
        "|preprocess=display-oriented-srgb-black-alpha-short-side-integer-center-qt-smooth-rgb-nchw-v1"
        "|decode-max-pixel=1024|dimension=512|normalize=float32-l2|recipe=v1";
    EXPECT_EQ(provider.embeddingSpace(), EmbeddingSpaceIdentity::make(expected, 512));
    EXPECT_TRUE(runtime.loads().empty());  // construction loads nothing
}

TorchScriptOutputs floats(std::vector<std::vector<float>> tensors, std::size_t others = 0) {
    TorchScriptOutputs outputs;
    for (auto& values : tensors) {
        // Read before values is moved from in the next line. The vectors are the function's own
        // copy, so moving them leaves the caller's data alone.
        const auto n = std::int64_t(values.size());
        outputs.tensors.push_back({{1, n}, std::move(values)});
    }
    // Counts results that are not tensors. A tower with one good tensor and one such value must
    // still be refused.
    outputs.otherValues = others;
    return outputs;
}

TEST(TinyCLIPEmbeddingProvider, OutputsBecomeUnitVectorsOrFail) {
    const auto space = EmbeddingSpaceIdentity::make("tinyclip-test", 512);
    std::vector<float> ramp(512);
    // The values run from -100 to 411, so negative numbers and a zero pass through the
    // normalisation as well.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) - 100.0f;
    const auto result = TinyCLIPEmbeddingProvider::vectorFromOutputs(floats({ramp}), "image embedding", "image.pt", space);
    double squares = 0;
    for (const float v : ramp) squares += double(v) * double(v);
    // The sum and the root are taken in double, and only the factor is rounded to float. The
    // comparison below is exact, so the provider has to round at the same points; summing in float
    // could differ in the last bit.
    const auto factor = float(1.0 / std::sqrt(squares));
    ASSERT_EQ(result.values.size(), 512u);
    for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(result.values[i], ramp[i] * factor) << i;
    EXPECT_EQ(result.space, space);

    // Integer outputs are read as floats.
    TorchScriptOutputs ints;
    // This shape has no leading 1, unlike those from floats, and is accepted too. With 512 threes
    // each value becomes 3 / sqrt(9 * 512), which is 1 / sqrt(512) or about 0.0442.
    ints.tensors.push_back({{512}, std::vector<std::int64_t>(512, 3)});
    EXPECT_NEAR(TinyCLIPEmbeddingProvider::vectorFromOutputs(ints, "o", "m.pt", space).values[7], 1.0 / std::sqrt(512.0), 1e-7);

    // Returns a callable for providerError to run. It holds its own copy of the outputs, because
    // the parameter is gone by the time it is called; space is held by reference and outlives it.
    const auto fails = [&space](TorchScriptOutputs outputs) {
        return [&space, outputs] { TinyCLIPEmbeddingProvider::vectorFromOutputs(outputs, "image embedding", "image.pt", space); };
    };
    // With no tensor at all the prediction is missing, whether or not there are other values. As
    // soon as there is a tensor, anything beside it is a fault of the model's shape.
    EXPECT_EQ(providerError(fails(floats({}))), TinyCLIPProviderError::missingPrediction("image embedding"));
    EXPECT_EQ(providerError(fails(floats({}, 1))), TinyCLIPProviderError::missingPrediction("image embedding"));
    const auto oneVector = TinyCLIPProviderError::invalidModel("image.pt must have one expected input and one vector output");
    EXPECT_EQ(providerError(fails(floats({ramp, ramp}))), oneVector);
    EXPECT_EQ(providerError(fails(floats({ramp}, 1))), oneVector);

    // These throw EmbeddingVectorError, so providerError cannot catch them. The count is checked
    // against the space's 512. A NaN or an infinity makes the magnitude useless for dividing, and
    // it is reported just as all zeros are.
    const struct {
        const char* name;
        std::vector<float> values;
        EmbeddingVectorError error;
    } vectorCases[] = {
        {"511 values", std::vector<float>(511, 1.0f), EmbeddingVectorError::dimensionMismatch(512, 511)},
        {"all zeros", std::vector<float>(512, 0.0f), EmbeddingVectorError::zeroMagnitude()},
        {"a NaN", [] { auto v = std::vector<float>(512, 1.0f); v[3] = std::nanf(""); return v; }(), EmbeddingVectorError::zeroMagnitude()},
        {"an infinity", [] { auto v = std::vector<float>(512, 1.0f); v[500] = INFINITY; return v; }(), EmbeddingVectorError::zeroMagnitude()},
    };
    for (const auto& c : vectorCases) {
        SCOPED_TRACE(c.name);
        try {
            // The second pair of parentheses runs the callable that fails returned.
            fails(floats({c.values}))();
            ADD_FAILURE() << "no error";
        } catch (const EmbeddingVectorError& e) {
            EXPECT_EQ(e, c.error) << e.what();
        }
    }
}

// The provider over placeholder towers answered by the fake runtime.
class FakeTowers : public ::testing::Test {
protected:
    // Called in the test body and not in the fixture, so a test can first change files, the
    // manifest or the runtime's answers. The manifest is read here, so a later writeManifest would
    // not reach this provider.
    std::unique_ptr<TinyCLIPEmbeddingProvider> make() {
        return std::make_unique<TinyCLIPEmbeddingProvider>(m_model.resources(), m_runtime);
    }
    static QImage picture(int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    // Both outlive the provider, which is local to the test body and goes on using the runtime and
    // the files after construction.
    test::TinyCLIPModelFolder m_model;
    test::FakeTowerRuntime m_runtime;
};

TEST_F(FakeTowers, EachTowerLoadsOnceOnFirstUseAfterAProbe) {
    auto provider = make();
    const auto first = provider->embedImage(picture(50, 80, Qt::red));
    const auto second = provider->embedImage(picture(50, 80, Qt::red));
    EXPECT_EQ(first, second);
    // Two calls but one load. The text tower is absent because no text has been embedded yet.
    EXPECT_EQ(m_runtime.loads(), std::vector<std::string>{"image tower"});
    const auto forwards = m_runtime.forwards();
    ASSERT_EQ(forwards.size(), 3u);  // the probe, then two pictures
    // The first index picks the forward and the second its input. The probe has the same shape as
    // a real picture, so a tower that cannot take this shape fails while loading.
    EXPECT_EQ(forwards[0][0].shape, (std::vector<std::int64_t>{1, 3, 224, 224}));
    // The probe is all zeros, 3 * 224 * 224 = 150528 floats.
    EXPECT_EQ(std::get<std::vector<float>>(forwards[0][0].values), std::vector<float>(3 * 224 * 224, 0.0f));
    EXPECT_EQ(forwards[1][0].shape, (std::vector<std::int64_t>{1, 3, 224, 224}));

    const auto text = provider->embedText("  a red barn\n");
    EXPECT_EQ(m_runtime.loads(), (std::vector<std::string>{"image tower", "text tower"}));
    // back() is the latest forward, the description's own; the text tower's probe came before it.
    const TorchScriptTensor ids = m_runtime.forwards().back()[0];
    EXPECT_EQ(ids.shape, (std::vector<std::int64_t>{1, 77}));
    // Built from the same mini tokenizer at length 77, so the expected ids come from the tokenizer
    // itself and not from a typed list.
    const TinyCLIPTokenizer tokenizer(TinyCLIPTokenizer::Assets::decode(test::miniFile(77)));
    EXPECT_EQ(std::get<std::vector<std::int32_t>>(ids.values), tokenizer.encode("a red barn"));  // trimmed, int32
    // Text and image vectors share one space, which is what lets a description be compared with
    // pictures.
    EXPECT_EQ(text.space, provider->embeddingSpace());
}

TEST_F(FakeTowers, TheManifestMayAskForInt64Ids) {
    m_model.writeManifest([](Json& m) { m["text"]["inputType"] = "int64"; });
    auto provider = make();
    provider->embedText("snow");
    // The loop takes in the probe as well: it must already use the id type the manifest asks for,
    // or a tower that accepts only int64 would be refused on loading.
    for (const auto& forward : m_runtime.forwards()) EXPECT_EQ(forward[0].values.index(), 0u) << "int64 ids";
}

TEST_F(FakeTowers, BlankDescriptionsUndecodableFilesAndEmptyPicturesFail) {
    auto provider = make();
    // The last text is made of a no-break space, a line separator and an ideographic space, so a
    // trim that knew only the ASCII blanks would let it through.
    for (const char* blank : {"", " \n\t ", "\u00A0\u2028\u3000"})
        EXPECT_EQ(providerError([&] { provider->embedText(blank); }), TinyCLIPProviderError::emptyText());
    // This call succeeds and loads the text tower, which is why the last check of this test
    // expects exactly that one load.
    provider->embedText(" \n x \n");  // a letter is enough

    const auto notAnImage = m_model.temp() / "notes.txt";
    std::ofstream(notAnImage) << "plain text";
    // The error carries the file name without its folders. A file that is absent gets the same
    // kind of error as one that cannot be decoded.
    EXPECT_EQ(providerError([&] { provider->embedImage(notAnImage); }), TinyCLIPProviderError::unreadableImage("notes.txt"));
    EXPECT_EQ(providerError([&] { provider->embedImage(m_model.temp() / "gone.png"); }),
              TinyCLIPProviderError::unreadableImage("gone.png"));
    // A null picture has no file to name, so it gets an error of its own kind.
    EXPECT_EQ(providerError([&] { provider->embedImage(QImage()); }), TinyCLIPProviderError::imageConversionFailed());
    EXPECT_TRUE(m_runtime.loads() == std::vector<std::string>{"text tower"}) << "no image tower for pictures that failed";
}

TEST_F(FakeTowers, ATowerOfAnotherShapeIsRefusedAndNotKept) {
    // Each vector would pass alone, so the number of outputs is the only thing wrong. The answers
    // are replaced while the provider lives, and the same provider meets all three.
    m_runtime.setAnswer([](const std::string&, const std::vector<TorchScriptTensor>&) {
        return floats({std::vector<float>(512, 1.0f), std::vector<float>(512, 1.0f)});
    });
    auto provider = make();
    const auto twoOutputs = TinyCLIPProviderError::invalidModel(std::string(kTinyCLIPImageModelFileName) +
                                                                " must have one expected input and one vector output");
    EXPECT_EQ(providerError([&] { provider->embedImage(picture(4, 4, Qt::blue)); }), twoOutputs);
    // One vector, but a value short. While loading, this is an incompatible model, whereas
    // vectorFromOutputs alone reports a dimension mismatch for the same output.
    m_runtime.setAnswer([](const std::string&, const std::vector<TorchScriptTensor>&) { return floats({std::vector<float>(511, 1.0f)}); });
    EXPECT_EQ(providerError([&] { provider->embedImage(picture(4, 4, Qt::blue)); }),
              TinyCLIPProviderError::invalidModel(std::string(kTinyCLIPImageModelFileName) + " output is not 512-dimensional"));
    m_runtime.setAnswer(test::FakeTowerRuntime::vectorFor);
    provider->embedImage(picture(4, 4, Qt::blue));
    // Two loads were refused and the third was kept. Had a refused tower been kept, the later
    // calls would not have loaded again.
    EXPECT_EQ(m_runtime.loads().size(), 3u);  // nothing failed was kept
}

TEST_F(FakeTowers, EveryFileIsHashedBeforeItsFirstUse) {
    // Only the files change. The manifest keeps the digests of the earlier bytes, which is what
    // makes both calls fail.
    m_model.writeFile(kTinyCLIPImageModelFileName, "another image tower");
    // An indent of 2 gives the same JSON in other bytes. The tokenizer would decode and work, so
    // only a digest over the bytes can tell the two apart.
    m_model.writeFile(kTinyCLIPTokenizerFileName, test::miniFile(77).dump(2));
    auto provider = make();  // construction hashes nothing
    EXPECT_EQ(providerError([&] { provider->embedImage(picture(4, 4, Qt::blue)); }),
              TinyCLIPProviderError::invalidModel(std::string(kTinyCLIPImageModelFileName) + " digest does not match the manifest"));
    // The tokenizer fails first, so the text tower is never loaded.
    EXPECT_EQ(providerError([&] { provider->embedText("cat"); }),
              TinyCLIPProviderError::invalidModel(std::string(kTinyCLIPTokenizerFileName) + " digest does not match the manifest"));
    EXPECT_TRUE(m_runtime.loads().empty());
}

TEST_F(FakeTowers, ATokenizerOfAnotherContextLengthIsRefused) {
    m_model.writeFile(kTinyCLIPTokenizerFileName, test::miniFile(64).dump());
    // Rewritten after the tokenizer so that the digests agree again. Otherwise the digest check
    // would fail first and the context length would never be looked at.
    m_model.writeManifest();
    auto provider = make();
    EXPECT_EQ(providerError([&] { provider->embedText("cat"); }), TinyCLIPProviderError::invalidModel("text context length 64; expected 77"));
    // The length is compared before the text tower is loaded.
    EXPECT_TRUE(m_runtime.loads().empty());
}

TEST_F(FakeTowers, AfterReleaseTheFilesAreReadAgain) {
    auto provider = make();
    const auto before = provider->embedText("red barn");
    provider->embedImage(picture(8, 8, Qt::green));
    // Changed on disk while loaded: nothing is read again until a release.
    m_model.writeFile(kTinyCLIPTokenizerFileName, test::miniFile(77).dump(2));
    // The loaded tokenizer goes on being used although the bytes on disk no longer match the
    // manifest.
    EXPECT_EQ(provider->embedText("red barn"), before);
    provider->releaseModels();
    // The release dropped the tokenizer as well as the towers, so it is read and hashed again, and
    // the indented file from above is now refused.
    EXPECT_EQ(providerError([&] { provider->embedText("red barn"); }),
              TinyCLIPProviderError::invalidModel(std::string(kTinyCLIPTokenizerFileName) + " digest does not match the manifest"));
    // Without the indent these are the bytes the manifest was made for, and the same provider
    // recovers without being built anew.
    m_model.writeFile(kTinyCLIPTokenizerFileName, test::miniFile(77).dump());
    EXPECT_EQ(provider->embedText("red barn"), before);
    provider->embedImage(picture(8, 8, Qt::green));
    // Each tower appears once before and once after the release. The refused call in between adds
    // nothing, because it stopped at the tokenizer.
    EXPECT_EQ(m_runtime.loads(), (std::vector<std::string>{"text tower", "image tower", "text tower", "image tower"}));
}

TEST_F(FakeTowers, ReleaseDoesNotWaitForARunningForward) {
    // Two signals: entered tells the test that the forward is running, and proceed lets that
    // forward finish.
    std::promise<void> entered;
    std::promise<void> proceed;
    std::shared_future<void> proceeding = proceed.get_future().share();
    // Atomic because the answer runs on the picture's thread and on the test's own.
    std::atomic<int> calls{0};
    m_runtime.setAnswer([&](const std::string& program, const std::vector<TorchScriptTensor>& inputs) {
        // Calls 1 and 2 are the image tower's probe and the picture; the text tower's calls come
        // later as 3 and 4 and pass straight through. The exact comparison also matters because a
        // promise can be set only once.
        if (++calls == 2) {  // the picture's forward, after the probe
            entered.set_value();
            proceeding.wait();
        }
        return test::FakeTowerRuntime::vectorFor(program, inputs);
    });
    auto provider = make();
    // The async policy is needed: a deferred call would not start until get, and the wait in the
    // next line would never end.
    auto running = std::async(std::launch::async, [&] { return provider->embedImage(picture(6, 6, Qt::red)); });
    // Makes sure that the release falls in the middle of a forward and not before it.
    entered.get_future().wait();
    provider->releaseModels();  // returns while the forward holds its own tower
    // A whole text call, with its load, gets through while the picture's forward is still held up,
    // so that forward cannot be keeping a lock these calls need.
    provider->embedText("cat");
    // Must come before running.get(), which would otherwise wait for a forward that is itself
    // waiting for this signal.
    proceed.set_value();
    EXPECT_EQ(running.get().space, provider->embeddingSpace());
    // The image tower is listed once: the interrupted picture finished on the tower it had and did
    // not load another.
    EXPECT_EQ(m_runtime.loads(), (std::vector<std::string>{"image tower", "text tower"}));
}

TEST_F(FakeTowers, AStopRequestedBeforehandEndsTheCall) {
    auto provider = make();
    std::stop_source stop;
    // The stop is requested before either call, so both must notice it ahead of loading, hashing
    // or running anything in the runtime.
    stop.request_stop();
    EXPECT_THROW(provider->embedImage(picture(3, 3, Qt::red), stop.get_token()), CancellationError);
    EXPECT_THROW(provider->embedText("cat", stop.get_token()), CancellationError);
    EXPECT_TRUE(m_runtime.loads().empty());
}

}  // namespace
}  // namespace tovrin
