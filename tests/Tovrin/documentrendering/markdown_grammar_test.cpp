// Our Markdown grammar, seen through the document it makes: one row per
// construct and per known trap of CommonMark and the GitHub tables, then the
// grouping of its runs into the document's blocks.
#include "Tovrin/documentrendering/markdown_document.h"
#include "Tovrin/documentrendering/markdown_grammar.h"

#include "tests/Tovrin/documentrendering/markdown_summary.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::summary;

// Compares a one-line summary of a parsed document with the text expected for it, one table row
// per case. Two tables feed the same parameterized test: the first covers the syntax itself, the
// second what grouping adds, such as front matter, task boxes and list markers. A last test goes
// one level lower and reads the grammar's runs directly, to check how they point at a shared chain
// of nested components. A new case needs just a new row, written in the notation of the summary.
struct MarkdownCase {
    const char* name;
    // Read up to its terminating null, so a row cannot hold a raw null character; the null case is
    // written as the entity "&#0;" instead.
    const char16_t* markdown;
    // Blocks are separated by " ; ". Containers come first, Q with a number per quote and L per
    // list level, then the item's marker in brackets, then the kind and the text. Runs with
    // attributes stand in braces: e emphasis, s strong, c code, x strikethrough, n hard break, h
    // and H inline and block HTML, @ a link and ! an image with its destination. "L Q1 [-] p:a" is
    // thus a paragraph in a quote in a bullet item.
    const char* blocks;
};

// Empty on purpose: a row carries everything a case needs, and both tables are instantiated on
// this one class.
class MarkdownBlocksTest : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(MarkdownBlocksTest, GivesTheBlocksAndAttributes) {
    // The row's name goes into the message because the generated test names carry just an index.
    EXPECT_EQ(summary(QStringView(GetParam().markdown)), GetParam().blocks) << GetParam().name;
}

