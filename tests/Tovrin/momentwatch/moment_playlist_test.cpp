/*
 * Checks how a playlist is built from the clip ranges of several sources and how its current
 * position moves. make either flattens all ranges into one list or refuses the whole input, and
 * step then wraps around that list in both directions, up to the limits of a 64-bit offset.
 */
#include "Tovrin/momentwatch/moment_playlist.h"

#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tovrin {
namespace {

using test::kNaN;
using test::kInf;

TEST(MomentPlaylist, MakesOneEntryPerRangeInOrder) {
    // The ranges stay in the order given, 5 to 9 before 1 to 2, and the source without ranges adds
    // no entry. A start of -0.0 counts as 0 and is not refused as negative.
    const auto playlist = MomentPlaylist::make({{"/m/a.mov", {{5, 9}, {1, 2}}}, {"/m/empty.mov", {}}, {"/m/b.mov", {{-0.0, 0.5}}}});
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->currentIndex(), 0);
    EXPECT_EQ(playlist->entries(), (std::vector<MomentPlaylistEntry>{{"/m/a.mov", MomentInterval(5, 9)},
                                                                     {"/m/a.mov", MomentInterval(1, 2)},
                                                                     {"/m/b.mov", MomentInterval(0, 0.5)}}));
}

TEST(MomentPlaylist, NoPlaylistForNothingOrAnyUnplayableRange) {
    const struct {
        const char* what;
        std::vector<SourceClipRanges> sources;
    } cases[] = {
        {"no sources", {}},
        {"sources without ranges", {{"/m/a.mov", {}}, {"/m/b.mov", {}}}},
        {"one range of zero length", {{"/m/a.mov", {{3, 3}}}}},
        {"one bad range among good ones", {{"/m/a.mov", {{0, 1}}}, {"/m/b.mov", {{2, 4}, {7, 7}}}}},
        {"a reversed range", {{"/m/a.mov", {{4, 2}}}}},
        {"a NaN end", {{"/m/a.mov", {{0, kNaN}}}}},
        {"a NaN start", {{"/m/a.mov", {{kNaN, 2}}}}},
        {"an infinite end", {{"/m/a.mov", {{0, kInf}}}}},
        {"an infinite start", {{"/m/a.mov", {{-kInf, 2}}}}},
        {"a start before the media", {{"/m/a.mov", {{-1, 2}}}}},
    };
    // One bad range refuses the good ones too, so a caller gets all of its ranges or no playlist.
    for (const auto& c : cases) EXPECT_FALSE(MomentPlaylist::make(c.sources)) << c.what;
}

TEST(MomentPlaylist, SteppingWrapsForAnyOffset) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t from, offset, to;
    } cases[] = {
        {2, 1, 0}, {0, -1, 2}, {0, 5, 2}, {1, -7, 0}, {1, 0, 1}, {0, 3, 0}, {2, -3, 2},
        {0, kMax, 1},  // 2^63 - 1 = 3k + 1
        {0, kMin, 1},  // -2^63 = -(3k + 2), so two back from 0
        {2, kMin, 0}, {2, kMax, 0},
    };
    // With three entries, from 1 by -7 gives -6, which wraps to 0. Adding the offset before
    // reducing it would overflow for kMax from 2.
    for (const auto& c : cases) {
        auto playlist = *MomentPlaylist::make({{"/m/a.mov", {{0, 1}, {1, 2}, {2, 3}}}});
        while (playlist.currentIndex() != c.from) playlist.step(1);
        const MomentPlaylistEntry& entry = playlist.step(c.offset);
        EXPECT_EQ(playlist.currentIndex(), c.to) << c.from << " + " << c.offset;
        EXPECT_EQ(entry, playlist.entries()[std::size_t(c.to)]);
    }
    auto single = *MomentPlaylist::make({{"/m/a.mov", {{0, 1}}}});
    // With one entry, each offset must lead back to index 0.
    for (const std::int64_t offset : {kMin, std::int64_t(-1), std::int64_t(0), std::int64_t(1), kMax}) {
        single.step(offset);
        EXPECT_EQ(single.currentIndex(), 0) << offset;
    }
}

}  // namespace
}  // namespace tovrin
