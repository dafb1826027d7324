/*
 * Turns inline Markdown into runs of text with attributes for the caller's sink.
 * InlineParser::run() scans the text from left to right; each handler consumes from m_pos and
 * appends nodes to a linked list, while delimiter runs and open brackets are also kept on stacks.
 * Marks enter the list once their closer is known: handleCloseBracket() converts the bracket's
 * text node, and processEmphasis() inserts marks around the matched content. A last walk over the
 * list checks the nesting and merges equal neighbours, and the sink is called after that walk has
 * succeeded.
 */
#include "Tovrin/documentrendering/detail/markdown_inlines.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace tovrin::detail {
namespace {

constexpr qsizetype kMaxLinkLabel = 999;

// Must list the same characters as the switch in run(). One missing here would be swallowed by
// handleText(); one listed here but not handled there would reach handleText(), which would
// consume nothing, and run() would not end.
bool isInlineSpecial(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'`':
    case u'\\':
    case u'&':
    case u'<':
    case u'[':
    case u']':
    case u'!':
    case u'*':
    case u'_':
    case u'~': return true;
    default: return false;
    }
}

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The first occurrence of a needle at or after a position, remembering the
// last answer: raw HTML is only looked for at ever later positions, so a text
// full of unterminated "<!--" is searched once, not once per opener.
class NeedleSearch {
public:
    explicit NeedleSearch(QStringView needle) : m_needle(needle) {}
    qsizetype find(QStringView text, qsizetype from) {
        // The last answer holds for any position from m_from up to m_found, and with nothing found
        // for any later one. After a search from 10 that found 50, a query from 30 returns 50 at
        // once and one from 51 searches again. The text must be the same in each call.
        if (m_from >= 0 && from >= m_from && (m_found < 0 || from <= m_found)) return m_found;
        m_from = from;
        m_found = text.indexOf(m_needle, from);
        return m_found;
    }

private:
    QStringView m_needle;
    qsizetype m_from = -1;
    qsizetype m_found = -1;
};

// Good for one run(), as m_pos, the lists and the search caches are not reset. The source text and
// the reference map are borrowed and must outlive the parser.
class InlineParser {
public:
    InlineParser(QStringView text, const LinkReferenceMap& refs) : m_s(text), m_refs(refs), m_titles(text) {}

    bool run(int maxDepth, const MarkdownInlineSink& sink);

private:
    enum class NodeKind : std::uint8_t { text, code, softBreak, hardBreak, html, open, close };
    enum class Mark : std::uint8_t { none, emphasis, strong, strike, link, image };

    // Small: a paragraph of 8 MiB may hold millions.
    struct Node {
        NodeKind kind = NodeKind::text;
        Mark mark = Mark::none;
        int start = 0;     // the text is [start, start + length) of the source,
        int length = 0;
        // Needed where the shown text is not a slice of the source, such as a decoded character
        // reference or the cleaned content of a code span.
        int literal = -1;  // or m_literals[literal]; an open link's or image's destination, too
        // Neighbours are indices and not pointers, because m_nodes moves its elements as it grows.
        int prev = -1;
        int next = -1;
    };

    struct Delimiter {
        int node = -1;
        char16_t ch = 0;
        // The characters not yet used by a match; it shrinks as pairs are made.
        int count = 0;
        // The length as written. The rule on multiples of three uses it even after part of the run
        // has been matched.
        int original = 0;
        bool canOpen = false;
        bool canClose = false;
        int prev = -1;
        int next = -1;
    };

    struct Bracket {
        int node = -1;
        bool image = false;
        // Set when another "[" or "![" follows. The text after this bracket then cannot serve as a
        // reference label by itself.
        bool bracketAfter = false;
        // The top of the delimiter stack when the bracket was met. Delimiters above it lie inside
        // the link text, and processEmphasis() stops there.
        int previousDelimiter = -1;
        qsizetype position = 0;  // just after "[" or "!["
    };

    QStringView nodeText(const Node& node) const {
        return node.literal >= 0 ? QStringView(m_literals[std::size_t(node.literal)]) : m_s.mid(node.start, node.length);
    }
    int addLiteral(QString text) {
        m_literals.push_back(std::move(text));
        return int(m_literals.size()) - 1;
    }