// Several rows hold results that surprise at first sight. In "a\n-\nb" the lone hyphen is no list
// item but a setext underline, so "a" becomes a heading. In "**a* b_" one star pairs up and the
// other stays as text, giving "*{e:a} b_". A link inside a link's text wins, and the outer
// brackets turn literal. A body row with too few cells is filled up and one with too many is cut,
// so "1|2" and "1|2|3|4" under three columns give "1|2|" and "1|2|3".
const MarkdownCase kGrammarCases[] = {
    {"atx headings", u"# One\n## Two ##\n###### Six\n####### seven\n#5", "h1:One ; h2:Two ; h6:Six ; p:####### seven #5"},
    {"atx heading interrupts a paragraph", u"text\n# Head", "p:text ; h1:Head"},
    {"setext headings", u"One\n===\nTwo\n---", "h1:One ; h2:Two"},
    {"setext against thematic break", u"para\n---\n\n---\n***", "h2:para ; hr ; hr"},
    {"multi-line setext heading", u"a\nb\n==", "h1:a b"},
    {"thematic break with spaces", u"- - -\n_ _ _", "hr ; hr"},
    {"fenced code with language", u"```c++ extra\nint x;\n```", "code(c++):int x;"},
    {"tilde fence and unclosed fence", u"~~~\na\n\n```\nb", "code():a\n\n```\nb"},
    {"empty fenced code", u"```\n```", "code():"},
    {"indented code", u"    a\n      b\n\n    c", "code():a\n  b\n\nc"},
    {"indented code cannot interrupt a paragraph", u"p\n    q", "p:p q"},
    {"lazy continuation of a quote", u"> a\nb", "Q1 p:a b"},
    {"no lazy continuation into a fence", u"> ```\nb", "Q1 code(): ; p:b"},
    {"quotes separated by a blank line", u"> a\n\n> b", "Q1 p:a ; Q2 p:b"},
    {"quote with two paragraphs", u"> a\n>\n> b", "Q1 p:a ; Q1 p:b"},
    {"bullet list", u"- a\n- b", "L [-] p:a ; L [-] p:b"},
    {"ordered list keeps its start", u"3. a\n4. b\n9) c", "L [3] p:a ; L [4] p:b ; L [9] p:c"},
    {"loose list", u"- a\n\n- b", "L [-] p:a ; L [-] p:b"},
    {"only 1. interrupts a paragraph", u"a\n2. b\n\nc\n1. d", "p:a 2. b ; p:c ; L [1] p:d"},
    {"bullet interrupts a paragraph", u"a\n- b", "p:a ; L [-] p:b"},
    {"empty item cannot interrupt a paragraph", u"a\n-\nb", "h2:a ; p:b"},
    {"nested list", u"- a\n  - b\n- c", "L [-] p:a ; L L [-] p:b ; L [-] p:c"},
    {"list item continuation needs indent", u"- a\n\n  b\n\nc", "L [-] p:a ; L p:b ; p:c"},
    {"emphasis and strong", u"*a* _b_ **c** __d__", "p:{e:a} {e:b} {s:c} {s:d}"},
    {"nested emphasis", u"*a **b** c*", "p:{e:a }{es:b}{e: c}"},
    {"strong emphasis together", u"***a***", "p:{es:a}"},
    {"unbalanced delimiters", u"**a* b_", "p:*{e:a} b_"},
    {"intraword underscore is literal", u"snake_case_name and a*b*c", "p:snake_case_name and a{e:b}c"},
    {"strikethrough", u"~~gone~~ and ~one~", "p:{x:gone} and {x:one}"},
    {"code span", u"`` a`b `` and `x`", "p:{c:a`b} and {c:x}"},
    {"code span beats emphasis", u"*a `*` b*", "p:{e:a }{ec:*}{e: b}"},
    {"backslash escapes", u"\\*a\\* \\# \\[x]", "p:*a* # [x]"},
    {"entities", u"&amp; &#65;&#x42; &copy; &bogus; &#0;", "p:& AB \u00A9 &bogus; \uFFFD"},
    {"hard breaks", u"a  \nb\\\nc", "p:a{n:\u2028}b{n:\u2028}c"},
    {"inline link and title", u"[see *it*](a%20b.md \"T\")", "p:{@a%20b.md:see }{e@a%20b.md:it}"},
    {"link with angle destination", u"[x](<a b>)", "p:{@a b:x}"},
    {"image", u"![alt *text*](i.png)", "p:{!i.png:alt }{e!i.png:text}"},
    {"link inside image alt", u"![a [b](u) c](i.png)", "p:{!i.png:a }{@u!i.png:b}{!i.png: c}"},
    {"no link inside a link", u"[a [b](u) c](v)", "p:[a {@u:b} c](v)"},
    {"reference definitions", u"[X]: /url \"Title\"\n\n[x] and [text][X] and [X][]", "p:{@/url:x} and {@/url:text} and {@/url:X}"},
    {"reference definition cannot interrupt a paragraph", u"p\n[r]: /u\n\n[r]", "p:p [r]: /u ; p:[r]"},
    {"first reference definition wins", u"[a]: /one\n[a]: /two\n\n[a]", "p:{@/one:a}"},
    {"undefined reference stays text", u"[nope] [x][nope]", "p:[nope] [x][nope]"},
    {"autolinks", u"<http://a.b/c> <me@example.org>", "p:{@http://a.b/c:http://a.b/c} {@mailto:me@example.org:me@example.org}"},
    {"inline html stays literal", u"a <b onclick=\"x\">c</b>", "p:a {h:<b onclick=\"x\">}c{h:</b>}"},
    {"html block stays literal", u"<div>\n*x*\n</div>\n\ny", "p:{H:<div>\u2028*x*\u2028</div>} ; p:y"},
    {"script block stays literal", u"<script>alert(1)</script>", "p:{H:<script>alert(1)</script>}"},
    {"table with alignments", u"| a | b | c |\n|:--|--:|:-:|\n| 1 | 2 | 3 |", "table(lrc):a|b|c/1|2|3"},
    {"table without body rows", u"a | b\n--|--", "table(ll):a|b"},
    {"table escaped pipes", u"| a | b |\n|---|---|\n| x \\| y | `p\\|q` |", "table(ll):a|b/x | y|{c:p|q}"},
    {"table short and long rows", u"a|b|c\n-|-|-\n1|2\n1|2|3|4", "table(lll):a|b|c/1|2|/1|2|3"},
    {"table delimiter row must match the header", u"a|b\n-|-|-\n1|2", "p:a|b -|-|- 1|2"},
    {"table ends at a blank line", u"a|b\n-|-\n1|2\n\npara", "table(ll):a|b/1|2 ; p:para"},
    {"table cells with inlines", u"h\n-\n*e* [l](u)", "h2:h ; p:{e:e} {@u:l}"},
    {"table in a list item", u"- a|b\n  -|-\n  1|2", "L [-] table(ll):a|b/1|2"},
    {"table in a quote", u"> a|b\n> -|-\n> 1|2", "Q1 table(ll):a|b/1|2"},
    {"toc stays a paragraph", u"[TOC]", "p:[TOC]"},
    {"tabs expand in list items", u"-\ta\n\n\t\tb", "L [-] p:a ; L code():b"},
    {"carriage returns end lines", u"# A\r\nb\rc", "h1:A ; p:b c"},
};

