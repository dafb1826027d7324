/*
 * Checks the functions that turn Moments into what the results show: texts and lengths, context
 * menus, tag targets, the refusal to open a Moment, and the items and headers of the gallery
 * strip. The fixture helpers build plain values, which go straight into the functions, and no
 * widget is created. Most checks are tables whose path or label is printed on a failure. The tests
 * share no state and can run in any order.
 */
#include "tests/Tovrin/momentwatch/results/results_fixtures.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace tovrin::test::results;

TEST(MomentPresentationTest, TextsOfOneMoment) {
    // The whole-file extent, not the 0 to 0 range, is what gives "Entire file". With no evidence
    // the count reads 0 segments and the identifier ends in -1.
    MomentMatch wholeVideo = tagged(moment("/m/clips/Launch.mov", 0, 0, {}), {"Launch"}, false);
    wholeVideo.taggedExtent = UserTagExtent::wholeFile();
    // The two control characters stay in the visible text but must be gone from the accessible
    // one. A hex escape takes as many hex digits as follow it, so a word starting with a to f
    // right after \x01 would be swallowed into the escape; "ship" is not. The length is 72.5 - 65
    // = 7.5, while the end time drops the half second and reads 01:12.
    MomentMatch snippet =
        tagged(moment("/m/interview.mov", 65, 72.5, {}), {"Launch", "Q3"}, true, "we \x01ship\x02 it");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which brings in the hours field. The two
    // summaries are joined by a space, and the identifier takes the first segment's number, 7.
    MomentMatch twoSegments = moment("/m/talk.mp3", 3725, 3730, {7, 8});
    twoSegments.evidence[0].summary = "first";
    twoSegments.evidence[1].summary = "second";
    // One piece of evidence from a user tag among two is enough to change the reason to "Matched
    // your tags"; the summaries and the identifier stay as they would be for segments.
    MomentMatch byTag = moment("/m/talk.mp3", 1, 2, {3, -1});
    byTag.evidence[1].source = MomentEvidenceSource::userTag;
    // The texts are, in order: time or kind, length, body, reason, accessible name and identifier.
    // An empty length goes with the whole file, the image, the document and the range from 4 to 4.
    // The document shows its kind even though its range runs from 0 to 9.
    const struct {
        const char* what;
        MomentMatch match;
        MomentTexts texts;
    } cases[] = {
        {"whole-file video", wholeVideo,
         {"Entire file", std::nullopt, "Launch.mov", "Matched transcript rule in 0 segments",
          "Entire file: Launch.mov, Launch.mov, matched tags: Launch", "moment-watch.match.-1"}},
        {"snippet with markers", snippet,
         {"01:05 \u2013 01:12", "7.5 sec", "we \x01ship\x02 it", "Matched transcript rule in 0 segments",
          "Moment in interview.mov, 01:05 to 01:12, we ship it, matched tags: Launch, Q3", "moment-watch.match.-1"}},
        {"two segments of audio", twoSegments,
         {"01:02:05 \u2013 01:02:10", "5.0 sec", "first second", "Matched transcript rule in 2 segments",
          "Moment in talk.mp3, 01:02:05 to 01:02:10, first second", "moment-watch.match.7"}},
        {"one segment", moment("/m/a.mov", 4, 4, {2}),
         {"00:04 \u2013 00:04", std::nullopt, "words", "Matched transcript rule in 1 segment",
          "Moment in a.mov, 00:04 to 00:04, words", "moment-watch.match.2"}},
        {"a tag among segments", byTag,
         {"00:01 \u2013 00:02", "1.0 sec", "words words", "Matched your tags", "Moment in talk.mp3, 00:01 to 00:02, words words",
          "moment-watch.match.3"}},
        {"an image", moment("/m/photo.HEIC", 0, 0, {}),
         {"Image", std::nullopt, "", "Matched transcript rule in 0 segments", "Moment in photo.HEIC, 00:00 to 00:00, ",
          "moment-watch.match.-1"}},
        {"a document", moment("/m/notes.md", 0, 9, {1}),
         {"Document", std::nullopt, "words", "Matched transcript rule in 1 segment", "Moment in notes.md, 00:00 to 00:09, words",
          "moment-watch.match.1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(momentTexts(c.match), c.texts) << c.what;
}

TEST(MomentPresentationTest, LengthFollowsTheSystemLocale) {
    // The expected texts use a point as the decimal separator, so the test is skipped where the
    // system locale writes another.
    if (QLocale::system().decimalPoint() != QStringLiteral(".")) GTEST_SKIP() << "the system locale is not C-like";
    EXPECT_EQ(momentDurationText(moment("/m/a.mov", 1, 8.3)), "7.3 sec");
    // A length over a minute stays in seconds and keeps its one decimal.
    EXPECT_EQ(momentDurationText(moment("/m/a.mov", 0, 61)), "61.0 sec");
}

TEST(MomentPresentationTest, ContextMenuItems) {
    const auto video = moment("/m/a.mov", 0, 5), image = moment("/m/b.png", 0, 0);
    // Flattens a menu into one string: "|" between items, "-" for a divider, and "*" after an item
    // that acts on the whole selection.
    const auto render = [](const std::vector<MomentMenuItem>& items) {
        std::string out;
        for (const auto& item : items)
            out += (out.empty() ? "" : "|") + (item.action == MomentMenuAction::divider ? std::string("-") : item.title) +
                   (item.actsOnSelection ? "*" : "");
        return out;
    };
    const struct {
        const char* what;
        MomentMatch match;
        // Whether the clicked Moment is itself selected, followed by the selection's time-based
        // count. With 3 selected the menu offers to merge and export three; with 1 there is no
        // merge; on an unselected Moment the count is ignored and the export covers that Moment
        // alone. An image gets neither, even when selected among three.
        bool selected;
        std::size_t n;
        bool similar;
        const char* menu;
    } cases[] = {
        {"selected among three videos", video, true, 3, true,
         "Tags\u2026|Open at Moment|-|Merge 3 Moments\u2026*|Export 3 Moments*|Show Source in File Manager|Find Visually Similar"},
        {"selected video with an image", video, true, 1, false,
         "Tags\u2026|Open at Moment|-|Export Moment*|Show Source in File Manager"},
        {"unselected while three are", video, false, 3, false,
         "Tags\u2026|Open at Moment|-|Export Moment|Show Source in File Manager"},
        {"an image", image, true, 3, true, "Tags\u2026|Open at Moment|Show Source in File Manager|Find Visually Similar"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(momentContextMenu(c.match, c.selected, c.n, c.similar)), c.menu) << c.what;

    auto state = liveState({video, image, moment("/m/c.mp3", 1, 2)});
    const std::unordered_set<MomentMatchID> selected{video.id(), image.id(), state.matches[2].id()};
    // Three are selected, but the image has no time range, so only the video and the audio count.
    EXPECT_EQ(selectedTimeBasedCount(&state, selected), 2u);
    EXPECT_EQ(selectedTimeBasedCount(nullptr, selected), 0u);
}

TEST(MomentPresentationTest, TagTargetsAndOpeningRefusal) {
    MomentMatch whole = moment("/m/b.mov", 0, 0);
    whole.taggedExtent = UserTagExtent::wholeFile();
    const auto a = moment("/m/a.mov", 1, 2), lone = moment("/m/z.mov", 3, 4);
    auto state = liveState({a, lone, whole});
    state.unreachableMediaPaths = {"/m/z.mov"};
    // Leaves out lone, so that the calls below cover a Moment inside the selection and one outside
    // it.
    const std::unordered_set<MomentMatchID> selected{whole.id(), a.id()};
    // A Moment inside the selection stands for all of it. The result lists a.mov before b.mov
    // although whole was the one asked about, and the whole-file extent is carried over rather
    // than turned into a range from 0 to 0.
    EXPECT_EQ(momentTagTargets(whole, &state, selected),
              (std::vector<UserTagSelection>{{"/m/a.mov", UserTagExtent::range(MomentInterval(1, 2))},
                                             {"/m/b.mov", UserTagExtent::wholeFile()}}));
    // Outside the selection, only the Moment itself is tagged.
    EXPECT_EQ(momentTagTargets(lone, &state, selected),
              (std::vector<UserTagSelection>{{"/m/z.mov", UserTagExtent::range(MomentInterval(3, 4))}}));
    // Without a state there are no targets, even though this Moment is in the selection.
    EXPECT_TRUE(momentTagTargets(a, nullptr, selected).empty());

    EXPECT_EQ(openMomentRefusal(&state, lone),
              "The source media is unavailable. Reconnect its volume and refresh this Moment Watch.");
    EXPECT_EQ(openMomentRefusal(&state, a), std::nullopt);
    // The same Moment that was refused above is not refused when there is no state to say its
    // media is unreachable.
    EXPECT_EQ(openMomentRefusal(nullptr, lone), std::nullopt);
}

TEST(MomentPresentationTest, GalleryStripIdentitiesAndHeaders) {
    // A path that reads like a Moment identity still never equals one.
    const auto m = moment("header:/m/a.mov", 0, 1);
    const MomentWatchSourceGroup group{"/m/a.mov", "/m", {moment("/m/a.mov", 0, 1), moment("/m/a.mov", 2, 3)}};
    // One header followed by the group's two Moments gives three items.
    const auto items = galleryStripSectionItems({group, group.matches});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id(), GalleryStripItemID(GalleryStripHeaderID{"header:/m/a.mov"}));
    EXPECT_EQ(items[1].id(), GalleryStripItemID(group.matches[0].id()));
    // The Moment's path equals the header's ID text, so only the kind of ID keeps the two apart.
    // If they compared equal, a header and a Moment could be taken for the same item.
    EXPECT_NE(GalleryStripItem{m}.id(), items[0].id());
    EXPECT_NE(std::hash<GalleryStripItemID>()(items[0].id()), 0u);

    const struct {
        const char* path;
        const char* symbol;
    } symbols[] = {{"/m/a.png", "photo"}, {"/m/a.mov", "film.stack"}, {"/m/a.m4a", "waveform"},
                   {"/m/a.pdf", "doc.text"}, {"/m/a.unknownext", "doc"}, {"/m/folder", "doc"}};
    // The group is empty, so the symbol comes from the path alone. An unknown extension and a path
    // with none both fall back to "doc".
    for (const auto& s : symbols) EXPECT_EQ(galleryStripHeaderContent({s.path, "/m", {}}).symbol, s.symbol) << s.path;
    // The last text is the number of Moments in the group.
    EXPECT_EQ(galleryStripHeaderContent(group), (GalleryStripHeaderContent{"film.stack", "a.mov", "2"}));
}

}  // namespace
}  // namespace tovrin