    int newNode(NodeKind kind) {
        m_nodes.push_back(Node{});
        m_nodes.back().kind = kind;
        return int(m_nodes.size()) - 1;
    }
    int append(int node) {
        m_nodes[node].prev = m_tail;
        if (m_tail >= 0) m_nodes[m_tail].next = node;
        else m_head = node;
        m_tail = node;
        return node;
    }
    int appendSlice(NodeKind kind, qsizetype start, qsizetype length) {
        const int node = newNode(kind);
        m_nodes[node].start = int(start);
        m_nodes[node].length = int(length);
        return append(node);
    }
    int appendLiteral(NodeKind kind, QString text) {
        const int node = newNode(kind);
        m_nodes[node].literal = addLiteral(std::move(text));
        return append(node);
    }
    int appendMark(NodeKind kind, Mark mark, QString destination = {}) {
        const int node = newNode(kind);
        m_nodes[node].mark = mark;
        if (kind == NodeKind::open) m_nodes[node].literal = addLiteral(std::move(destination));
        return append(node);
    }
    void insertAfter(int anchor, int node) {
        Node& a = m_nodes[anchor];
        m_nodes[node].prev = anchor;
        m_nodes[node].next = a.next;
        if (a.next >= 0) m_nodes[a.next].prev = node;
        else m_tail = node;
        a.next = node;
    }
    void insertBefore(int anchor, int node) {
        Node& a = m_nodes[anchor];
        m_nodes[node].next = anchor;
        m_nodes[node].prev = a.prev;
        if (a.prev >= 0) m_nodes[a.prev].next = node;
        else m_head = node;
        a.prev = node;
    }
    // Takes the node out of the list but leaves it in m_nodes, so the indices of the other nodes
    // stay valid.
    void unlink(int node) {
        Node& n = m_nodes[node];
        if (n.prev >= 0) m_nodes[n.prev].next = n.next;
        else m_head = n.next;
        if (n.next >= 0) m_nodes[n.next].prev = n.prev;
        else m_tail = n.prev;
        n.prev = n.next = -1;
    }

    // The entry stays in m_delimiters, so indices held by brackets and by processEmphasis() keep
    // their meaning. Its own links are cleared, so a caller that walks the stack must read prev or
    // next before the call.
    void removeDelimiter(int d) {
        Delimiter& delimiter = m_delimiters[d];
        if (delimiter.next >= 0) m_delimiters[delimiter.next].prev = delimiter.prev;
        if (delimiter.prev >= 0) m_delimiters[delimiter.prev].next = delimiter.next;
        if (d == m_lastDelimiter) m_lastDelimiter = delimiter.prev;
        delimiter.prev = delimiter.next = -1;
    }

    void popBracket() {
        m_brackets.pop_back();
        // The barrier must not exceed the number of open brackets, or a later bracket at the same
        // index would be barred too. In "[a [b](u) c] [d](v)" the inner link sets it to 1; popping
        // the outer bracket lowers it to 0, and "[d](v)" can be a link.
        m_linkBarrier = std::min(m_linkBarrier, m_brackets.size());
    }

    void handleNewline();
    void handleBackslash();
    void handleBackticks();
    void handleEntity();
    void handleLeftAngle();
    void handleDelimiters();
    void handleOpenBracket(bool image);
    void handleCloseBracket();
    void handleText();
    void processEmphasis(int stackBottom);

    qsizetype autolinkURI(qsizetype at) const;
    qsizetype autolinkEmail(qsizetype at) const;
    qsizetype htmlTag(qsizetype at);
    qsizetype closingBackticks(qsizetype length, qsizetype from);
    void skipLineStart() {
        while (m_pos < m_s.size() && isMarkdownSpaceOrTab(m_s[m_pos])) ++m_pos;
    }

    QStringView m_s;
    const LinkReferenceMap& m_refs;
    qsizetype m_pos = 0;

    std::vector<Node> m_nodes;
    std::vector<QString> m_literals;
    int m_head = -1;
    int m_tail = -1;

    std::vector<Delimiter> m_delimiters;
    int m_lastDelimiter = -1;

    std::vector<Bracket> m_brackets;
    // Brackets below this index are no link openers any more: a link was
    // made above them (images stay openers).
    std::size_t m_linkBarrier = 0;

    UnescapedDelimiterIndex m_titles;
    // Start positions of the maximal backtick runs, by run length, with the
    // next one to look at: code span openers come in text order.
    bool m_backticksIndexed = false;
    QHash<qsizetype, std::pair<std::vector<qsizetype>, std::size_t>> m_backtickRuns;

