// The review's commands on real compositions: reordering within one role,
// copies and their numbering, the remove guard, behaviour and image
// durations with their schedules, trimming, sorting and resetting.
#include "Tovrin/composition/composition_commands.h"

#include "composition_fixtures.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using namespace tovrin::test;
using Command = Composition::Command;
using Role = Composition::Role;

using test::kInf;
using test::kNaN;

// a b c d e: five audio ranges of five files, in order.
Composition fiveFiles() {
    // The letter after "/m/" is what letters() reads back at index 3, so the opening order spells
    // "abcde" and each expected order below is a five-letter string.
    return compose({timed("/m/a.m4a", 0, 5), timed("/m/b.m4a", 0, 5), timed("/m/c.m4a", 0, 5), timed("/m/d.m4a", 0, 5),
                    timed("/m/e.m4a", 0, 5)});
}

std::string letters(const Composition& c) {
    std::string result;
    for (const auto& o : c.occurrences) result += c.source(o)->url[3];
    return result;
}

// The ids of the occurrences at these positions.
std::set<Uuid> idsAt(const Composition& c, std::initializer_list<int> positions) {
    std::set<Uuid> ids;
    for (const int p : positions) ids.insert(c.occurrences[std::size_t(p)].id);
    return ids;
}

// Applies and checks the answer agrees with what happened to the value.
bool applied(Composition& c, const Command& command) {
    // The full copy holds commands to one contract: apply() returns true exactly when the value
    // differs afterwards. A command that reports a change it did not make fails here, and so does
    // one that refuses after altering some field, such as the sort key.
    const auto before = c;
    const bool changed = c.apply(command);
    EXPECT_EQ(changed, !(c == before)) << command.caseName();
    if (!changed) { EXPECT_EQ(c, before) << command.caseName(); }
    return changed;
}

// A move trades two occurrences and shifts nothing in between: a by 2 in "abcde" changes places
// with c, giving "cbade", where a block move would give "bcade". A target outside the list is
// refused, not clamped to the edge.
TEST(CompositionCommands, MoveExchangesWithinItsRoleAndMarksACustomOrder) {
    const struct {
        int position;
        std::int64_t by;
        const char* order;  // nullptr: unchanged
    } cases[] = {
        {4, +1, nullptr},
        {0, -1, nullptr},
        {0, 2, "cbade"},  // b stays between them
        {3, -2, "adcbe"},
        {4, std::numeric_limits<std::int64_t>::max(), nullptr},  // the sum overflows
        {0, std::numeric_limits<std::int64_t>::min(), nullptr},
        {2, 0, "abcde"},  // nothing moves, yet the order becomes custom
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.position) + " by " + std::to_string(test.by));
        auto c = fiveFiles();
        // Starting from a named, reversed sort makes the side effects visible: a move that takes
        // effect clears the key and marks a custom order but keeps the direction. A refused one
        // must leave all three, which applied() checks through the whole value.
        c.sortKey = Composition::SortKey::name;
        c.sortReversed = true;
        const bool changed = applied(c, {Command::Move{c.occurrences[std::size_t(test.position)].id, test.by}});
        EXPECT_EQ(changed, test.order != nullptr);
        if (!test.order) continue;
        EXPECT_EQ(letters(c), test.order);
        EXPECT_TRUE(c.usesCustomOrder);
        EXPECT_FALSE(c.sortKey);
        EXPECT_TRUE(c.sortReversed);  // a manual reorder keeps the direction
    }
    auto c = fiveFiles();
    EXPECT_FALSE(applied(c, {Command::Move{Uuid::random(), 1}}));
    c.usesCustomOrder = true;
    EXPECT_FALSE(applied(c, {Command::Move{c.occurrences[1].id, 0}}));  // already custom, nothing to mark
}

