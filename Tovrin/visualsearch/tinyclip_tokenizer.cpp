/*
 * Turns a text into a fixed-length row of token ids. Assets::decode checks the parsed tokenizer
 * file, and the constructor builds from it the merge ranks, the byte symbols and the compiled
 * pattern, which stay unchanged afterwards. encodeWithTokens cleans the text, cuts it into
 * pre-tokens with the pattern, has bytePairTokens merge the bytes of each, and looks the results
 * up in the vocabulary. Each encoding makes its own matcher and break iterator, so calls share
 * only read-only tables.
 */
#include "Tovrin/visualsearch/tinyclip_tokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <tuple>
#include <utility>

namespace tovrin {

namespace {

// The pattern is the model file's: one that backtracks without end on some
// text (nested repeats) is stopped after this long, checked as ICU matches.
constexpr std::chrono::milliseconds kMatchingBudget{250};

// ICU calls this during a match; a false return makes find() fail with an error status, which ends
// the loop in encodeWithTokens. The deadline is a local there and must outlive the matcher's use
// of it.
UBool withinBudget(const void* deadline, int32_t) {
    return std::chrono::steady_clock::now() < *static_cast<const std::chrono::steady_clock::time_point*>(deadline);
}

std::string utf8(UChar32 codePoint) {
    std::string out;
    icu::UnicodeString(codePoint).toUTF8String(out);
    return out;
}

// Integers of the file become the model's signed 32-bit ids.
std::optional<std::int32_t> asInt32(const Json& value) {
    // A number written as 77.0 is a float to the parser and is refused too.
    if (!value.is_number_integer()) return std::nullopt;
    // Unsigned values are compared as unsigned first: one above the signed 64-bit range would wrap
    // in the read below and could pass as a small or negative id. 2147483648 is refused here,
    // 2147483647 is kept.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::int32_t requireInt32(const Json& object, const char* key) {
    if (auto v = asInt32(json::require(object, key))) return *v;
    throw json::DecodingError(std::string("\"") + key + "\" is not a 32-bit integer");
}

// NFC, whitespace runs to one space with the ends trimmed, root-locale lower case.
icu::UnicodeString cleaned(std::string_view text) {
    // Without a normalizer, or when normalizing fails, the text goes on uncomposed rather than
    // being lost.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString composed = U_SUCCESS(status) ? nfc->normalize(input, status) : input;
    if (U_FAILURE(status)) composed = input;

    icu::UnicodeString joined;
    bool pendingSpace = false;
    // Steps by whole code points, so a surrogate pair is never split.
    for (std::int32_t i = 0; i < composed.length(); i = composed.moveIndex32(i, 1)) {
        const UChar32 c = composed.char32At(i);
        if (u_isUWhiteSpace(c)) {
            // A space is only owed once something has been written, and only paid when another
            // character follows. That drops both ends: "  A \n b " becomes "A b", then "a b".
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace) joined.append(static_cast<UChar>(0x20));
        pendingSpace = false;
        joined.append(c);
    }
    return joined.toLower(icu::Locale::getRoot());
}

}  // namespace

// Keeps ICU types out of the header. Copies of a tokenizer share one compiled pattern, which
// matching does not alter; the changing state sits in each call's matcher.
struct TinyCLIPTokenizer::Expression {
    std::unique_ptr<icu::RegexPattern> pattern;
};

// Keys are checked in the order below, so a file with several faults is reported by the first one.
TinyCLIPTokenizer::Assets TinyCLIPTokenizer::Assets::decode(const Json& object) {
    Assets assets;
    const Json& vocab = json::require(object, "vocab");
    if (!vocab.is_object()) throw json::DecodingError("\"vocab\" is not an object");
    assets.vocab.reserve(vocab.size());
    for (const auto& [token, id] : vocab.items()) {
        auto value = asInt32(id);
        if (!value) throw json::DecodingError("\"vocab\" value of \"" + token + "\" is not a 32-bit integer");
        assets.vocab.emplace(token, *value);
    }
    const Json& merges = json::require(object, "merges");
    if (!merges.is_array()) throw json::DecodingError("\"merges\" is not an array");
    assets.merges.reserve(merges.size());
    for (const Json& merge : merges) {
        if (!merge.is_string()) throw json::DecodingError("\"merges\" holds a value that is not a string");
        assets.merges.push_back(merge.get<std::string>());
    }
    assets.endOfWordSuffix = json::requireString(object, "end_of_word_suffix");
    assets.startOfTextID = requireInt32(object, "start_of_text_id");
    assets.endOfTextID = requireInt32(object, "end_of_text_id");
    assets.contextLength = requireInt32(object, "context_length");
    assets.pattern = json::requireString(object, "pattern");
    return assets;
}

TinyCLIPTokenizer::Failure::Failure(Kind kind, const std::string& description, std::string pattern, std::int64_t contextLength)
    : std::runtime_error(description), m_kind(kind), m_pattern(std::move(pattern)), m_contextLength(contextLength) {}

// The message leaves the pattern out; it travels in pattern() and takes part in comparing
// failures.
TinyCLIPTokenizer::Failure TinyCLIPTokenizer::Failure::invalidPattern(std::string pattern) {
    return Failure(Kind::invalidPattern, "The bundled TinyCLIP tokenizer pattern is invalid.", std::move(pattern), 0);
}

TinyCLIPTokenizer::Failure TinyCLIPTokenizer::Failure::invalidContextLength(std::int64_t contextLength) {
    return Failure(Kind::invalidContextLength,
                   "The bundled TinyCLIP tokenizer has invalid context length " + std::to_string(contextLength) + ".", {},
                   contextLength);
}

TinyCLIPTokenizer::TinyCLIPTokenizer(const Assets& assets)
    : m_vocab(assets.vocab),
      m_endOfWordSuffix(assets.endOfWordSuffix),
      m_startOfTextID(assets.startOfTextID),
      m_endOfTextID(assets.endOfTextID),
      m_contextLength(assets.contextLength) {
    // The start and end ids need two places. encodeWithTokens relies on this check, as it
    // subtracts 2 in an unsigned type, where a length of 1 would wrap to a huge limit.
    if (assets.contextLength < 2 || assets.contextLength > kMaximumContextLength)
        throw Failure::invalidContextLength(assets.contextLength);

    m_mergeRanks.reserve(assets.merges.size());
    // emplace keeps the first rank of a repeated merge. The keys are the file's own strings, so
    // they match only when written as bytePairTokens builds them: left, one space, right.
    for (std::size_t rank = 0; rank < assets.merges.size(); rank++) m_mergeRanks.emplace(assets.merges[rank], rank);

    // Printable bytes stand for themselves; the 68 others take 256, 257, ... in byte order.
    UChar32 next = 256;
    // Bytes 0 to 32 are all among the others, so the space byte becomes code point 256 + 32 = 288.
    // No byte's symbol is therefore a space, which separates the two halves of a merge key.
    for (int byte = 0; byte < 256; byte++) {
        const bool printable = (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || byte >= 174;
        m_byteEncoder[static_cast<std::size_t>(byte)] = utf8(printable ? byte : next++);
    }

    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    auto expression = std::make_shared<Expression>();
    expression->pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(assets.pattern), 0, where, status));
    if (U_FAILURE(status) || !expression->pattern) throw Failure::invalidPattern(assets.pattern);
    m_expression = std::move(expression);
}

