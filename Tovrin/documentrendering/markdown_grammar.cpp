/*
 * Parses Markdown block by block, then inline, into a flat list of runs that point into a tree of
 * components. BlockParser reads the source one line at a time: it works out which open blocks the
 * line continues, opens the new blocks the line starts, and gives the remaining text to the
 * deepest one. Closing a block moves its text into a leaf, and only after the last line are the
 * leaves turned into runs, in source order. The chain m_open, the leaves and the components refer
 * to each other by index, because their vectors grow during the parse. Passing the nesting, inline
 * depth or table limits has different results: the first two make the whole parse answer nullopt,
 * while the table limits only leave text as paragraphs.
 */
#include "Tovrin/documentrendering/markdown_grammar.h"

#include "Tovrin/documentrendering/detail/markdown_inlines.h"
#include "Tovrin/documentrendering/detail/markdown_text.h"

#include <algorithm>
#include <iterator>

namespace tovrin {

const char* markdownIntentKindName(MarkdownIntentComponent::Kind kind) {
    using Kind = MarkdownIntentComponent::Kind;
    // The switch has no default, so a compiler can warn when a new kind is added without a name.
    // The return after it serves values outside the enumeration.
    switch (kind) {
    case Kind::paragraph: return "paragraph";
    case Kind::header: return "header";
    case Kind::codeBlock: return "codeBlock";
    case Kind::blockQuote: return "blockQuote";
    case Kind::thematicBreak: return "thematicBreak";
    case Kind::orderedList: return "orderedList";
    case Kind::unorderedList: return "unorderedList";
    case Kind::listItem: return "listItem";
    case Kind::table: return "table";
    case Kind::tableHeaderRow: return "tableHeaderRow";
    case Kind::tableRow: return "tableRow";
    case Kind::tableCell: return "tableCell";
    }
    return "paragraph";
}

namespace {

using namespace detail;
using Kind = MarkdownIntentComponent::Kind;

// Tabs are never expanded in the text itself; columns are counted as if each tab reached the next
// multiple of this.
constexpr int kTabStop = 4;
// From this many columns on, indentation stops block markers from being recognised and can start
// indented code instead.
constexpr int kCodeIndent = 4;

// The kinds of block that can be open during the line scan. They differ from the component kinds:
// an htmlBlock is published as a paragraph component, the document has no component, and table
// rows and cells are never open blocks because each is finished within its line.
enum class BlockKind : std::uint8_t {
    document,
    blockQuote,
    list,
    item,
    paragraph,
    heading,
    codeBlock,
    htmlBlock,
    thematicBreak,
    table,
};

// A leaf's text, kept in source order until every link reference
// definition is known; then its runs are made.
struct Leaf {
    // Decides how run() turns the text into runs: inlines goes through the inline parser, code and
    // html become one run as they stand, and thematicBreak becomes one run with empty text.
    enum class Form : std::uint8_t { inlines, code, html, thematicBreak };
    Form form = Form::inlines;
    // Set for empty paragraphs and table cells; run() skips them, but their component stays in
    // place because identities are indexes.
    bool dropped = false;
    // Index into MarkdownRuns::components of the block that the text belongs to.
    int component = -1;
    QString content;
};

// One block still open; the open blocks form a chain from the document
// down, each the last child of the one before.
struct OpenBlock {
    BlockKind kind = BlockKind::document;
    // Index into the components; -1 for the document, and for a list or item until openListItem
    // has filled it in.
    int component = -1;
    // Index into m_leaves; -1 for blocks without text of their own, which are the document,
    // quotes, lists, items and tables.
    int leaf = -1;
    int levels = 0;  // quotes and lists from the top, itself included
    // For an item this decides whether a blank line keeps it open; for a table it tells that the
    // header row has been made.
    bool hasChild = false;
    int startLine = 0;
    // list
    bool ordered = false;
    QChar marker;  // the bullet, or the delimiter after an ordered item's number
    // The number of the list's first item; later items count on from it whatever number they are
    // written with.
    std::int64_t start = 1;
    std::int64_t items = 0;
    // item
    int markerOffset = 0;
    // Columns from the marker's first character to the item's content. With markerOffset it gives
    // the indent a line needs to stay in the item: for " 10. x" that is 1 + 4 = 5.
    int padding = 0;
    // code
    bool fenced = false;
    // A closing fence must use this same character and be at least fenceLength long.
    QChar fenceChar;
    int fenceLength = 0;
    int fenceOffset = 0;
    // The number htmlBlockStart answered, 1 to 7. It selects how the block ends: 1 to 5 at a
    // closing text, 6 and 7 at a blank line.
    int htmlType = 0;
    // table
    int columns = 0;
    // Body rows made so far; also the source of each row's index, which starts at 1.
    int bodyRows = 0;
    // Lines gathered so far, each ending in "\n" as addLine leaves them. lineStartBefore and
    // openTable count on that final line break. An ATX heading is the exception and holds its bare
    // text.
    QString content;
};

// What listMarker reads from a marker; padding and markerOffset are filled in later by
// openListItem. The contents mean something only when listMarker answered a length above 0.
struct ListMarkerData {
    bool ordered = false;
    QChar marker;
    std::int64_t start = 1;
    int padding = 0;
    int markerOffset = 0;
};

bool startsWithCaseInsensitive(QStringView text, qsizetype at, QStringView word) {
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

// Answers a view into `text`, so the caller must keep the underlying string alive while using it.
QStringView trimmedSpacesAndTabs(QStringView text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isMarkdownSpaceOrTab(text[start])) ++start;
    while (end > start && isMarkdownSpaceOrTab(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// Where the line that ends just before `end` (at a "\n") begins.
qsizetype lineStartBefore(const QString& lines, qsizetype end) {
    // For "ab\ncd\n" and end 6 the search starts at index 4, finds the break at 2 and answers 3.
    // The guard is needed because Qt counts a negative start from the end of the string, so end 1
    // would find the very break it should skip.
    return end >= 2 ? lines.lastIndexOf(u'\n', end - 2) + 1 : 0;
}

// Unlike trimmedSpacesAndTabs this also removes line breaks, but only at the end, so the first
// line keeps its leading white space.
QStringView trimmedTrailingWhitespace(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && (isMarkdownSpaceOrTab(text[end - 1]) || isMarkdownLineEnd(text[end - 1]))) --end;
    return text.first(end);
}

// The cells of a table row, leading and trailing pipes optional; "\|" is a
// pipe of the cell, any other escape stays for the inline parser. Counts
// every cell but keeps at most `keep`.
std::vector<QString> tableRowCells(QStringView line, qsizetype keep, qsizetype* count) {
    QStringView row = trimmedSpacesAndTabs(line);
    // Only one leading pipe goes, so "||" still has one empty cell.
    if (row.startsWith(u'|')) row = row.mid(1);
    std::vector<QString> cells;
    qsizetype total = 0;
    QString cell;
    bool open = false;  // characters since the last pipe
    const auto finish = [&] {
        // The text is trimmed here, after escapes are resolved, and `total` goes up even when the
        // cell itself is not kept.
        if (qsizetype(cells.size()) < keep) cells.push_back(trimmedSpacesAndTabs(cell).toString());
        ++total;
        cell.clear();
        open = false;
    };
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QChar c = row[i];
        if (c == u'\\' && i + 1 < row.size()) {
            // Taking both characters together keeps an escaped pipe from ending the cell: "a \\| b
            // | c" has the cells "a | b" and "c". Other escapes keep their backslash.
            if (row[i + 1] != u'|') cell.append(c);
            cell.append(row[i + 1]);
            ++i;
            open = true;
        } else if (c == u'|') {
            finish();
        } else {
            // Text past the last cell kept is not stored, so a caller that only needs the count
            // can pass 0 for `keep`.
            if (qsizetype(cells.size()) < keep) cell.append(c);
            open = true;
        }
    }
    // A row without a trailing pipe ends with its last cell; a row of one
    // leading pipe and nothing else has one empty cell.
    if (open || total == 0) finish();
    if (count) *count = total;
    return cells;
}

// The alignments of a delimiter row ("| :-- | :-: | --: |"); nullopt for any
// other line, for one without a pipe, and for one of more than `maxColumns`.
std::optional<std::vector<MarkdownTableAlignment>> delimiterRow(QStringView line, int maxColumns) {
    const QStringView row = trimmedSpacesAndTabs(line);
    // Without this, a plain "---" would pass as a one-column delimiter row.
    if (!row.contains(u'|')) return std::nullopt;
    std::vector<MarkdownTableAlignment> alignments;
    qsizetype count = 0;
    const std::vector<QString> cells = tableRowCells(row, maxColumns + 1, &count);
    if (count > maxColumns || cells.empty()) return std::nullopt;
    for (const QString& cell : cells) {
        if (cell.isEmpty()) return std::nullopt;
        // In a cell of one ":" both tests hit the same character; no dashes remain, and the row is
        // refused below.
        const bool left = cell.front() == u':', right = cell.back() == u':';
        const QStringView dashes = QStringView(cell).mid(left ? 1 : 0, cell.size() - (left ? 1 : 0) - (right ? 1 : 0));
        if (dashes.isEmpty() || std::any_of(dashes.begin(), dashes.end(), [](QChar c) { return c != u'-'; }))
            return std::nullopt;
        // A column without colons gets the same value as one with a left colon, so the two cannot
        // be told apart later.
        alignments.push_back(left && right ? MarkdownTableAlignment::center
                             : right       ? MarkdownTableAlignment::right
                                           : MarkdownTableAlignment::left);
    }
    return alignments;
}

// Tag names that start an HTML block of type 6. They are compared one by one without regard to
// case, so their order has no meaning.
constexpr QStringView kHtmlBlockNames[] = {
    u"address", u"article", u"aside", u"base", u"basefont", u"blockquote", u"body", u"caption", u"center",
    u"col", u"colgroup", u"dd", u"details", u"dialog", u"dir", u"div", u"dl", u"dt", u"fieldset",
    u"figcaption", u"figure", u"footer", u"form", u"frame", u"frameset", u"h1", u"h2", u"h3", u"h4",
    u"h5", u"h6", u"head", u"header", u"hr", u"html", u"iframe", u"legend", u"li", u"link", u"main",
    u"menu", u"menuitem", u"nav", u"noframes", u"ol", u"optgroup", u"option", u"p", u"param",
    u"section", u"source", u"summary", u"table", u"tbody", u"td", u"tfoot", u"th", u"thead", u"title",
    u"tr", u"track", u"ul"};

// Parses one source, once: run() moves its result out at the end. The source is held as a view and
// must outlive the call to run().
class BlockParser {
public:
    explicit BlockParser(QStringView source) : m_source(source) {}
    std::optional<MarkdownRuns> run();

private:
    // Past the end this answers a line break, a character m_line never contains, so callers can
    // compare with a marker character without a bounds check of their own.
    QChar peek(qsizetype at) const { return at < m_line.size() ? m_line[at] : QChar(u'\n'); }
    bool atLineEnd(qsizetype at) const { return at >= m_line.size(); }

    void processLine();
    std::optional<int> continueOpenBlocks(bool& allMatched);
    bool openNewBlocks(int& container, bool allMatched);
    void openFencedCode(int& container, QChar fenceChar, int length);
    void openListItem(int& container, BlockKind kind, int length, ListMarkerData& data);
    void addLineText(int container, int lastMatched, bool lineTaken);
    void findFirstNonspace();
    void advanceOffset(qsizetype count, bool columns);
    void addLine(OpenBlock& block);

    bool blockQuotePrefix();
    bool itemPrefix(const OpenBlock& item);
    bool codeBlockPrefix(const OpenBlock& code, bool& closed);

    int atxHeadingStart(qsizetype at, int* level) const;
    int openingFence(qsizetype at) const;
    int closingFenceLength(qsizetype at, QChar fenceChar) const;
    int htmlBlockStart(qsizetype at, bool interruptsParagraph) const;
    bool htmlBlockEnds(int type) const;
    int setextUnderline(qsizetype at) const;
    bool thematicBreak(qsizetype at);
    int listMarker(qsizetype at, bool interruptsParagraph, ListMarkerData& data) const;

    int addChild(int container, BlockKind kind);
    int addComponent(Kind kind, int outer);
    int addLeaf(Leaf::Form form, int component);
    void closeTop();
    void takeReferenceDefinitions(OpenBlock& paragraph);
    bool openTable(int paragraph, int& container);
    void addTableRow(int table, QStringView line, int rowLine);

    QStringView m_source;
    MarkdownRuns m_out;
    std::vector<Leaf> m_leaves;
    // The chain of open blocks, with the document at index 0 until the parse ends. Adding a child
    // may move the elements, so references into it must not be used after addChild.
    std::vector<OpenBlock> m_open;
    // Filled as paragraphs close and read only once all lines are done, so a link may come before
    // its definition.
    LinkReferenceMap m_refs;
    // Counts over the whole document, not per table, and grows by the full column count for each
    // row.
    std::int64_t m_tableCells = 0;
    // Set when quotes and lists nest too deeply; the loops stop on it and run() then answers
    // nullopt.
    bool m_failed = false;

    // The line being read, without its line end.
    QStringView m_line;
    // Counts from 0 and becomes the sourceLine of the components.
    int m_lineNumber = 0;
    qsizetype m_offset = 0;
    // The column for m_offset. While a tab is partly consumed it has moved on although m_offset
    // still points at the tab.
    qsizetype m_column = 0;
    qsizetype m_firstNonspace = 0;
    qsizetype m_firstNonspaceColumn = 0;
    // Columns, not characters, from m_column to the first character that is neither space nor tab.
    qsizetype m_indent = 0;
    bool m_blank = false;
    bool m_partiallyConsumedTab = false;
    // A thematic break cannot start before this position of the line: a
    // scan that failed there would fail again.
    qsizetype m_thematicBreakKill = 0;
};

void BlockParser::findFirstNonspace() {
    // Starts from the current column, so a tab already used in part counts only for what is left
    // of it. For \" \\tx\" from column 0, the space leads to column 1 and the tab adds 3, giving
    // an indent of 4.
    qsizetype charsToTab = kTabStop - m_column % kTabStop;
    m_firstNonspace = m_offset;
    m_firstNonspaceColumn = m_column;
    while (m_firstNonspace < m_line.size()) {
        const QChar c = m_line[m_firstNonspace];
        if (c == u' ') {
            ++m_firstNonspace;
            ++m_firstNonspaceColumn;
            if (--charsToTab == 0) charsToTab = kTabStop;
        } else if (c == u'\t') {
            ++m_firstNonspace;
            m_firstNonspaceColumn += charsToTab;
            charsToTab = kTabStop;
        } else {
            break;
        }
    }
    // Only a snapshot: advanceOffset doesn't update these fields, so this method has to run again
    // before they are read for a new position.
    m_indent = m_firstNonspaceColumn - m_column;
    m_blank = m_firstNonspace >= m_line.size();
}

// Moves `count` characters on, or `count` columns when `columns` (a tab may
// then be consumed in part).
void BlockParser::advanceOffset(qsizetype count, bool columns) {
    // Stops at the line's end, so a count that is too large does no harm.
    while (count > 0 && m_offset < m_line.size()) {
        if (m_line[m_offset] == u'\t') {
            const qsizetype charsToTab = kTabStop - m_column % kTabStop;
            if (columns) {
                // In ">\\tx" the tab starts at column 1 and is 3 columns wide. Consuming one
                // column for the quote leaves m_offset on the tab and moves m_column to 2, so the
                // 2 columns left still count as indent.
                m_partiallyConsumedTab = charsToTab > count;
                const qsizetype advance = std::min(count, charsToTab);
                m_column += advance;
                m_offset += m_partiallyConsumedTab ? 0 : 1;
                count -= advance;
            } else {
                m_partiallyConsumedTab = false;
                m_column += charsToTab;
                m_offset += 1;
                count -= 1;
            }
        } else {
            m_partiallyConsumedTab = false;
            m_offset += 1;
            m_column += 1;
            count -= 1;
        }
    }
}

void BlockParser::addLine(OpenBlock& block) {
    // For ">\\t\\tfoo" the quote takes one column of the first tab and indented code takes four
    // more, which ends at column 6 inside the second tab. That tab is stepped over, its remaining
    // 2 columns are written as spaces, and the code line is "  foo".
    if (m_partiallyConsumedTab) {
        ++m_offset;  // the rest of the tab becomes spaces
        block.content.append(QString(kTabStop - m_column % kTabStop, u' '));
    }
    block.content.append(m_line.mid(std::min(m_offset, m_line.size())));
    block.content.append(u'\n');
}

bool BlockParser::blockQuotePrefix() {
    if (m_indent > 3 || peek(m_firstNonspace) != u'>') return false;
    advanceOffset(m_indent + 1, true);
    // One space after \">\" belongs to the marker. Counting it in columns leaves the rest of a tab
    // as indentation of the content.
    if (isMarkdownSpaceOrTab(peek(m_offset))) advanceOffset(1, true);
    return true;
}

bool BlockParser::itemPrefix(const OpenBlock& item) {
    if (m_indent >= item.markerOffset + item.padding) {
        advanceOffset(item.markerOffset + item.padding, true);
        return true;
    }
    // A blank line stays in an item that has content; an item that began
    // blank ends at its first blank line.
    if (m_blank && item.hasChild) {
        // Only the white space is skipped, so the line stays blank for the blocks inside the item.
        advanceOffset(m_firstNonspace - m_offset, false);
        return true;
    }
    return false;
}

bool BlockParser::codeBlockPrefix(const OpenBlock& code, bool& closed) {
    if (!code.fenced) {
        if (m_indent >= kCodeIndent) {
            advanceOffset(kCodeIndent, true);
            return true;
        }
        // A blank line with less than the full indent stays in the code for now; closeTop removes
        // such lines if no more code follows them.
        if (m_blank) {
            advanceOffset(m_firstNonspace - m_offset, false);
            return true;
        }
        return false;
    }
    if (m_indent <= 3 && peek(m_firstNonspace) == code.fenceChar &&
        closingFenceLength(m_firstNonspace, code.fenceChar) >= code.fenceLength) {
        // The fence must be at least as long as the opening one, so \"```\" is ordinary text
        // inside a block opened with \"````\".
        closed = true;
        return true;
    }
    // Removes at most the indentation the opening fence had: after a fence indented by 2, a line
    // with 3 leading spaces keeps 1. A line with less indent loses only what it has.
    for (int i = code.fenceOffset; i > 0 && isMarkdownSpaceOrTab(peek(m_offset)); --i) advanceOffset(1, true);
    return true;
}

// Answers how many characters to skip before the heading's text, 0 for no heading: "## Title"
// gives 3 and level 2, while "#tag" gives 0. A lone "#" gives 1 and is an empty heading.
int BlockParser::atxHeadingStart(qsizetype at, int* level) const {
    qsizetype q = at;
    while (q < m_line.size() && m_line[q] == u'#' && q - at < 7) ++q;
    const qsizetype hashes = q - at;
    if (hashes < 1 || hashes > 6 || !(atLineEnd(q) || isMarkdownSpaceOrTab(m_line[q]))) return 0;
    *level = int(hashes);
    while (q < m_line.size() && isMarkdownSpaceOrTab(m_line[q])) ++q;
    return int(q - at);
}

int BlockParser::openingFence(qsizetype at) const {
    const QChar c = peek(at);
    if (c != u'`' && c != u'~') return 0;
    qsizetype q = at;
    while (q < m_line.size() && m_line[q] == c) ++q;
    const qsizetype length = q - at;
    if (length < 3) return 0;
    // A later backtick means inline code such as \"```a```\", not a fence. Tildes have no such
    // rule.
    if (c == u'`' && m_line.mid(q).contains(u'`')) return 0;
    // The cap keeps the length inside an int for extremely long lines.
    return int(std::min<qsizetype>(length, 1 << 30));
}

int BlockParser::closingFenceLength(qsizetype at, QChar fenceChar) const {
    qsizetype q = at;
    while (q < m_line.size() && m_line[q] == fenceChar) ++q;
    const qsizetype length = q - at;
    while (q < m_line.size() && isMarkdownSpaceOrTab(m_line[q])) ++q;
    // Anything but white space after the characters means the line is code, so a fence with an
    // info string cannot close a block.
    return length >= 3 && atLineEnd(q) ? int(std::min<qsizetype>(length, 1 << 30)) : 0;
}

// Answers the type of HTML block that begins at `at`, or 0. The types are tried in order, and the
// last one is barred from interrupting a paragraph.
int BlockParser::htmlBlockStart(qsizetype at, bool interruptsParagraph) const {
    if (peek(at) != u'<') return 0;
    const qsizetype q = at + 1;
    // The name has to stop here, so "<prefix>" is not taken for "<pre".
    const auto endsName = [this](qsizetype p) {
        return atLineEnd(p) || isMarkdownSpaceOrTab(m_line[p]) || m_line[p] == u'>';
    };
    for (const QStringView name : {QStringView(u"script"), QStringView(u"pre"), QStringView(u"style"),
                                   QStringView(u"textarea")})
        if (startsWithCaseInsensitive(m_line, q, name) && endsName(q + name.size())) return 1;
    if (m_line.mid(q).startsWith(u"!--")) return 2;
    if (m_line.mid(q).startsWith(u"?")) return 3;
    if (m_line.mid(q).startsWith(u"![CDATA[")) return 5;
    if (peek(q) == u'!' && q + 1 < m_line.size()) {
        const char16_t letter = m_line[q + 1].unicode();
        if ((letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z')) return 4;
    }
    qsizetype nameStart = q;
    if (peek(nameStart) == u'/') ++nameStart;
    qsizetype nameEnd = nameStart;
    while (nameEnd < m_line.size() && (m_line[nameEnd].isLetterOrNumber() && m_line[nameEnd].unicode() < 0x80)) ++nameEnd;
    if (nameEnd > nameStart) {
        const QStringView name = m_line.mid(nameStart, nameEnd - nameStart);
        const bool listed = std::any_of(std::begin(kHtmlBlockNames), std::end(kHtmlBlockNames), [&](QStringView known) {
            return name.compare(known, Qt::CaseInsensitive) == 0;
        });
        // The name alone is enough for type 6: the rest of the tag may be missing or continue on
        // the next line.
        if (listed && (endsName(nameEnd) || m_line.mid(nameEnd).startsWith(u"/>"))) return 6;
    }
    if (interruptsParagraph) return 0;
    QStringView tag;
    const qsizetype end = htmlOpenOrClosingTagEnd(
        m_line, at, [this](QChar quote, qsizetype from) { return m_line.indexOf(quote, from); }, &tag);
    if (end < 0) return 0;
    // A line with only \"</pre>\" gets past the first loop, which wants the name directly after
    // \"<\", and is refused here.
    for (const QStringView name : {QStringView(u"script"), QStringView(u"pre"), QStringView(u"style"),
                                   QStringView(u"textarea")})
        if (tag.compare(name, Qt::CaseInsensitive) == 0) return 0;
    // Type 7 needs one complete tag with nothing after it on the line; "<b>text" stays paragraph
    // text.
    return trimmedSpacesAndTabs(m_line.mid(end)).isEmpty() ? 7 : 0;
}

bool BlockParser::htmlBlockEnds(int type) const {
    // Starts at the first character after the indentation. The opening line is tested too, so
    // "<!-- x -->" opens and closes its block at once.
    const QStringView rest = m_line.mid(std::min(m_firstNonspace, m_line.size()));
    switch (type) {
    case 1:
        return rest.contains(u"</script>", Qt::CaseInsensitive) || rest.contains(u"</pre>", Qt::CaseInsensitive) ||
               rest.contains(u"</style>", Qt::CaseInsensitive) || rest.contains(u"</textarea>", Qt::CaseInsensitive);
    case 2: return rest.contains(u"-->");
    case 3: return rest.contains(u"?>");
    case 4: return rest.contains(u'>');
    case 5: return rest.contains(u"]]>");
    // Types 6 and 7 have no closing text; continueOpenBlocks ends them at a blank line.
    default: return false;
    }
}

// Answers the heading level, 1 for "=" and 2 for "-", or 0. One character is enough, but none may
// be separated by spaces, so "- -" is no underline.
int BlockParser::setextUnderline(qsizetype at) const {
    const QChar c = peek(at);
    if (c != u'=' && c != u'-') return 0;
    qsizetype q = at;
    while (q < m_line.size() && m_line[q] == c) ++q;
    while (q < m_line.size() && isMarkdownSpaceOrTab(m_line[q])) ++q;
    if (!atLineEnd(q)) return 0;
    return c == u'=' ? 1 : 2;
}

bool BlockParser::thematicBreak(qsizetype at) {
    const QChar c = peek(at);
    if (c != u'*' && c != u'-' && c != u'_') return false;
    int count = 0;
    for (qsizetype q = at; q < m_line.size(); ++q) {
        if (m_line[q] == c) {
            ++count;
        } else if (!isMarkdownSpaceOrTab(m_line[q])) {
            // In "* * * a" the scan stops at the "a", so the later stars, reached as nested list
            // items, aren't scanned again. In "- * * *" it stops at the first star, where a new
            // scan may start and succeeds.
            m_thematicBreakKill = q;
            return false;
        }
    }
    if (count >= 3) return true;
    // The line ended with too few marks, and a later start could only find fewer.
    m_thematicBreakKill = m_line.size();
    return false;
}

// The marker's length (1 for a bullet, the digits and the delimiter for a
// number); 0 when no list item starts at `at`.
int BlockParser::listMarker(qsizetype at, bool interruptsParagraph, ListMarkerData& data) const {
    const QChar c = peek(at);
    qsizetype q = at;
    if (c == u'*' || c == u'+' || c == u'-') {
        ++q;
        data.ordered = false;
        data.marker = c;
        data.start = 1;
    } else if (c.unicode() >= u'0' && c.unicode() <= u'9') {
        std::int64_t start = 0;
        // At most nine digits are read, which keeps the number well within range. A tenth digit
        // then stands where the delimiter should be, so "1234567890." is no marker.
        while (q < m_line.size() && q - at < 9 && m_line[q].unicode() >= u'0' && m_line[q].unicode() <= u'9')
            start = start * 10 + (m_line[q++].unicode() - u'0');
        const QChar delimiter = peek(q);
        if (delimiter != u'.' && delimiter != u')') return 0;
        ++q;
        // Inside a paragraph, a line that happens to begin with "1986." stays text; only a list
        // starting at 1 may interrupt.
        if (interruptsParagraph && start != 1) return 0;
        data.ordered = true;
        data.marker = delimiter;
        data.start = start;
    } else {
        return 0;
    }
    if (!atLineEnd(q) && !isMarkdownSpaceOrTab(m_line[q])) return 0;
    // A marker with nothing after it cannot interrupt a paragraph either, but it does start an
    // empty item elsewhere.
    if (interruptsParagraph && trimmedSpacesAndTabs(m_line.mid(q)).isEmpty()) return 0;
    return int(q - at);
}

int BlockParser::addComponent(Kind kind, int outer) {
    MarkdownIntentComponent component;
    component.kind = kind;
    // The identity equals the index in the vector, so components must never be removed or
    // reordered, not even those of dropped leaves.
    component.identity = int(m_out.components.size());
    component.outer = outer;
    component.sourceLine = m_lineNumber;
    m_out.components.push_back(std::move(component));
    return int(m_out.components.size()) - 1;
}

int BlockParser::addLeaf(Leaf::Form form, int component) {
    m_leaves.push_back(Leaf{form, false, component, {}});
    return int(m_leaves.size()) - 1;
}

// The new block as the last child of m_open[container], after closing the
// blocks under that one and every block that cannot hold the new kind.
int BlockParser::addChild(int container, BlockKind kind) {
    while (int(m_open.size()) - 1 > container) closeTop();
    // A list takes only items, and an item goes only into a list, which openListItem opens first.
    // The document takes everything but items, so the loop below ends there at the latest.
    const auto canContain = [](BlockKind parent, BlockKind child) {
        switch (parent) {
        case BlockKind::document:
        case BlockKind::blockQuote:
        case BlockKind::item: return child != BlockKind::item;
        case BlockKind::list: return child == BlockKind::item;
        default: return false;
        }
    };
    while (!canContain(m_open[std::size_t(container)].kind, kind)) {
        // The blocks below `container` are closed already, so the top of the chain is `container`
        // itself. Adding a paragraph to a list, for example, closes the list and tries its parent.
        closeTop();
        --container;
    }
    OpenBlock& parent = m_open[std::size_t(container)];
    parent.hasChild = true;
    OpenBlock block;
    block.kind = kind;
    block.startLine = m_lineNumber;
    block.levels = parent.levels + (kind == BlockKind::blockQuote || kind == BlockKind::list ? 1 : 0);
    // The block is still added, so the chain and the caller's index stay valid until the loops
    // notice the flag.
    if (block.levels > MarkdownGrammar::kMaxContainerDepth) m_failed = true;
    const int outer = parent.component;
    switch (kind) {
    case BlockKind::blockQuote: block.component = addComponent(Kind::blockQuote, outer); break;
    case BlockKind::paragraph:
        block.component = addComponent(Kind::paragraph, outer);
        block.leaf = addLeaf(Leaf::Form::inlines, block.component);
        break;
    case BlockKind::heading:
        block.component = addComponent(Kind::header, outer);
        block.leaf = addLeaf(Leaf::Form::inlines, block.component);
        break;
    case BlockKind::codeBlock:
        block.component = addComponent(Kind::codeBlock, outer);
        block.leaf = addLeaf(Leaf::Form::code, block.component);
        break;
    case BlockKind::htmlBlock:
        block.component = addComponent(Kind::paragraph, outer);
        block.leaf = addLeaf(Leaf::Form::html, block.component);
        break;
    case BlockKind::thematicBreak:
        block.component = addComponent(Kind::thematicBreak, outer);
        block.leaf = addLeaf(Leaf::Form::thematicBreak, block.component);
        break;
    case BlockKind::table: block.component = addComponent(Kind::table, outer); break;
    case BlockKind::list:
    case BlockKind::item:
    case BlockKind::document: break;  // their components need the marker
    }
    m_open.push_back(std::move(block));
    return int(m_open.size()) - 1;
}

void BlockParser::takeReferenceDefinitions(OpenBlock& paragraph) {
    // Must run before the text is used as a paragraph, heading or table header, otherwise
    // definitions would show up as text. The call answers how many characters at the front it used
    // up.
    const qsizetype rest = takeLinkReferenceDefinitions(paragraph.content, m_refs);
    if (rest > 0) paragraph.content.remove(0, rest);
}

void BlockParser::closeTop() {
    OpenBlock& block = m_open.back();
    if (block.leaf >= 0) {
        Leaf& leaf = m_leaves[std::size_t(block.leaf)];
        switch (block.kind) {
        case BlockKind::paragraph:
            takeReferenceDefinitions(block);
            leaf.content = trimmedTrailingWhitespace(block.content).toString();
            // A paragraph made only of definitions, or whose only line became a table header,
            // leaves nothing to show.
            leaf.dropped = leaf.content.isEmpty();
            break;
        case BlockKind::heading:
            leaf.content = trimmedSpacesAndTabs(trimmedTrailingWhitespace(block.content)).toString();
            break;
        case BlockKind::codeBlock:
            if (!block.fenced) {
                // Blank lines at the end of indented code are not code.
                qsizetype end = block.content.size();
                while (end > 0) {
                    const qsizetype lineStart = lineStartBefore(block.content, end);
                    // The length leaves out the line's own "\n". Blank lines between two lines of
                    // code are kept, since the loop stops at the last line that has text.
                    if (!trimmedSpacesAndTabs(QStringView(block.content).mid(lineStart, end - lineStart - 1)).isEmpty())
                        break;
                    end = lineStart;
                }
                block.content.truncate(end);
            }
            leaf.content = std::move(block.content);
            break;
        case BlockKind::htmlBlock:
            leaf.content = trimmedTrailingWhitespace(block.content).toString();
            // Inner line breaks become line separators (U+2028), so the block's run contains no
            // "\n".
            leaf.content.replace(u'\n', QChar(0x2028));
            break;
        default: break;
        }
    }
    m_open.pop_back();
}

// A delimiter row under a paragraph whose last line has as many cells makes
// that line a table's header; the lines before it stay the paragraph.
bool BlockParser::openTable(int paragraph, int& container) {
    const auto alignments = delimiterRow(m_line.mid(m_firstNonspace), MarkdownGrammar::kMaxTableColumns);
    if (!alignments) return false;
    const qsizetype columns = qsizetype(alignments->size());
    // The header counts towards the budget as well. When it doesn't fit, no table starts and the
    // line remains paragraph text.
    if (m_tableCells + columns > MarkdownGrammar::kMaxTableCells) return false;
    OpenBlock& block = m_open[std::size_t(paragraph)];
    takeReferenceDefinitions(block);
    const QString& content = block.content;  // lines, each ending in "\n"
    // The paragraph held nothing but definitions, so there is no line left to serve as header.
    if (content.isEmpty()) return false;
    const qsizetype lastLine = lineStartBefore(content, content.size());
    const QStringView header = QStringView(content).mid(lastLine, content.size() - lastLine - 1);
    qsizetype count = 0;
    tableRowCells(header, 0, &count);
    if (count != columns) return false;
    // A copy is needed: `header` is a view into the paragraph's content, which is cut on the next
    // line and gone after closeTop.
    const QString headerLine = header.toString();
    block.content.truncate(lastLine);
    // The chain holds each block right after its parent, so the parent is one index lower.
    const int parent = paragraph - 1;
    closeTop();
    container = addChild(parent, BlockKind::table);
    OpenBlock& table = m_open[std::size_t(container)];
    table.columns = int(columns);
    m_out.components[std::size_t(table.component)].columns = *alignments;
    // addChild recorded the delimiter row's line, but the table begins with its header one line
    // above.
    m_out.components[std::size_t(table.component)].sourceLine = m_lineNumber - 1;
    addTableRow(container, headerLine, m_lineNumber - 1);
    advanceOffset(m_line.size() - m_offset, false);
    return true;
}

void BlockParser::addTableRow(int tableIndex, QStringView line, int rowLine) {
    OpenBlock& table = m_open[std::size_t(tableIndex)];
    const bool header = !table.hasChild;
    table.hasChild = true;
    const int row = addComponent(header ? Kind::tableHeaderRow : Kind::tableRow, table.component);
    m_out.components[std::size_t(row)].sourceLine = rowLine;
    if (!header) m_out.components[std::size_t(row)].rowIndex = ++table.bodyRows;
    // Cells beyond the column count are dropped, and a shorter row gets no components for those it
    // lacks. With 2 columns, "| a | b | c |" gives a and b, and "| a |" gives only a.
    std::vector<QString> cells = tableRowCells(line, table.columns, nullptr);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const int cell = addComponent(Kind::tableCell, row);
        m_out.components[std::size_t(cell)].columnIndex = int(column);
        m_out.components[std::size_t(cell)].sourceLine = rowLine;
        const int leaf = addLeaf(Leaf::Form::inlines, cell);
        m_leaves[std::size_t(leaf)].content = std::move(cells[column]);
        // An empty cell keeps its component and column index but yields no run.
        m_leaves[std::size_t(leaf)].dropped = m_leaves[std::size_t(leaf)].content.isEmpty();
    }
    // Charges the full width even for a short row, so the total bounds the cells made.
    m_tableCells += table.columns;
}

void BlockParser::processLine() {
    m_offset = 0;
    m_column = 0;
    m_blank = false;
    m_partiallyConsumedTab = false;
    m_thematicBreakKill = 0;

    bool allMatched = true;
    const std::optional<int> continued = continueOpenBlocks(allMatched);
    // The closing fence was the whole line; nothing of it may reach a block as text.
    if (!continued) return;
    // Kept apart from `container`, which openNewBlocks moves on. addLineText compares the two to
    // tell whether the line opened anything.
    const int lastMatched = *continued;
    int container = lastMatched;
    const bool lineTaken = openNewBlocks(container, allMatched);
    if (m_failed) return;
    addLineText(container, lastMatched, lineTaken);
}

// Which open blocks the line continues: the deepest, or none when the line
// closed a fenced code block (and with it the blocks inside).
std::optional<int> BlockParser::continueOpenBlocks(bool& allMatched) {
    // Walks down from the document, each block consuming its own prefix before the next one looks
    // at the line. Blocks that do not match stay open for now, because the line may still be a
    // lazy continuation of the paragraph at the end of the chain.
    int container = 0;
    while (container + 1 < int(m_open.size())) {
        const int child = container + 1;
        const OpenBlock& block = m_open[std::size_t(child)];
        findFirstNonspace();
        bool matched = false;
        switch (block.kind) {
        case BlockKind::blockQuote: matched = blockQuotePrefix(); break;
        case BlockKind::item: matched = itemPrefix(block); break;
        // A list has no prefix of its own; whether the line belongs to it is settled by its item
        // or by what is opened next.
        case BlockKind::list: matched = true; break;
        case BlockKind::codeBlock: {
            bool closed = false;
            matched = codeBlockPrefix(block, closed);
            if (closed) {
                while (int(m_open.size()) > child) closeTop();
                return std::nullopt;
            }
            break;
        }
        case BlockKind::htmlBlock: matched = block.htmlType <= 5 || !m_blank; break;
        case BlockKind::paragraph:
        case BlockKind::table: matched = !m_blank; break;
        // Headings and thematic breaks take one line, so any later line ends them.
        case BlockKind::heading:
        case BlockKind::thematicBreak:
        case BlockKind::document: matched = false; break;
        }
        if (!matched) {
            allMatched = false;
            break;
        }
        container = child;
    }
    return container;
}

// New blocks the line starts, opened under `container`, which ends as the
// deepest. Answers whether the line was taken whole (a fence's info string,
// a setext underline or a table's delimiter row).
bool BlockParser::openNewBlocks(int& container, bool allMatched) {
    // An indented line after an open paragraph continues that paragraph and is not code. This
    // holds until the line opens a block of its own.
    bool maybeLazy = m_open.back().kind == BlockKind::paragraph;
    bool lineTaken = false;
    // Code and HTML blocks take their lines unread, so no markers are looked for inside them.
    while (!m_failed && m_open[std::size_t(container)].kind != BlockKind::codeBlock &&
           m_open[std::size_t(container)].kind != BlockKind::htmlBlock) {
        findFirstNonspace();
        const bool indented = m_indent >= kCodeIndent;
        const BlockKind kind = m_open[std::size_t(container)].kind;
        const QChar c = peek(m_firstNonspace);
        int matched = 0;
        int level = 0;
        ListMarkerData data;
        if (!indented && c == u'>') {
            advanceOffset(m_firstNonspace + 1 - m_offset, false);
            if (isMarkdownSpaceOrTab(peek(m_offset))) advanceOffset(1, true);
            container = addChild(container, BlockKind::blockQuote);
        } else if (!indented && (matched = atxHeadingStart(m_firstNonspace, &level)) > 0) {
            advanceOffset(m_firstNonspace + matched - m_offset, false);
            container = addChild(container, BlockKind::heading);
            m_out.components[std::size_t(m_open[std::size_t(container)].component)].headerLevel = level;
        } else if (!indented && (matched = openingFence(m_firstNonspace)) > 0) {
            openFencedCode(container, c, matched);
            lineTaken = true;
        } else if (!indented && (matched = htmlBlockStart(m_firstNonspace, kind == BlockKind::paragraph)) > 0) {
            // The offset stays where it is, so the block's first line is stored with its tag and
            // indentation.
            container = addChild(container, BlockKind::htmlBlock);
            m_open[std::size_t(container)].htmlType = matched;
        } else if (!indented && kind == BlockKind::paragraph && (level = setextUnderline(m_firstNonspace)) > 0) {
            OpenBlock& paragraph = m_open[std::size_t(container)];
            // Definitions go first. If nothing else was in the paragraph there is nothing to
            // underline, and the line is added as its text. This case is tried before the thematic
            // break, so "---" below a paragraph makes a heading.
            takeReferenceDefinitions(paragraph);
            if (!trimmedTrailingWhitespace(paragraph.content).isEmpty()) {
                // The paragraph becomes a heading in place and keeps its component, leaf and all
                // its lines, so nothing has to be moved.
                paragraph.kind = BlockKind::heading;
                MarkdownIntentComponent& component = m_out.components[std::size_t(paragraph.component)];
                component.kind = Kind::header;
                component.headerLevel = level;
                advanceOffset(m_line.size() - m_offset, false);
                lineTaken = true;
            }
        } else if (!indented && !(kind == BlockKind::paragraph && !allMatched) &&
                   m_thematicBreakKill <= m_firstNonspace && thematicBreak(m_firstNonspace)) {
            container = addChild(container, BlockKind::thematicBreak);
            advanceOffset(m_line.size() - m_offset, false);
        } else if ((!indented || kind == BlockKind::list) && m_indent < kCodeIndent &&
                   (matched = listMarker(m_firstNonspace, kind == BlockKind::paragraph, data)) > 0) {
            openListItem(container, kind, matched, data);
        } else if (indented && !maybeLazy && !m_blank) {
            advanceOffset(kCodeIndent, true);
            container = addChild(container, BlockKind::codeBlock);
        } else if (!indented && kind == BlockKind::paragraph && openTable(container, container)) {
            lineTaken = true;
        } else {
            break;
        }
        const BlockKind now = m_open[std::size_t(container)].kind;
        // These blocks hold text only, so no further block can start on this line. Quotes, items
        // and the like go round again, which is how "> - a" opens several blocks at once.
        if (lineTaken || now == BlockKind::paragraph || now == BlockKind::heading || now == BlockKind::codeBlock)
            break;
        maybeLazy = false;
    }
    return lineTaken;
}

// A fence of `length` characters `fenceChar` opens a code block; its info
// string's first word is the language hint.
void BlockParser::openFencedCode(int& container, QChar fenceChar, int length) {
    const qsizetype fenceOffset = m_firstNonspace - m_offset;
    container = addChild(container, BlockKind::codeBlock);
    OpenBlock& code = m_open[std::size_t(container)];
    code.fenced = true;
    code.fenceChar = fenceChar;
    code.fenceLength = length;
    code.fenceOffset = int(fenceOffset);
    const QString info = unescapedMarkdown(trimmedSpacesAndTabs(m_line.mid(m_firstNonspace + length)));
    if (!info.isEmpty()) {
        // For an info string "cpp numbered" only "cpp" is stored; without an info string the hint
        // stays unset.
        qsizetype word = 0;
        while (word < info.size() && !isMarkdownWhitespace(info[word].unicode())) ++word;
        m_out.components[std::size_t(code.component)].languageHint = info.left(word);
    }
    advanceOffset(m_line.size() - m_offset, false);
}

// A list marker of `length` characters opens an item, and a list first
// unless `container` is a list of the same marker.
void BlockParser::openListItem(int& container, BlockKind kind, int length, ListMarkerData& data) {
    // Spaces after the marker: one to four make the content's indent;
    // five or more (indented code) or none before the line's end count as one.
    advanceOffset(m_firstNonspace + length - m_offset, false);
    // The loop below moves past the white space only to measure it. Offset, column and the tab
    // state have to be restored together, or a tab used in part would count wrongly.
    const bool savedTab = m_partiallyConsumedTab;
    const qsizetype savedOffset = m_offset, savedColumn = m_column;
    while (m_column - savedColumn <= 5 && isMarkdownSpaceOrTab(peek(m_offset))) advanceOffset(1, true);
    const qsizetype spaces = m_column - savedColumn;
    if (spaces >= 5 || spaces < 1 || atLineEnd(m_offset)) {
        // With "-" and five spaces before the text, padding is 2 and one column is consumed, so
        // the other four make the text indented code inside the item.
        data.padding = length + 1;
        m_offset = savedOffset;
        m_column = savedColumn;
        m_partiallyConsumedTab = savedTab;
        if (spaces > 0) advanceOffset(1, true);
    } else {
        // For "1)  x" the marker is 2 long and followed by 2 spaces, so later lines need 4 columns
        // beyond the marker's offset.
        data.padding = int(length + spaces);
    }
    data.markerOffset = int(m_indent);
    const OpenBlock& current = m_open[std::size_t(container)];
    // A different bullet or delimiter starts a new list: "* b" after "- a", or "2)" after "1.".
    if (kind != BlockKind::list || current.ordered != data.ordered || current.marker != data.marker) {
        container = addChild(container, BlockKind::list);
        OpenBlock& list = m_open[std::size_t(container)];
        list.ordered = data.ordered;
        list.marker = data.marker;
        list.start = data.start;
        // Made only now, because the kind depends on the marker. It must come before the item's
        // component, which names it as its outer one.
        list.component = addComponent(data.ordered ? Kind::orderedList : Kind::unorderedList,
                                      m_open[std::size_t(container) - 1].component);
    }
    OpenBlock& list = m_open[std::size_t(container)];
    // Only the first number counts: items written "3." and "7." get the ordinals 3 and 4. Bullet
    // items are numbered from 1.
    const std::int64_t ordinal = list.ordered ? list.start + list.items : list.items + 1;
    ++list.items;
    // Copied out because addChild may move the elements of m_open and leave `list` dangling.
    const int listComponent = list.component;
    container = addChild(container, BlockKind::item);
    OpenBlock& item = m_open[std::size_t(container)];
    item.markerOffset = data.markerOffset;
    item.padding = data.padding;
    item.component = addComponent(Kind::listItem, listComponent);
    m_out.components[std::size_t(item.component)].ordinal = ordinal;
}

// The line's text goes to the block it ends in.
void BlockParser::addLineText(int container, int lastMatched, bool lineTaken) {
    findFirstNonspace();
    const int tip = int(m_open.size()) - 1;
    // Some blocks did not match, the line opened nothing, and a paragraph is still at the end of
    // the chain. After "> a", the line "b" thus joins the paragraph inside the quote. This test
    // has to come before the unmatched blocks are closed.
    if (tip != lastMatched && container == lastMatched && !m_blank && m_open.back().kind == BlockKind::paragraph) {
        advanceOffset(m_firstNonspace - m_offset, false);
        addLine(m_open.back());  // a lazy continuation of the paragraph
        return;
    }
    while (int(m_open.size()) - 1 > container) closeTop();
    // The line was used up as a marker, but the blocks it didn't continue had to be closed first.
    if (lineTaken) return;
    OpenBlock& block = m_open[std::size_t(container)];
    switch (block.kind) {
    case BlockKind::codeBlock: addLine(block); return;
    case BlockKind::htmlBlock:
        // Added before the test, so the line with the closing text is still part of the block.
        addLine(block);
        if (htmlBlockEnds(block.htmlType)) closeTop();
        return;
    default: break;
    }
    // A blank line adds no text; its effect on open blocks was settled in continueOpenBlocks.
    if (m_blank) return;
    advanceOffset(m_firstNonspace - m_offset, false);
    switch (block.kind) {
    case BlockKind::paragraph: addLine(block); return;
    case BlockKind::heading: {
        // An ATX heading's closing run of "#" goes, with the spaces before it.
        QStringView text = trimmedSpacesAndTabs(m_line.mid(m_offset));
        // "a ##" becomes "a", while "a#" stays as written because no space comes before the "#". A
        // heading of nothing but "#" characters ends up empty.
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u'#') --end;
        if (end == 0) text = {};
        else if (end < text.size() && isMarkdownSpaceOrTab(text[end - 1])) text = trimmedSpacesAndTabs(text.first(end));
        block.content = text.toString();
        return;
    }
    case BlockKind::table:
        if (m_tableCells + block.columns <= MarkdownGrammar::kMaxTableCells) {
            addTableRow(container, m_line.mid(m_offset), m_lineNumber);
            return;
        }
        // Past the cell budget the table ends and its rows are paragraph text.
        container = addChild(container - 1, BlockKind::paragraph);
        addLine(m_open[std::size_t(container)]);
        return;
    case BlockKind::thematicBreak: return;
    // Quotes, items, lists and the document hold no text themselves, so a paragraph is opened. For
    // a list, addChild closes it first, which is how unindented text after a blank line ends the
    // list.
    default:
        container = addChild(container, BlockKind::paragraph);
        addLine(m_open[std::size_t(container)]);
        return;
    }
}

std::optional<MarkdownRuns> BlockParser::run() {
    OpenBlock document;
    document.kind = BlockKind::document;
    m_open.push_back(document);
    const qsizetype n = m_source.size();
    for (qsizetype start = 0; start < n && !m_failed; ++m_lineNumber) {
        qsizetype end = start;
        while (end < n && !isMarkdownLineEnd(m_source[end])) ++end;
        m_line = m_source.mid(start, end - start);
        processLine();
        // "\r\n" is one line end, while "\r" and "\n" alone each count as one. A line end at the
        // very end of the source does not add an empty line.
        start = end + (end + 1 < n && m_source[end] == u'\r' && m_source[end + 1] == u'\n' ? 2 : 1);
    }
    if (m_failed) return std::nullopt;
    while (m_open.size() > 1) closeTop();

    // Every block is closed by now, so m_refs is complete. Leaves were added in source order, and
    // the runs come out in the same order.
    for (const Leaf& leaf : m_leaves) {
        if (leaf.dropped) continue;
        switch (leaf.form) {
        case Leaf::Form::inlines: {
            // An empty heading reaches this point undropped but still gives no run.
            if (leaf.content.isEmpty()) break;
            const bool parsed = parseMarkdownInlines(
                leaf.content, m_refs, MarkdownGrammar::kMaxInlineDepth,
                [this, &leaf](QString text, const InlineAttributes& attributes) {
                    m_out.runs.push_back({std::move(text), attributes, leaf.component});
                });
            // One text nested beyond the inline limit makes the whole parse fail, and the runs
            // already made are discarded.
            if (!parsed) return std::nullopt;
            break;
        }
        // Pushed even when the code is empty, so an empty code block still appears in the result.
        case Leaf::Form::code: m_out.runs.push_back({leaf.content, {}, leaf.component}); break;
        case Leaf::Form::html: {
            InlineAttributes html;
            html.intents = InlineAttributes::blockHTML;
            m_out.runs.push_back({leaf.content, html, leaf.component});
            break;
        }
        case Leaf::Form::thematicBreak: m_out.runs.push_back({QString(), {}, leaf.component}); break;
        }
    }
    return std::move(m_out);
}

}  // namespace

std::optional<MarkdownRuns> MarkdownGrammar::parse(QStringView source) {
    // CommonMark reads U+0000 as the replacement character.
    if (source.contains(QChar(0))) {
        // `cleaned` has to live until run() returns, since the parser only views it. Replacing one
        // character by one leaves the line numbers unchanged.
        QString cleaned = source.toString();
        cleaned.replace(QChar(0), QChar(0xFFFD));
        return BlockParser(cleaned).run();
    }
    return BlockParser(source).run();
}

}  // namespace tovrin
