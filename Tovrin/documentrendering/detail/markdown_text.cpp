/*
 * Scans the small pieces of Markdown syntax: character classes, character references, link labels,
 * destinations and titles, and HTML tags. The scanners take a text and a position and report where
 * the piece ends, with -1 or nullopt for no match, so a caller can try another reading from the
 * same place. takeLinkReferenceDefinitions chains the label, destination and title scanners and
 * stores the results under normalized labels. Title scans over one text share a delimiter index,
 * which is filled on first use.
 */
#include "Tovrin/documentrendering/detail/markdown_text.h"

#include "Tovrin/documentrendering/detail/html_entities.h"

#include <QChar>

#include <algorithm>

namespace tovrin::detail {

bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// The space separator category takes in the ordinary space as well as others such as U+00A0.
bool isMarkdownWhitespace(char32_t c) {
    if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') return true;
    return QChar::category(c) == QChar::Separator_Space;
}

bool isMarkdownPunctuation(char32_t c) {
    if (c < 0x80) return isAsciiPunctuation(c);
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other: return true;
    default: return false;
    }
}

// Outside the text this reads as a line feed, so both edges of a text count as whitespace. An
// unpaired surrogate comes back as its own value.
char32_t codePointBefore(QStringView text, qsizetype index) {
    if (index <= 0 || index > text.size()) return u'\n';
    const QChar low = text[index - 1];
    if (low.isLowSurrogate() && index >= 2 && text[index - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[index - 2], low);
    return low.unicode();
}

char32_t codePointAt(QStringView text, qsizetype index) {
    if (index < 0 || index >= text.size()) return u'\n';
    const QChar high = text[index];
    if (high.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(high, text[index + 1]);
    return high.unicode();
}

namespace {

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

bool isAsciiAlphanumeric(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

QString fromCodePoint(char32_t c) {
    // Zero, surrogates and what lies beyond Unicode read as the replacement character.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    return QString::fromUcs4(&c, 1);
}

}  // namespace

// The length runs from the ampersand through the semicolon: "&#65;" gives "A" with length 5.
// Without the semicolon there is no reference, and the caller keeps the ampersand as text.
std::optional<CharacterReference> characterReferenceAt(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    if (at >= n || text[at] != u'&') return std::nullopt;
    qsizetype q = at + 1;
    if (q < n && text[q] == u'#') {
        ++q;
        const bool hex = q < n && (text[q] == u'x' || text[q] == u'X');
        if (hex) ++q;
        // The limit also keeps the value far below overflow: at most 0xFFFFFF or 9999999. One more
        // digit stops the loop before the semicolon, so the check below rejects the reference.
        const int maxDigits = hex ? 6 : 7;
        char32_t value = 0;
        int digits = 0;
        while (q < n && digits < maxDigits) {
            const int d = hexDigitValue(text[q]);
            if (d < 0 || (!hex && d > 9)) break;
            value = value * (hex ? 16 : 10) + char32_t(d);
            ++digits;
            ++q;
        }
        if (digits == 0 || q >= n || text[q] != u';') return std::nullopt;
        return CharacterReference{fromCodePoint(value), q + 1 - at};
    }
    // The name scan stops at most one character past the longest known name, so a long word after
    // an ampersand isn't walked to its end.
    const qsizetype nameStart = q;
    while (q < n && q - nameStart <= kLongestHtmlEntityName && isAsciiAlphanumeric(text[q])) ++q;
    if (q == nameStart || q >= n || text[q] != u';') return std::nullopt;
    auto characters = htmlEntityCharacters(text.mid(nameStart, q - nameStart));
    if (!characters) return std::nullopt;
    return CharacterReference{std::move(*characters), q + 1 - at};
}

QString unescapedMarkdown(QStringView text) {
    if (!text.contains(u'\\') && !text.contains(u'&')) return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // A backslash before anything but ASCII punctuation stays in the output: "\a" keeps both
        // characters, "\*" becomes "*".
        if (c == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1].unicode())) {
            out.append(text[i + 1]);
            i += 2;
        } else if (c == u'&') {
            if (auto reference = characterReferenceAt(text, i)) {
                out.append(reference->characters);
                // The scan resumes after the reference, so its characters are not read again:
                // "&amp;lt;" yields "&lt;".
                i += reference->length;
            } else {
                out.append(c);
                ++i;
            }
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

// Labels that differ only in case or in the amount of whitespace get the same key: "  Foo \n Bar "
// becomes "foo bar". Backslash escapes stay as written.
QString normalizedLinkLabel(QStringView label) {
    QString out;
    out.reserve(label.size());
    bool pendingSpace = false;
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label[i];
        if (isMarkdownWhitespace(c.unicode())) {
            // Whitespace is only noted here and written before the next other character, which
            // drops it at both ends and shrinks a run to one space.
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) out.append(u' ');
        pendingSpace = false;
        out.append(c);
    }
    return out.toCaseFolded();
}

// Walks the whole text once per delimiter kind, on the first request, and answers later ones from
// the stored list. This keeps many failed title scans from each rereading the rest of the text.
std::vector<qsizetype>& UnescapedDelimiterIndex::positions(int slot, QChar kind) {
    std::vector<qsizetype>& found = m_positions[slot];
    if (m_built[slot]) return found;
    m_built[slot] = true;
    qsizetype backslashes = 0;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const QChar c = m_text[i];
        // An odd run of backslashes escapes the next character; in an even run they escape each
        // other, so a quote after two backslashes still counts.
        const bool escaped = backslashes % 2 == 1;
        backslashes = c == u'\\' ? backslashes + 1 : 0;
        if (escaped) continue;
        // Both parentheses go into one list, because an unescaped opening one inside a
        // parenthesized title must be noticed too.
        if (kind == u'(' ? (c == u'(' || c == u')') : c == kind) found.push_back(i);
    }
    return found;
}

qsizetype UnescapedDelimiterIndex::first(QChar kind, qsizetype from) {
    const int slot = kind == u'"' ? 0 : kind == u'\'' ? 1 : 2;
    const std::vector<qsizetype>& found = positions(slot, kind);
    // Positions were added in ascending order, which the binary search relies on.
    const auto at = std::lower_bound(found.begin(), found.end(), from);
    return at == found.end() ? -1 : *at;
}

std::optional<ScannedLinkPart> scanLinkDestination(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    if (at < n && text[at] == u'<') {
        for (qsizetype q = at + 1; q < n;) {
            const QChar c = text[q];
            // "<>" is a real destination with an empty value, so its empty flag stays false,
            // unlike a bare destination with no characters.
            if (c == u'>') return ScannedLinkPart{q + 1, unescapedMarkdown(text.mid(at + 1, q - at - 1)), false};
            if (c == u'<' || isMarkdownLineEnd(c)) return std::nullopt;
            q += (c == u'\\' && q + 1 < n && isAsciiPunctuation(text[q + 1].unicode())) ? 2 : 1;
        }
        return std::nullopt;
    }
    int depth = 0;
    qsizetype q = at;
    while (q < n) {
        const QChar c = text[q];
        if (c == u'\\' && q + 1 < n && isAsciiPunctuation(text[q + 1].unicode())) {
            q += 2;
            continue;
        }
        if (c == u'(') {
            if (++depth > 32) return std::nullopt;
        } else if (c == u')') {
            // An unmatched closing parenthesis ends the destination and is not consumed: "a(b)c)"
            // stops at position 5 with the value "a(b)c".
            if (depth == 0) break;
            --depth;
        } else if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
            break;
        }
        ++q;
    }
    if (depth != 0) return std::nullopt;
    if (q == at) return ScannedLinkPart{at, QString(), true};
    return ScannedLinkPart{q, unescapedMarkdown(text.mid(at, q - at)), false};
}

