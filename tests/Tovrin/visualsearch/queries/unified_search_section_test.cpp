// The unified search sections as tables of typed queries, result files and
// selections; the raw values the sections, tag combinations and query
// sources are stored and printed by; the held query vector's key rules.
#include "Tovrin/visualsearch/queries/visualqueries.h"

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/user_tag_combination.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using Section = UnifiedSearchSection;
using Types = std::set<SearchMatchType>;
constexpr auto files = SearchMatchType::files;
constexpr auto tags = SearchMatchType::tags;
constexpr auto transcripts = SearchMatchType::transcripts;
constexpr auto visual = SearchMatchType::visual;
// The full set is the answer for readable queries in which no clause names a field. As a std::set
// it compares by content, so the order of these four members does not matter to the tests.
const Types kAll{files, tags, transcripts, visual};

// Each row pairs a query with the sections it opens and the text to treat as plain words. A field
// narrows the answer to one section, and the tag field wins over the transcript field when both
// appear. Blank queries, unclosed quotes, a dangling operator and an unknown field open no
// section.
TEST(UnifiedSearchSection, MatchTypesFollowTheQuerysFields) {
    struct Case {
        const char* query;
        Types types;
        std::optional<std::string> plainText;
    };
    // Plain text needs bare words and nothing else. "  red   barn " comes back as "red barn", with
    // its ends trimmed and its inner run of spaces made one, while AND, OR, NOT, brackets or
    // quotes keep the four sections but give no plain text. In "path:2024 red" the one fielded
    // clause is enough to leave the files section alone.
    for (const auto& c : std::vector<Case>{
             {"tag:barn", {tags}, std::nullopt},
             {"NOT tag:barn", {tags}, std::nullopt},
             {"transcript:budget", {transcripts}, std::nullopt},
             {"tag:barn transcript:budget", {tags}, std::nullopt},
             {"name:clip", {files}, std::nullopt},
             {"text:memo", {files}, std::nullopt},
             {"path:2024 red", {files}, std::nullopt},
             {"red barn", kAll, "red barn"},
             {"  red   barn ", kAll, "red barn"},
             {"red AND barn", kAll, std::nullopt},
             {"red OR barn", kAll, std::nullopt},
             {"(red barn)", kAll, std::nullopt},
             {"\"red barn\"", kAll, std::nullopt},
             {"red NOT barn", kAll, std::nullopt},
             {"", {}, std::nullopt},
             {"   ", {}, std::nullopt},
             {"\"red barn", {}, std::nullopt},
             {"red AND", {}, std::nullopt},
             {"colour:red", {}, std::nullopt},
         }) {
        // EXPECT failures do not stop the loop, so the trace is what tells a reader which row a
        // failure belongs to.
        SCOPED_TRACE(c.query);
        const auto answer = Section::matchTypes(c.query);
        EXPECT_EQ(answer.types, c.types);
        EXPECT_EQ(answer.plainText, c.plainText);
    }
}

// The rewrite turns a clause without a field into an OR of two copies, one for the name and one
// for the path, and works through NOT and groups. The test checks the printed text first, then the
// tree, then the leaves one by one.
TEST(UnifiedSearchSection, NameOrPathRewritesFieldlessClausesOnly) {
    const auto parsed = CanonicalSearchQueryParser::parse("red NOT (barn OR tag:farm)");
    // This is an ASSERT because the next line dereferences parsed.query, which must not happen for
    // a query that failed to parse.
    ASSERT_EQ(parsed.kind, CanonicalSearchParseResult::Kind::valid);
    const auto rewritten = Section::nameOrPathExpression(parsed.query->expression);
    EXPECT_EQ(canonicalText(rewritten), "(name:red OR path:red) AND NOT (name:barn OR path:barn OR tag:\"farm\")");
    // The OR of the group keeps its two members, the first now an OR of its own.
    const auto& group = rewritten.operands.at(1).operands.at(0);
    // Here at(1) is the NOT in the top-level AND and at(0) is the group it negates. The printed
    // text shows name:barn, path:barn and tag:"farm" side by side, so it cannot tell a nested OR
    // from three flat members. The size of 2 below can.
    ASSERT_EQ(group.kind, CanonicalSearchExpression::Kind::disjunction);
    ASSERT_EQ(group.operands.size(), 2u);
    EXPECT_EQ(group.operands[0].kind, CanonicalSearchExpression::Kind::disjunction);
    // Each copy keeps the clause's identity, mode, words and range.
    const auto before = clauses(parsed.query->expression);
    const auto after = clauses(rewritten);
    // "red" and "barn" become two leaves each and tag:farm stays one, so 2 + 2 + 1 = 5. The count
    // is asserted because the lines below index up to after[4].
    ASSERT_EQ(after.size(), 5u);
    // Leaves come out in reading order with the name copy ahead of the path copy, so leaves 0 and
    // 1 go back to "red" and leaves 2 and 3 to "barn". Both copies carry the same id, which means
    // an id does not identify a single leaf after the rewrite.
    for (const auto& [copy, original] : std::vector<std::pair<SearchQueryClause, SearchQueryClause>>{
             {after[0], before[0]}, {after[1], before[0]}, {after[2], before[1]}, {after[3], before[1]}}) {
        EXPECT_EQ(copy.id, original.id);
        EXPECT_EQ(copy.mode, original.mode);
        EXPECT_EQ(copy.sourceText, original.sourceText);
        EXPECT_EQ(copy.normalizedTokens, original.normalizedTokens);
        EXPECT_EQ(copy.sourceRange, original.sourceRange);
    }
    EXPECT_EQ(after[0].field, SearchQueryField::name);
    EXPECT_EQ(after[1].field, SearchQueryField::path);
    EXPECT_EQ(after[4], before[2]) << "a clause with a field stays as it is";
}

