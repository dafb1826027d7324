// The viewer Moment strip's rules: when it shows, the range a Moment without
// length stands for, and what each range's menu offers and runs.
#include "Tovrin/viewerchrome/viewer_tag_range_menu.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace tovrin {
namespace {

using Kind = TaggedMomentMenuEntry::Kind;

TEST(ViewerTagRangeMenuTest, ShownWithADurationAndSomethingToDraw) {
    struct Case {
        double duration;
        std::size_t ranges;
        std::optional<double> pending;
        bool shown;
    };
    // A usable duration comes first; after that, one range or a pending time is enough. The
    // not-a-number row matters because a test written as duration <= 0 is false for it and would
    // let it through.
    const Case cases[] = {
        {0, 3, std::nullopt, false},  // media not ready: nothing, even with ranges
        {0, 0, 2.0, false},           {-1, 1, std::nullopt, false},
        {std::numeric_limits<double>::quiet_NaN(), 1, std::nullopt, false},
        {60, 0, std::nullopt, false}, {60, 0, 2.0, true},
        {60, 1, std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showsViewerTagRangeLane(c.duration, c.ranges, c.pending), c.shown) << c.duration << " " << c.ranges;
}

TEST(ViewerTagRangeMenuTest, AMomentWithoutLengthStandsForTwoSecondsAroundIt) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        MomentInterval range;
        double duration;
        MomentInterval primary;
    };
    // The interval is one second to either side, held to the media: 59.5 would give 58.5 to 60.5
    // and ends at 60. At 70 in a 60 second file the result would run from 69 back to 60, so the
    // point is kept as it is, as it also is for a zero or infinite duration.
    const Case cases[] = {
        {MomentInterval(30, 30), 60, MomentInterval(29, 31)},
        {MomentInterval(0.5, 0.5), 60, MomentInterval(0, 1.5)},
        {MomentInterval(59.5, 59.5), 60, MomentInterval(58.5, 60)},
        {MomentInterval(5, 8), 60, MomentInterval(5, 8)},      // has a length
        {MomentInterval(30, 30), 0, MomentInterval(30, 30)},   // no duration yet
        {MomentInterval(30, 30), inf, MomentInterval(30, 30)},
        // Past the media's end the interval would end before it starts.
        {MomentInterval(70, 70), 60, MomentInterval(70, 70)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewerTagRangePrimaryRange(c.range, c.duration), c.primary) << c.range.startSeconds();
}

// Ids come before names here, the reverse of ViewerTagRange. tagEntries counts the Show Moments
// entries one by one, since offered folds them into a single kind.
struct MenuCase {
    const char* name;
    bool media;
    std::vector<std::string> ids;
    std::vector<std::string> names;
    std::vector<Kind> offered;
    std::size_t tagEntries;
};

TEST(ViewerTagRangeMenuTest, OfferedActionsFollowTheFileAndTags) {
    const std::vector<Kind> all{Kind::play, Kind::export_, Kind::merge, Kind::showMoments, Kind::edit,
                                Kind::trimStart, Kind::trimEnd, Kind::split, Kind::remove};
    const MenuCase cases[] = {
        {"file and tags", true, {"A1", "B2"}, {"Alpha", "Beta"}, all, 2},
        {"no file: play and remove", false, {"A1"}, {"Alpha"}, {Kind::play, Kind::remove}, 0},
        {"no tags: no edits", true, {}, {}, {Kind::play, Kind::export_, Kind::merge, Kind::remove}, 0},
        // Extra ids beyond the names are dropped (and names beyond the ids).
        {"fewer names than ids", true, {"A1", "B2", "C3"}, {"Alpha"}, all, 1},
        {"fewer ids than names", true, {"A1"}, {"Alpha", "Beta"}, all, 1},
    };
    for (const MenuCase& c : cases) {
        RecordingViewerTagRangeActions actions;
        const ViewerTagRange range{MomentInterval(4, 9), c.names, c.ids};
        ViewerTagRangeInputs inputs{c.media ? std::optional<std::filesystem::path>("/m/a.mov") : std::nullopt, 6, 60,
                                    std::nullopt};
        // Both callbacks are empty, yet play and edit are still expected: what this menu offers
        // follows the file and the tags, not whether a seek or edit handler was given.
        const TaggedMomentMenuContent content = viewerTagRangeMenuContent(range, inputs, actions, {}, {});
        std::vector<Kind> offered;
        std::size_t tagEntries = 0;
        for (const auto& entry : taggedMomentMenuEntries(content)) {
            if (entry.kind == Kind::separator) continue;
            // Counted before the folding below, which would hide the second tag's entry.
            if (entry.kind == Kind::showMoments) ++tagEntries;
            if (offered.empty() || offered.back() != entry.kind) offered.push_back(entry.kind);
        }
        EXPECT_EQ(offered, c.offered) << c.name;
        EXPECT_EQ(tagEntries, c.tagEntries) << c.name;
        // Ids and names are paired by position up to the shorter list: three ids with one name
        // give one tag.
        EXPECT_EQ(content.tags.size(), std::min(c.ids.size(), c.names.size())) << c.name;
        // The menu speaks for a single range, so both counts are 1 and the entries for a selection
        // of several are left unset.
        EXPECT_EQ(content.outputRangeCount, 1);
        EXPECT_EQ(content.removeCount, 1);
        EXPECT_FALSE(content.selectAll || content.combine) << c.name;
    }
}

TEST(ViewerTagRangeMenuTest, ActionsKeepTheValuesTheMenuWasBuiltWith) {
    // The callbacks in content write to actions, seeks and edited by reference when they run, so
    // all three are declared before it and outlive it.
    RecordingViewerTagRangeActions actions;
    std::vector<double> seeks;
    std::optional<MomentEditRequest> edited;
    const ViewerTagRange instant{MomentInterval(30, 30), {"Alpha"}, {"A1"}};
    ViewerTagRangeInputs inputs{std::filesystem::path("/m/a.mov"), 12, 60, std::nullopt};
    const TaggedMomentMenuContent content = viewerTagRangeMenuContent(
        instant, inputs, actions, [&](double s) { seeks.push_back(s); },
        [&](const MomentEditRequest& request) { edited = request; });
    // The transcript panel's menu differs here: it reads the playhead again when an entry runs.
    // This one keeps 12, which the trims and split below must still report.
    inputs.currentTime = 50;  // later values do not reach a built menu

    content.onPlay();
    content.onExport();
    content.onMerge();
    content.onShowMoments("A1");
    content.onTrimStart();
    content.onTrimEnd();
    content.onSplit();
    content.onRemove();
    content.onEdit();
    // Play goes to the range's own start; export and merge take the two seconds around it.
    EXPECT_EQ(seeks, std::vector<double>{30});
    // Each text gives the action, the file and the range, then the playhead for trims and split,
    // and the duration for Set End. Only export and merge take 29 to 31; the edits and remove keep
    // the stored 30 to 30. Play and edit don't appear because they go to the two lambdas.
    EXPECT_EQ(actions.calls(), (std::vector<std::string>{
                                   "export /m/a.mov 29-31", "merge /m/a.mov 29-31", "showMoments /m/a.mov A1",
                                   "trimStart /m/a.mov 30-30 12", "trimEnd /m/a.mov 30-30 12 60",
                                   "split /m/a.mov 30-30 12", "remove /m/a.mov 30-30"}));
    ASSERT_TRUE(edited);
    EXPECT_EQ(*edited, (MomentEditRequest{"/m/a.mov", {"A1"}, {"Alpha"}, MomentInterval(30, 30), 60.0}));
    EXPECT_EQ(edited->title(), "Edit \u201cAlpha\u201d Moment");
    EXPECT_EQ(content.playhead, std::optional(12.0));
    EXPECT_EQ(content.mediaDuration, std::optional(60.0));
}

// The menu of a Moment without length is about the point itself: its title
// names the point play seeks to, and the playhead entries are enabled by the
// range the trims and split change, not by the seconds around it.
TEST(ViewerTagRangeMenuTest, APointMomentsEntriesSpeakOfThePoint) {
    RecordingViewerTagRangeActions actions;
    const ViewerTagRange instant{MomentInterval(30, 30), {"Alpha"}, {"A1"}};
    struct Case {
        double playhead;
        bool setStart, setEnd, split;
    };
    // At 29.5 the start can move back, giving 29.5 to 30; at 30.5 the end can move on, giving 30
    // to 30.5. At 30 nothing would change, and a point has no inside to split. Judged by 29 to 31
    // instead, a playhead at 30 would lie inside the range.
    const Case cases[] = {{29.5, true, false, false}, {30, false, false, false}, {30.5, false, true, false}};
    for (const Case& c : cases) {
        const ViewerTagRangeInputs inputs{std::filesystem::path("/m/a.mov"), c.playhead, 60, std::nullopt};
        const TaggedMomentMenuContent content = viewerTagRangeMenuContent(instant, inputs, actions, {}, {});
        EXPECT_EQ(content.primaryRange, MomentInterval(30, 30));
        std::map<Kind, std::pair<std::string, bool>> entries;
        for (const auto& entry : taggedMomentMenuEntries(content))
            entries[entry.kind] = {entry.title, taggedMomentMenuEntryEnabled(content, entry)};
        // Taken from the point itself; a title made from the widened range would say 00:29.
        EXPECT_EQ(entries[Kind::play].first, "Play from 00:30") << c.playhead;
        EXPECT_EQ(entries[Kind::trimStart].second, c.setStart) << c.playhead;
        EXPECT_EQ(entries[Kind::trimEnd].second, c.setEnd) << c.playhead;
        EXPECT_EQ(entries[Kind::split].second, c.split) << c.playhead;
    }
}

}  // namespace
}  // namespace tovrin
