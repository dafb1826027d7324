// The sort keys and the opening order, with the collator pinned to en_US.
#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/core/file_name_collator.h"

#include "composition_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovrin {
namespace {

using namespace tovrin::test;
using Key = Composition::SortKey;
using Metadata = std::map<Uuid, Composition::SortMetadata>;

SystemTime at(int seconds) {
    return SystemTime(std::chrono::seconds(seconds));
}

// Each source id by its file path, for metadata tables.
Uuid sourceNamed(const Composition& c, const std::string& url) {
    // Expects the exact URL. A miss records a failure and returns a default id, so a mistyped path
    // in a table shows up as that failure and not only as a wrong order.
    for (const auto& s : c.sources)
        if (s.url == url) return s.id;
    ADD_FAILURE() << "no source " << url;
    return {};
}

struct SortCase {
    const char* name;
    std::vector<Input> inputs;
    Key key;
    // url -> {modified, added}, seconds since 1970; -1 leaves the date out.
    std::vector<std::tuple<std::string, int, int>> dates;
    std::vector<std::string> ascending;  // labels of the result, unreversed
    // Spelled out because it is not always the mirror image of ascending: ranges of one source and
    // sources without a date keep their places in both directions.
    std::vector<std::string> reversed;
};

class CompositionOrderingTest : public ::testing::Test {
protected:
    // Pinned so that the expected orders do not depend on the locale of the machine running the
    // tests.
    const FileNameCollator m_collator{QLocale(QLocale::English, QLocale::UnitedStates)};
};

TEST_F(CompositionOrderingTest, SortKeysInBothDirections) {
    // Reversing turns round the comparison between sources, ties on name and path included.
    // Durations are summed per source: a has 25 + 10 = 35 seconds against 30 for b, so both ranges
    // of a come first, though neither alone is longer than b. Where the schedule fails there are
    // no durations, so the key falls back to names and a's 1 second precedes b's 50.
    const std::vector<SortCase> cases = {
        {"letter case ignored, digit runs by value",
         {timed("/b/Clip 10.m4a", 0, 5), timed("/a/clip 2.m4a", 0, 5), timed("/c/alpha.m4a", 0, 5)},
         Key::name,
         {},
         {"/c/alpha.m4a@0", "/a/clip 2.m4a@0", "/b/Clip 10.m4a@0"},
         {"/b/Clip 10.m4a@0", "/a/clip 2.m4a@0", "/c/alpha.m4a@0"}},
        {"moments of one file keep their start order in both directions",
         {timed("/m/x.m4a", 30, 40), timed("/m/a.m4a", 0, 5), timed("/m/x.m4a", 10, 20)},
         Key::name,
         {},
         {"/m/a.m4a@0", "/m/x.m4a@10", "/m/x.m4a@30"},
         {"/m/x.m4a@10", "/m/x.m4a@30", "/m/a.m4a@0"}},
        {"equal names in two folders go by full path",
         {timed("/z/take.m4a", 0, 5), timed("/a/take.m4a", 0, 5)},
         Key::name,
         {},
         {"/a/take.m4a@0", "/z/take.m4a@0"},
         {"/z/take.m4a@0", "/a/take.m4a@0"}},
        {"names differing only in case are equal names, so the path decides",
         {timed("/b/Take.m4a", 0, 5), timed("/a/take.m4a", 0, 5)},
         Key::name,
         {},
         {"/a/take.m4a@0", "/b/Take.m4a@0"},
         {"/b/Take.m4a@0", "/a/take.m4a@0"}},
        {"file type, then name, both turned round when reversed",
         {timed("/m/z.m4a", 0, 5), timed("/m/a.mov", 0, 5), timed("/m/b.m4a", 0, 5)},
         Key::fileType,
         {},
         {"/m/b.m4a@0", "/m/z.m4a@0", "/m/a.mov@0"},
         {"/m/a.mov@0", "/m/z.m4a@0", "/m/b.m4a@0"}},
        {"newest modified first; a source without a date last both ways; equal dates by name",
         {timed("/m/old.m4a", 0, 5), timed("/m/none.m4a", 0, 5), timed("/m/new.m4a", 0, 5), timed("/m/b-tie.m4a", 0, 5),
          timed("/m/a-tie.m4a", 0, 5)},
         Key::modifiedDate,
         {{"/m/old.m4a", 100, -1}, {"/m/new.m4a", 300, -1}, {"/m/a-tie.m4a", 200, -1}, {"/m/b-tie.m4a", 200, -1},
          {"/m/none.m4a", -1, 999}},
         {"/m/new.m4a@0", "/m/a-tie.m4a@0", "/m/b-tie.m4a@0", "/m/old.m4a@0", "/m/none.m4a@0"},
         {"/m/old.m4a@0", "/m/b-tie.m4a@0", "/m/a-tie.m4a@0", "/m/new.m4a@0", "/m/none.m4a@0"}},
        {"date added reads its own field",
         {timed("/m/a.m4a", 0, 5), timed("/m/b.m4a", 0, 5), timed("/m/c.m4a", 0, 5)},
         Key::dateAdded,
         {{"/m/a.m4a", 900, 100}, {"/m/b.m4a", 100, 300}},
         {"/m/b.m4a@0", "/m/a.m4a@0", "/m/c.m4a@0"},
         {"/m/a.m4a@0", "/m/b.m4a@0", "/m/c.m4a@0"}},
        {"longest first, summing every range of a source",
         {timed("/m/a.m4a", 0, 25), timed("/m/b.m4a", 0, 30), timed("/m/a.m4a", 40, 50)},
         Key::duration,
         {},
         {"/m/a.m4a@0", "/m/a.m4a@40", "/m/b.m4a@0"},
         {"/m/b.m4a@0", "/m/a.m4a@0", "/m/a.m4a@40"}},
        {"a composition that cannot be scheduled sorts by duration as by name",
         {timed("/m/b.m4a", 0, 50), timed("/m/notes.txt", 0, 5), timed("/m/a.m4a", 0, 1)},
         Key::duration,
         {},
         {"/m/a.m4a@0", "/m/b.m4a@0", "/m/notes.txt@0"},
         {"/m/notes.txt@0", "/m/b.m4a@0", "/m/a.m4a@0"}},
        {"soundtrack images go behind every sequence occurrence",
         {still("/m/p.jpg"), timed("/m/b.m4a", 0, 5), still("/m/a.jpg"), timed("/m/a.m4a", 0, 5)},
         Key::name,
         {},
         {"/m/a.m4a@0", "/m/b.m4a@0", "/m/a.jpg@0", "/m/p.jpg@0"},
         {"/m/b.m4a@0", "/m/a.m4a@0", "/m/p.jpg@0", "/m/a.jpg@0"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto c = compose(test.inputs);
        Metadata metadata;
        // A negative number becomes an absent date, which differs from a source with no entry at
        // all; both go last. The added date of none.m4a shows that sorting by modified date does
        // not fall back to the other field.
        for (const auto& [url, modified, added] : test.dates)
            metadata[sourceNamed(c, url)] = {modified < 0 ? std::nullopt : std::optional(at(modified)),
                                             added < 0 ? std::nullopt : std::optional(at(added))};
        for (const bool reversed : {false, true}) {
            const auto sorted = c.sortedOccurrences(test.key, reversed, metadata, m_collator);
            // labels() needs the sources to turn occurrences into text, so the sorted list is put
            // into a copy. c itself stays in its opening order, and the second direction starts
            // from there too.
            auto shown = c;
            shown.occurrences = sorted;
            EXPECT_EQ(labels(shown), reversed ? test.reversed : test.ascending) << "reversed " << reversed;
        }
    }
}

// A stable sort needs a strict weak order: nothing precedes itself, and two
// sources with one path precede each other neither way.
TEST_F(CompositionOrderingTest, SourcePrecedesIsIrreflexiveAndEqualPathsKeepTheirOrder) {
    auto c = compose({timed("/m/same.m4a", 0, 5), timed("/m/other.m4a", 0, 5)});
    // Same path, different id: the two tie on each key and on the final path comparison, so
    // neither may go ahead of the other.
    auto twin = c.sources[0];
    twin.id = Uuid::random();
    auto durations = c.sourceDurations();
    ASSERT_EQ(durations.size(), 2u);
    // Without an entry for the twin the two would differ under the duration key, and the tie would
    // not be tested.
    durations[twin.id] = durations[c.sources[0].id];
    for (const Key key : {Key::name, Key::fileType, Key::modifiedDate, Key::dateAdded, Key::duration})
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(json::enumRaw(key, kCompositionSortKeyNames)) + (reversed ? " reversed" : ""));
            // Checked in both directions because a reversed order made by negating the result
            // would say that equal items precede each other, which breaks the strict weak order
            // std::stable_sort requires.
            EXPECT_FALSE(Composition::sourcePrecedes(c.sources[0], c.sources[0], {}, key, durations, reversed, m_collator));
            EXPECT_FALSE(Composition::sourcePrecedes(c.sources[0], twin, {}, key, durations, reversed, m_collator));
            EXPECT_FALSE(Composition::sourcePrecedes(twin, c.sources[0], {}, key, durations, reversed, m_collator));
            // Two different paths must always be decided, exactly one way. Here there are no dates
            // and both files last 5 seconds, so the date and duration keys have to fall through to
            // the name.
            EXPECT_NE(Composition::sourcePrecedes(c.sources[0], c.sources[1], {}, key, durations, reversed, m_collator),
                      Composition::sourcePrecedes(c.sources[1], c.sources[0], {}, key, durations, reversed, m_collator));
        }
}

TEST_F(CompositionOrderingTest, WithinOneSourceByStartThenOpeningThenCopyOrdinal) {
    auto c = compose({timed("/m/x.m4a", 30, 40), timed("/m/x.m4a", 10, 20), timed("/m/x.m4a", 10, 15)});
    ASSERT_TRUE(c.apply({Composition::Command::Duplicate{{c.occurrences[1].id}}}));
    // A copy made later, placed first, still follows its original.
    std::reverse(c.occurrences.begin(), c.occurrences.end());
    // Sorted with reversed set, yet starts still ascend, since the direction does not reach inside
    // one source.
    const auto sorted = c.sortedOccurrences(Key::name, true, {}, m_collator);
    std::vector<std::tuple<double, std::int64_t, std::int64_t>> order;
    for (const auto& o : sorted) order.emplace_back(o.content.range.start, o.openingOrdinal, o.copyOrdinal);
    // Three occurrences start at 10. Ordinal 1 and its copy precede ordinal 2 although the latter
    // ends sooner, at 15 against 20, so the end of a range plays no part.
    EXPECT_EQ(order, (std::vector<std::tuple<double, std::int64_t, std::int64_t>>{
                         {10, 1, 0}, {10, 1, 1}, {10, 2, 0}, {30, 0, 0}}));
}

// A sort never loses an occurrence, even one whose source has gone.
TEST_F(CompositionOrderingTest, OccurrencesWithoutASourceAreKept) {
    auto c = compose({timed("/m/b.m4a", 0, 5), timed("/m/gone.m4a", 0, 5), timed("/m/a.m4a", 0, 5)});
    const auto orphan = c.occurrences[1].id;
    // Only the source is erased; its occurrence stays in the list and source() has nothing to
    // return for it.
    c.sources.erase(c.sources.begin() + 1);
    const auto sorted = c.sortedOccurrences(Key::name, false, {}, m_collator);
    ASSERT_EQ(sorted.size(), 3u);
    // The orphan goes behind the occurrences that can be compared, so the other two still sort by
    // name, a before b.
    EXPECT_EQ(sorted[2].id, orphan);
    EXPECT_EQ(c.source(sorted[0])->url, "/m/a.m4a");
}

}  // namespace
}  // namespace tovrin
