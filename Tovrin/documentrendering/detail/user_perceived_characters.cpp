#include "Tovrin/documentrendering/detail/user_perceived_characters.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>

namespace tovrin::detail {

struct UserPerceivedCharacters::Iterator {
    std::unique_ptr<icu::BreakIterator> breaks;
    bool failed = false;
};

namespace {

// Below U+0300 no code unit extends the one before it (the first combining
// marks start there); only CR LF joins two units. The length of the text's
// longest such start: every unit before it is one character, and the last of
// them may still be extended by what follows. Looks at no more than `limit`
// units.
qsizetype simplePrefix(QStringView text, qsizetype limit) {
    const qsizetype n = std::min(text.size(), limit);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x0300) return i;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') return i;
    }
    return n;
}

}  // namespace

UserPerceivedCharacters::UserPerceivedCharacters() = default;
UserPerceivedCharacters::~UserPerceivedCharacters() = default;

bool UserPerceivedCharacters::ensureIterator() {
    if (!m_iterator) {
        m_iterator = std::make_unique<Iterator>();
        UErrorCode status = U_ZERO_ERROR;
        m_iterator->breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        m_iterator->failed = U_FAILURE(status) || !m_iterator->breaks;
    }
    return !m_iterator->failed;
}

qsizetype UserPerceivedCharacters::walk(QStringView text, qsizetype simple, qsizetype characters) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status)) return -1;
    // setText keeps a shallow clone of its own; ours can go at the end.
    m_iterator->breaks->setText(utext, status);
    qsizetype end = -1;
    if (U_SUCCESS(status)) {
        // The unit before the first unsimple one starts a character.
        qsizetype counted = simple > 0 ? simple - 1 : 0;
        int32_t at = static_cast<int32_t>(counted);
        while (counted < characters) {
            const int32_t next = m_iterator->breaks->following(at);
            if (next == icu::BreakIterator::DONE) break;
            at = next;
            ++counted;
        }
        end = characters == kAll ? counted : (counted < characters ? text.size() : at);
    }
    utext_close(utext);
    return end;
}

qsizetype UserPerceivedCharacters::prefixEnd(QStringView text, qsizetype characters) {
    if (characters <= 0) return 0;
    // One unit past the count tells whether the last counted one is extended.
    const qsizetype simple = simplePrefix(text, characters + 1);
    if (simple == text.size()) return std::min(simple, characters);
    if (characters < simple) return characters;
    // Without ICU every code unit counts as a character: the bound still holds.
    if (!ensureIterator()) return std::min(text.size(), characters);
    const qsizetype end = walk(text, simple, characters);
    return end < 0 ? std::min(text.size(), characters) : end;
}

qsizetype UserPerceivedCharacters::count(QStringView text) {
    const qsizetype simple = simplePrefix(text, text.size());
    if (simple == text.size()) return simple;
    if (!ensureIterator()) return text.size();
    const qsizetype counted = walk(text, simple, kAll);
    return counted < 0 ? text.size() : counted;
}

}  // namespace tovrin::detail
