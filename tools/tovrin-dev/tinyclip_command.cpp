// tovrin-dev visual tokenize: encode a text with an installed TinyCLIP
// tokenizer file, or check the file against a fixtures file of expected ids.
// tovrin-dev visual model status|check|embed-image|embed-text: the TinyCLIP
// provider on the installed model folder (or --folder DIR), or the
// automation fixture (--provider fixture|fixture-slow).

#include "command_registry.h"

#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"
#include "Tovrin/visualsearch/tinyclip_tokenizer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::dev {
namespace {

// Turns both kinds of tokenizer failure into a CommandError. Decoding errors get the path in
// front, as they speak of the JSON alone; errors from readJsonFile pass through, because that call
// stands outside the try.
TinyCLIPTokenizer loadTokenizer(const std::string& path) {
    const Json file = readJsonFile(path);
    try {
        return TinyCLIPTokenizer(TinyCLIPTokenizer::Assets::decode(file));
    } catch (const json::DecodingError& e) {
        throw CommandError(path + ": " + e.what());
    } catch (const TinyCLIPTokenizer::Failure& failure) {
        throw CommandError(failure.what());
    }
}

// [{"text": "...", "ids": [...]}, ...]: the first mismatch, or null when every
// fixture matches (count says how many were checked).
Json firstFixtureMismatch(const TinyCLIPTokenizer& tokenizer, const Json& fixtures, const std::string& path, std::size_t& count) {
    // An empty array passes this check and ends as a match with a count of 0.
    if (!fixtures.is_array()) throw CommandError(path + ": expected an array of fixtures");
    std::size_t index = 0;
    for (const Json& fixture : fixtures) {
        std::string text;
        std::vector<std::int32_t> expected;
        try {
            text = json::requireString(fixture, "text");
            const Json& ids = json::require(fixture, "ids");
            if (!ids.is_array()) throw json::DecodingError("\"ids\" is not an array");
            for (const Json& id : ids) {
                // Out-of-range ids must not wrap into a false match.
                if (!id.is_number_integer() || (id.is_number_unsigned() && id.get<std::uint64_t>() > INT32_MAX) ||
                    (!id.is_number_unsigned() && (id.get<std::int64_t>() < INT32_MIN || id.get<std::int64_t>() > INT32_MAX)))
                    throw json::DecodingError("\"ids\" holds a value that is not a 32-bit integer");
                // The range check above has to come first: 4294967301 is 2^32 + 5, and this cast
                // would turn it into 5, which could equal a real id.
                expected.push_back(static_cast<std::int32_t>(id.get<std::int64_t>()));
            }
        } catch (const json::DecodingError& e) {
            // Names the fixture by its index from 0, the same numbering the mismatch report uses.
            throw CommandError(path + ": fixture " + std::to_string(index) + ": " + e.what());
        }
        const auto encoding = tokenizer.encodeWithTokens(text);
        // Compares order and length too, so a missing or extra id at the end is a mismatch. The
        // tokens are reported beside the ids to show where the text was split.
        if (encoding.ids != expected)
            return {{"index", index}, {"text", text}, {"expected", expected}, {"ids", encoding.ids}, {"tokens", encoding.tokens}};
        index++;
    }
    // Written when all fixtures match; after a mismatch the caller's count stays as it was.
    count = index;
    return nullptr;
}

// Prints the first mismatch or the count checked.
int checkFixtures(const TinyCLIPTokenizer& tokenizer, const std::string& path) {
    std::size_t count = 0;
    const Json mismatch = firstFixtureMismatch(tokenizer, readJsonFile(path), path, count);
    if (!mismatch.is_null()) {
        printJson({{"mismatch", mismatch}});
        return 1;
    }
    printJson({{"checked", count}});
    return 0;
}

TOVRIN_DEV_COMMAND("visual tokenize", "Encode TEXT with a TinyCLIP tokenizer file, or check it against --fixtures", {},
                   [](Arguments& a) {
                       const TinyCLIPTokenizer tokenizer = loadTokenizer(a.required("tokenizer"));
                       if (auto fixtures = a.value("fixtures")) {
                           // With --fixtures the texts come from the file, so a TEXT beside it is
                           // refused instead of being ignored.
                           if (!a.positional().empty()) throw CommandError("give either TEXT or --fixtures, not both");
                           return checkFixtures(tokenizer, *fixtures);
                       }
                       if (a.positional().size() != 1) throw CommandError("expected one TEXT to encode");
                       const auto encoding = tokenizer.encodeWithTokens(a.positional().front());
                       printJson({{"ids", encoding.ids}, {"tokens", encoding.tokens}});
                       return 0;
                   });

// An empty result means that no folder was named, and the provider then finds the model by itself.
std::optional<TinyCLIPResourceSet> chosenResources(const Arguments& a) {
    if (const auto folder = a.value("folder")) return TinyCLIPResourceSet::inFolder(*folder);
    return std::nullopt;
}

Json resourcesJson(const TinyCLIPResourceSet& resources) {
    Json files = Json::array();
    for (const auto* file : resources.files()) files.push_back(file->string());
    // The folder is taken from the image model's path, and the other files are listed with their
    // own full paths.
    return {{"folder", resources.imageModelURL.parent_path().string()}, {"files", files}};
}

// The folders looked at, and whether the default lookup found one.
Json candidatesJson(const Arguments& a) {
    // A folder named on the command line replaces the default search, so it is the single
    // candidate.
    if (const auto folder = a.value("folder")) return Json::array({*folder});
    Json folders = Json::array();
    for (const auto& folder : TinyCLIPResourceSet::candidateFolders(TinyCLIPResourceSet::preferredFolder()))
        folders.push_back(folder.string());
    return folders;
}

// The norm is worked out from the values printed, not taken from the provider, so the output
// itself shows whether the vector has unit length: 0.6 and 0.8 give 0.36 + 0.64 and a norm of 1.
Json embeddingJson(const NormalizedEmbedding& embedding) {
    double squares = 0;
    Json values = Json::array();
    for (const float v : embedding.values) {
        // Summed in double, which loses less than float over many values. A float fits a double
        // exactly, so the conversion changes no value.
        squares += double(v) * double(v);
        values.push_back(double(v));
    }
    return {{"recipeIdentifier", embedding.space.recipeIdentifier},
            {"dimension", embedding.space.dimension},
            {"norm", std::sqrt(squares)},
            {"vector", values}};
}

// Chooses the real provider or the fixture with one of its two delays. --folder has an effect with
// tinyclip alone; the fixtures are built without it.
std::unique_ptr<VisualSearchEmbeddingProviding> makeProvider(const Arguments& a) {
    const std::string kind = a.value("provider").value_or("tinyclip");
    if (kind == "fixture")
        return std::make_unique<UITestVisualSearchEmbeddingProvider>(UITestVisualSearchEmbeddingProvider::kControlledDelay);
    if (kind == "fixture-slow")
        return std::make_unique<UITestVisualSearchEmbeddingProvider>(UITestVisualSearchEmbeddingProvider::kControlledSlowDelay);
    // Checked before the real provider is built, so a mistyped name is reported instead of falling
    // back to tinyclip.
    if (kind != "tinyclip") throw CommandError("--provider is tinyclip, fixture or fixture-slow");
    return std::make_unique<TinyCLIPEmbeddingProvider>(chosenResources(a));
}

TOVRIN_DEV_COMMAND("visual model status",
                   "The installed TinyCLIP model: folder, files, recipe identifier, available [--folder DIR]", {},
                   [](Arguments& a) {
                       // Building the provider is the test itself: when it throws, the model
                       // counts as unavailable. That is an answer to the question asked, so the
                       // command still returns 0 and prints the folders searched with the reason.
                       try {
                           const TinyCLIPEmbeddingProvider provider(chosenResources(a));
                           Json out = resourcesJson(provider.resources());
                           out["recipeIdentifier"] = provider.embeddingSpace().recipeIdentifier;
                           out["available"] = true;
                           printJson(out);
                       } catch (const TinyCLIPProviderError& e) {
                           printJson({{"candidates", candidatesJson(a)}, {"available", false}, {"error", e.what()}});
                       }
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual model check",
                   "Load both TinyCLIP towers and the tokenizer and check the tokenizer fixtures [--folder DIR]", {},
                   [](Arguments& a) {
                       // Outside any try, unlike in "visual model status": a model that cannot be
                       // used ends this command with the provider's error.
                       TinyCLIPEmbeddingProvider provider(chosenResources(a));
                       // The tokenizer against its fixtures first: it needs no runner.
                       const auto& fixturesFile = provider.resources().tokenizerFixturesURL;
                       // Parsed without exceptions: malformed JSON gives a discarded value, which
                       // is not an array, so firstFixtureMismatch refuses it with the file's path
                       // in the message. The expected SHA-256 comes from the provider's manifest.
                       const Json fixtures = Json::parse(
                           readVerifiedTinyCLIPFile(fixturesFile, provider.manifest().tokenizerFixturesSHA256), nullptr, false);
                       const TinyCLIPTokenizer tokenizer(TinyCLIPTokenizer::Assets::decode(Json::parse(
                           readVerifiedTinyCLIPFile(provider.resources().tokenizerURL, provider.manifest().tokenizerSHA256))));
                       std::size_t count = 0;
                       const Json mismatch = firstFixtureMismatch(tokenizer, fixtures, fixturesFile.string(), count);
                       if (!mismatch.is_null()) {
                           // The full mismatch goes out as JSON first, since the error below names
                           // just the file and the fixture's index.
                           printJson({{"mismatch", mismatch}});
                           throw CommandError(TinyCLIPProviderError::invalidModel(
                                                  "the tokenizer does not give the ids of " +
                                                  fixturesFile.filename().string() + " for fixture " +
                                                  std::to_string(mismatch["index"].get<std::size_t>()))
                                                  .what());
                       }
                       // Loaded last, so a tokenizer that fails its fixtures ends the command
                       // before the models are loaded. "loaded" can be set to true without a test
                       // because a failure here leaves by an exception.
                       provider.loadModels();
                       Json out = resourcesJson(provider.resources());
                       out["recipeIdentifier"] = provider.embeddingSpace().recipeIdentifier;
                       out["fixturesChecked"] = count;
                       out["loaded"] = true;
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("visual model embed-image",
                   "One image file's normalised embedding [--provider tinyclip|fixture|fixture-slow] [--folder DIR] FILE",
                   {}, [](Arguments& a) {
                       // The count is checked before makeProvider runs, so a wrong call fails
                       // without a model being opened.
                       if (a.positional().size() != 1) throw CommandError("visual model embed-image takes one FILE");
                       // The temporary provider lives until the end of this whole statement, so it
                       // is still there while the embedding is turned into JSON and printed.
                       printJson(embeddingJson(makeProvider(a)->embedImage(std::filesystem::path(a.positional().front()))));
                       return 0;
                   });

// Prints the same fields as "visual model embed-image", so the recipe identifier and dimension of
// a text and an image can be compared before their vectors are.
TOVRIN_DEV_COMMAND("visual model embed-text",
                   "One description's normalised embedding [--provider tinyclip|fixture|fixture-slow] [--folder DIR] TEXT",
                   {}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("visual model embed-text takes one TEXT");
                       printJson(embeddingJson(makeProvider(a)->embedText(a.positional().front())));
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