TEST(CompositionCommands, MoveOffsetsIsABlockMoveOfOneRole) {
    const struct {
        std::set<int> positions;
        // A gap in the list as it stands before the move, so 0 to 5 for five files. Moving b from
        // 1 to gap 3 puts it ahead of d, "acbde"; gap 2 is the one right behind b, so that leaves
        // it in place.
        int to;
        const char* order;  // nullptr: unchanged
    } cases[] = {
        {{1}, 3, "acbde"}, {{2}, 1, "acbde"}, {{0, 2}, 4, "bdace"}, {{0, 1}, 5, "cdeab"},  // to the end
        {{5}, 0, nullptr},                                                              // a position past the end
        {{1}, 6, nullptr},  {{1}, -1, nullptr}, {{1}, 2, nullptr},                          // onto its own place
        {{1, 2}, 1, nullptr}, {{}, 3, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.positions.size()) + " positions to " + std::to_string(test.to));
        auto c = fiveFiles();
        c.sortKey = Composition::SortKey::duration;
        const bool changed = applied(c, {Command::MoveOffsets{test.positions, test.to, Role::sequence}});
        EXPECT_EQ(changed, test.order != nullptr);
        if (test.order) { EXPECT_EQ(letters(c), test.order); }
        // The order starts out not custom, so the flag afterwards equals the answer. A block put
        // back in its own gap changes nothing at all, whereas Move by 0 still marks the order as
        // custom.
        EXPECT_EQ(c.usesCustomOrder, changed);
        EXPECT_EQ(c.sortKey.has_value(), !changed);
    }
}

// The selected occurrences become one block, in their existing order, that passes one neighbour.
// With b and d selected, up puts the block ahead of a, "bdace", and down puts it behind e,
// "acebd". When the first selected one is already at the top, as in {0, 2} by -1, they are not
// even gathered.
TEST(CompositionCommands, MoveSelectionGathersTheSelectionAndStopsAtTheEdges) {
    const struct {
        std::initializer_list<int> selected;
        std::int64_t by;
        const char* order;
    } cases[] = {
        {{1, 3}, -1, "bdace"}, {{1, 3}, +1, "acebd"}, {{1, 2}, +1, "adbce"}, {{1, 2}, -1, "bcade"},
        {{0, 2}, -1, nullptr}, {{3, 4}, +1, nullptr}, {{1}, +2, nullptr},   {{1}, 0, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.by));
        auto c = fiveFiles();
        const bool changed = applied(c, {Command::MoveSelection{idsAt(c, test.selected), test.by}});
        EXPECT_EQ(changed, test.order != nullptr);
        if (test.order) { EXPECT_EQ(letters(c), test.order); }
    }
}

// Images over sound with the roles interleaved: s1 p1 s2 p2 s3.
class CompositionRolesTest : public ::testing::Test {
protected:
    // Positions 0, 2 and 4 hold the sequence, 1 and 3 the images. The tests pick occurrences by
    // these full-list positions, while the commands move them within their role's own sub-list.
    Composition m_c = compose({timed("/m/s1.m4a", 0, 10), still("/m/p1.jpg"), timed("/m/s2.m4a", 0, 10),
                               still("/m/p2.jpg"), timed("/m/s3.m4a", 0, 10)});

    std::vector<std::string> roleOrder(Role role) const {
        std::vector<std::string> urls;
        for (const auto& o : m_c.occurrences)
            if (o.role == role) urls.push_back(m_c.source(o)->url + (o.copyOrdinal ? "+" : ""));
        return urls;
    }
    // Records which role sits at each position, not which occurrence, so equal results before and
    // after a command mean the interleaving held while members changed places.
    std::vector<Role> roleSlots() const {
        std::vector<Role> roles;
        for (const auto& o : m_c.occurrences) roles.push_back(o.role);
        return roles;
    }
    const std::vector<std::string> m_sequence = {"/m/s1.m4a", "/m/s2.m4a", "/m/s3.m4a"};
};

