#pragma once
// Our Markdown grammar: CommonMark 0.30 blocks and inlines with GitHub's pipe
// tables and "~" strikethrough. Its output is a flat list of runs, each a
// stretch of text with one set of inline attributes and one block intent: the
// chain of block components that enclose it, innermost first, each with an
// identity of its own (every run of one paragraph, table cell or quote names
// the same component). MarkdownDocument::parse gathers these runs into blocks.
//
//   auto runs = MarkdownGrammar::parse(u"> *Hi*");
//   // runs->runs[0].text == "Hi", emphasized; its intent: paragraph, blockQuote
//
// Raw HTML, blocks and inline, is kept as literal text (flagged as HTML):
// nothing is ever interpreted. The grammar never throws and never recurses on
// nesting the input controls; every loop is bounded by the input, and the
// work is linear in it. It refuses (nullopt) a text whose quotes and lists
// nest deeper than kMaxContainerDepth, or whose emphasis, links and images
// nest deeper than kMaxInlineDepth. Tables hold at most kMaxTableColumns
// columns (a wider delimiter row is paragraph text) and a text's tables at
// most kMaxTableCells cells, the header row counted, every row padded to the
// column count (a row past the budget, and what follows it, is paragraph
// text).
//
// Pure; any thread.

#include "Tovrin/documentrendering/inline_text.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovrin {

enum class MarkdownTableAlignment { left = 1, center, right };

struct MarkdownIntentComponent {
    enum class Kind {
        paragraph = 1,
        header,
        codeBlock,
        blockQuote,
        thematicBreak,
        orderedList,
        unorderedList,
        listItem,
        table,
        tableHeaderRow,
        tableRow,
        tableCell,
    };

    Kind kind = Kind::paragraph;
    int identity = 0;  // unique within one parse
    int outer = -1;    // index of the enclosing component; -1 at the top
    int sourceLine = 0;  // 0-based line of the source where the block starts

    int headerLevel = 0;                 // header: 1 to 6
    std::optional<QString> languageHint;  // codeBlock: the first word of a fence's info string
    std::int64_t ordinal = 0;            // listItem: its number (the list's start, counting on)
    std::vector<MarkdownTableAlignment> columns;  // table: one per column
    int rowIndex = 0;                    // tableRow: 1 for the first body row
    int columnIndex = 0;                 // tableCell: from 0

    friend bool operator==(const MarkdownIntentComponent&, const MarkdownIntentComponent&) = default;
};

struct MarkdownRuns {
    struct Run {
        QString text;
        InlineAttributes attributes;
        int intent = -1;  // index of the innermost component in `components`; -1 for none
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Components referred to by runs and by each other's `outer`; an outer
    // component always comes before the components it encloses.
    std::vector<MarkdownIntentComponent> components;
    // In source order. A thematic break and an empty code block are runs of
    // empty text.
    std::vector<Run> runs;
};

class MarkdownGrammar {
public:
    MarkdownGrammar() = delete;

    static constexpr int kMaxContainerDepth = 64;
    static constexpr int kMaxInlineDepth = 32;
    static constexpr int kMaxTableColumns = 128;
    static constexpr std::int64_t kMaxTableCells = 500'000;

    static std::optional<MarkdownRuns> parse(QStringView source);
};

const char* markdownIntentKindName(MarkdownIntentComponent::Kind kind);

}  // namespace tovrin