    // Each needle has its own search object, since a remembered position is valid for one needle.
    NeedleSearch m_commentEnd{u"--"};
    NeedleSearch m_instructionEnd{u"?>"};
    NeedleSearch m_cdataEnd{u"]]>"};
    NeedleSearch m_declarationEnd{u">"};
    NeedleSearch m_quoteEnd{u"\""};
    NeedleSearch m_apostropheEnd{u"'"};
};

void InlineParser::handleNewline() {
    const qsizetype at = m_pos++;
    // Two spaces before the line feed make a hard break. They are looked up in the source, because
    // handleText() has already left them out of its slice.
    const bool hard = at >= 2 && m_s[at - 1] == u' ' && m_s[at - 2] == u' ';
    appendSlice(hard ? NodeKind::hardBreak : NodeKind::softBreak, at, 0);
    skipLineStart();
}

void InlineParser::handleBackslash() {
    const qsizetype at = m_pos++;
    if (m_pos < m_s.size() && m_s[m_pos] == u'\n') {
        // A backslash at the end of a line is a hard break, and neither it nor the line feed is
        // shown.
        appendSlice(NodeKind::hardBreak, at, 0);
        ++m_pos;
        skipLineStart();
    } else if (m_pos < m_s.size() && isAsciiPunctuation(m_s[m_pos].unicode())) {
        // The slice holds just the escaped character, and stepping over it keeps it from acting as
        // markup: "\*" shows a star that is no delimiter.
        appendSlice(NodeKind::text, m_pos, 1);
        ++m_pos;
    } else {
        // Before any other character the backslash is plain text, and that character is then
        // parsed as usual.
        appendSlice(NodeKind::text, at, 1);
    }
}

qsizetype InlineParser::closingBackticks(qsizetype length, qsizetype from) {
    if (!m_backticksIndexed) {
        // The index is built at the first backtick run, in one pass over the whole text, so later
        // lookups need no scan of their own.
        m_backticksIndexed = true;
        for (qsizetype i = 0; i < m_s.size();) {
            if (m_s[i] != u'`') {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < m_s.size() && m_s[end] == u'`') ++end;
            // Runs are filed under their full length, so a run of two is not closed by a part of a
            // run of three.
            m_backtickRuns[end - i].first.push_back(i);
            i = end;
        }
    }
    auto found = m_backtickRuns.find(length);
    if (found == m_backtickRuns.end()) return -1;
    // The stored position only moves forward. This relies on `from` not decreasing between calls,
    // which holds because run() handles the text from left to right.
    auto& [starts, next] = found.value();
    while (next < starts.size() && starts[next] < from) ++next;
    return next < starts.size() ? starts[next] : -1;
}

void InlineParser::handleBackticks() {
    const qsizetype start = m_pos;
    qsizetype end = start;
    while (end < m_s.size() && m_s[end] == u'`') ++end;
    const qsizetype length = end - start;
    const qsizetype closer = closingBackticks(length, end);
    if (closer < 0) {
        // Without a closer the whole run is text. It is not retried as a shorter run, so "```a`"
        // stays as written.
        appendSlice(NodeKind::text, start, length);
        m_pos = end;
        return;
    }
    QString code = m_s.mid(end, closer - end).toString();
    code.replace(u'\n', u' ');
    const bool allSpaces = std::all_of(code.begin(), code.end(), [](QChar c) { return c == u' '; });
    // One space is removed from each end when both ends have one, so that content can begin or end
    // with a backtick: "`` `a` ``" shows `a`. Content of only spaces is kept whole.
    if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && !allSpaces) code = code.mid(1, code.size() - 2);
    appendLiteral(NodeKind::code, std::move(code));
    m_pos = closer + length;
}

void InlineParser::handleEntity() {
    if (auto reference = characterReferenceAt(m_s, m_pos)) {
        // The decoded characters go into a literal and are not scanned again, so "&#42;" shows a
        // star without opening emphasis.
        appendLiteral(NodeKind::text, std::move(reference->characters));
        m_pos += reference->length;
    } else {
        appendSlice(NodeKind::text, m_pos++, 1);
    }
}

