// The WordPiece tokenizer of a user-installed text model: its vocabulary
// file read from any bytes, and any text (UTF-8, or raw UTF-16 units with lone
// surrogates) tokenized with every combination of its folding options.
// Input: option bits, the vocabulary, a NUL, the text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/embeddings/wordpiece_tokenizer.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t bits = input.byte();
    const std::size_t maximumTokens = input.byte();
    std::string vocabulary(input.text());
    // Mostly a vocabulary with its special tokens, so the text is reached.
    if (bits & 4) vocabulary += "\n[UNK]\n[CLS]\n[SEP]\n";
    std::u16string text;
    const std::string_view rest = input.rest();
    if (bits & 8) {
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
            text.push_back(char16_t(std::uint8_t(rest[i]) | std::uint8_t(rest[i + 1]) << 8));
    } else {
        const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(rest.data(), std::int32_t(rest.size())));
        text.assign(reinterpret_cast<const char16_t*>(unicode.getBuffer()), std::size_t(unicode.length()));
    }

    WordPieceOptions options;
    options.lowercase = bits & 1;
    options.stripAccents = bits & 2;
    if (bits & 16) options.maximumWordLength = 3;
    std::optional<WordPieceTokenizer> tokenizer;
    try {
        tokenizer = WordPieceTokenizer::make(vocabulary, options);
    } catch (const std::invalid_argument&) {
        TOVRIN_FUZZ_CHECK(!(bits & 4));
        return 0;
    }

    const auto tokens = tokenizer->tokenize(text, maximumTokens);
    TOVRIN_FUZZ_CHECK(tokens.size() >= 2 && tokens.size() <= std::max<std::size_t>(2, maximumTokens));
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        TOVRIN_FUZZ_CHECK(token.id >= 0 && token.id < tokenizer->vocabularySize());
        if (i == 0 || i + 1 == tokens.size()) continue;
        TOVRIN_FUZZ_CHECK(token.location >= previous && token.length >= 0);
        TOVRIN_FUZZ_CHECK(token.location + token.length <= std::int64_t(text.size()));
        previous = token.location;
    }
    return 0;
}
