/*
 * Turns Markdown source into a flat list of blocks, each with the quotes and lists around it.
 * parse first peels front matter off the top, then gives the rest to the grammar, whose runs
 * fromRuns gathers into blocks. A run points at its innermost component, and the helpers climb
 * from there through outer until the index is negative. Runs of one block or table collect in a
 * pending value that is turned into a block when a run of another one arrives or the input ends.
 * The set named seen is shared by all blocks of a fromRuns call, so that a list item shows its
 * marker once.
 */
#include "Tovrin/documentrendering/markdown_document.h"

#include <QChar>

#include <algorithm>
#include <map>

namespace tovrin {

// The variant's index picks the name, so this array has to keep the order of Content's
// alternatives.
const char* markdownContentCaseName(const MarkdownDocument::Content& content) {
    static constexpr const char* kNames[] = {"frontMatter", "heading",  "paragraph",
                                             "codeBlock",   "table",    "thematicBreak"};
    return kNames[content.index()];
}

namespace {

using Kind = MarkdownIntentComponent::Kind;
using Block = MarkdownDocument::Block;
using Container = MarkdownDocument::Container;

// Contains U+2028, the character of a hard line break in InlineText, so trimmedText also removes a
// hard break at the edge of a block.
bool isMarkdownLineBreak(char16_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Tabs and no-break spaces are not trimmed: they stay at the edges of a paragraph.
bool isTrimmedAway(QChar c) { return c == u' ' || isMarkdownLineBreak(c.unicode()); }

// White space other than line breaks, as front matter delimiter lines may carry.
bool isBlank(QChar c) { return c.isSpace() && !isMarkdownLineBreak(c.unicode()); }

QStringView trimmedBlanks(QStringView line) {
    qsizetype start = 0, end = line.size();
    while (start < end && isBlank(line[start])) ++start;
    while (end > start && isBlank(line[end - 1])) --end;
    return line.mid(start, end - start);
}

// Does no range check. Callers must test for a negative index first, as their loops do with c >=
// 0.
const MarkdownIntentComponent& component(const MarkdownRuns& runs, int index) {
    return runs.components[std::size_t(index)];
}

// Tells which runs belong to one block: the identity of the nearest block-like component. Two
// paragraphs in one list item differ, because each paragraph is met before the item. Without such
// a component the innermost identity is used, and -1 stands for a run outside every component.
int blockIdentity(const MarkdownRuns& runs, int intent) {
    if (intent < 0) return -1;
    for (int c = intent; c >= 0; c = component(runs, c).outer) {
        switch (component(runs, c).kind) {
        case Kind::header:
        case Kind::listItem:
        case Kind::codeBlock:
        case Kind::paragraph:
        case Kind::blockQuote:
        case Kind::thematicBreak: return component(runs, c).identity;
        default: break;
        }
    }
    return component(runs, intent).identity;
}

// Checked before blockIdentity in fromRuns, so that all cells of a table collect in one place
// instead of being split into blocks.
std::optional<int> tableIdentity(const MarkdownRuns& runs, int intent) {
    for (int c = intent; c >= 0; c = component(runs, c).outer)
        if (component(runs, c).kind == Kind::table) return component(runs, c).identity;
    return std::nullopt;
}

int innermostItem(const MarkdownRuns& runs, int intent) {
    for (int c = intent; c >= 0; c = component(runs, c).outer)
        if (component(runs, c).kind == Kind::listItem) return component(runs, c).identity;
    return -1;
}

// A block still being collected. intent is that of its first run, and later runs of the same
// identity add only their text.
struct PendingBlock {
    int identity = -1;
    int intent = -1;
    InlineText text;
};

// A table still being collected. Cells are keyed by row and column because empty ones may bring no
// run at all, and the ordered map gives the highest row directly.
struct PendingTable {
    int identity = -1;
    int intent = -1;  // of the first run, for the items around the table
    std::vector<MarkdownDocument::Table::Alignment> alignments;
    int outer = -1;  // the component around the table
    std::map<int, InlineText> header;
    std::map<int, std::map<int, InlineText>> rows;
};

// Climbs from the first run's cell to the table. The component outside the table is remembered so
// that the container is built from there, without passing through rows and cells again.
PendingTable startTable(const MarkdownRuns& runs, int identity, int intent) {
    PendingTable table;
    table.identity = identity;
    table.intent = intent;
    bool outerFound = false;
    for (int c = intent; c >= 0; c = component(runs, c).outer) {
        const MarkdownIntentComponent& part = component(runs, c);
        if (part.kind == Kind::table) table.alignments = part.columns;
        if (!outerFound && part.identity == identity) {
            table.outer = part.outer;
            outerFound = true;
        }
    }
    return table;
}

// Finds the cell by climbing from the run. The nearest cell and row decide, and several runs of
// one cell, such as plain and then emphasized text, are appended to the same entry. A run without
// a column, or a body run without a row, adds nothing.
void addTableCell(const MarkdownRuns& runs, const MarkdownRuns::Run& run, PendingTable& table) {
    std::optional<int> column, row;
    bool header = false;
    for (int c = run.intent; c >= 0; c = component(runs, c).outer) {
        const MarkdownIntentComponent& part = component(runs, c);
        if (part.kind == Kind::tableCell && !column) column = part.columnIndex;
        if (part.kind == Kind::tableRow && !row) row = part.rowIndex;
        if (part.kind == Kind::tableHeaderRow) header = true;
    }
    if (!column) return;
    if (header) {
        table.header[*column].append(run.text, run.attributes);
        return;
    }
    if (!row) return;
    table.rows[*row][*column].append(run.text, run.attributes);
}

// Gives exactly as many cells as there are columns. With three columns and entries for 0 and 2,
// the middle cell comes out empty; an entry for column 3 would be left out.
std::vector<InlineText> tableRowCells(const std::map<int, InlineText>& cells, std::size_t columns) {
    std::vector<InlineText> out;
    out.reserve(columns);
    for (std::size_t column = 0; column < columns; ++column) {
        const auto found = cells.find(int(column));
        out.push_back(found == cells.end() ? InlineText() : MarkdownDocument::trimmedText(found->second));
    }
    return out;
}

Block makeTableBlock(const MarkdownRuns& runs, const PendingTable& table, std::unordered_set<int>& seen) {
    MarkdownDocument::Table content;
    content.alignments = table.alignments;
    const std::size_t columns = table.alignments.size();
    content.header = tableRowCells(table.header, columns);
    if (!table.rows.empty()) {
        // Body rows count from 1, and gaps are filled with empty rows to keep positions. If runs
        // came for rows 1 and 3, three rows result, the second one empty.
        const int last = std::max(1, table.rows.rbegin()->first);
        static const std::map<int, InlineText> kNoCells;
        for (int row = 1; row <= last; ++row) {
            const auto found = table.rows.find(row);
            content.rows.push_back(tableRowCells(found == table.rows.end() ? kNoCells : found->second, columns));
        }
    }
    return Block{std::move(content), MarkdownDocument::makeContainer(runs, table.outer, seen)};
}

// Gives nothing for a heading or paragraph that is empty after trimming; code blocks and thematic
// breaks are kept even without text.
std::optional<Block> makeBlock(const MarkdownRuns& runs, int intent, const InlineText& text,
                               std::unordered_set<int>& seen) {
    InlineText trimmed = MarkdownDocument::trimmedText(text);
    if (intent < 0) {
        if (trimmed.isEmpty()) return std::nullopt;
        return Block{MarkdownDocument::Paragraph{std::move(trimmed)}, {}};
    }
    std::optional<MarkdownDocument::Content> content;
    // The nearest heading, code block or thematic break decides the kind. trimmed is moved from at
    // most once here, as the loop stops as soon as content is set.
    for (int c = intent; c >= 0 && !content; c = component(runs, c).outer) {
        const MarkdownIntentComponent& part = component(runs, c);
        switch (part.kind) {
        case Kind::header:
            if (trimmed.isEmpty()) return std::nullopt;
            content = MarkdownDocument::Heading{std::clamp(part.headerLevel, 1, 6), std::move(trimmed)};
            break;
        case Kind::codeBlock: {
            // Code uses the untrimmed text, since its indentation and blank lines matter. One
            // closing line feed goes, so "a\n\n" becomes "a\n"; text ending in "\r\n" is left as
            // it is.
            QString code = text.text();
            if (code.endsWith(u'\n') && !code.endsWith(u"\r\n")) code.chop(1);
            content = MarkdownDocument::CodeBlock{part.languageHint, std::move(code)};
            break;
        }
        case Kind::thematicBreak: content = MarkdownDocument::ThematicBreak{}; break;
        default: break;
        }
    }
    if (!content) {
        if (trimmed.isEmpty()) return std::nullopt;
        content = MarkdownDocument::Paragraph{std::move(trimmed)};
    }
    // Must come after the returns for empty text: makeContainer records the item in seen, and an
    // empty block would otherwise use up the marker that belongs to the item's first visible
    // block.
    Block block{std::move(*content), MarkdownDocument::makeContainer(runs, intent, seen)};
    // Limited to the block that carries the marker, so a later paragraph of the same item that
    // begins with "[ ] " keeps those characters.
    if (auto* paragraph = std::get_if<MarkdownDocument::Paragraph>(&block.content); paragraph && block.container.marker) {
        if (auto task = MarkdownDocument::splitTaskMarker(paragraph->text)) {
            paragraph->text = std::move(task->rest);
            block.container.marker->task = task->task;
        }
    }
    return block;
}

}  // namespace

InlineText MarkdownDocument::trimmedText(const InlineText& text) {
    const QString& s = text.text();
    qsizetype start = 0, end = s.size();
    while (start < end && isTrimmedAway(s[start])) ++start;
    while (end > start && isTrimmedAway(s[end - 1])) --end;
    if (start == 0 && end == s.size()) return text;
    return text.mid(start, end - start);
}

// Needs text after the box, hence at least five characters: "[x] a" gives done and "a", while "[x]
// " alone stays ordinary text. If any of the first four characters is part of a link, it is not
// taken as a box.
std::optional<MarkdownDocument::TaskSplit> MarkdownDocument::splitTaskMarker(const InlineText& text) {
    const QString& s = text.text();
    if (s.size() < 5) return std::nullopt;
    if (s[0] != u'[' || s[2] != u']' || s[3] != u' ') return std::nullopt;
    const QChar box = s[1];
    if (box != u' ' && box != u'x' && box != u'X') return std::nullopt;
    for (qsizetype i = 0; i < 4; ++i)
        if (text.attributesAt(i).link) return std::nullopt;
    return TaskSplit{box == u' ' ? ListMarker::Task::open : ListMarker::Task::done, text.mid(4)};
}

// Climbs from the innermost component outwards and collects quotes and lists as levels. It also
// changes seen, so blocks must be passed in document order, and once each, for the marker to land
// on the first block of its item.
MarkdownDocument::Container MarkdownDocument::makeContainer(const MarkdownRuns& runs, int innermost,
                                                            std::unordered_set<int>& seen) {
    Container container;
    std::optional<std::pair<std::int64_t, int>> item;  // ordinal, identity
    bool listMet = false;
    for (int c = innermost; c >= 0; c = component(runs, c).outer) {
        const MarkdownIntentComponent& part = component(runs, c);
        switch (part.kind) {
        case Kind::listItem:
            if (!item) item = std::pair(part.ordinal, part.identity);
            // Marks outer items as shown too. When an item opens directly with a nested list, a
            // later block of the outer item then gets no marker of its own.
            if (part.identity != item->second) seen.insert(part.identity);  // an enclosing item
            break;
        case Kind::blockQuote: container.levels.push_back(Container::Level::quote(part.identity)); break;
        case Kind::orderedList:
        case Kind::unorderedList:
            container.levels.push_back(Container::Level::list());
            // Only the nearest list around the innermost item can give the marker, and only the
            // first time that item is met. For item 3 of an ordered list with two paragraphs, the
            // first gets ordinal 3 and the second none, though both have the list level.
            if (!listMet && item && seen.insert(item->second).second) {
                ListMarker marker;
                if (part.kind == Kind::orderedList) marker.ordinal = item->first;
                container.marker = marker;
            }
            listMet = true;
            break;
        default: break;
        }
    }
    // The climb met the innermost level first; the result runs from the outermost inwards.
    std::reverse(container.levels.begin(), container.levels.end());
    return container;
}

MarkdownDocument MarkdownDocument::fromRuns(const MarkdownRuns& runs, std::vector<int>* innermostItems) {
    MarkdownDocument document;
    std::unordered_set<int> seen;
    std::optional<PendingBlock> pendingBlock;
    std::optional<PendingTable> pendingTable;
    // Keeps innermostItems in step with document.blocks, one entry per block. Blocks that
    // makeBlock drops get no entry in either, and -1 marks a block outside any list item.
    const auto keep = [&](Block block, int intent) {
        document.blocks.push_back(std::move(block));
        if (innermostItems) innermostItems->push_back(innermostItem(runs, intent));
    };
    const auto flushBlock = [&] {
        if (!pendingBlock) return;
        if (auto block = makeBlock(runs, pendingBlock->intent, pendingBlock->text, seen))
            keep(std::move(*block), pendingBlock->intent);
        pendingBlock.reset();
    };
    const auto flushTable = [&] {
        if (!pendingTable) return;
        keep(makeTableBlock(runs, *pendingTable, seen), pendingTable->intent);
        pendingTable.reset();
    };
    for (const MarkdownRuns::Run& run : runs.runs) {
        if (run.intent >= 0) {
            if (const auto table = tableIdentity(runs, run.intent)) {
                // A different table identity closes the open table, so two tables in a row stay
                // separate.
                if (!pendingTable || pendingTable->identity != *table) {
                    flushBlock();
                    flushTable();
                    pendingTable = startTable(runs, *table, run.intent);
                }
                addTableCell(runs, run, *pendingTable);
                continue;
            }
        }
        const int identity = blockIdentity(runs, run.intent);
        // Only neighbouring runs are joined. At most one of pendingBlock and pendingTable is set,
        // because starting either one flushes both, and blocks therefore come out in source order.
        if (!pendingTable && pendingBlock && pendingBlock->identity == identity) {
            pendingBlock->text.append(run.text, run.attributes);
            continue;
        }
        flushBlock();
        flushTable();
        pendingBlock = PendingBlock{identity, run.intent, {}};
        pendingBlock->text.append(run.text, run.attributes);
    }
    // No further run arrives to close the last block or table, so it is flushed here.
    flushBlock();
    flushTable();
    return document;
}

// Accepts a key of letters, digits, "_" and "-" with white space or the line's end after its
// colon: "title: A" and "tags:" pass, "a:b" and "my key: x" do not.
bool MarkdownDocument::isFrontMatterKeyLine(QStringView line) {
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0) return false;
    for (qsizetype i = 0; i < colon;) {
        char32_t c = line[i].unicode();
        qsizetype width = 1;
        // A letter stored as a surrogate pair is tested as one character, since neither half
        // counts as a letter by itself.
        if (line[i].isHighSurrogate() && i + 1 < colon && line[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(line[i], line[i + 1]);
            width = 2;
        }
        if (!QChar::isLetterOrNumber(c) && c != u'_' && c != u'-') return false;
        i += width;
    }
    return colon + 1 >= line.size() || line[colon + 1].isSpace();
}

// Splits "---\ntitle: A\n---\nText" into the line "title: A" and the rest "Text". Without a
// closing delimiter there is no front matter, and the caller keeps the whole source as Markdown.
std::optional<MarkdownDocument::FrontMatterSplit> MarkdownDocument::splitFrontMatter(QStringView source) {
    qsizetype pos = source.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const qsizetype n = source.size();
    // The line at pos, and where the next one starts ("\r\n" is one break).
    const auto readLine = [&](QStringView& line) {
        qsizetype end = pos;
        while (end < n && !isMarkdownLineBreak(source[end].unicode())) ++end;
        line = source.mid(pos, end - pos);
        // Steps past the break even when the last line has none, so pos can end at n + 1. That is
        // why the rest is cut with std::min(pos, n).
        pos = end + (end + 1 < n && source[end] == u'\r' && source[end + 1] == u'\n' ? 2 : 1);
    };
    if (pos >= n) return std::nullopt;
    QStringView line;
    readLine(line);
    if (trimmedBlanks(line) != u"---") return std::nullopt;
    FrontMatterSplit split;
    while (pos < n) {
        readLine(line);
        if (trimmedBlanks(line) == u"---") {
            // Two delimiters with nothing between them are left to the Markdown grammar.
            if (split.lines.empty()) return std::nullopt;
            split.rest = source.mid(std::min(pos, n));
            return split;
        }
        // Only the first line has to look like a key; later ones may be list entries, nested
        // values or blank lines.
        if (split.lines.empty() && !isFrontMatterKeyLine(line)) return std::nullopt;
        split.lines.push_back(line.toString());
    }
    return std::nullopt;
}

MarkdownDocument MarkdownDocument::parse(QStringView source) {
    MarkdownDocument document;
    // Whether a rest of the source holds more than white space, known once
    // for all the rests the front matter loop leaves.
    qsizetype lastContent = source.size() - 1;
    while (lastContent >= 0 && source[lastContent].isSpace()) --lastContent;
    QStringView rest = source;
    // Compares positions within source, so rest has to remain a view into it. For "ab \n"
    // lastContent is 1, and a rest starting at offset 2 is blank. Scanning each rest anew would
    // repeat work for every front matter block.
    const auto restIsBlank = [&] { return rest.data() - source.data() > lastContent; };
    // Front matter after front matter is taken in a loop: a file of nothing
    // else must not nest a call per block.
    while (true) {
        if (rest.isEmpty() || restIsBlank()) return document;
        auto split = splitFrontMatter(rest);
        if (!split) break;
        document.blocks.push_back(Block{FrontMatter{std::move(split->lines)}, {}});
        rest = split->rest;
    }
    // If the grammar gives no runs, the text is still kept, as one unformatted paragraph after any
    // front matter.
    if (const auto runs = MarkdownGrammar::parse(rest)) {
        MarkdownDocument body = fromRuns(*runs);
        document.blocks.insert(document.blocks.end(), std::make_move_iterator(body.blocks.begin()),
                               std::make_move_iterator(body.blocks.end()));
    } else {
        document.blocks.push_back(Block{Paragraph{InlineText(rest.toString())}, {}});
    }
    return document;
}

}  // namespace tovrin