// Returns the position just after ">", or -1 when the "<" at `at` starts no URI autolink.
qsizetype InlineParser::autolinkURI(qsizetype at) const {
    const qsizetype n = m_s.size();
    qsizetype q = at + 1;
    if (q >= n || !isAsciiLetter(m_s[q])) return -1;
    const qsizetype schemeStart = q;
    while (q < n && (isAsciiLetter(m_s[q]) || isAsciiDigit(m_s[q]) || m_s[q] == u'+' || m_s[q] == u'.' || m_s[q] == u'-'))
        ++q;
    const qsizetype schemeLength = q - schemeStart;
    // The scheme needs 2 to 32 characters, so "<ab:c>" is an autolink and "<a:b>" is not.
    if (schemeLength < 2 || schemeLength > 32 || q >= n || m_s[q] != u':') return -1;
    for (++q; q < n; ++q) {
        const char16_t c = m_s[q].unicode();
        if (c == u'>') return q + 1;
        // Blanks, line ends, control characters and another "<" rule out an autolink; the caller
        // then tries the other forms.
        if (c <= 0x20 || c == u'<' || c == 0x7F) return -1;
    }
    return -1;
}

qsizetype InlineParser::autolinkEmail(qsizetype at) const {
    const qsizetype n = m_s.size();
    static const QString localSpecials = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
    qsizetype q = at + 1;
    const qsizetype localStart = q;
    while (q < n && (isAsciiLetter(m_s[q]) || isAsciiDigit(m_s[q]) || localSpecials.contains(m_s[q]))) ++q;
    if (q == localStart || q >= n || m_s[q] != u'@') return -1;
    ++q;
    // Labels of letters, digits and inner hyphens, 1 to 63 long, dot separated.
    while (true) {
        const qsizetype labelStart = q;
        while (q < n && q - labelStart < 63 && (isAsciiLetter(m_s[q]) || isAsciiDigit(m_s[q]) || m_s[q] == u'-')) ++q;
        // Rejects an empty label, as in "a@b..c", and a hyphen at either end of a label.
        if (q == labelStart || m_s[labelStart] == u'-' || m_s[q - 1] == u'-') return -1;
        if (q < n && m_s[q] == u'.') {
            ++q;
            continue;
        }
        break;
    }
    // The loop above stops after 63 characters, so a longer label is rejected here at the latest:
    // its next character is neither "." nor ">".
    return q < n && m_s[q] == u'>' ? q + 1 : -1;
}

// The length of the raw HTML that starts at `at` (a "<"), 0 for none.
qsizetype InlineParser::htmlTag(qsizetype at) {
    const qsizetype n = m_s.size();
    qsizetype q = at + 1;
    if (q >= n) return 0;
    if (isAsciiLetter(m_s[q]) || m_s[q] == u'/') {
        // Searches for a closing quote go through the remembering members, so many tags with open
        // quotes do not each scan the rest of the text.
        const qsizetype end = htmlOpenOrClosingTagEnd(m_s, at, [this](QChar quote, qsizetype from) {
            return (quote == u'"' ? m_quoteEnd : m_apostropheEnd).find(m_s, from);
        });
        return end < 0 ? 0 : end - at;
    }
    if (m_s[q] == u'?') {
        const qsizetype end = m_instructionEnd.find(m_s, q + 1);
        return end < 0 ? 0 : end + 2 - at;
    }
    if (m_s[q] != u'!') return 0;
    ++q;
    if (m_s.mid(q).startsWith(u"--")) {
        q += 2;
        // "<!-->" and "<!--->" are not taken as comments.
        if (m_s.mid(q).startsWith(u">") || m_s.mid(q).startsWith(u"->")) return 0;
        const qsizetype dashes = m_commentEnd.find(m_s, q);
        // The first "--" after the opening has to be the end: "<!-- a -- b -->" is not taken as a
        // comment, because a space follows its first "--".
        if (dashes < 0 || dashes + 2 >= n || m_s[dashes + 2] != u'>') return 0;
        return dashes + 3 - at;
    }
    if (m_s.mid(q).startsWith(u"[CDATA[")) {
        // The 7 is the length of "[CDATA[", so the search starts in the content.
        const qsizetype end = m_cdataEnd.find(m_s, q + 7);
        return end < 0 ? 0 : end + 3 - at;
    }
    if (q < n && isAsciiLetter(m_s[q])) {
        const qsizetype end = m_declarationEnd.find(m_s, q);
        return end < 0 ? 0 : end + 1 - at;
    }
    return 0;
}

