#pragma once
// Byte-level BPE tokenizer of the TinyCLIP text model. Every value (vocabulary,
// merges, suffix, special ids, length and pre-token pattern) comes from the
// tokenizer file installed with the model; nothing is built in.
//
//   auto assets = TinyCLIPTokenizer::Assets::decode(json::parse(fileText));  // json::DecodingError
//   TinyCLIPTokenizer tokenizer(assets);                                     // TinyCLIPTokenizer::Failure
//   std::vector<std::int32_t> ids = tokenizer.encode("a red barn in snow");  // contextLength ids
//
// A tokenizer never changes after construction and may be used from any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovrin {

class TinyCLIPTokenizer {
public:
    // The tokenizer file's seven keys, in the file's order.
    struct Assets {
        std::unordered_map<std::string, std::int32_t> vocab;  // "vocab"
        std::vector<std::string> merges;                      // "merges", rank = position
        std::string endOfWordSuffix;                          // "end_of_word_suffix"
        std::int32_t startOfTextID = 0;                       // "start_of_text_id"
        std::int32_t endOfTextID = 0;                         // "end_of_text_id"
        std::int32_t contextLength = 0;                       // "context_length"
        std::string pattern;                                  // "pattern"

        // Every key required, other keys ignored. Throws json::DecodingError naming
        // the key on a missing key, a wrong type, or an integer (vocabulary value,
        // special id, context length) outside the signed 32-bit range.
        static Assets decode(const Json& object);
    };

    // Construction failures; what() is the user-facing description.
    class Failure : public std::runtime_error {
    public:
        enum class Kind { invalidPattern = 1, invalidContextLength };

        static Failure invalidPattern(std::string pattern);
        static Failure invalidContextLength(std::int64_t contextLength);

        Kind kind() const { return m_kind; }
        const std::string& pattern() const { return m_pattern; }       // invalidPattern only
        std::int64_t contextLength() const { return m_contextLength; }  // invalidContextLength only

        // Same case with equal payloads.
        friend bool operator==(const Failure& a, const Failure& b) {
            if (a.m_kind != b.m_kind) return false;
            return a.m_kind == Kind::invalidPattern ? a.m_pattern == b.m_pattern : a.m_contextLength == b.m_contextLength;
        }

    private:
        Failure(Kind kind, const std::string& description, std::string pattern, std::int64_t contextLength);
        Kind m_kind;
        std::string m_pattern;
        std::int64_t m_contextLength = 0;
    };

    // The ids of one text and the vocabulary tokens that produced them, in order.
    struct Encoding {
        std::vector<std::int32_t> ids;    // exactly contextLength
        std::vector<std::string> tokens;  // the text tokens kept, without start, end or padding
    };

    // Longer contexts are refused: every encoding holds exactly that many ids.
    static constexpr std::int32_t kMaximumContextLength = 4096;

    // Throws Failure when the context length is below 2 or above
    // kMaximumContextLength, or the pattern does not compile.
    explicit TinyCLIPTokenizer(const Assets& assets);

    // Exactly contextLength ids: the start id, at most contextLength - 2 text token
    // ids, the end id, then the end id as padding. Never fails: a pattern still
    // matching after a quarter of a second (one that backtracks without end)
    // ends the text there.
    std::vector<std::int32_t> encode(std::string_view text) const { return encodeWithTokens(text).ids; }
    Encoding encodeWithTokens(std::string_view text) const;

    // Byte value to its one-character UTF-8 symbol.
    const std::array<std::string, 256>& byteEncoder() const { return m_byteEncoder; }
    std::int32_t contextLength() const { return m_contextLength; }

private:
    struct Expression;  // the compiled pattern, shared by copies

    std::vector<std::string> bytePairTokens(const std::string& preToken) const;

    std::unordered_map<std::string, std::int32_t> m_vocab;
    std::unordered_map<std::string, std::size_t> m_mergeRanks;  // merge key -> first position
    std::string m_endOfWordSuffix;
    std::shared_ptr<const Expression> m_expression;
    std::array<std::string, 256> m_byteEncoder;
    std::int32_t m_startOfTextID;
    std::int32_t m_endOfTextID;
    std::int32_t m_contextLength;
};

}  // namespace tovrin
