#include "Tovrin/composition/composition_preview.h"

#include "composition_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin::test {
namespace {

using Preview = CompositionPreview;
using VE = Composition::ValidationError;

Preview built(const Composition& c, const Uuid& id, bool join, double padding = 2) {
    auto result = Preview::build(c, id, join, padding);
    if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result)) {
        ADD_FAILURE() << "refused: " << failure->caseName();
        return {};
    }
    return std::get<Preview>(result);
}

std::string refusedWith(const Composition& c, const Uuid& id, bool join, double padding = 2) {
    auto result = Preview::build(c, id, join, padding);
    if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result)) return failure->caseName();
    return "built";
}

// A (offset 0, 5 s of 10-15) then B (offset 5, 3 s of 0-3), both probed video.
Composition twoWindows() {
    auto c = compose({timed("/m/a.mov", 10, 15), timed("/m/b.mov", 0, 3)});
    for (auto& s : c.sources) s.capabilities = probed(true, true);
    return c;
}

TEST(CompositionPreviewTest, OccurrenceAndJoinWindows) {
    const auto c = twoWindows();
    const auto join = built(c, c.occurrences[0].id, true);
    EXPECT_EQ(join.duration, 4);
    EXPECT_EQ(join.segments, (std::vector<Preview::Segment>{{"/m/a.mov", MediaKind::video, {13, 15}, 0, 2},
                                                           {"/m/b.mov", MediaKind::video, {0, 2}, 2, 2}}));
    EXPECT_TRUE(join.images.empty());
    EXPECT_FALSE(join.pictured);
    EXPECT_EQ(join.outputMedia, Composition::OutputMedia::video);
    EXPECT_EQ(join.canvas, (DisplaySize{1920, 1080}));

    // A ends where B's own window begins, so it is left out.
    const auto alone = built(c, c.occurrences[1].id, false);
    EXPECT_EQ(alone.duration, 3);
    EXPECT_EQ(alone.segments, (std::vector<Preview::Segment>{{"/m/b.mov", MediaKind::video, {0, 3}, 0, 3}}));
}