void InlineParser::handleLeftAngle() {
    const qsizetype at = m_pos;
    // The autolink forms are tried before raw HTML, and the first that fits wins, so "<ab:c>"
    // becomes a link before htmlTag() sees it.
    if (const qsizetype end = autolinkURI(at); end > 0) {
        // Leaves out both angle brackets: for "<ab:c>" at 0 the end is 6 and the address is the 4
        // characters in between.
        const QStringView uri = m_s.mid(at + 1, end - at - 2);
        appendMark(NodeKind::open, Mark::link, uri.toString());
        appendSlice(NodeKind::text, at + 1, uri.size());
        appendMark(NodeKind::close, Mark::link);
        m_pos = end;
        return;
    }
    if (const qsizetype end = autolinkEmail(at); end > 0) {
        const QStringView address = m_s.mid(at + 1, end - at - 2);
        appendMark(NodeKind::open, Mark::link, QStringLiteral("mailto:") + address.toString());
        appendSlice(NodeKind::text, at + 1, address.size());
        appendMark(NodeKind::close, Mark::link);
        m_pos = end;
        return;
    }
    if (const qsizetype length = htmlTag(at); length > 0) {
        appendSlice(NodeKind::html, at, length);
        m_pos = at + length;
        return;
    }
    // A "<" that starts nothing is text by itself, and scanning goes on right behind it.
    appendSlice(NodeKind::text, m_pos++, 1);
}

void InlineParser::handleDelimiters() {
    const qsizetype start = m_pos;
    const char16_t ch = m_s[start].unicode();
    qsizetype end = start;
    while (end < m_s.size() && m_s[end] == ch) ++end;
    const qsizetype length = end - start;
    const char32_t before = codePointBefore(m_s, start);
    const char32_t after = codePointAt(m_s, end);
    const bool beforeSpace = isMarkdownWhitespace(before), afterSpace = isMarkdownWhitespace(after);
    const bool beforePunct = isMarkdownPunctuation(before), afterPunct = isMarkdownPunctuation(after);
    // A run can open when content follows it and close when content precedes it. In "a * b" the
    // star has a space on both sides and does neither; in "a*b*c" the first star could do both.
    const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    bool canOpen = leftFlanking, canClose = rightFlanking;
    // An underscore between letters is flanking on both sides with no punctuation next to it, so
    // it neither opens nor closes, and "snake_case_name" keeps its underscores.
    if (ch == u'_') {
        canOpen = leftFlanking && (!rightFlanking || beforePunct);
        canClose = rightFlanking && (!leftFlanking || afterPunct);
    } else if (ch == u'~' && length > 2) {
        canOpen = canClose = false;  // only "~" and "~~" strike through
    }
    // The run enters the list as text. processEmphasis() later shortens this node by what it
    // matches, and whatever is left over is shown as written.
    const int node = appendSlice(NodeKind::text, start, length);
    m_pos = end;
    if (!canOpen && !canClose) return;
    Delimiter delimiter;
    delimiter.node = node;
    delimiter.ch = ch;
    delimiter.count = delimiter.original = int(std::min<qsizetype>(length, 1 << 30));
    delimiter.canOpen = canOpen;
    delimiter.canClose = canClose;
    delimiter.prev = m_lastDelimiter;
    m_delimiters.push_back(delimiter);
    const int index = int(m_delimiters.size()) - 1;
    if (m_lastDelimiter >= 0) m_delimiters[m_lastDelimiter].next = index;
    m_lastDelimiter = index;
}

void InlineParser::handleOpenBracket(bool image) {
    const qsizetype length = image ? 2 : 1;
    const int node = appendSlice(NodeKind::text, m_pos, length);
    m_pos += length;
    // Marking the top bracket is enough, since those below it were marked when a later one was
    // pushed.
    if (!m_brackets.empty()) m_brackets.back().bracketAfter = true;
    // Shown as plain "[" or "![" unless handleCloseBracket() turns this node into an open mark.
    m_brackets.push_back(Bracket{node, image, false, m_lastDelimiter, m_pos});
}

