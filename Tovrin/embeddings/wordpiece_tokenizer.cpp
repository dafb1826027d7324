/*
 * Turns UTF-16 text into vocabulary ids that point back to their source range. make builds the id
 * table once and resolves the three special tokens, so tokenize can rely on them. tokenize scans
 * code points, drops or folds them and gathers them into a Word, and at each boundary the pieces
 * lambda cuts that Word against the table. Ranges are recorded from the source before folding, so
 * they stay right when folding changes the number of characters.
 */
#include "wordpiece_tokenizer.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <stdexcept>

namespace tovrin {

namespace {

// The lead byte holds the top bits and each following byte six more: U+00E9 becomes 0xC0 | 3 and
// 0x80 | 0x29, that is C3 A9.
void appendUtf8(std::string& out, UChar32 c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// BERT counts every ASCII symbol as punctuation ("$", "^", "`" included).
bool isPunctuation(UChar32 c) {
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) return true;
    return u_ispunct(c);
}

// Ideographs are words of their own.
bool isIdeograph(UChar32 c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
           (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B820 && c <= 0x2CEAF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

bool isDropped(UChar32 c) {
    if (c == 0 || c == 0xFFFD) return true;
    const auto type = u_charType(c);
    // Tab and newline are control characters too; the white space test keeps them, so that they
    // still end a word.
    return (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) && !u_isUWhiteSpace(c);
}

// One word: its characters (after case and accent folding) in UTF-8, and the
// UTF-16 range of the source character each one came from.
struct Word {
    // The three vectors run in parallel: index i in each describes the same character, so they
    // must grow and clear together.
    std::vector<std::string> characters;
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> ends;
    void clear() {
        characters.clear();
        starts.clear();
        ends.clear();
    }
};

}  // namespace

WordPieceTokenizer WordPieceTokenizer::make(std::string_view vocabulary, WordPieceOptions options) {
    WordPieceTokenizer tokenizer;
    tokenizer.m_options = std::move(options);
    std::int64_t line = 0;
    std::size_t start = 0;
    while (start < vocabulary.size()) {
        std::size_t end = vocabulary.find('\n', start);
        if (end == std::string_view::npos) end = vocabulary.size();
        std::string_view token = vocabulary.substr(start, end - start);
        if (!token.empty() && token.back() == '\r') token.remove_suffix(1);
        if (!token.empty()) tokenizer.m_ids.emplace(std::string(token), line);
        // Blank lines are counted although they get no id, because ids are line positions and
        // skipping one would shift all later tokens.
        ++line;
        start = end + 1;
    }
    tokenizer.m_size = line;
    const auto special = [&](const std::string& name) {
        const auto* id = tokenizer.find(name);
        if (!id) throw std::invalid_argument("The vocabulary has no token " + name + ".");
        return *id;
    };
    tokenizer.m_unknown = special(tokenizer.m_options.unknownToken);
    tokenizer.m_class = special(tokenizer.m_options.classToken);
    tokenizer.m_separator = special(tokenizer.m_options.separatorToken);
    return tokenizer;
}

const std::int64_t* WordPieceTokenizer::find(const std::string& piece) const {
    const auto it = m_ids.find(piece);
    return it == m_ids.end() ? nullptr : &it->second;
}

std::vector<WordPieceToken> WordPieceTokenizer::tokenize(std::u16string_view text, std::size_t maximumTokens) const {
    // Two places are kept for the class and separator tokens: 128 leaves 126 pieces. A maximum of
    // 2 or less leaves none, and the result is still those two tokens.
    const std::size_t pieceLimit = maximumTokens > 2 ? maximumTokens - 2 : 0;
    std::vector<WordPieceToken> tokens;
    tokens.push_back({m_class, 0, 0});

    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it is not deleted here. Null selects the branch below that
    // keeps accents.
    const icu::Normalizer2* nfd = m_options.stripAccents ? icu::Normalizer2::getNFDInstance(status) : nullptr;
    if (U_FAILURE(status)) throw std::runtime_error("The Unicode decomposition data is unavailable.");

    const auto pieces = [&](const Word& word) {
        const std::size_t n = word.characters.size();
        if (n == 0) return;
        if (n > m_options.maximumWordLength) {
            tokens.push_back({m_unknown, word.starts.front(), word.ends.back() - word.starts.front()});
            return;
        }
        // Pieces are held aside until the whole word is cut, so a word that fails near its end
        // yields one unknown token and no leftover pieces.
        std::vector<WordPieceToken> cut;
        std::size_t begin = 0;
        while (begin < n) {
            const std::int64_t* found = nullptr;
            std::size_t end = n;
            // Tries the longest candidate first and shortens it by one character. With "play" and
            // "##ing" as the only matches, "playing" is found at end 4, then begin moves to 4 and
            // "##ing" matches up to 7.
            for (; end > begin; --end) {
                std::string candidate = begin > 0 ? "##" : "";
                for (std::size_t i = begin; i < end; ++i) candidate += word.characters[i];
                if ((found = find(candidate))) break;
            }
            if (!found) {
                tokens.push_back({m_unknown, word.starts.front(), word.ends.back() - word.starts.front()});
                return;
            }
            cut.push_back({*found, word.starts[begin], word.ends[end - 1] - word.starts[begin]});
            begin = end;
        }
        tokens.insert(tokens.end(), cut.begin(), cut.end());
    };

    Word word;
    // The class token is not counted as a piece, hence the minus one.
    const auto full = [&] { return tokens.size() - 1 >= pieceLimit; };
    const auto finishWord = [&] {
        pieces(word);
        word.clear();
    };
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length && !full();) {
        const std::int32_t start = i;
        UChar32 c;
        // Moves i past one code point, two units for a surrogate pair, so start and i bound its
        // source range.
        U16_NEXT(text.data(), i, length, c);
        // A dropped character does not end the word: "co", a soft hyphen and "op" form the one
        // word "coop", whose range still spans all five units.
        if (isDropped(c)) continue;
        if (u_isUWhiteSpace(c)) {
            finishWord();
            continue;
        }
        if (isPunctuation(c) || isIdeograph(c)) {
            finishWord();
            // The word just finished may have used up the limit.
            if (full()) break;
            Word single;
            single.characters.push_back({});
            appendUtf8(single.characters.back(), m_options.lowercase ? u_tolower(c) : c);
            single.starts.push_back(start);
            single.ends.push_back(i);
            pieces(single);
            continue;
        }
        const UChar32 folded = m_options.lowercase ? u_tolower(c) : c;
        if (nfd) {
            icu::UnicodeString decomposed;
            nfd->normalize(icu::UnicodeString(folded), decomposed, status);
            if (U_FAILURE(status)) throw std::runtime_error("The Unicode decomposition failed.");
            // One source character may decompose into several, as a Hangul syllable does into its
            // jamo; each part gets the full range of that source character.
            for (std::int32_t k = 0; k < decomposed.length();) {
                const UChar32 part = decomposed.char32At(k);
                k += U16_LENGTH(part);
                if (u_charType(part) == U_NON_SPACING_MARK) {
                    // A stripped combining mark still belongs to the letter before it.
                    if (!word.ends.empty()) word.ends.back() = i;
                    continue;
                }
                std::string one;
                appendUtf8(one, part);
                word.characters.push_back(std::move(one));
                word.starts.push_back(start);
                word.ends.push_back(i);
            }
        } else {
            std::string one;
            appendUtf8(one, folded);
            word.characters.push_back(std::move(one));
            word.starts.push_back(start);
            word.ends.push_back(i);
        }
    }
    // When the limit is already reached, a word still pending could only add pieces that would be
    // cut off.
    if (!full()) finishWord();
    // A single word can add several pieces at once and overshoot the limit, so the excess is cut
    // here, even in the middle of a word.
    if (tokens.size() - 1 > pieceLimit) tokens.resize(pieceLimit + 1);
    // The separator has an empty range at the end of the text.
    tokens.push_back({m_separator, static_cast<std::int64_t>(text.size()), 0});
    return tokens;
}

}  // namespace tovrin
