/*
 * Checks the functions that turn found Moments into what the results view lists: ordering them,
 * grouping them by source file, searching the groups, cutting them into sections and toggling a
 * group's selection. The steps build on each other, so the search and section tests make their
 * input with sourceGroups, and a fault in grouping shows up there too. Sort results are written as
 * strings of letters, one for each Moment's position in the input. Each test builds its own data
 * and passes no state to the next.
 */
#include "tests/Tovrin/momentwatch/results/results_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace tovrin::test::results;
namespace P = MomentWatchPresentation;

// A: a later file by number; B, C and F one file (C and F start together);
// D a document with an empty tag list; E an image; C and E undated.
std::vector<MomentMatch> sortFixture() {
    // Starts are B 20, A 5, C and F 1, D and E 0; lengths are C 8, A 5, B and F 2, D and E 0. The
    // expected strings below depend on these numbers and on the order of the rows, since a row's
    // position is its letter.
    return {
        tagged(observed(moment("/m/b/Interview 10.mov", 5, 10), 200), {"beta"}),  // A
        tagged(observed(moment("/m/a/interview 2.mov", 20, 22), 100), {"Alpha"}),  // B
        moment("/m/a/interview 2.mov", 1, 9),                                     // C
        tagged(observed(moment("/m/c/notes.md", 0, 0), 300), {}),                 // D
        tagged(moment("/m/a/photo.jpg", 0, 0), {"Gamma"}),                         // E
        observed(moment("/m/a/interview 2.mov", 1, 3), 100),                       // F
    };
}

// Turns a sorted list into letters by finding each Moment's position in the input, so position 0
// is A and 5 is F. The input must hold no two equal Moments, as both would get the first one's
// letter. A Moment missing from the input yields the letter after the last valid one, which fails
// the comparison.
std::string labels(const std::vector<MomentMatch>& sorted, const std::vector<MomentMatch>& input) {
    std::string out;
    for (const MomentMatch& m : sorted)
        out += char('A' + (std::find(input.begin(), input.end(), m) - input.begin()));
    return out;
}

TEST(MomentWatchPresentationTest, SortsBySixKeysBothWaysKeepingTiesInInputOrder) {
    // modifiedDate follows the Moment's start and fileSize its length, longest first: C 8, A 5,
    // then F and B at 2, then D and E at 0, giving CAFBDE. F precedes B because start 1 comes
    // before 20. dateAdded ascending puts the highest value first: D 300, A 200, then F and B at
    // 100.
    const struct {
        BrowserSort sort;
        const char* ascending;
        // Not the ascending string read backwards: CFBADE mirrored would be EDABFC, but C and F
        // tie fully and keep input order, giving EDABCF. Sorting ascending and then reversing the
        // list would therefore fail.
        const char* reversed;
    } cases[] = {
        // Names fold case and read numbers by value; C and F tie on file and start.
        {BrowserSort::name, "CFBADE", "EDABCF"},
        {BrowserSort::modifiedDate, "DECFAB", "BACFED"},
        // Undated C and E stay last in both directions.
        {BrowserSort::dateAdded, "DAFBCE", "BFADEC"},
        {BrowserSort::fileSize, "CAFBDE", "EDBFAC"},
        {BrowserSort::mediaKind, "DECFBA", "ABCFED"},
        // Untagged C, D and F come last only ascending.
        {BrowserSort::tags, "BAECFD", "DCFEAB"},
    };
    const auto input = sortFixture();
    const FileNameCollator names = pinnedNames();
    for (const auto& c : cases) {
        // The names table is indexed from 0 and the enumerators from 1, hence the subtraction. The
        // text only labels a failure.
        const std::string sort = ChoiceEnumerationTraits<BrowserSort>::names[std::size_t(c.sort) - 1].second;
        EXPECT_EQ(labels(P::sortedMatches(input, c.sort, false, names), input), c.ascending) << sort;
        EXPECT_EQ(labels(P::sortedMatches(input, c.sort, true, names), input), c.reversed) << sort << " reversed";
    }
}