void InlineParser::handleCloseBracket() {
    const qsizetype closeAt = m_pos++;
    if (m_brackets.empty()) {
        appendSlice(NodeKind::text, closeAt, 1);
        return;
    }
    // A copy, because popBracket() destroys the stack entry while its values are still needed.
    const Bracket opener = m_brackets.back();
    if (!opener.image && m_brackets.size() - 1 < m_linkBarrier) {
        popBracket();
        appendSlice(NodeKind::text, closeAt, 1);
        return;
    }
    // Where scanning resumes when nothing matches, so that a "(" or "[" after the bracket is read
    // again as ordinary input.
    const qsizetype afterBracket = m_pos;
    std::optional<QString> destination;
    // An inline link: "(" destination? (title)? ")".
    if (m_pos < m_s.size() && m_s[m_pos] == u'(') {
        const qsizetype at = skipSpacesAndOneLineEnd(m_s, m_pos + 1);
        if (const auto scanned = scanLinkDestination(m_s, at)) {
            qsizetype q = skipSpacesAndOneLineEnd(m_s, scanned->end);
            if (q != scanned->end) {
                // A title counts only when white space separates it from the destination.
                if (const auto title = scanLinkTitle(m_s, q, m_titles)) q = skipSpacesAndOneLineEnd(m_s, title->end);
            }
            if (q < m_s.size() && m_s[q] == u')') {
                // Set only once the closing ")" is found. "[a](b c)" has no valid title and no ")"
                // after "b", so it falls through to the reference forms with the "(" still unread.
                destination = scanned->value;
                m_pos = q + 1;
            }
        }
    }
    // A reference: full "[label]", collapsed "[]" or the link text alone.
    if (!destination) {
        m_pos = afterBracket;
        std::optional<QString> label;
        qsizetype afterLabel = afterBracket;
        if (const auto scanned = scanLinkLabel(m_s, afterBracket)) {
            afterLabel = scanned->end;
            // An empty "[]" moves afterLabel past itself but sets no label, so the link text is
            // used below.
            if (!scanned->value.isEmpty()) label = scanned->value;
        }
        // The link text serves as the label if no other bracket opened inside it and it is not too
        // long. A label that was given but is not defined does not fall back to it: in "[a][b]"
        // without a definition of b, "[a]" stays text and "[b]" is then read by itself.
        if (!label && !opener.bracketAfter && closeAt - opener.position <= kMaxLinkLabel)
            label = m_s.mid(opener.position, closeAt - opener.position).toString();
        if (label) {
            const auto found = m_refs.constFind(normalizedLinkLabel(*label));
            if (found != m_refs.constEnd() && !found.key().isEmpty()) {
                destination = found->destination;
                m_pos = afterLabel;
            }
        }
    }
    if (!destination) {
        // Gives back what was scanned. The opener's node is still plain text, so the brackets show
        // as written.
        m_pos = afterBracket;
        popBracket();
        appendSlice(NodeKind::text, closeAt, 1);
        return;
    }
    // The reference is valid until appendMark() below, which may move m_nodes. Its mark is copied
    // into the argument before that, and start is not used afterwards.
    Node& start = m_nodes[opener.node];
    start.kind = NodeKind::open;
    start.mark = opener.image ? Mark::image : Mark::link;
    start.literal = addLiteral(std::move(*destination));
    appendMark(NodeKind::close, start.mark);
    // Matches the delimiters inside the link text now and drops the rest, so emphasis cannot cross
    // the link's edge: in "*a [b* c](u)" the inner star does not close the outer one.
    processEmphasis(opener.previousDelimiter);
    popBracket();
    // Links hold no links: no bracket below may open one any more.
    if (!opener.image) m_linkBarrier = m_brackets.size();
}

void InlineParser::handleText() {
    const qsizetype start = m_pos;
    while (m_pos < m_s.size() && !isInlineSpecial(m_s[m_pos])) ++m_pos;
    // m_pos has passed the trailing spaces but the slice leaves them out; a stretch of only spaces
    // before a line end adds no node.
    qsizetype end = m_pos;
    // Spaces before a line end belong to the break.
    if (m_pos < m_s.size() && m_s[m_pos] == u'\n')
        while (end > start && m_s[end - 1] == u' ') --end;
    if (end > start) appendSlice(NodeKind::text, start, end - start);
}

