// Snippet markers becoming highlighted runs: the edge cases of the marker
// walk, in UTF-16 positions, over text that is not valid UTF-8 too.
#include "Tovrin/searchresults/highlighted_snippet.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Runs = std::vector<AttributedText::Run>;

TEST(HighlightedSnippetTest, MarkersBecomeRunsAndNeverShow) {
    // A run is a start and a length, both in UTF-16 units of the shown text, from which the
    // markers are already gone.
    struct Case {
        const char* name;
        std::string snippet;
        QString text;
        Runs runs;
    };
    const Case cases[] = {
        {"empty", "", QString(), {}},
        {"no markers: one plain run", "plain words", QStringLiteral("plain words"), {}},
        {"one marked term", "a \x01" "budget\x02 talk", QStringLiteral("a budget talk"), {{2, 6}}},
        {"a start without an end runs to the end", "see \x01" "all of this", QStringLiteral("see all of this"), {{4, 11}}},
        {"an end before any start only ends", "stray\x02 end", QStringLiteral("stray end"), {}},
        {"an end then a start: no empty run", "x\x02\x01y\x02", QStringLiteral("xy"), {{1, 1}}},
        {"adjacent marked terms stay apart", "\x01" "a\x02\x01" "b\x02", QStringLiteral("ab"), {{0, 1}, {1, 1}}},
        {"markers around nothing", "\x01\x02 only", QStringLiteral(" only"), {}},
        {"UTF-16 positions past accents and an emoji", "Caf\xc3\xa9 \x01na\xc3\xafve\x02 \xf0\x9f\x8e\xac \x01ok\x02",
         QString::fromUtf8("Caf\xc3\xa9 na\xc3\xafve \xf0\x9f\x8e\xac ok"), {{5, 5}, {14, 2}}},
        {"not UTF-8: replaced, the markers still hold", "\xff\x01hit\x02", QString(QChar(0xfffd)) + "hit", {{1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AttributedText shown = highlightedSnippet(c.snippet);
        EXPECT_EQ(shown.text, c.text);
        // Runs that touch are not merged: a and b, marked one after the other, stay {0, 1} and {1,
        // 1}.
        EXPECT_EQ(shown.highlights, c.runs);
        EXPECT_FALSE(shown.text.contains(QChar(0x01)) || shown.text.contains(QChar(0x02)));
    }
}

}  // namespace
}  // namespace tovrin