// Builds one segment hit per inner list, numbered from 0. {} gives a file without hits and {{}} a
// file with one hit that has no tags, a difference the match counts depend on. The lists are taken
// by value so that the names can be moved into the hits.
SearchResultFile taggedFile(const std::string& path, std::vector<std::vector<std::string>> hitTags) {
    SearchResultFile file;
    file.filePath = path;
    std::int64_t index = 0;
    for (auto& names : hitTags) {
        SearchResultSegment hit;
        hit.segmentIndex = index++;
        hit.matchedTags = std::move(names);
        file.segmentHits.push_back(std::move(hit));
    }
    return file;
}

// Keeps the order of the list, so comparing its answer checks the sorting and not just the
// membership.
std::vector<std::string> pathsOf(const std::vector<SearchResultFile>& list) {
    std::vector<std::string> paths;
    for (const auto& file : list) paths.push_back(file.filePath);
    return paths;
}

// Files with a hit whose tag equals the whole plain query move to the front, and both groups keep
// their given order. For "Road Trip", file 2 matches through its second hit and file 4 through
// "ROAD TRIP", so they lead, and 1, 3 and 5 follow. "Road Trips" is a longer name and stays
// behind.
TEST(UnifiedSearchSection, ExactTagNameMatchesComeFirstInTheirOrder) {
    const std::vector<SearchResultFile> list = {
        taggedFile("/m/1.mov", {{"Farm"}}),
        taggedFile("/m/2.mov", {{"Road"}, {"road trip"}}),
        taggedFile("/m/3.mov", {}),
        taggedFile("/m/4.mov", {{"ROAD TRIP"}}),
        taggedFile("/m/5.mov", {{"Road Trips"}}),
    };
    struct Case {
        const char* query;
        std::vector<std::string> order;
    };
    // A query with a field, or one that cannot be parsed, leaves the list as it was. "name:Road"
    // and the unclosed "\"Road" show this, since file 2 does have a tag "Road" and would otherwise
    // have moved ahead of file 1.
    for (const auto& c : std::vector<Case>{
             {"Road Trip", {"/m/2.mov", "/m/4.mov", "/m/1.mov", "/m/3.mov", "/m/5.mov"}},
             {"farm", {"/m/1.mov", "/m/2.mov", "/m/3.mov", "/m/4.mov", "/m/5.mov"}},
             {"tag:farm", {"/m/1.mov", "/m/2.mov", "/m/3.mov", "/m/4.mov", "/m/5.mov"}},
             {"name:Road", {"/m/1.mov", "/m/2.mov", "/m/3.mov", "/m/4.mov", "/m/5.mov"}},
             {"\"Road", {"/m/1.mov", "/m/2.mov", "/m/3.mov", "/m/4.mov", "/m/5.mov"}},
         }) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(pathsOf(Section::exactTagMatchesFirst(list, c.query)), c.order);
    }
}

