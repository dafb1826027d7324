// The Markdown document model (its tables of cases are in
// markdown_grammar_test.cpp): trimming, front matter, quote identities, the
// grammar's bounds and the fallback, and hostile inputs on a small stack.
#include "Tovrin/documentrendering/markdown_document.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

namespace tovrin {
namespace {

// Checks the path from Markdown source to a document's blocks at its edges. The first tests call
// the helpers directly: trimming of inline text, recognition of front matter, and the identities
// that tell one quote from the next. The later ones build oversized input from short repeated
// strings and check that the parse stops at the grammar's bounds, with a plain paragraph or a
// table cut short. The heaviest inputs are parsed on a separate thread, and their results come
// back through captured locals that are read after the join.
TEST(MarkdownDocument, TrimsSpacesAndLineBreaksButNotTabs) {
    InlineText text;
    text.append(u" \n\u2028");
    text.append(u"\tbody\t", {.intents = InlineAttributes::emphasized});
    text.append(u"\r\n ");
    // Trimming has to move the spans along with the text. The emphasized run starts at 3, after
    // the space, the new line and U+2028, and must start at 0 once those three are gone. Its
    // length stays 6 because both tabs belong to the body.
    const InlineText trimmed = MarkdownDocument::trimmedText(text);
    EXPECT_EQ(trimmed.text(), "\tbody\t");
    ASSERT_EQ(trimmed.spans().size(), 1u);
    EXPECT_EQ(trimmed.spans()[0].start, 0);
    EXPECT_EQ(trimmed.spans()[0].length, 6);
    EXPECT_TRUE(MarkdownDocument::trimmedText(InlineText(" \n ")).isEmpty());
}

TEST(MarkdownDocument, FrontMatterKeyLines) {
    EXPECT_TRUE(MarkdownDocument::isFrontMatterKeyLine(u"title: x"));
    EXPECT_TRUE(MarkdownDocument::isFrontMatterKeyLine(u"släpp_år-2:"));
    EXPECT_TRUE(MarkdownDocument::isFrontMatterKeyLine(u"a:\tb"));
    EXPECT_FALSE(MarkdownDocument::isFrontMatterKeyLine(u": x"));
    EXPECT_FALSE(MarkdownDocument::isFrontMatterKeyLine(u"a.b: x"));
    EXPECT_FALSE(MarkdownDocument::isFrontMatterKeyLine(u"http://x"));
    EXPECT_FALSE(MarkdownDocument::isFrontMatterKeyLine(u"none"));
    // With CRLF line ends the carriage return must show up neither in the kept line nor at the
    // start of the rest.
    const auto split = MarkdownDocument::splitFrontMatter(u"---\r\na: b\r\n---\r\nrest");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->lines, std::vector<QString>{"a: b"});
    EXPECT_EQ(split->rest, u"rest");
    // The closing delimiter may be the last thing in the input, without a line end; the split
    // still succeeds and leaves an empty rest.
    const auto last = MarkdownDocument::splitFrontMatter(u"---\na: b\n---");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->rest.isEmpty());
}

TEST(MarkdownDocument, ItemsKeepTheirContainersAndQuoteIdentities) {
    const auto document = MarkdownDocument::parse(u"> a\n>\n> - b\n\n> c");
    ASSERT_EQ(document.blocks.size(), 3u);
    const auto& first = document.blocks[0].container.levels;
    const auto& second = document.blocks[1].container.levels;
    const auto& third = document.blocks[2].container.levels;
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 2u);
    // The bare ">" line keeps the quote open, so "b" lies in the same quote as "a", one list level
    // deeper. The blank line before "> c" ends that quote, so the third block must carry a new
    // identity although it looks the same from outside.
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1], MarkdownDocument::Container::Level::list());
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NE(third[0].quoteId, first[0].quoteId);
}

// Runs fn on a thread with a small stack: a parse that recursed on the
// input's nesting would overflow it (AddressSanitizer reports that too).
void onSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_t thread;
    // The thread owns this copy and deletes it after the call.
    auto* call = new std::function<void()>(fn);
    // The lambda captures nothing, since only then does it convert to the plain function pointer
    // that pthread_create takes; the work travels through the void pointer instead.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* arg) -> void* {
                      auto* f = static_cast<std::function<void()>*>(arg);
                      (*f)();
                      delete f;
                      return nullptr;
                  },
                  call),
              0);
    // Callers pass lambdas that write to their own locals by reference. Waiting here keeps those
    // locals alive while the thread runs and makes the results readable once this function
    // returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Appends whole units until the length is reached, so the result can run over by up to one unit
