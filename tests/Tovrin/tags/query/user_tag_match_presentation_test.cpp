/*
 * Checks what is shown for a matched moment: the snippet, the highlighted transcript rows and the
 * tag lists. Scene collects tags and spoken rows, then present compiles a query and asks the
 * evaluator for the presentation of one interval. Expected values are complete Presentation
 * objects in most tests, so each of those pins every field at once. The last tests call
 * highlightedText and tagDisplayNames directly. Control characters 1 and 2 open and close a
 * highlight throughout.
 */
#include "tests/Tovrin/tags/query/tag_query_fixture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::kWholeFile;
using test::Span;
using test::TaggedLibrary;
using Presentation = UserTagMatchPresentation;

constexpr const char* kFallback = "Tagged moment";

// Holds an end time for easy reading; Scene::say turns it into the duration a transcript segment
// stores.
struct Row {
    std::int64_t index;
    double start, end;
    const char* text;
};

// tag and say return the scene itself so that a case can be set up in one chain.
struct Scene {
    TaggedLibrary library;
    std::vector<TranscriptSegment> rows;

    Scene& tag(const char* name, Span span) {
        library.assign(name, span);
        return *this;
    }
    Scene& say(std::initializer_list<Row> spoken) {
        // {3, 30, 40, "four"} is stored with start 30 and duration 10. Rows keep the order in
        // which they are given, which lets a test pass them unsorted.
        for (const auto& r : spoken) rows.push_back({r.index, r.start, r.end - r.start, std::nullopt, r.text});
        return *this;
    }
    // The query goes through compileTranscriptQuery first, so only queries the compiler accepts
    // can be presented this way.
    Presentation present(const std::string& query, double start, double end, bool includeTranscript = true) const {
        return UserTagQueryEvaluator::presentation(compileTranscriptQuery(query), library.file, rows, library.archive,
                                                   {}, kFallback, MomentInterval(start, end), includeTranscript);
    }
};

std::string shown(const Presentation& p) {
    std::string text = "snippet «" + p.snippet + "» tags [";
    for (const auto& t : p.tags) text += t + " ";
    text += "] other [";
    for (const auto& t : p.otherTags) text += t + " ";
    text += "] rows:";
    for (const auto& r : p.transcriptRows) {
        text += " #" + std::to_string(r.segmentIndex) + " «" + r.snippet + "» [";
        for (const auto& t : r.tags) text += t + " ";
        text += "]";
    }
    return text;
}

TEST(UserTagMatchPresentation, NoRowUnderTheMomentShowsTheFallback) {
    Scene scene;
    // The moment is 10-20. The first row ends at 5 and the second starts exactly at 20, where the
    // moment ends, so neither lies under it.
    scene.tag("Travel", Span({10, 20})).say({{0, 0, 5, "before"}, {1, 20, 25, "after"}});
    const Presentation p = scene.present("tag:travel", 10, 20);
    EXPECT_EQ(p, (Presentation{kFallback, {"Travel"}, false, {}, {}, {}})) << shown(p);
}

TEST(UserTagMatchPresentation, TagOnlyQueriesShowPlainRowsWithTheirTags) {
    Scene scene;
    scene.tag("Meeting", Span({0, 40}))
        .say({{3, 30, 40, "four"}, {0, 0, 10, "one"}, {1, 10, 20, "two"}, {2, 20, 30, "three"}});
    // The rows were given as 3, 0, 1, 2 and come back in time order. With nothing to highlight,
    // the snippet joins the first three rows, so "four" appears in the row list only.
    const Presentation p = scene.present("tag:meeting", 0, 40);
    EXPECT_EQ(p, (Presentation{"one two three",
                               {"Meeting"},
                               true,
                               {{0, "one", {"Meeting"}}, {1, "two", {"Meeting"}}, {2, "three", {"Meeting"}},
                                {3, "four", {"Meeting"}}},
                               {},
                               {}}))
        << shown(p);
}

TEST(UserTagMatchPresentation, HighlightsOnlyWhereTheWholeQueryHolds) {
    Scene scene;
    scene.tag("Meeting", Span({0, 10}))
        .say({{0, 0, 10, "budget talk"}, {1, 10, 20, "no words"}, {2, 20, 30, "budget again"}});
    // The word is spoken in 0-10 and 20-30, but the tag covers just 0-10, so the query holds in
    // the first row alone. "budget again" therefore stays plain, gets no tag and is left out of
    // the snippet.
    const Presentation p = scene.present("budget AND tag:meeting", 0, 30);
    // The literal is split after \x01 because b is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(p, (Presentation{"\x01" "budget\x02 talk",
                               {"Meeting"},
                               true,
                               {{0, "\x01" "budget\x02 talk", {"Meeting"}}, {1, "no words", {}}, {2, "budget again", {}}},
                               {},
                               {}}))
        << shown(p);
}