// The prefix becomes part of the test names and must differ from that of the other table, as both
// instantiate the same class.
INSTANTIATE_TEST_SUITE_P(Constructs, MarkdownBlocksTest, ::testing::ValuesIn(kGrammarCases));

// What the model adds: front matter, task boxes, containers and markers.
const MarkdownCase kGroupingCases[] = {
    {"empty", u"", ""},
    {"white space only", u"  \t\n\r\n   \n", ""},
    {"front matter then heading", u"---\ntitle: Notes\ntags:  a, b \n---\n# Intro", "fm:title: Notes;tags:  a, b  ; h1:Intro"},
    {"front matter after a byte order mark", u"\uFEFF---\na: b\n---\nx", "fm:a: b ; p:x"},
    {"front matter delimiters with blanks", u" --- \t\na: b\n\t---\nx", "fm:a: b ; p:x"},
    {"later front matter lines of any form", u"---\na: b\n no colon\n---", "fm:a: b; no colon"},
    {"second front matter block", u"---\na: b\n---\n---\nc: d\n---\ntext", "fm:a: b ; fm:c: d ; p:text"},
    {"front matter without colon", u"---\nnone\n---\nx", "hr ; h2:none ; p:x"},
    {"front matter key with a space", u"---\na b: c\n---", "hr ; h2:a b: c"},
    {"front matter key line starting with a space", u"---\n a: c\n---", "hr ; h2:a: c"},
    {"front matter colon without space", u"---\na:b\n---", "hr ; h2:a:b"},
    {"empty front matter", u"---\n---\nx", "hr ; hr ; p:x"},
    {"unclosed front matter", u"---\na: b\n", "hr ; p:a: b"},
    {"four hyphens are no delimiter", u"----\na: b\n----", "hr ; h2:a: b"},
    {"open task in a bullet", u"- [ ] buy milk", "L [- ]] p:buy milk"},
    {"done task in an ordered item", u"7. [X] shipped", "L [7x]] p:shipped"},
    {"box alone is no task", u"- [ ]", "L [-] p:[ ]"},
    {"other letter is no task", u"- [y] no", "L [-] p:[y] no"},
    {"no space after the box", u"- [x]no", "L [-] p:[x]no"},
    {"linked box is no task", u"- [x](u) no", "L [-] p:{@u:x} no"},
    {"two spaces after the box keep one", u"- [ ]  two", "L [- ]] p: two"},
    {"task only on the first paragraph", u"- a\n\n  [ ] b", "L [-] p:a ; L p:[ ] b"},
    {"second paragraph has no marker", u"1. a\n\n   b", "L [1] p:a ; L p:b"},
    {"code after an item's paragraph", u"- a\n\n      code", "L [-] p:a ; L code():code"},
    {"numbered item opening with a bullet list", u"1. - a\n   - b\n2. c", "L L [-] p:a ; L L [-] p:b ; L [2] p:c"},
    {"paragraph in a quote in a list item", u"- > a", "L Q1 [-] p:a"},
    {"two quotes in a row", u"> a\n\n> b\n\n> c", "Q1 p:a ; Q2 p:b ; Q3 p:c"},
    {"quote inside a quote", u"> a\n> > b\n\nc", "Q1 p:a ; Q1 Q2 p:b ; p:c"},
    {"heading in a list item", u"- # H\n  text", "L [-] h1:H ; L p:text"},
    {"table first in a list item", u"3. a|b\n   -|-\n   1|2\n\n   after", "L [3] table(ll):a|b/1|2 ; L p:after"},
    {"table cells trimmed", u"|  a  | b|\n|-|-|\n|  1 |2  |", "table(ll):a|b/1|2"},
    {"code keeps its inner new lines", u"```\n\na\n\n```", "code():\na\n"},
    {"code of one blank line", u"```\n\n```", "code():"},
    {"code keeps a carriage return", u"```\r\na\r\n\r\n```", "code():a\n"},  // line ends are read as "\n"
    {"thematic break in a list", u"- ***", "L [-] hr"},
    {"html block in a list", u"- <div>\n  x", "L [-] p:{H:<div>\u2028x}"},
};

