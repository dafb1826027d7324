#pragma once
// What the Markdown block and inline parsers share: character classes,
// character references, backslash escapes, link labels, destinations and
// titles, and the link reference definitions of one text.

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace tovrin::detail {

inline bool isMarkdownSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }
inline bool isMarkdownLineEnd(QChar c) { return c == u'\n' || c == u'\r'; }
bool isAsciiPunctuation(char32_t c);
// CommonMark's Unicode whitespace (Zs, tab, line feed, form feed, carriage
// return) and Unicode punctuation (ASCII punctuation and the P categories).
bool isMarkdownWhitespace(char32_t c);
bool isMarkdownPunctuation(char32_t c);

// The code point that ends just before index, or starts at it; '\n' outside
// the text (its ends count as white space).
char32_t codePointBefore(QStringView text, qsizetype index);
char32_t codePointAt(QStringView text, qsizetype index);

// A character reference at text[at] ("&amp;", "&#35;", "&#x22;"): its
// characters and length; nullopt when none starts there.
struct CharacterReference {
    QString characters;
    qsizetype length = 0;
};
std::optional<CharacterReference> characterReferenceAt(QStringView text, qsizetype at);

// Backslash escapes and character references resolved, as in link
// destinations, titles and info strings.
QString unescapedMarkdown(QStringView text);

// Case folded, white space runs as one space, trimmed: how labels match.
QString normalizedLinkLabel(QStringView label);

// The first unescaped occurrence at or after `from` of a quote, an
// apostrophe, or either parenthesis, in one text; each kind's positions are
// found in one pass on first use, so many lookups stay linear.
class UnescapedDelimiterIndex {
public:
    explicit UnescapedDelimiterIndex(QStringView text) : m_text(text) {}
    // kind: '"', '\'' or '(' (either parenthesis). -1 when there is none.
    qsizetype first(QChar kind, qsizetype from);

private:
    std::vector<qsizetype>& positions(int slot, QChar kind);

    QStringView m_text;
    bool m_built[3] = {false, false, false};
    std::vector<qsizetype> m_positions[3];
};

struct ScannedLinkPart {
    qsizetype end = 0;  // just after the part
    QString value;      // escapes and references resolved
    bool empty = false; // a destination of no characters (not "<>")
};

// A destination at text[at]: "<...>" on one line, or characters without
// spaces or controls and with balanced parentheses (at most 32 deep).
std::optional<ScannedLinkPart> scanLinkDestination(QStringView text, qsizetype at);
// A title at text[at]: "...", '...' or (...).
std::optional<ScannedLinkPart> scanLinkTitle(QStringView text, qsizetype at, UnescapedDelimiterIndex& index);
// A label at text[at]: "[", at most 999 characters without an unescaped
// bracket, "]". The value is the raw text between the brackets.
std::optional<ScannedLinkPart> scanLinkLabel(QStringView text, qsizetype at);

// Spaces and tabs, at most one line end, then spaces and tabs.
qsizetype skipSpacesAndOneLineEnd(QStringView text, qsizetype at);

// Where an HTML open tag ("<a href='x'>", "<br/>") or closing tag ("</a>")
// that starts at text[at] (a "<") ends, just after its ">"; -1 when none
// does. findQuote(quote, from): the first `quote` at or after `from`, or -1.
// *name, when given, is set to the tag name.
using HtmlQuoteFinder = std::function<qsizetype(QChar quote, qsizetype from)>;
qsizetype htmlOpenOrClosingTagEnd(QStringView text, qsizetype at, const HtmlQuoteFinder& findQuote,
                                  QStringView* name = nullptr);

struct LinkReference {
    QString destination;
};
// By normalized label; the first definition of a label wins.
using LinkReferenceMap = QHash<QString, LinkReference>;

// Reads the link reference definitions at the start of a paragraph's text
// into refs; returns where the rest of the paragraph starts.
qsizetype takeLinkReferenceDefinitions(QStringView paragraph, LinkReferenceMap& refs);

}  // namespace tovrin::detail