TEST(UserTagMatchPresentation, NegatedTagsAreNeverWitnesses) {
    Scene scene;
    scene.tag("Old", Span({10, 20})).say({{0, 0, 10, "budget one"}, {1, 10, 20, "budget two"}});
    // Old removes 10-20, leaving the query to hold in 0-10. The tag does lie on the moment, so it
    // is listed among the other tags and not among those that made the match.
    const Presentation p = scene.present("budget AND NOT tag:old", 0, 20);
    EXPECT_EQ(p, (Presentation{"\x01" "budget\x02 one",
                               {},
                               true,
                               {{0, "\x01" "budget\x02 one", {}}, {1, "budget two", {}}},
                               {"Old"},
                               {}}))
        << shown(p);
}

TEST(UserTagMatchPresentation, WholeFileTagsAndRedirectedOtherTags) {
    Scene scene;
    scene.tag("Alpha", kWholeFile).tag("Beta", kWholeFile).tag("Gamma", Span({50, 60}));
    // An assignment still under a retired id shows as the tag that took its place.
    const Uuid retired = Uuid::random();
    // Delta must exist before the redirect can point at its id. The assignment then uses the
    // retired id itself, through the overload that takes an id.
    const Uuid delta = scene.library.tag("Delta");
    scene.library.archive.redirects[retired] = delta;
    scene.library.assign(retired, Span({0, 5}));
    // Gamma at 50-60 does not reach the moment 0-10 and is not listed. Beta is listed twice, as
    // another tag and as a whole-file tag, while Alpha is both the match and a whole-file tag.
    const Presentation p = scene.present("tag:alpha", 0, 10);
    EXPECT_EQ(p, (Presentation{kFallback, {"Alpha"}, false, {}, {"Beta", "Delta"}, {"Alpha", "Beta"}})) << shown(p);
}

TEST(UserTagMatchPresentation, ZeroLengthMomentsSampleTheirOneInstant) {
    Scene scene;
    scene.tag("Ending", Span({5, 10}))
        .tag("Starting", Span({10, 15}))
        .tag("Around", Span({8, 12}))
        .say({{0, 0, 10, "ends here"}, {1, 10, 20, "starts here"}, {2, 5, 15, "spans it"}});
    // At 10 the query holds through Starting and through the word in row 2, the only row shown
    // (5-15). Around is not named in the query, so it goes to the other tags.
    const Presentation p = scene.present("tag:ending OR tag:starting OR spans", 10, 10);
    // Rows with start < 10 < end; Ending's range ends at 10 (excluded), Starting's starts there.
    // Ranges that only touch the instant are not on the Moment; Around covers it.
    EXPECT_EQ(p, (Presentation{"\x01spans\x02 it", {"Starting"}, true, {{2, "\x01spans\x02 it", {"Starting"}}}, {"Around"}, {}}))
        << shown(p);
}

TEST(UserTagMatchPresentation, TextClausesAndHiddenTranscriptsNeverHold) {
    Scene scene;
    scene.tag("A", Span({0, 10})).say({{0, 0, 10, "budget"}});
    // Parsed directly, since the compiler refuses text: clauses. The clause holds nowhere, so the
    // word stays plain, but tag:a still carries the OR.
    const auto parsed = CanonicalSearchQueryParser::parse("tag:a OR text:budget");
    const Presentation withText = UserTagQueryEvaluator::presentation(
        *parsed.query, scene.library.file, scene.rows, scene.library.archive, {}, kFallback, MomentInterval(0, 10), true);
    EXPECT_EQ(withText, (Presentation{"budget", {"A"}, true, {{0, "budget", {"A"}}}, {}, {}})) << shown(withText);

    // Hiding the transcript stops the word clause from holding, and the AND with it, so A moves to
    // the other tags. The row itself is still returned, without highlights.
    const Presentation hidden = scene.present("budget AND tag:a", 0, 10, false);
    EXPECT_EQ(hidden, (Presentation{"budget", {}, true, {{0, "budget", {}}}, {"A"}, {}})) << shown(hidden);
}

TEST(UserTagMatchPresentation, SnippetTakesTheFirstThreeHighlightedRows) {
    Scene scene;
    scene.tag("A", kWholeFile)
        .say({{0, 0, 1, "nothing"}, {1, 1, 2, "budget b"}, {2, 2, 3, "c budget"}, {3, 3, 4, "budgets"}, {4, 4, 5, "budget e"}});
    // Rows 1, 2 and 3 carry highlights and fill the snippet. Row 0 is passed over for having none,
    // and row 4 would be the fourth.
    const Presentation p = scene.present("budget tag:a", 0, 5);
    // Evidence covers the whole matched word.
    EXPECT_EQ(p.snippet, "\x01" "budget\x02 b c \x01" "budget\x02 \x01" "budgets\x02") << shown(p);
    EXPECT_EQ(p.transcriptRows.size(), 5u);
    EXPECT_EQ(p.transcriptRows[0].snippet, "nothing");
    EXPECT_EQ(p.wholeFileTags, (std::set<std::string>{"A"}));

    // The query holds for the whole moment here, yet with no rows there is no text to show and the
    // fallback takes its place.
    Scene blank;
    blank.tag("A", kWholeFile);
    EXPECT_EQ(blank.present("tag:a", 0, 5).snippet, kFallback);
}

