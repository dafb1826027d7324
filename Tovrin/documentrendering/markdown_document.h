#pragma once
// A parsed Markdown text as the document viewer shows it: a flat list of
// blocks in source order, each with the chain of quotes and lists around it
// (outermost first) and, on the first block of a list item, the item's
// marker. Inline structure stays in the attributes of the texts.
//
//   auto document = MarkdownDocument::parse(u"---\ntitle: Notes\n---\n# Intro\n- [ ] buy milk");
//   // blocks: frontMatter {"title: Notes"}, heading 1 "Intro",
//   //         paragraph "buy milk" with levels {list} and marker {task: open}
//
// parse never fails: a text the grammar refuses (MarkdownGrammar's bounds)
// becomes one plain paragraph of the text as written. Pure; any thread.

#include "Tovrin/documentrendering/inline_text.h"
#include "Tovrin/documentrendering/markdown_grammar.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tovrin {

class MarkdownDocument {
public:
    struct Table {
        using Alignment = MarkdownTableAlignment;
        std::vector<Alignment> alignments;  // one per column
        std::vector<InlineText> header;  // one per column
        std::vector<std::vector<InlineText>> rows;  // each one per column
        friend bool operator==(const Table&, const Table&) = default;
    };

    struct ListMarker {
        enum class Task { open = 1, done };
        std::optional<std::int64_t> ordinal;  // items of ordered lists only
        std::optional<Task> task;
        friend bool operator==(const ListMarker&, const ListMarker&) = default;
    };

    struct Container {
        struct Level {
            enum class Kind { quote = 1, list };
            Kind kind = Kind::list;
            int quoteId = 0;  // a quote's identity within one parse; 0 for a list

            static Level quote(int id) { return {Kind::quote, id}; }
            static Level list() { return {Kind::list, 0}; }
            friend bool operator==(const Level&, const Level&) = default;
        };
        std::vector<Level> levels;  // outermost first
        std::optional<ListMarker> marker;
        friend bool operator==(const Container&, const Container&) = default;
    };

    struct FrontMatter {
        std::vector<QString> lines;  // as written, without line breaks; never empty
        friend bool operator==(const FrontMatter&, const FrontMatter&) = default;
    };
    struct Heading {
        int level = 1;  // 1 to 6
        InlineText text;
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    struct Paragraph {
        InlineText text;
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct CodeBlock {
        std::optional<QString> language;
        QString code;  // without its final "\n"; may be empty
        friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
    };
    struct ThematicBreak {
        friend bool operator==(const ThematicBreak&, const ThematicBreak&) = default;
    };
    using Content = std::variant<FrontMatter, Heading, Paragraph, CodeBlock, Table, ThematicBreak>;

    struct Block {
        Content content;
        Container container;
        friend bool operator==(const Block&, const Block&) = default;
    };

    std::vector<Block> blocks;

    friend bool operator==(const MarkdownDocument&, const MarkdownDocument&) = default;

    // Front matter blocks first (one after another while the rest begins
    // with front matter), then the blocks of the grammar's runs.
    static MarkdownDocument parse(QStringView source);

    // The runs of MarkdownGrammar::parse gathered into blocks. innermostItems,
    // when given, receives for each block the identity of the innermost list
    // item around it (-1 for none).
    static MarkdownDocument fromRuns(const MarkdownRuns& runs, std::vector<int>* innermostItems = nullptr);

    struct FrontMatterSplit {
        std::vector<QString> lines;
        QStringView rest;  // after the closing delimiter's line break
    };
    // Front matter at the very start (after one U+FEFF): a "---" line, lines
    // the first of which passes isFrontMatterKeyLine, and a closing "---"
    // line (spaces and tabs around "---" allowed); nullopt otherwise.
    static std::optional<FrontMatterSplit> splitFrontMatter(QStringView source);
    // "key: value": a key of letters, numbers, "_" and "-", a ":" and white
    // space (or the end) after it.
    static bool isFrontMatterKeyLine(QStringView line);

    struct TaskSplit {
        ListMarker::Task task = ListMarker::Task::open;
        InlineText rest;
    };
    // "[ ] ", "[x] " or "[X] " at the start, none of it a link, with text after it.
    static std::optional<TaskSplit> splitTaskMarker(const InlineText& text);

    // Spaces (U+0020) and line breaks removed from both ends; tabs stay.
    static InlineText trimmedText(const InlineText& text);

    // The levels and the marker of a block whose innermost component is
    // `innermost`; records in `seen` the list items whose first block is made.
    static Container makeContainer(const MarkdownRuns& runs, int innermost, std::unordered_set<int>& seen);
};

// "frontMatter", "heading", "paragraph", "codeBlock", "table", "thematicBreak".
const char* markdownContentCaseName(const MarkdownDocument::Content& content);

}  // namespace tovrin