// The index must be built over this same text, since its positions are used here directly.
std::optional<ScannedLinkPart> scanLinkTitle(QStringView text, qsizetype at, UnescapedDelimiterIndex& index) {
    if (at >= text.size()) return std::nullopt;
    const QChar open = text[at];
    if (open != u'"' && open != u'\'' && open != u'(') return std::nullopt;
    const qsizetype close = index.first(open, at + 1);
    // For a parenthesized title the next delimiter must be the closing one: "(a(b))" is refused,
    // while "(a\(b)" gives "a(b".
    if (close < 0 || (open == u'(' && text[close] != u')')) return std::nullopt;
    return ScannedLinkPart{close + 1, unescapedMarkdown(text.mid(at + 1, close - at - 1)), false};
}

std::optional<ScannedLinkPart> scanLinkLabel(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    if (at >= n || text[at] != u'[') return std::nullopt;
    // The bracket may follow at most 999 characters, an escape counting as two. Stepping over
    // escapes keeps "\]" from closing the label.
    for (qsizetype q = at + 1; q < n && q - at - 1 <= 999;) {
        const QChar c = text[q];
        if (c == u']') return ScannedLinkPart{q + 1, text.mid(at + 1, q - at - 1).toString(), false};
        if (c == u'[') return std::nullopt;
        q += (c == u'\\' && q + 1 < n && isAsciiPunctuation(text[q + 1].unicode())) ? 2 : 1;
    }
    return std::nullopt;
}

namespace {

bool isTagNameCharacter(QChar c, bool first) {
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    return first ? letter : letter || (u >= u'0' && u <= u'9') || u == u'-';
}

bool isAttributeNameCharacter(QChar c, bool first) {
    const char16_t u = c.unicode();
    const bool start = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u == u':';
    return first ? start : start || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-';
}

bool isTagSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

}  // namespace