TEST_F(CompositionRolesTest, ReorderingOneRoleLeavesTheOtherRolesSlotsAlone) {
    const auto before = roleSlots();
    // Position 3 is p2. Up one means past the previous image, p1, not past s2, its neighbour in
    // the full list: s1 p1 s2 p2 s3 becomes s1 p2 s2 p1 s3.
    ASSERT_TRUE(applied(m_c, {Command::MoveSelection{idsAt(m_c, {3}), -1}}));
    EXPECT_EQ(roleOrder(Role::soundtrackImage), (std::vector<std::string>{"/m/p2.jpg", "/m/p1.jpg"}));
    EXPECT_EQ(roleOrder(Role::sequence), m_sequence);
    EXPECT_EQ(roleSlots(), before);

    // The first sequence occurrence cannot go up; the image with it still does.
    ASSERT_TRUE(applied(m_c, {Command::MoveSelection{idsAt(m_c, {0, 3}), -1}}));
    // Each role's edge is judged alone, so s1 at the top blocks the sequence but not the whole
    // command. Position 3 held p1 by now, which is why the images return to their opening order.
    EXPECT_EQ(roleOrder(Role::sequence), m_sequence);
    EXPECT_EQ(roleOrder(Role::soundtrackImage), (std::vector<std::string>{"/m/p1.jpg", "/m/p2.jpg"}));

    ASSERT_TRUE(applied(m_c, {Command::Move{m_c.occurrences[4].id, -2}}));  // s3 two places up its sub-list
    // The offset counts within the role: s3 is at 2 in the sequence, so -2 reaches s1 at 0. Over
    // the full list it would have landed on s2.
    EXPECT_EQ(roleOrder(Role::sequence), (std::vector<std::string>{"/m/s3.m4a", "/m/s2.m4a", "/m/s1.m4a"}));
    EXPECT_EQ(roleOrder(Role::soundtrackImage), (std::vector<std::string>{"/m/p1.jpg", "/m/p2.jpg"}));
    EXPECT_EQ(roleSlots(), before);

    // These positions count within the given role too: 0 is the first image, at position 1 of the
    // full list, and gap 2 is the end of the two images.
    ASSERT_TRUE(applied(m_c, {Command::MoveOffsets{{0}, 2, Role::soundtrackImage}}));
    EXPECT_EQ(roleOrder(Role::soundtrackImage), (std::vector<std::string>{"/m/p2.jpg", "/m/p1.jpg"}));
    EXPECT_EQ(roleSlots(), before);
}

TEST_F(CompositionRolesTest, DuplicatingOneRoleLeavesTheOtherRolesOrder) {
    ASSERT_TRUE(applied(m_c, {Command::Duplicate{idsAt(m_c, {1})}}));
    EXPECT_EQ(roleOrder(Role::sequence), m_sequence);
    EXPECT_EQ(roleOrder(Role::soundtrackImage), (std::vector<std::string>{"/m/p1.jpg", "/m/p1.jpg+", "/m/p2.jpg"}));
    // One selection across both roles: each role's copies follow its last selected one.
    ASSERT_TRUE(applied(m_c, {Command::Duplicate{idsAt(m_c, {0, 1})}}));
    EXPECT_EQ(roleOrder(Role::sequence), (std::vector<std::string>{"/m/s1.m4a", "/m/s1.m4a+", "/m/s2.m4a", "/m/s3.m4a"}));
    // Copy 2 of p1 stands ahead of copy 1 because a new copy goes right behind the selected
    // occurrence, not behind earlier copies. The copy of s1 starts at 1, since its opening ordinal
    // has a count of its own.
    EXPECT_EQ(labels(m_c), (std::vector<std::string>{"/m/s1.m4a@0", "/m/s1.m4a@0+1", "/m/p1.jpg@0", "/m/p1.jpg@0+2",
                                                     "/m/p1.jpg@0+1", "/m/s2.m4a@0", "/m/p2.jpg@0", "/m/s3.m4a@0"}));
}

TEST(CompositionCommands, CopiesShareOneNumberingPerOpeningOrdinalThatNeverGoesDown) {
    auto c = compose({timed("/m/a.m4a", 0, 5), timed("/m/b.m4a", 0, 5)});
    // Held by value, as is copy1 below: the commands insert into and erase from the list, so a
    // reference into it could dangle.
    const auto a = c.occurrences[0].id;
    ASSERT_TRUE(applied(c, {Command::Duplicate{{a}}}));
    ASSERT_TRUE(applied(c, {Command::Duplicate{{a}}}));
    EXPECT_EQ(labels(c), (std::vector<std::string>{"/m/a.m4a@0", "/m/a.m4a@0+2", "/m/a.m4a@0+1", "/m/b.m4a@0"}));
    const auto copy1 = c.occurrences[2];
    EXPECT_NE(copy1.id, a);
    EXPECT_EQ(copy1.openingOrdinal, 0);
    EXPECT_EQ(copy1.content, c.occurrences[0].content);
    ASSERT_TRUE(applied(c, {Command::Duplicate{{copy1.id}}}));  // a copy of a copy: 3
    EXPECT_EQ(c.occurrences[3].copyOrdinal, 3);
    EXPECT_TRUE(c.usesCustomOrder);

    std::set<Uuid> copies;
    for (const auto& o : c.occurrences)
        if (o.copyOrdinal) copies.insert(o.id);
    // With copies 1 to 3 gone, a number worked out from the occurrences left would be 1 again. The
    // count in copyCounters still stands at 3, so the next copy is 4 and no number is given out
    // twice.
    ASSERT_TRUE(applied(c, {Command::RemoveSelection{copies}}));
    ASSERT_TRUE(applied(c, {Command::Duplicate{{a}}}));
    EXPECT_EQ(c.occurrences[1].copyOrdinal, 4);
    EXPECT_EQ(c.copyCounters, (std::map<std::int64_t, std::int64_t>{{0, 4}}));
    EXPECT_FALSE(applied(c, {Command::Duplicate{{Uuid::random()}}}));
    EXPECT_FALSE(applied(c, {Command::Duplicate{{}}}));
}

