// The check that a rule of the oldest form means the same under the current
// grammar, walked over user-perceived characters; the upgrade itself is in
// the store's migrations.
#include "Tovrin/momentwatch/store/moment_watch_store.h"

#include "Tovrin/momentinterval/trimmed_whitespace.h"
#include "Tovrin/search/moment_watch_query_compiler.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace tovrin {
namespace {

// A character's class is that of its first code point.
bool isLetterOrNumber(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }
bool isWhitespace(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// Collects the characters between two delimiters and remembers whether each of them was a letter
// or number, so the verdict at the delimiter needs no second walk.
class Word {
public:
    void add(const icu::UnicodeString& character, UChar32 first) {
        m_text += character;
        m_lettersAndNumbers = m_lettersAndNumbers && isLetterOrNumber(first);
    }
    bool empty() const { return m_text.isEmpty(); }
    // An operator must be written in capitals; any other word only of letters and numbers.
    bool acceptable() const {
        // Adjacent delimiters, such as a space before a parenthesis, end a word that has no
        // characters; that must not reject the rule.
        if (m_text.isEmpty()) return true;
        icu::UnicodeString upper(m_text);
        upper.toUpper(icu::Locale::getRoot());
        // "and" becomes "AND" in capitals, matches the operator and is refused because it was not
        // written that way; "AND" passes. "cat" matches no operator and is judged by its
        // characters.
        for (const char* op : {"AND", "OR", "NOT"})
            if (upper == icu::UnicodeString(op)) return m_text == upper;
        return m_lettersAndNumbers;
    }
    void clear() {
        m_text.remove();
        // The flag must return to true with the text, or one bad word would taint the words after
        // it.
        m_lettersAndNumbers = true;
    }

private:
    icu::UnicodeString m_text;
    bool m_lettersAndNumbers = true;
};

bool compilesAsWatchQuery(std::string_view query) {
    try {
        (void)compileMomentWatchQuery(query);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Walks the rule once, switching between words and quoted phrases, then has the current compiler
// confirm the whole. In cat AND "big dog" the words cat and AND are judged at the spaces and the
// phrase at its closing quote.
bool LegacyRule::isUpgradable(std::string_view query) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return false;
    // The iterator keeps a reference to the string, so text must outlive it and stay unchanged
    // during the walk.
    characters->setText(text);

    Word word;
    bool inPhrase = false;
    icu::UnicodeString phrase;
    bool phraseCharactersOK = true;
    for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        const icu::UnicodeString character(text, start, end - start);
        // Reads a whole code point, even one stored as two UTF-16 units. A letter followed by a
        // combining accent is one character and counts as a letter.
        const UChar32 first = text.char32At(start);
        const bool quote = character == icu::UnicodeString(u"\"");
        if (inPhrase) {
            if (quote) {
                std::string utf8;
                phrase.toUTF8String(utf8);
                // A phrase is judged when it closes: it must hold more than whitespace and nothing
                // but letters, numbers and whitespace.
                if (!phraseCharactersOK || trimmedWhitespace(utf8).empty()) return false;
                inPhrase = false;
            } else {
                phrase += character;
                phraseCharactersOK = phraseCharactersOK && (isLetterOrNumber(first) || isWhitespace(first));
            }
            continue;
        }
        if (quote) {
            // An opening quote also ends the word before it, even without a space between them.
            if (!word.acceptable()) return false;
            word.clear();
            inPhrase = true;
            phrase.remove();
            phraseCharactersOK = true;
        } else if (isWhitespace(first) || character == icu::UnicodeString(u"(") || character == icu::UnicodeString(u")")) {
            if (!word.acceptable()) return false;
            word.clear();
        } else {
            word.add(character, first);
        }
    }
    // The last word has no delimiter after it, so it is judged here; a phrase left open fails.
    if (inPhrase || !word.acceptable()) return false;
    return compilesAsWatchQuery(query);
}

}  // namespace tovrin