std::vector<std::string> TinyCLIPTokenizer::bytePairTokens(const std::string& preToken) const {
    std::vector<std::string> symbols;
    if (preToken.empty()) return symbols;
    symbols.reserve(preToken.size());
    // The loop variable is unsigned so that UTF-8 bytes above 127 index the upper half of the
    // table instead of going negative.
    for (unsigned char byte : preToken) symbols.push_back(m_byteEncoder[byte]);
    // The suffix joins the last symbol before any merging, so merges can tell a word's end from
    // its middle. With a suffix "</w>", "cat" starts as c, a, t</w>.
    symbols.back() += m_endOfWordSuffix;

    // The pair of lowest rank merges first, the leftmost of equal ranks, one
    // pair at a time, as rescanning every pair after each merge would choose;
    // but the pairs wait in a heap by (rank, position) over a linked list of
    // the symbols, so a long word (a pasted megabyte) costs n log n, not n².
    const std::size_t n = symbols.size();
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> next(n), previous(n), version(n, 0);
    for (std::size_t i = 0; i < n; i++) {
        next[i] = i + 1 < n ? i + 1 : kNone;
        previous[i] = i > 0 ? i - 1 : kNone;
    }
    // A candidate merge with the versions its two symbols had when offered. left is an index into
    // the starting symbols; a merged symbol keeps its left index, so comparing indexes still
    // compares positions in the word.
    struct Pair {
        std::size_t rank, left, right, leftVersion, rightVersion;
        bool operator>(const Pair& other) const { return std::tie(rank, left) > std::tie(other.rank, other.left); }
    };
    std::priority_queue<Pair, std::vector<Pair>, std::greater<Pair>> pairs;
    std::string key;
    // Queues two neighbours only if the file lists their merge; kNone at either end of the word is
    // ignored.
    const auto offer = [&](std::size_t left, std::size_t right) {
        if (left == kNone || right == kNone) return;
        key.assign(symbols[left]).append(1, ' ').append(symbols[right]);
        const auto it = m_mergeRanks.find(key);
        if (it != m_mergeRanks.end()) pairs.push({it->second, left, right, version[left], version[right]});
    };
    for (std::size_t i = 0; i + 1 < n; i++) offer(i, i + 1);
    while (!pairs.empty()) {
        const Pair pair = pairs.top();
        pairs.pop();
        // A pair whose symbols have merged with others since it was offered is gone.
        if (next[pair.left] != pair.right || version[pair.left] != pair.leftVersion ||
            version[pair.right] != pair.rightVersion)
            continue;
        symbols[pair.left] += symbols[pair.right];
        symbols[pair.right].clear();
        // The links alone can't show every outdated pair. In a b c, merging b with c leaves a
        // linked to the same index, yet a queued "a b" no longer describes the text; the raised
        // version rejects it.
        ++version[pair.left];
        ++version[pair.right];
        next[pair.left] = next[pair.right];
        // The right symbol's successor must be linked back before its own link is cleared below.
        if (next[pair.right] != kNone) previous[next[pair.right]] = pair.left;
        next[pair.right] = kNone;
        // Only the two pairs touching the new symbol can be new. With merges "b c" then "a bc" and
        // an empty suffix, "abc" becomes a, bc, which offers "a bc" here and ends as abc.
        offer(previous[pair.left], pair.left);
        offer(pair.left, next[pair.left]);
    }
    std::vector<std::string> merged;
    // Index 0 is never the right half of a pair, so it survives every merge and the list can be
    // walked from it.
    for (std::size_t i = 0; i != kNone; i = next[i]) merged.push_back(std::move(symbols[i]));
    return merged;
}