TEST(CompositionPreviewTest, JoinBoundsFollowShortNeighbours) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        double expectedDuration;
        std::vector<Preview::Segment> expectedSegments;
    };
    const std::vector<Case> cases = {
        // A 1 s placement: the window starts at its start.
        {"short first", {timed("/m/a.mov", 0, 1), timed("/m/b.mov", 0, 5)}, 3,
         {{"/m/a.mov", MediaKind::video, {0, 1}, 0, 1}, {"/m/b.mov", MediaKind::video, {0, 2}, 1, 2}}},
        // The next placement lasts 0.5 s: the window ends 0.5 s into it.
        {"short next", {timed("/m/a.mov", 0, 5), timed("/m/b.mov", 4, 4.5)}, 2.5,
         {{"/m/a.mov", MediaKind::video, {3, 5}, 0, 2}, {"/m/b.mov", MediaKind::video, {4, 4.5}, 2, 0.5}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = compose(test.inputs);
        for (auto& s : c.sources) s.capabilities = probed(true, true);
        const auto preview = built(c, c.occurrences[0].id, true);
        EXPECT_DOUBLE_EQ(preview.duration, test.expectedDuration);
        EXPECT_EQ(preview.segments, test.expectedSegments);
    }
}

TEST(CompositionPreviewTest, RefusalsNameTheValidationCases) {
    const auto c = twoWindows();
    const auto first = c.occurrences[0].id;
    EXPECT_EQ(refusedWith(c, c.occurrences[1].id, true), "invalidRange");  // nothing after the last one
    EXPECT_EQ(refusedWith(c, first, true, 0), "missingSource");
    EXPECT_EQ(refusedWith(c, first, true, -1), "missingSource");
    EXPECT_EQ(refusedWith(c, first, false, std::numeric_limits<double>::infinity()), "missingSource");
    EXPECT_EQ(refusedWith(c, first, false, std::nan("")), "missingSource");
    EXPECT_EQ(refusedWith(c, Uuid::random(), false), "missingSource");
    // An occurrence of no length has an empty window.
    auto empty = compose({timed("/m/a.mov", 0, 5), timed("/m/b.mov", 3, 3)});
    EXPECT_EQ(refusedWith(empty, empty.occurrences[1].id, false), "invalidRange");
    // A zero-length neighbour is passed over: more stills than frames leave
    // the last one 0 s, so the join after the first has no partner.
    auto crowded = compose({timed("/m/a.m4a", 0, 1.0 / 30), still("/m/p.jpg"), still("/m/q.jpg")});
    crowded.occurrences[1].displayDuration = 1;
    EXPECT_EQ(refusedWith(crowded, crowded.occurrences[1].id, true), "invalidRange");
    // The schedule's own refusal comes first, unchanged.
    EXPECT_EQ(refusedWith(compose({}), Uuid::random(), false), "empty");
}

TEST(CompositionPreviewTest, JoinAfterTheLastSoundtrackImageEndsAtTheComposition) {
    struct Case {
        double imageEnd;
        std::optional<double> expectedEnd;  // absent: refused
    };
    for (const Case test : {Case{25, 27.0}, Case{29, 30.0}, Case{30, std::nullopt}}) {
        SCOPED_TRACE(test.imageEnd);
        auto c = compose({timed("/m/song.m4a", 0, 30), still("/m/p.jpg")});
        c.occurrences[1].displayDuration = test.imageEnd;
        const auto& image = c.occurrences[1];
        ASSERT_EQ(image.role, Composition::Role::soundtrackImage);
        if (!test.expectedEnd) {
            EXPECT_EQ(refusedWith(c, image.id, true), "invalidRange");
            continue;
        }
        const auto preview = built(c, image.id, true);
        const double start = test.imageEnd - 2;
        EXPECT_DOUBLE_EQ(preview.duration, *test.expectedEnd - start);
        EXPECT_TRUE(preview.pictured);
        EXPECT_EQ(preview.images, (std::vector<Preview::ImageSpan>{{"/m/p.jpg", 0, 2}}));
        ASSERT_EQ(preview.segments.size(), 1u);  // segments come from the sound whatever the role
        EXPECT_EQ(preview.segments[0].sourceRange, (ClipRange{start, *test.expectedEnd}));
        EXPECT_FALSE(preview.showsVideo(0.5));
        EXPECT_EQ(preview.imageURL(1.999), "/m/p.jpg");
        EXPECT_EQ(preview.imageURL(2), std::nullopt);
    }
}

TEST(CompositionPreviewTest, PlacementsWithoutRangeOrSourceAreLeftOut) {
    // Stills in order are placements with no source range: no segment, but images.
    auto c = compose({still("/m/p.jpg"), still("/m/q.jpg")});
    auto preview = built(c, c.occurrences[0].id, true);
    EXPECT_TRUE(preview.segments.empty());
    EXPECT_EQ(preview.images, (std::vector<Preview::ImageSpan>{{"/m/p.jpg", 0, 2}, {"/m/q.jpg", 2, 2}}));
    EXPECT_EQ(preview.imageURL(0), "/m/p.jpg");
    EXPECT_EQ(preview.imageURL(2), "/m/q.jpg");
    EXPECT_FALSE(preview.showsVideo(0));

    // A source gone from the sources: the schedule itself refuses.
    c.sources.pop_back();
    EXPECT_EQ(refusedWith(c, c.occurrences[0].id, false), refusal(c));
    EXPECT_NE(refusal(c), "scheduled");
}

TEST(CompositionPreviewTest, IdentityAndQueriesAtSpanEnds) {
    const auto c = twoWindows();
    const auto one = built(c, c.occurrences[0].id, true);
    const auto two = built(c, c.occurrences[0].id, true);
    EXPECT_NE(one, two);  // ids differ
    EXPECT_EQ(one, one);
    auto same = two;
    same.id = one.id;
    EXPECT_EQ(one, same);

    EXPECT_TRUE(one.showsVideo(0));
    EXPECT_TRUE(one.showsVideo(3.999));
    EXPECT_FALSE(one.showsVideo(4));
    EXPECT_FALSE(one.showsVideo(-0.001));

    Preview overlapping;
    overlapping.images = {{"/m/p.jpg", 0, 3}, {"/m/q.jpg", 2, 3}};
    EXPECT_EQ(overlapping.imageURL(1), "/m/p.jpg");
    EXPECT_EQ(overlapping.imageURL(2), "/m/q.jpg");  // the later one wins
    EXPECT_EQ(overlapping.imageURL(4.999), "/m/q.jpg");
    EXPECT_EQ(overlapping.imageURL(5), std::nullopt);

    // Audio output and pictured previews never show the video picture.
    auto audio = one;
    audio.outputMedia = Composition::OutputMedia::audio;
    EXPECT_FALSE(audio.showsVideo(1));
    auto pictured = one;
    pictured.pictured = true;
    EXPECT_FALSE(pictured.showsVideo(1));
}

}  // namespace
}  // namespace tovrin::test
