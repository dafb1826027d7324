/*
 * Builds playlists from tables of clips, steps through them and compares the bar's text, which
 * gives the current moment's place, the total and the file name without its folder. No playlist
 * gives no text.
 */
#include "Tovrin/viewerchrome/moment_playlist_bar_text.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(MomentPlaylistBarTextTest, SaysWhichMomentOfHowManyFromWhichFileAndThatItLoops) {
    EXPECT_EQ(momentPlaylistBarText(std::nullopt), std::nullopt);

    struct Case {
        const char* name;
        std::vector<SourceClipRanges> sources;
        // How often step(1) is called before the text is read. Stepping wraps around: with two
        // entries, one step gives moment 2 and two steps give moment 1 again.
        std::int64_t steps;
        const char* text;
    };
    const std::vector<Case> cases{
        {"one entry", {{"/m/Interview.mov", {{1, 4}}}}, 0, "Moment 1 of 1 \u00B7 Interview.mov \u00B7 Looping"},
        {"two entries of one file, second", {{"/m/a.mov", {{0, 1}, {5, 9}}}}, 1, "Moment 2 of 2 \u00B7 a.mov \u00B7 Looping"},
        {"two entries of one file, first", {{"/m/a.mov", {{0, 1}, {5, 9}}}}, 2, "Moment 1 of 2 \u00B7 a.mov \u00B7 Looping"},
        {"the current entry's file", {{"/m/a.mov", {{0, 1}}}, {"/n/B roll.m4a", {{2, 3}}}}, 1,
         "Moment 2 of 2 \u00B7 B roll.m4a \u00B7 Looping"},
        // The name is shown as is: placeholders in it are not filled.
        {"a name with placeholders", {{"/m/%1 take %2.mov", {{0, 1}}}}, 0,
         "Moment 1 of 1 \u00B7 %1 take %2.mov \u00B7 Looping"},
        {"a non-UTF-8 name", {{"/m/caf\xE9.mov", {{0, 1}}}}, 0, "Moment 1 of 1 \u00B7 caf\uFFFD.mov \u00B7 Looping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto playlist = MomentPlaylist::make(c.sources);
        ASSERT_TRUE(playlist);
        for (std::int64_t i = 0; i < c.steps; ++i) playlist->step(1);
        const auto text = momentPlaylistBarText(playlist);
        ASSERT_TRUE(text);
        // toStdString() yields UTF-8. The lone byte E9 in the last case is not valid UTF-8, so it
        // shows as the replacement character U+FFFD.
        EXPECT_EQ(text->toStdString(), c.text);
    }
}

}  // namespace
}  // namespace tovrin