// The path decides before the start time does: B starts at 5 and A at 0, yet B comes first because
// /m/y sorts before /m/z.
TEST(MomentWatchPresentationTest, NamesThatDifferOnlyInCaseFallBackToThePath) {
    const std::vector<MomentMatch> input = {moment("/m/z/A.mov", 0, 1), moment("/m/y/a.mov", 5, 6),
                                            moment("/m/x/b.mov", 0, 1)};
    // Equal names order by folder path, whatever their case.
    EXPECT_EQ(labels(P::sortedMatches(input, BrowserSort::name, false, pinnedNames()), input), "BAC");
}

// Groups appear in the order their file is first met, and a group keeps its Moments in input
// order. File and range alone do not make a repeat: evidence 4 and evidence 5 over the same range
// are two Moments.
TEST(MomentWatchPresentationTest, GroupsDropRepeatedMomentsOfAFile) {
    const MomentMatch first = moment("/m/a.mov", 1, 2, {4});
    const MomentMatch otherEvidence = moment("/m/a.mov", 1, 2, {5});
    // Only the summary changes, which is no part of the identity, so this copy is dropped even
    // though another file's Moment stands between it and the first.
    MomentMatch again = first;
    again.evidence.front().summary = "another summary, same identity";
    const auto groups = P::sourceGroups({first, moment("/m/b.mov", 0, 1), again, otherEvidence});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].mediaPath, "/m/a.mov");
    EXPECT_EQ(groups[0].directoryPath, "/m");
    EXPECT_EQ(groups[0].matches, (std::vector<MomentMatch>{first, otherEvidence}));
    EXPECT_EQ(groups[1].mediaPath, "/m/b.mov");
    EXPECT_TRUE(P::sourceGroups({}).empty());
    EXPECT_TRUE(P::sections({}).empty());
}

TEST(MomentWatchPresentationTest, SourceSearchMatchesFileNamesByTheSearchLanguage) {
    const auto groups = P::sourceGroups({moment("/m/Talks/Budget Review.mov", 0, 1), moment("/m/Budget/notes.mov", 0, 1),
                                         moment("/m/x/R\u00E9sum\u00E9 draft.mov", 0, 1),
                                         moment("/m/x/summary final.mp4", 0, 1)});
    // The kept numbers are indexes into groups. Blank text keeps everything, while text that does
    // not parse keeps nothing. Terms for tags, paths or transcripts also keep nothing, because
    // only the file name is searched here.
    const struct {
        const char* search;
        std::vector<std::size_t> kept;
    } cases[] = {
        {"", {0, 1, 2, 3}},
        {" \n\t", {0, 1, 2, 3}},
        {"budg", {0}},  // a prefix of the name; the folder "Budget" does not count
        {"\"budget review\"", {0}},
        {"\"review budget\"", {}},
        {"resume", {2}},  // accents and case folded
        {"NOT budget", {1, 2, 3}},
        {"budget OR summary", {0, 3}},
        {"name:summary", {3}},
        {"tag:budget", {}},
        {"path:Budget", {}},
        {"transcript:budget", {}},
        {"\"budget", {}},  // unterminated: incomplete
        {"budget AND", {}},
    };
    for (const auto& c : cases) {
        // Comparing whole groups, not just paths, also proves that filtering keeps their order and
        // leaves their Moments untouched.
        std::vector<MomentWatchSourceGroup> expected;
        for (std::size_t i : c.kept) expected.push_back(groups[i]);
        EXPECT_EQ(P::filterSourceGroups(groups, c.search), expected) << c.search;
    }
}