TinyCLIPTokenizer::Encoding TinyCLIPTokenizer::encodeWithTokens(std::string_view text) const {
    const icu::UnicodeString clean = cleaned(text);
    // Room for text tokens: a context length of 77 leaves 75.
    const auto limit = static_cast<std::size_t>(m_contextLength) - 2;

    Encoding encoding;
    encoding.ids.reserve(static_cast<std::size_t>(m_contextLength));
    encoding.ids.push_back(m_startOfTextID);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The iterator and the matcher both refer to clean without owning it, so it must stay alive
    // and unchanged until the loop ends.
    if (U_SUCCESS(status)) characters->setText(clean);
    std::unique_ptr<icu::RegexMatcher> matcher(m_expression->pattern->matcher(clean, status));
    // One deadline covers the whole text, including the merging done between matches.
    const auto deadline = std::chrono::steady_clock::now() + kMatchingBudget;
    if (U_SUCCESS(status)) matcher->setMatchCallback(withinBudget, &deadline, status);

    bool full = false;
    // The status is tested first because a failed setup may leave no matcher. The result is then
    // the start id followed by end ids.
    while (U_SUCCESS(status) && !full && matcher->find(status)) {
        const std::int32_t start = matcher->start(status);
        const std::int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        // A match inside a character (between a letter and its combining mark) is no pre-token.
        if (!characters->isBoundary(start) || !characters->isBoundary(end)) continue;
        std::string preToken;
        clean.tempSubStringBetween(start, end).toUTF8String(preToken);
        for (std::string& token : bytePairTokens(preToken)) {
            auto it = m_vocab.find(token);
            // A symbol the vocabulary lacks is dropped without an id and takes no room.
            if (it == m_vocab.end()) continue;
            if (encoding.tokens.size() >= limit) {
                full = true;
                break;
            }
            encoding.ids.push_back(it->second);
            encoding.tokens.push_back(std::move(token));
        }
    }

    // At most contextLength - 1 ids are present, so at least one end id is always added. With
    // length 8 and three tokens, the start id and the tokens are followed by four end ids.
    encoding.ids.resize(static_cast<std::size_t>(m_contextLength), m_endOfTextID);
    return encoding;
}

}  // namespace tovrin