// Pairs closers with the nearest fitting opener above stackBottom, inserts the marks, and empties
// the stack down to stackBottom. A bottom of -1 takes the whole stack.
void InlineParser::processEmphasis(int stackBottom) {
    // The lowest opener worth looking at for a closer of each kind (delimiter,
    // whether it can open, original length mod 3; for "~" its length): a
    // closer that found none stops the next one of its kind where it stopped.
    std::array<int, 3 * 2 * 3> bottoms;
    bottoms.fill(stackBottom);
    const auto bottomSlot = [](const Delimiter& d) {
        const int kind = d.ch == u'*' ? 0 : d.ch == u'_' ? 1 : 2;
        const int lengthClass = d.ch == u'~' ? std::min(d.original, 2) : d.original % 3;
        // Gives 18 distinct slots, 0 to 17. An "_" run of length 4 that can also open is (1 * 2 +
        // 1) * 3 + 1 = 10.
        return (kind * 2 + (d.canOpen ? 1 : 0)) * 3 + lengthClass;
    };
    int closer = -1;
    // Walks down to the lowest delimiter above the bottom, so that closers are then handled from
    // left to right.
    for (int d = m_lastDelimiter; d >= 0 && d != stackBottom; d = m_delimiters[std::size_t(d)].prev) closer = d;
    while (closer >= 0) {
        // References into m_delimiters hold through the loop, because entries are unlinked here
        // but none are added.
        Delimiter& c = m_delimiters[closer];
        if (!c.canClose) {
            closer = c.next;
            continue;
        }
        const int slot = bottomSlot(c);
        int opener = c.prev;
        bool found = false;
        while (opener >= 0 && opener != stackBottom && opener != bottoms[std::size_t(slot)]) {
            const Delimiter& o = m_delimiters[opener];
            if (o.ch == c.ch && o.canOpen) {
                if (c.ch == u'~') {
                    // Tilde runs match only at equal length, so "~~a~" stays text.
                    found = o.count == c.count;
                } else {
                    // When one side could both open and close, lengths that add up to a multiple
                    // of three do not match unless both are multiples of three. In "*foo**bar*"
                    // the "**" meets the first star with 1 + 2 = 3 and is refused, so the outer
                    // stars pair and "**" stays text inside.
                    const bool oddMatch =
                        (c.canOpen || o.canClose) && c.original % 3 != 0 && (o.original + c.original) % 3 == 0;
                    found = !oddMatch;
                }
                if (found) break;
            }
            opener = o.prev;
        }
        if (!found) {
            bottoms[std::size_t(slot)] = c.prev;
            // Read before the removal, which clears the links.
            const int next = c.next;
            // A failed closer that can still open stays on the stack as an opener for later ones.
            if (!c.canOpen) removeDelimiter(closer);
            closer = next;
            continue;
        }
        Delimiter& o = m_delimiters[opener];
        // Two characters are used when both sides still have two, otherwise one. "***a***" first
        // uses two for strong, then comes back with one left on each side for emphasis.
        const int use = c.ch == u'~' ? c.count : (c.count >= 2 && o.count >= 2 ? 2 : 1);
        const Mark mark = c.ch == u'~' ? Mark::strike : use == 2 ? Mark::strong : Mark::emphasis;
        o.count -= use;
        c.count -= use;
        // The opener gives up characters at its right end and the closer at its left end, those
        // next to the content. The marks go in at the same places, so a later pair from the same
        // runs encloses an earlier one.
        m_nodes[o.node].length -= use;
        m_nodes[c.node].start += use;
        m_nodes[c.node].length -= use;
        // May move m_nodes, which is why nodes are reached by index here and not through kept
        // references.
        const int openMark = newNode(NodeKind::open);
        m_nodes[openMark].mark = mark;
        insertAfter(o.node, openMark);
        const int closeMark = newNode(NodeKind::close);
        m_nodes[closeMark].mark = mark;
        insertBefore(c.node, closeMark);
        // Delimiters between the pair can match nothing any more.
        for (int between = c.prev; between >= 0 && between != opener;) {
            const int below = m_delimiters[between].prev;
            removeDelimiter(between);
            between = below;
        }
        // A fully used run has an empty node left, and both node and delimiter go. With characters
        // left it stays and can match again.
        if (o.count == 0) {
            unlink(o.node);
            removeDelimiter(opener);
        }
        // A closer with characters left remains the current one and looks for a further opener in
        // the next round.
        if (c.count == 0) {
            const int next = c.next;
            unlink(c.node);
            removeDelimiter(closer);
            closer = next;
        }
    }
    while (m_lastDelimiter >= 0 && m_lastDelimiter != stackBottom) removeDelimiter(m_lastDelimiter);
}