TEST(CompositionCommands, RemoveKeepsASoundtrackImageWhileAVideoIsInTheSequence) {
    auto video = compose({timed("/m/v.mov", 0, 5), still("/m/p.jpg")});
    const auto image = video.occurrences[1].id;
    EXPECT_FALSE(applied(video, {Command::Remove{image}}));
    EXPECT_FALSE(applied(video, {Command::RemoveSelection{{image}}}));
    EXPECT_FALSE(applied(video, {Command::Remove{Uuid::random()}}));
    // The guard judges what would remain. With the video in the same selection, none is left in
    // the sequence, so both go, even though that empties the composition.
    EXPECT_TRUE(applied(video, {Command::RemoveSelection{{image, video.occurrences[0].id}}}));
    EXPECT_TRUE(video.occurrences.empty());

    auto audio = compose({timed("/m/a.m4a", 0, 5), still("/m/p.jpg")});
    audio.sortKey = Composition::SortKey::name;
    EXPECT_TRUE(applied(audio, {Command::Remove{audio.occurrences[1].id}}));
    EXPECT_EQ(labels(audio), (std::vector<std::string>{"/m/a.m4a@0"}));
    EXPECT_EQ(audio.sortKey, Composition::SortKey::name);  // removal is no reorder
}

TEST(CompositionCommands, SetBehaviorCarriesImageSpansIntoDisplayDurations) {
    auto c = compose({timed("/m/a.m4a", 0, 30), still("/m/p1.jpg"), still("/m/p2.jpg"), still("/m/p3.jpg")});
    // Only p3 has a duration of its own; p1 and p2 take the span the schedule gives them. One
    // switch thus covers both a carried span and an authored duration.
    c.occurrences[3].displayDuration = 2;
    const auto before = scheduled(c);
    ASSERT_EQ(before.imagePlacements.size(), 3u);

    EXPECT_FALSE(applied(c, {Command::SetBehavior{Composition::Behavior::imagesOverSound}}));
    ASSERT_TRUE(applied(c, {Command::SetBehavior{Composition::Behavior::inOrder}}));
    const auto stills = c.stillOccurrences();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(stills[i].role, Role::sequence);
        EXPECT_EQ(stills[i].displayDuration, before.imagePlacements[i].duration);
        EXPECT_GT(*stills[i].displayDuration, 0);
    }
    EXPECT_EQ(stills[2].displayDuration, 2);  // its own duration wins
    EXPECT_EQ(c.occurrences[0].role, Role::sequence);

    ASSERT_TRUE(applied(c, {Command::SetBehavior{Composition::Behavior::imagesOverSound}}));
    for (const auto& still : c.stillOccurrences()) EXPECT_EQ(still.role, Role::soundtrackImage);
    // Going back restores the roles but does not clear the durations written by the first switch.
    EXPECT_EQ(c.stillOccurrences()[0].displayDuration, before.imagePlacements[0].duration);

    // A schedule that fails (images need video) still switches, at 5 seconds.
    auto failing = compose({timed("/m/a.m4a", 0, 30), still("/m/p1.jpg")});
    failing.outputMedia = Composition::OutputMedia::audio;
    ASSERT_EQ(refusal(failing), "imagesNeedVideo");
    ASSERT_TRUE(applied(failing, {Command::SetBehavior{Composition::Behavior::inOrder}}));
    EXPECT_EQ(failing.stillOccurrences()[0].displayDuration, 5);
}