// In these rows a marker belongs to the first block of its item, so a second paragraph shows a
// bare "L". A task adds its box to the marker: "[- ]]" is an open box in a bullet item and "[7x]]"
// a done one in item 7. When front matter is rejected its lines are read as ordinary Markdown.
// "---\nnone\n---" gives a thematic break and then a heading, since the second "---" underlines
// "none".
INSTANTIATE_TEST_SUITE_P(Grouping, MarkdownBlocksTest, ::testing::ValuesIn(kGroupingCases));

TEST(MarkdownGrammar, RunsNameOneComponentPerBlockInnermostFirst) {
    // The source gives three runs in two paragraphs of one list item: "a", " b" and "c".
    const auto runs = MarkdownGrammar::parse(u"> - *a* b\n>\n>   c");
    ASSERT_TRUE(runs);
    // Checked before the runs are indexed, since the lines below read the first, the second and
    // the last.
    ASSERT_GE(runs->runs.size(), 3u);
    // Follows the outer indexes from a run's innermost component until a negative one marks the
    // outermost, collecting the kinds on the way.
    const auto chain = [&](int intent) {
        std::vector<MarkdownIntentComponent::Kind> kinds;
        for (int c = intent; c >= 0; c = runs->components[std::size_t(c)].outer)
            kinds.push_back(runs->components[std::size_t(c)].kind);
        return kinds;
    };
    using K = MarkdownIntentComponent::Kind;
    // Read from the inside out: the list item comes before its list, and the quote, which is
    // opened first in the source, comes last.
    const std::vector<K> paragraphInItem{K::paragraph, K::listItem, K::unorderedList, K::blockQuote};
    EXPECT_EQ(chain(runs->runs.front().intent), paragraphInItem);
    EXPECT_EQ(runs->runs.front().text, "a");
    // An exact comparison, so no other intent may be set along with the emphasis.
    EXPECT_EQ(runs->runs.front().attributes.intents, InlineAttributes::emphasized);
    // "a" and " b" are runs of one paragraph; "c" is another paragraph of the same item.
    EXPECT_EQ(runs->runs[0].intent, runs->runs[1].intent);
    // The last run must differ from the first in its own component, the paragraph, yet share the
    // identity one step further out, the list item. That is how two paragraphs of one item are
    // told from two items.
    const auto& last = runs->runs.back();
    EXPECT_NE(last.intent, runs->runs[0].intent);
    EXPECT_EQ(runs->components[std::size_t(runs->components[std::size_t(last.intent)].outer)].identity,
              runs->components[std::size_t(runs->components[std::size_t(runs->runs[0].intent)].outer)].identity);
    // Since an outer index is always smaller than the component's own, a walk outward such as the
    // one in chain must come to an end. It also forces the first component to have a negative
    // outer index, as nothing can come before it.
    for (std::size_t i = 0; i < runs->components.size(); ++i)
        EXPECT_LT(runs->components[i].outer, int(i)) << "an outer component comes first";
}

}  // namespace
}  // namespace tovrin