bool InlineParser::run(int maxDepth, const MarkdownInlineSink& sink) {
    while (m_pos < m_s.size()) {
        switch (m_s[m_pos].unicode()) {
        case u'\n': handleNewline(); break;
        case u'\\': handleBackslash(); break;
        case u'`': handleBackticks(); break;
        case u'&': handleEntity(); break;
        case u'<': handleLeftAngle(); break;
        case u'*':
        case u'_':
        case u'~': handleDelimiters(); break;
        case u'[': handleOpenBracket(false); break;
        case u'!':
            if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == u'[') handleOpenBracket(true);
            else appendSlice(NodeKind::text, m_pos++, 1);
            break;
        case u']': handleCloseBracket(); break;
        default: handleText(); break;
        }
    }
    // Matches what is left outside links and images. It has to come after the scan, since a "]"
    // handles the delimiters inside its own brackets first.
    processEmphasis(-1);

    // The marks nest properly by construction; the walk keeps their stack.
    struct Open {
        Mark mark;
        QString destination;
    };
    std::vector<Open> open;
    std::vector<std::pair<QString, InlineAttributes>> runs;
    InlineAttributes current;
    // Rebuilt from the whole stack at each change, so closing an inner emphasis leaves an outer
    // one in force. With nested marks of the same target field, the innermost destination wins.
    const auto recompute = [&] {
        current = {};
        for (const Open& o : open) {
            switch (o.mark) {
            case Mark::emphasis: current.intents |= InlineAttributes::emphasized; break;
            case Mark::strong: current.intents |= InlineAttributes::stronglyEmphasized; break;
            case Mark::strike: current.intents |= InlineAttributes::strikethrough; break;
            case Mark::link: current.link = o.destination; break;
            case Mark::image: current.imageURL = o.destination; break;
            case Mark::none: break;
            }
        }
    };
    const auto emitRun = [&](QStringView text, std::uint16_t extra) {
        // Empty content adds no run, so "[](u)" leaves nothing to show.
        if (text.isEmpty()) return;
        InlineAttributes attributes = current;
        attributes.intents |= extra;
        // Joins neighbours with equal attributes, so the three slices of "a\*b" come out as one
        // run "a*b".
        if (!runs.empty() && runs.back().second == attributes) runs.back().first.append(text);
        else runs.emplace_back(text.toString(), std::move(attributes));
    };
    for (int at = m_head; at >= 0; at = m_nodes[at].next) {
        const Node& node = m_nodes[at];
        switch (node.kind) {
        case NodeKind::open:
            // Gives up when marks nest deeper than maxDepth; with a maxDepth of 0, any mark does.
            if (int(open.size()) >= maxDepth) return false;
            open.push_back({node.mark, node.literal >= 0 ? m_literals[std::size_t(node.literal)] : QString()});
            recompute();
            break;
        case NodeKind::close:
            if (open.empty() || open.back().mark != node.mark) return false;
            open.pop_back();
            recompute();
            break;
        case NodeKind::text: emitRun(nodeText(node), 0); break;
        case NodeKind::code: emitRun(nodeText(node), InlineAttributes::code); break;
        case NodeKind::softBreak: emitRun(u" ", 0); break;  // a space, as it is shown
        case NodeKind::hardBreak: emitRun(u"\u2028", InlineAttributes::lineBreak); break;
        case NodeKind::html: emitRun(nodeText(node), InlineAttributes::inlineHTML); break;
        }
    }
    if (!open.empty()) return false;
    // Delivery waits until the whole list has passed, so after a false return the sink has
    // received nothing.
    for (auto& [text, attributes] : runs) sink(std::move(text), attributes);
    return true;
}

}  // namespace

bool parseMarkdownInlines(QStringView text, const LinkReferenceMap& refs, int maxDepth,
                          const MarkdownInlineSink& sink) {
    // Nodes keep positions and lengths as int. A text too long for that is refused before any
    // scanning.
    if (text.size() >= std::numeric_limits<int>::max() / 2) return false;
    InlineParser parser(text, refs);
    return parser.run(maxDepth, sink);
}

}  // namespace tovrin::detail