// The names sit in the second hit behind an empty one, so the lookup has to go through the hits
// and not stop at the first. Whole names are compared: "zo" does not find "Zoo", and an empty name
// finds nothing.
TEST(UnifiedSearchSection, MatchedTagNamesCompareWithoutCaseButWithAccents) {
    const auto file = taggedFile("/m/a.mov", {{}, {"Caf\u00E9", "Zoo"}});
    struct Case {
        const char* name;
        bool matched;
    };
    for (const auto& c : std::vector<Case>{{"caf\u00E9", true},
                                           {"CAF\u00C9", true},
                                           {"Cafe\u0301", true},  // the same text decomposed
                                           {"cafe", false},
                                           {"zoo", true},
                                           {"zo", false},
                                           {"", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasMatchedTag(file, c.name), c.matched);
    }
    EXPECT_FALSE(hasMatchedTag(taggedFile("/m/b.mov", {}), "zoo"));
}

// Tags and transcripts count hits, with a file that has none counting as one; files and visual
// count files. The list named two gives 5 + 1 = 6 by hits and 2 by files, and the list named three
// gives 1 + 2 + 1 = 4 and 3.
TEST(UnifiedSearchSection, MatchCountsFilesOrHits) {
    const std::vector<SearchResultFile> two = {taggedFile("/m/1.mov", {{}, {}, {}, {}, {}}), taggedFile("/m/2.mov", {})};
    const std::vector<SearchResultFile> three = {taggedFile("/m/1.mov", {}), taggedFile("/m/2.mov", {{}, {}}),
                                                 taggedFile("/m/3.mov", {{}})};
    struct Case {
        SearchMatchType type;
        std::vector<SearchResultFile> results;
        std::int64_t count;
    };
    for (const auto& c : std::vector<Case>{{tags, two, 6},
                                           {transcripts, two, 6},
                                           {tags, three, 4},
                                           {files, two, 2},
                                           {visual, three, 3},
                                           {transcripts, {}, 0}}) {
        SCOPED_TRACE(searchMatchTypeName(c.type));
        EXPECT_EQ((Section{c.type, c.results, std::nullopt}.matchCount()), c.count);
    }
    // The section has no results and carries a message, and its id is still the plain type name.
    // EXPECT_STREQ compares the characters, since comparing two C strings with EXPECT_EQ would
    // compare their addresses.
    EXPECT_STREQ((Section{visual, {}, "Visual Search is off"}.id()), "visual");
}

// Steps count along the visible matches in list order, not along the whole list. With a, c and e
// visible, "c" is at index 1, so a step of -3 gives -2, which is held at 0 and answers "a".
TEST(UnifiedSearchSection, NextSelectionStepsThroughVisibleMatches) {
    const std::vector<std::string> ordered = {"a", "b", "c", "d", "e"};
    using Selection = std::optional<std::string>;
    struct Case {
        const char* name;
        Selection after;
        std::int64_t step;
        std::set<std::string> visible;
        Selection answer;
    };
    // Adding this to an index of 1 would overflow a signed 64-bit integer, so the function has to
    // limit the step without forming that sum. The maximum is used because its negation still fits
    // the type, which is not true of the minimum.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // Without a usable selection the answer is the first visible match, whatever the step. From a
    // listed but hidden selection the size of the step does not count, just its direction: forward
    // takes the next visible match, zero or backward the previous one, and the other side is used
    // when there is none. So "a" with -2 and d, e visible gives "d".
    for (const auto& c : std::vector<Case>{
             {"nothing visible", "a", 1, {}, std::nullopt},
             {"none visible of the list", "a", 1, {"z"}, std::nullopt},
             {"no selection", std::nullopt, 1, {"b", "c"}, "b"},
             {"selection not listed", "z", -1, {"b", "c"}, "b"},
             {"one forward", "b", 1, {"a", "b", "c"}, "c"},
             {"+1 from the last stays", "e", 1, {"a", "c", "e"}, "e"},
             {"-3 from the second lands on the first", "c", -3, {"a", "c", "e"}, "a"},
             {"zero stays", "c", 0, {"a", "c", "e"}, "c"},
             {"huge steps clamp", "c", huge, {"a", "c", "e"}, "e"},
             {"huge negative steps clamp", "c", -huge, {"a", "c", "e"}, "a"},
             {"hidden, forward: the next visible", "c", 1, {"a", "b", "e"}, "e"},
             {"hidden, forward at the end: the previous", "e", 1, {"a", "b"}, "b"},
             {"hidden, backward: the previous visible", "c", -1, {"a", "d"}, "a"},
             {"hidden, zero: the previous visible", "c", 0, {"b", "d"}, "b"},
             {"hidden, backward at the start: the next", "a", -2, {"d", "e"}, "d"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Section::nextSelection(c.after, c.step, ordered, c.visible), c.answer);
    }
}

// A value has to survive the trip to its raw text and back. The spellings of the section types are
// also written out as literals, because a round trip alone would still pass if a name changed on
// both sides. ElementsAre fixes the order of kSearchMatchTypes too.
TEST(UnifiedSearchSection, RawValuesNameEveryCaseAndNothingElse) {
    std::vector<std::string> names;
    for (const auto type : kSearchMatchTypes) {
        names.push_back(searchMatchTypeName(type));
        EXPECT_EQ(searchMatchTypeFromRaw(searchMatchTypeName(type)), type);
    }
    EXPECT_THAT(names, ElementsAre("files", "tags", "transcripts", "visual"));
    EXPECT_EQ(userTagCombinationFromRaw(rawValue(UserTagCombination::any)), UserTagCombination::any);
    EXPECT_EQ(userTagCombinationFromRaw(rawValue(UserTagCombination::all)), UserTagCombination::all);
    using Source = VisualSearchMeasurement::QuerySource;
    for (const auto source : {Source::inferred, Source::stored, Source::reused})
        EXPECT_EQ(visualQuerySourceFromRaw(rawValue(source)), source);
    EXPECT_STREQ(rawValue(Source::stored), "stored");
    // Near misses must give no value: another case, a trailing space, an empty text and an unknown
    // word. The words run through all three readers, so "All" and "Reused" test the combination
    // and the query source as "Files" tests the sections.
    for (const char* other : {"", "Files", "visual ", "All", "none", "Reused"}) {
        EXPECT_EQ(searchMatchTypeFromRaw(other), std::nullopt) << other;
        EXPECT_EQ(userTagCombinationFromRaw(other), std::nullopt) << other;
        EXPECT_EQ(visualQuerySourceFromRaw(other), std::nullopt) << other;
    }
}

// A held vector may be used again when both its key and its embedding space equal the requested
// ones. The rows after the first change one thing at a time, so a failing row points at the part
// of the comparison that was lost.
TEST(VisualQueryEmbedding, HeldVectorNeedsTheSameKeyAndSpace) {
    const auto space = EmbeddingSpaceIdentity::make("model-a", 2);
    const ActiveQueryEmbedding::ReferenceKey reference{"/m/a.jpg", MediaKind::image, "r1", 100, 5, std::nullopt};
    // The components give 0.36 + 0.64 = 1, so this is already a unit vector, and its two
    // components agree with the dimension of the space.
    const std::optional<ActiveQueryEmbedding> held =
        ActiveQueryEmbedding{reference, NormalizedEmbedding::make({0.6f, 0.8f}, space, 0.001)};
    // The change is made to a copy of the reference key, so the rows stay independent of one
    // another and the held key is left alone.
    auto with = [&](auto change) {
        ActiveQueryEmbedding::ReferenceKey key = reference;
        change(key);
        return ActiveQueryEmbedding::Key(key);
    };
    struct Case {
        const char* name;
        ActiveQueryEmbedding::Key key;
        EmbeddingSpaceIdentity space;
        bool reused;
    };
    // An unknown part is not a wildcard: a missing revision or size differs from "r1" or 100, and
    // a time of 0.0 differs from no time. A text query spelled like the path is a different kind
    // of key and does not match either.
    for (const auto& c : std::vector<Case>{
             {"same", reference, space, true},
             {"another model", reference, EmbeddingSpaceIdentity::make("model-b", 2), false},
             {"another dimension", reference, EmbeddingSpaceIdentity::make("model-a", 3), false},
             {"a text of the path", ActiveQueryEmbedding::TextKey{"/m/a.jpg"}, space, false},
             {"new revision", with([](auto& k) { k.revisionID = "r2"; }), space, false},
             {"revision unknown", with([](auto& k) { k.revisionID.reset(); }), space, false},
             {"modified", with([](auto& k) { k.modifiedNs = 101; }), space, false},
             {"size unknown", with([](auto& k) { k.fileSize.reset(); }), space, false},
             {"a time", with([](auto& k) { k.videoTimeSeconds = 0.0; }), space, false},
             {"as a video", with([](auto& k) { k.mediaKind = MediaKind::video; }), space, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cachedQueryEmbedding(held, c.key, c.space).has_value(), c.reused);
    }
    EXPECT_EQ(cachedQueryEmbedding(std::nullopt, reference, space), std::nullopt);
    // The identifier joins the asset, a "#" and a name for the kind. Without an asset the part
    // before the "#" is empty, and a kind that has no picture, such as audio, gives no identifier
    // at all.
    EXPECT_EQ(visualReferenceCandidateID("a", MediaKind::video), "a#video-thumbnail-v2");
    EXPECT_EQ(visualReferenceCandidateID(std::nullopt, MediaKind::image), "#still-image-v1");
    EXPECT_EQ(visualReferenceCandidateID("a", MediaKind::audio), std::nullopt);
}

}  // namespace
}  // namespace tovrin