// less one character: "|1\n" repeated to 1,048,576 gives 1,048,578. The length counts UTF-16 code
// units, and the unit must not be empty, or the loop would not end.
QString repeated(QStringView unit, qsizetype bytes) {
    QString out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out.append(unit);
    return out;
}

constexpr qsizetype k8MiB = 8 << 20;

TEST(MarkdownDocument, NestingPastTheBoundsFallsBackToOnePlainParagraph) {
    const QString deepQuotes = QString(MarkdownGrammar::kMaxContainerDepth + 1, u'>') + QStringLiteral(" a");
    EXPECT_FALSE(MarkdownGrammar::parse(deepQuotes));
    // The grammar reports the excess by returning nothing; the document then wraps the whole
    // source, markers included, in one paragraph outside any container.
    const auto fallback = MarkdownDocument::parse(deepQuotes);
    ASSERT_EQ(fallback.blocks.size(), 1u);
    EXPECT_EQ(fallback.blocks[0], (MarkdownDocument::Block{MarkdownDocument::Paragraph{InlineText(deepQuotes)}, {}}));
    // Exactly at the bound the parse still succeeds, which pins the limit from both sides.
    EXPECT_TRUE(MarkdownGrammar::parse(QString(MarkdownGrammar::kMaxContainerDepth, u'>') + QStringLiteral(" a")));

    // Alternates the two delimiters so that neighbouring levels cannot merge into strong emphasis,
    // and closes them in reverse order. Depth 3 gives "*a _a *a x a* a_ a*".
    const auto nestedEmphasis = [](int depth) {
        QString text;
        for (int i = 0; i < depth; ++i) text += i % 2 ? u"_a " : u"*a ";
        text += u"x";
        for (int i = depth - 1; i >= 0; --i) text += i % 2 ? u" a_" : u" a*";
        return text;
    };
    EXPECT_TRUE(MarkdownGrammar::parse(nestedEmphasis(MarkdownGrammar::kMaxInlineDepth)));
    EXPECT_FALSE(MarkdownGrammar::parse(nestedEmphasis(MarkdownGrammar::kMaxInlineDepth + 1)));

    // The fallback keeps front matter and takes the rest as written.
    const QString rest = QStringLiteral("\n") + deepQuotes;
    // The new line that opens the rest ends the closing delimiter's line, so it is missing from
    // the paragraph's text.
    const auto withFrontMatter = MarkdownDocument::parse(QStringLiteral("---\na: b\n---") + rest);
    ASSERT_EQ(withFrontMatter.blocks.size(), 2u);
    EXPECT_EQ(std::get<MarkdownDocument::Paragraph>(withFrontMatter.blocks[1].content).text.text(),
              deepQuotes);
}

TEST(MarkdownDocument, TablesAreBoundedInColumnsAndCells) {
    // Every cell is two characters, so a length of 2 * columns gives exactly that many cells. Two
    // columns and one row give "|a|a", "|-|-" and "|1|1".
    const auto table = [](int columns, int rows) {
        QString text = repeated(u"|a", 2 * columns) + QStringLiteral("\n") + repeated(u"|-", 2 * columns) + QStringLiteral("\n");
        const QString row = repeated(u"|1", 2 * columns) + QStringLiteral("\n");
        for (int r = 0; r < rows; ++r) text += row;
        return text;
    };
    const auto widest = MarkdownDocument::parse(table(MarkdownGrammar::kMaxTableColumns, 1));
    ASSERT_EQ(widest.blocks.size(), 1u);
    EXPECT_EQ(std::get<MarkdownDocument::Table>(widest.blocks[0].content).alignments.size(),
              std::size_t(MarkdownGrammar::kMaxTableColumns));
    const auto tooWide = MarkdownDocument::parse(table(MarkdownGrammar::kMaxTableColumns + 1, 1));
    ASSERT_EQ(tooWide.blocks.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<MarkdownDocument::Paragraph>(tooWide.blocks[0].content));

    // 100 columns: the header and 4,999 rows fill the budget; the rest is paragraph text.
    const int columns = 100;
    // The header spends one row of the cell budget, hence the minus one. Asking for three rows
    // more than fit makes the cut visible.
    const int fitting = int(MarkdownGrammar::kMaxTableCells / columns) - 1;
    const auto document = MarkdownDocument::parse(table(columns, fitting + 3));
    ASSERT_EQ(document.blocks.size(), 2u);
    const auto& kept = std::get<MarkdownDocument::Table>(document.blocks[0].content);
    EXPECT_EQ(kept.rows.size(), std::size_t(fitting));
    for (const auto& row : kept.rows) ASSERT_EQ(row.size(), std::size_t(columns));
    const auto& after = std::get<MarkdownDocument::Paragraph>(document.blocks[1].content).text.text();
    // The leftover rows contain no spaces of their own, and their line ends turn into spaces, so
    // two spaces mean three lines.
    EXPECT_EQ(after.count(u' ') + 1, 3) << "three rows left as paragraph lines";
}