TEST(UserTagMatchPresentation, EqualityReadsWholeFileTagsAsASet) {
    Presentation a{"s", {"T"}, true, {{1, "x", {"T"}}}, {"O"}, {"W", "V"}};
    Presentation b = a;
    b.wholeFileTags = {"V", "W"};
    EXPECT_EQ(a, b);
    b.wholeFileTags = {"V"};
    EXPECT_NE(a, b);
    // Resetting b to a before each change leaves one difference at a time, so each check proves
    // that its own field takes part in the comparison.
    b = a;
    b.otherTags = {};
    EXPECT_NE(a, b);
    b = a;
    b.transcriptRows[0].tags = {};
    EXPECT_NE(a, b);
}

TEST(HighlightedText, MergesSkipsAndCountsUtf16) {
    using R = SearchQuerySourceRange;
    // In UTF-16 units the text is 12 long: é sits at 3, the clef at 5 and 6, and "note" at 8 to
    // 11. It takes 15 bytes in UTF-8.
    const std::string note = "Caf\u00e9 \U0001D11E note";  // é is one unit, the clef two
    // Ranges are a start and a length. {0, 5} and {5, 4} touch at 5 and become one run of nine
    // letters. In a text of ten, {8, 3} would end at 11 and is dropped whole, not shortened, while
    // {9, 1} ends exactly at 10 and stays. Likewise {8, 5} on the note ends at 13, past its 12
    // units, although 13 would still fit its byte count.
    const struct {
        const char* name;
        std::string text;
        std::vector<R> ranges;
        std::string want;
    } cases[] = {
        {"no ranges", "abcdefghij", {}, "abcdefghij"},
        {"touching runs merge", "abcdefghij", {{0, 5}, {5, 4}}, "\x01" "abcdefghi\x02j"},
        {"apart runs stay apart", "abcdefghij", {{7, 2}, {0, 5}}, "\x01" "abcde\x02" "fg\x01hi\x02j"},
        {"overlapping and nested runs merge", "abcdefghij", {{2, 2}, {1, 5}, {3, 1}}, "a\x01" "bcdef\x02ghij"},
        {"past the end, negative and empty are dropped", "abcdefghij", {{8, 3}, {-1, 2}, {4, 0}, {9, 1}},
         "abcdefghi\x01j\x02"},
        {"whole text", "abc", {{0, 3}}, "\x01" "abc\x02"},
        {"before a two-byte letter", note, {{0, 4}}, "\x01" "Caf\u00e9\x02 \U0001D11E note"},
        {"a surrogate pair", note, {{5, 2}}, "Caf\u00e9 \x01\U0001D11E\x02 note"},
        {"after the pair", note, {{8, 4}}, "Caf\u00e9 \U0001D11E \x01note\x02"},
        {"the length counts UTF-16 units, not bytes", note, {{8, 5}}, note},
        {"a malformed byte is one unit", "a\xff" "b", {{2, 1}}, "a\xff\x01" "b\x02"},
    };
    for (const auto& c : cases) EXPECT_EQ(UserTagQueryEvaluator::highlightedText(c.text, c.ranges), c.want) << c.name;
}

TEST(TagDisplayNames, SortsPlainlyAndSkipsUnknownIDs) {
    TaggedLibrary library;
    const Uuid b = library.tag("b"), upperA = library.tag("A"), e = library.tag("\u00c9t\u00e9"), upperB = library.tag("B");
    // Two tags may share a display name; both are listed.
    library.archive.tags.push_back({Uuid::random(), UserTagName::make("b"), 1, 1});
    const Uuid twin = library.archive.tags.back().id;
    // The order is plain, not alphabetical by language: capitals come before small letters, and É
    // follows the ASCII names. The last, random id belongs to no tag and yields no entry.
    EXPECT_EQ(UserTagQueryEvaluator::tagDisplayNames({b, upperA, e, upperB, twin, Uuid::random()}, library.archive.tags),
              (std::vector<std::string>{"A", "B", "b", "b", "\u00c9t\u00e9"}));
    EXPECT_TRUE(UserTagQueryEvaluator::tagDisplayNames({}, library.archive.tags).empty());
}

}  // namespace
}  // namespace tovrin