// Expects the opening angle bracket at the given position and returns the position after the
// closing one, or -1. The name is set as soon as it is read, even if the tag then fails, and views
// the caller's text.
qsizetype htmlOpenOrClosingTagEnd(QStringView text, qsizetype at, const HtmlQuoteFinder& findQuote,
                                  QStringView* name) {
    const qsizetype n = text.size();
    qsizetype q = at + 1;
    const bool closing = q < n && text[q] == u'/';
    if (closing) ++q;
    const qsizetype nameStart = q;
    if (q >= n || !isTagNameCharacter(text[q], true)) return -1;
    while (q < n && isTagNameCharacter(text[q], false)) ++q;
    if (name) *name = text.mid(nameStart, q - nameStart);
    const auto skipSpace = [&] {
        const qsizetype from = q;
        while (q < n && isTagSpace(text[q])) ++q;
        return q > from;
    };
    if (closing) {
        skipSpace();
        return q < n && text[q] == u'>' ? q + 1 : -1;
    }
    while (true) {
        // An attribute needs whitespace before it, so <a b="1"c> fails, but the end of the tag
        // does not.
        const bool spaced = skipSpace();
        if (q >= n) return -1;
        if (text[q] == u'>') return q + 1;
        if (text[q] == u'/') return q + 1 < n && text[q + 1] == u'>' ? q + 2 : -1;
        if (!spaced || !isAttributeNameCharacter(text[q], true)) return -1;
        while (q < n && isAttributeNameCharacter(text[q], false)) ++q;
        const qsizetype afterName = q;
        skipSpace();
        if (q >= n || text[q] != u'=') {
            // Going back lets the next pass see those spaces: in <a b c> it would otherwise find
            // "c" unseparated and refuse the tag.
            q = afterName;  // no value; the spaces may separate the next attribute
            continue;
        }
        ++q;
        skipSpace();
        if (q >= n) return -1;
        if (text[q] == u'"' || text[q] == u'\'') {
            const qsizetype close = findQuote(text[q], q + 1);
            if (close < 0) return -1;
            q = close + 1;
            continue;
        }
        const qsizetype valueStart = q;
        while (q < n) {
            const char16_t v = text[q].unicode();
            if (v <= 0x20 || v == u'"' || v == u'\'' || v == u'=' || v == u'<' || v == u'>' || v == u'`') break;
            ++q;
        }
        // An equals sign must be followed by a value, so <a b=> is no tag.
        if (q == valueStart) return -1;
    }
}

// Stops before a second line end, so a blank line is never crossed.
qsizetype skipSpacesAndOneLineEnd(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    while (at < n && isMarkdownSpaceOrTab(text[at])) ++at;
    if (at < n && text[at] == u'\n') {
        ++at;
        while (at < n && isMarkdownSpaceOrTab(text[at])) ++at;
    }
    return at;
}

namespace {

// After spaces and tabs, the end of the text or of a line: the position after
// that line end; -1 otherwise.
qsizetype afterLineEnd(QStringView text, qsizetype at) {
    while (at < text.size() && isMarkdownSpaceOrTab(text[at])) ++at;
    if (at == text.size()) return at;
    return text[at] == u'\n' ? at + 1 : -1;
}

bool hasNonWhitespace(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !isMarkdownWhitespace(c.unicode()); });
}

}  // namespace

// Returns the position after the last accepted definition, 0 if there is none; what follows is
// still paragraph text. A failed attempt leaves the position at its opening bracket and ends the
// loop.
qsizetype takeLinkReferenceDefinitions(QStringView paragraph, LinkReferenceMap& refs) {
    UnescapedDelimiterIndex index(paragraph);
    qsizetype p = 0;
    while (p < paragraph.size() && paragraph[p] == u'[') {
        const auto label = scanLinkLabel(paragraph, p);
        if (!label || label->end >= paragraph.size() || paragraph[label->end] != u':' || !hasNonWhitespace(label->value))
            break;
        const auto destination = scanLinkDestination(paragraph, skipSpacesAndOneLineEnd(paragraph, label->end + 1));
        if (!destination || destination->empty) break;
        qsizetype next = -1;
        const qsizetype titleAt = skipSpacesAndOneLineEnd(paragraph, destination->end);
        // A title must be set apart from the destination by whitespace. If text follows a title on
        // its line, the title is not taken: with "/u" on one line and "t" x in double quotes and
        // plain text on the next, the definition ends after "/u" and the second line stays in the
        // paragraph.
        if (titleAt != destination->end) {
            if (const auto title = scanLinkTitle(paragraph, titleAt, index)) next = afterLineEnd(paragraph, title->end);
        }
        // Without a title that stands alone, the destination must end its line.
        if (next < 0) next = afterLineEnd(paragraph, destination->end);
        if (next < 0) break;
        const QString key = normalizedLinkLabel(label->value);
        // The first definition of a label wins; later ones are still consumed from the paragraph.
        if (!refs.contains(key)) refs.insert(key, LinkReference{destination->value});
        p = next;
    }
    return p;
}

}  // namespace tovrin::detail