// A file with several Moments gets a section with a header, and neighbouring files with one Moment
// each share a section without one. Here c has three, so it splits the single ones into a, b
// before it and d after it.
TEST(MomentWatchPresentationTest, SectionsGatherSingleMomentSourcesBetweenHeadedOnes) {
    const auto a = moment("/m/a.mov", 0, 1), b = moment("/m/b.mov", 0, 1), d = moment("/m/d.mov", 0, 1);
    const auto c1 = moment("/m/c.mov", 0, 1), c2 = moment("/m/c.mov", 2, 3), c3 = moment("/m/c.mov", 4, 5);
    const auto groups = P::sourceGroups({a, b, c1, c2, c3, d});
    const auto sections = P::sections(groups);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0], (P::ResultSection{std::nullopt, {a, b}}));
    EXPECT_EQ(sections[1], (P::ResultSection{groups[2], {c1, c2, c3}}));
    EXPECT_EQ(sections[2], (P::ResultSection{std::nullopt, {d}}));
    // A section without a header is identified by its first Moment's path behind a prefix, so it
    // cannot collide with a headed section, which uses the bare path.
    EXPECT_EQ(sections[0].identity(), "flow:/m/a.mov");
    EXPECT_EQ(sections[1].identity(), "/m/c.mov");
    EXPECT_EQ(sections[2].identity(), "flow:/m/d.mov");
    EXPECT_EQ((P::ResultSection{}).identity(), "flow:");
}

TEST(MomentWatchPresentationTest, SelectionStateAndToggleOfAGroup) {
    const auto a = moment("/m/a.mov", 0, 1), b = moment("/m/a.mov", 2, 3), c = moment("/m/a.mov", 4, 5);
    // Belongs to another file: it must not affect the group's state and must survive every toggle.
    const auto other = moment("/m/z.mov", 0, 1).id();
    using S = MomentSourceSelectionState;
    // Toggling a partly selected group completes it; only a fully selected group is cleared.
    const struct {
        std::unordered_set<MomentMatchID> selected;
        S state;
        std::unordered_set<MomentMatchID> toggled;
    } cases[] = {
        {{other}, S::none, {other, a.id(), b.id(), c.id()}},
        {{a.id(), other}, S::partial, {other, a.id(), b.id(), c.id()}},
        {{a.id(), b.id(), c.id(), other}, S::all, {other}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(P::selectionState({a, b, c}, k.selected), k.state) << momentSourceSelectionStateName(k.state);
        EXPECT_EQ(P::togglingSelection({a, b, c}, k.selected), k.toggled) << momentSourceSelectionStateName(k.state);
    }
    // A Moment listed twice counts once.
    EXPECT_EQ(P::selectionState({a, a}, {a.id()}), S::all);
    // An empty group is none rather than all, though no Moment of it is unselected.
    EXPECT_EQ(P::selectionState({}, {a.id()}), S::none);
}

// The keys are start, end, then evidence compared in sorted order, with a shorter list before a
// longer one that begins with it. The path is not a key: /a with {3, 1} and /b with {1, 3} over
// the same range are equivalent.
TEST(MomentWatchPresentationTest, CanonicalMomentOrder) {
    const struct {
        MomentMatch left, right;
        bool precedes, follows;
    } cases[] = {
        {moment("/a", 1, 5), moment("/b", 2, 3), true, false},
        {moment("/a", 1, 3), moment("/a", 1, 5), true, false},
        {moment("/a", 1, 3, {1, 2}), moment("/a", 1, 3, {1, 3}), true, false},
        {moment("/a", 1, 3, {1}), moment("/a", 1, 3, {1, 2}), true, false},
        {moment("/a", 1, 3, {3, 1}), moment("/b", 1, 3, {1, 3}), false, false},
        {moment("/a", 1, 3), moment("/a", 1, 3), false, false},
    };
    for (const auto& c : cases) {
        // Asking both ways round tells equivalent from ordered: two false answers mean neither
        // Moment goes first.
        EXPECT_EQ(P::momentPrecedes(c.left, c.right), c.precedes);
        EXPECT_EQ(P::momentPrecedes(c.right, c.left), c.follows);
    }
}

}  // namespace
}  // namespace tovrin
