// tovrin-dev visual tokenize: encode a text with an installed TinyCLIP
// tokenizer file, or check the file against a fixtures file of expected ids.

#include "command_registry.h"

#include "Tovrin/visualsearch/tinyclip_tokenizer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovrin::dev {
namespace {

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

// [{"text": "...", "ids": [...]}, ...]; prints the first mismatch or the count checked.
int checkFixtures(const TinyCLIPTokenizer& tokenizer, const std::string& path) {
    const Json fixtures = readJsonFile(path);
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
                expected.push_back(static_cast<std::int32_t>(id.get<std::int64_t>()));
            }
        } catch (const json::DecodingError& e) {
            throw CommandError(path + ": fixture " + std::to_string(index) + ": " + e.what());
        }
        const auto encoding = tokenizer.encodeWithTokens(text);
        if (encoding.ids != expected) {
            printJson({{"mismatch",
                        {{"index", index}, {"text", text}, {"expected", expected}, {"ids", encoding.ids},
                         {"tokens", encoding.tokens}}}});
            return 1;
        }
        index++;
    }
    printJson({{"checked", index}});
    return 0;
}

TOVRIN_DEV_COMMAND("visual tokenize", "Encode TEXT with a TinyCLIP tokenizer file, or check it against --fixtures", {},
                   [](Arguments& a) {
                       const TinyCLIPTokenizer tokenizer = loadTokenizer(a.required("tokenizer"));
                       if (auto fixtures = a.value("fixtures")) {
                           if (!a.positional().empty()) throw CommandError("give either TEXT or --fixtures, not both");
                           return checkFixtures(tokenizer, *fixtures);
                       }
                       if (a.positional().size() != 1) throw CommandError("expected one TEXT to encode");
                       const auto encoding = tokenizer.encodeWithTokens(a.positional().front());
                       printJson({{"ids", encoding.ids}, {"tokens", encoding.tokens}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
