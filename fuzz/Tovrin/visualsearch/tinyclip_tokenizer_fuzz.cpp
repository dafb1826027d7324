// The TinyCLIP tokenizer of a user-installed model: its tokenizer file read
// from any bytes, and any text encoded with it; or a tokenizer made from
// vocabulary and merge lines of the input with the model's pattern (or one of
// the input), so the byte-pair merges are reached.
// Input, file form: 0, the file, a NUL, the text. Made form: 1, flags,
// context length, the pattern, the vocabulary lines, the merge lines, each
// ended by a NUL, then the text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/visualsearch/tinyclip_tokenizer.h"

#include <optional>
#include <string>

using namespace tovrin;

namespace {

const char* const kModelPattern = R"('s|'t|'re|'ve|'m|'ll|'d|\p{L}+|\p{N}|[^\s\p{L}\p{N}]+)";

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<TinyCLIPTokenizer::Assets> fromFile(std::string_view file) {
    try {
        return TinyCLIPTokenizer::Assets::decode(json::parse(file));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

TinyCLIPTokenizer::Assets made(fuzz::Input& input) {
    TinyCLIPTokenizer::Assets assets;
    const std::uint8_t flags = input.byte();
    assets.contextLength = std::int32_t(input.byte() % 80);
    const std::string_view pattern = input.text();
    assets.pattern = (flags & 1) ? std::string(pattern) : kModelPattern;
    assets.endOfWordSuffix = (flags & 2) ? "</w>" : "";
    std::int32_t id = 3;
    for (auto& token : lines(input.text())) assets.vocab.emplace(std::move(token), id++);
    assets.merges = lines(input.text());
    assets.startOfTextID = 1;
    assets.endOfTextID = 2;
    return assets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::optional<TinyCLIPTokenizer::Assets> assets;
    if (input.choice(2) == 0)
        assets = fromFile(input.text());
    else
        assets = made(input);
    if (!assets) return 0;
    const std::string_view text = input.rest();

    std::optional<TinyCLIPTokenizer> tokenizer;
    try {
        tokenizer.emplace(*assets);
    } catch (const TinyCLIPTokenizer::Failure& failure) {
        TOVRIN_FUZZ_CHECK(*failure.what() != '\0');
        return 0;
    }
    const auto encoding = tokenizer->encodeWithTokens(text);
    const auto length = std::size_t(assets->contextLength);
    TOVRIN_FUZZ_CHECK(encoding.ids.size() == length && encoding.ids.front() == assets->startOfTextID);
    TOVRIN_FUZZ_CHECK(encoding.tokens.size() <= length - 2);
    for (std::size_t i = 0; i < encoding.tokens.size(); ++i) {
        const auto it = assets->vocab.find(encoding.tokens[i]);
        TOVRIN_FUZZ_CHECK(it != assets->vocab.end() && encoding.ids[i + 1] == it->second);
    }
    for (std::size_t i = encoding.tokens.size() + 1; i < length; ++i) TOVRIN_FUZZ_CHECK(encoding.ids[i] == assets->endOfTextID);
    TOVRIN_FUZZ_CHECK(tokenizer->encode(text) == encoding.ids);
    return 0;
}