TEST(CompositionCommands, SetImageDurationRefusals) {
    const auto c = compose({timed("/m/a.m4a", 0, 30), still("/m/p1.jpg"), still("/m/p2.jpg")});
    const auto p1 = c.occurrences[1].id;
    const struct {
        const char* name;
        std::set<Uuid> ids;
        // The largest signed 64-bit value is about 9.22e18, so 2e14 seconds overflows at any rate
        // above roughly 46,100 samples a second. It is finite and positive, so checks of sign and
        // finiteness alone would let it through.
        double seconds;
    } cases[] = {
        {"negative", {p1}, -1},
        {"infinite", {p1}, kInf},
        {"not a number", {p1}, kNaN},
        {"beyond 64-bit samples", {p1}, 2e14},
        {"no still named", {c.occurrences[0].id}, 3},
        {"empty", {}, 3},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto edited = c;
        EXPECT_FALSE(applied(edited, {Command::SetImageDuration{test.ids, test.seconds}}));
    }
    auto zero = c;
    // Negative zero is not less than zero, so it is accepted. As 0 == -0.0, the next check holds
    // whichever sign is stored.
    EXPECT_TRUE(applied(zero, {Command::SetImageDuration{{p1}, -0.0}}));
    EXPECT_EQ(zero.occurrences[1].displayDuration, 0);

    auto unschedulable = c;
    // Three seconds is a valid duration in itself; the refusal comes from the schedule, which
    // rejects images with audio output. A new duration is kept only if the composition can still
    // be scheduled with it.
    unschedulable.outputMedia = Composition::OutputMedia::audio;
    EXPECT_FALSE(applied(unschedulable, {Command::SetImageDuration{{p1}, 3}}));
}

TEST(CompositionCommands, SetImageDurationPinsTheOtherImagesAndRollsBackWhenTheScheduleFails) {
    auto c = compose({timed("/m/a.m4a", 0, 30), still("/m/p1.jpg"), still("/m/p2.jpg"), still("/m/p3.jpg")});
    // Read before the edit, because giving p2 4 seconds writes these spans into p1 and p3 as their
    // own durations, so the images that were not named keep their lengths.
    const auto spans = scheduled(c).imagePlacements;
    ASSERT_TRUE(applied(c, {Command::SetImageDuration{{c.occurrences[2].id}, 4}}));
    const auto stills = c.stillOccurrences();
    EXPECT_EQ(stills[0].displayDuration, spans[0].duration);
    EXPECT_EQ(stills[1].displayDuration, 4);
    EXPECT_EQ(stills[2].displayDuration, spans[2].duration);
    EXPECT_EQ(refusal(c), "scheduled");

    // Each alone fits 64-bit samples; the two together do not.
    ASSERT_TRUE(applied(c, {Command::SetImageDuration{{c.occurrences[1].id}, 1e14}}));
    // The first image already holds 1e14 seconds. A second one makes 2e14 in total, which at
    // 48,000 samples a second would be 9.6e18, above the 64-bit limit, so p2 must fall back to its
    // earlier 4.
    EXPECT_FALSE(applied(c, {Command::SetImageDuration{{c.occurrences[2].id}, 1e14}}));
    EXPECT_EQ(c.stillOccurrences()[1].displayDuration, 4);
}