// 1 MiB of each hostile family nests far deeper than a 1 MiB stack could
// recurse; the benchmark runs them at 8 MiB.
TEST(MarkdownDocument, HostileInputsGiveABoundedResultOnASmallStack) {
    constexpr qsizetype k1MiB = 1 << 20;
    struct Hostile {
        const char* name;
        QString text;
    };
    // The wide table has a header of 100,000 cells over some 350,000 one-cell rows. Short rows are
    // filled up to the header's width, so without a bound this input would ask for about 35
    // billion cells.
    const std::vector<Hostile> inputs = {
        {"open brackets", repeated(u"[", k1MiB)},
        {"stars", repeated(u"*", k1MiB)},
        {"nested stars and brackets", repeated(u"*[", k1MiB)},
        {"quote markers", repeated(u">", k1MiB)},
        {"list markers", repeated(u"- ", k1MiB)},
        {"backticks", repeated(u"`` `", k1MiB)},
        {"links", repeated(u"[a](", k1MiB)},
        {"wide table", repeated(u"|a", 200'000) + QStringLiteral("\n") + repeated(u"|-", 200'000) + QStringLiteral("\n") +
                           repeated(u"|1\n", k1MiB)},
    };
    for (const Hostile& input : inputs) {
        SCOPED_TRACE(input.name);
        std::size_t blocks = 0;
        qsizetype characters = 0;
        onSmallStack([&] {
            const auto document = MarkdownDocument::parse(input.text);
            blocks = document.blocks.size();
            for (const auto& block : document.blocks) {
                if (const auto* p = std::get_if<MarkdownDocument::Paragraph>(&block.content))
                    characters += p->text.size();
            }
        });
        EXPECT_GE(blocks, 1u);
        // Paragraph text may not outgrow its source, which would catch a parser that copies the
        // same characters into several blocks.
        EXPECT_LE(characters, input.text.size());
    }
}

// 8 MiB of front matter blocks once nested a call per block.
TEST(MarkdownDocument, RepeatedFrontMatterIsSplitInALoop) {
    const QString unit = QStringLiteral("---\na: b\n---\n");
    // Units are never cut, so the heading starts on a line of its own after the last closing
    // delimiter.
    QString text = repeated(unit, k8MiB) + QStringLiteral("# End");
    std::size_t frontMatter = 0;
    std::optional<MarkdownDocument::Block> last;
    onSmallStack([&] {
        const auto document = MarkdownDocument::parse(text);
        for (const auto& block : document.blocks)
            frontMatter += std::holds_alternative<MarkdownDocument::FrontMatter>(block.content);
        // Copied out because the document ends with the lambda.
        last = document.blocks.back();
    });
    // Rounds up as the repetition does: a unit has 13 characters, so 8,388,608 of them take
    // 645,278 units.
    EXPECT_EQ(frontMatter, std::size_t((k8MiB + unit.size() - 1) / unit.size()));
    ASSERT_TRUE(last);
    EXPECT_TRUE(std::holds_alternative<MarkdownDocument::Heading>(last->content));
}

}  // namespace
}  // namespace tovrin