TEST(CompositionCommands, SetRangeTrimsTimedOccurrencesOnly) {
    const auto base = compose({timed("/m/a.m4a", 0, 60, true), still("/m/p.jpg"), timed("/m/b.m4a", 5, 10)},
                              Composition::Output::composed, {}, Composition::TranscriptPolicy::completeParents);
    const auto whole = base.occurrences[0].id;
    const struct {
        const char* name;
        Uuid id;
        ClipRange range;
        // The range is checked against this length, which has to be finite: 0 <= start < end <=
        // length. Giving the whole file 0 to 60 is no change, but giving the 5 to 10 interval 0 to
        // 60 is one, and the result is stored as an interval.
        double sourceDuration;
        bool changes;
    } cases[] = {
        {"trim a whole file", whole, {10, 20}, 60, true},
        {"its whole range again", whole, {0, 60}, 60, false},
        {"start equal to end", whole, {10, 10}, 60, false},
        {"negative start", whole, {-1, 10}, 60, false},
        {"end beyond the file", whole, {10, 61}, 60, false},
        {"no file length", whole, {0, 0.5}, 0, false},
        {"infinite file length", whole, {0, 10}, kInf, false},
        {"not a number", whole, {kNaN, 10}, 60, false},
        {"a still", base.occurrences[1].id, {0, 1}, 60, false},
        {"an interval to its own range", base.occurrences[2].id, {5, 10}, 60, false},
        {"an interval to the whole file", base.occurrences[2].id, {0, 60}, 60, true},
        {"no such occurrence", Uuid::random(), {0, 1}, 60, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = base;
        ASSERT_EQ(applied(c, {Command::SetRange{test.id, test.range, test.sourceDuration}}), test.changes);
        if (!test.changes) continue;
        // Dereferenced without a check for end(), which holds because the row with an unknown id
        // expects no change and was skipped just above.
        const auto& trimmed = *std::find_if(c.occurrences.begin(), c.occurrences.end(),
                                            [&](const auto& o) { return o.id == test.id; });
        EXPECT_EQ(trimmed.content, Composition::Content::interval(test.range));
        EXPECT_EQ(c.transcriptPolicy, Composition::TranscriptPolicy::selectedSlices);
        EXPECT_FALSE(c.usesCustomOrder);
    }
}

TEST(CompositionCommands, SettingsChangeOnlyWhenTheyDiffer) {
    auto c = fiveFiles();
    // Each setter is first given the value the composition already has, which must count as no
    // change, and then a different one.
    EXPECT_FALSE(applied(c, {Command::SetCanvas{c.canvas}}));
    EXPECT_TRUE(applied(c, {Command::SetCanvas{Composition::Canvas::square}}));
    EXPECT_FALSE(applied(c, {Command::SetOutputMedia{c.outputMedia}}));
    EXPECT_TRUE(applied(c, {Command::SetOutputMedia{Composition::OutputMedia::video}}));
    EXPECT_FALSE(applied(c, {Command::SetForceAsk{false}}));
    EXPECT_TRUE(applied(c, {Command::SetForceAsk{true}}));
    EXPECT_EQ(c.occurrences, c.openingOccurrences);
}

TEST(CompositionCommands, SortResetAndEvenDistribution) {
    auto c = compose({timed("/m/c.m4a", 0, 5), timed("/m/b.m4a", 0, 5), timed("/m/a.m4a", 0, 5)});
    ASSERT_TRUE(applied(c, {Command::Duplicate{{c.occurrences[1].id}}}));
    const Command byName{Command::Sort{Composition::SortKey::name, true, {}}};
    ASSERT_TRUE(applied(c, byName));
    // The files opened as c, b, a, so the descending sort leaves each occurrence where it was. It
    // still counts as a change: it sets the key and direction and clears the custom flag that
    // Duplicate had set.
    EXPECT_EQ(labels(c), (std::vector<std::string>{"/m/c.m4a@0", "/m/b.m4a@0", "/m/b.m4a@0+1", "/m/a.m4a@0"}));
    EXPECT_EQ(c.sortKey, Composition::SortKey::name);
    EXPECT_TRUE(c.sortReversed);
    EXPECT_FALSE(c.usesCustomOrder);
    EXPECT_FALSE(applied(c, byName));
    EXPECT_TRUE(applied(c, {Command::Sort{Composition::SortKey::name, false, {}}}));  // only the direction differs

    ASSERT_TRUE(applied(c, {Command::ResetOrder{}}));
    // The ascending sort just before had put a first, so this is a real return to the opening
    // order. The copy survives the reset and stays behind its original.
    EXPECT_EQ(labels(c), (std::vector<std::string>{"/m/c.m4a@0", "/m/b.m4a@0", "/m/b.m4a@0+1", "/m/a.m4a@0"}));
    EXPECT_FALSE(c.sortKey);
    EXPECT_FALSE(c.sortReversed);
    EXPECT_FALSE(applied(c, {Command::ResetOrder{}}));

    EXPECT_FALSE(applied(c, {Command::EvenlyDistributeImages{}}));  // in order
    auto pictured = compose({timed("/m/a.m4a", 0, 30), still("/m/p1.jpg"), still("/m/p2.jpg")});
    EXPECT_FALSE(applied(pictured, {Command::EvenlyDistributeImages{}}));  // nothing authored
    ASSERT_TRUE(applied(pictured, {Command::SetImageDuration{{pictured.occurrences[1].id}, 3}}));
    // Setting p1 to 3 seconds also pinned p2 to its span, so both stills hold a duration at this
    // point and both have to be cleared.
    ASSERT_TRUE(applied(pictured, {Command::EvenlyDistributeImages{}}));
    for (const auto& still : pictured.stillOccurrences()) EXPECT_FALSE(still.displayDuration);
}

}  // namespace
}  // namespace tovrin
