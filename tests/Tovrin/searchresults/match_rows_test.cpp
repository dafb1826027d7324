// The facts of a match row, headless: the text operations as one table
// (time label, title with its highlighted runs, subtitle, help, "Related"
// marker, picture time, identifier), the sections of the table and grid,
// and the frames: row records, the drag's course, the current anchor and
// re-anchoring after a layout.
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/model/match_row_frames.h"
#include "Tovrin/searchresults/model/match_row_text.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Run = AttributedText::Run;
using IDs = std::vector<std::string>;

// Test input for one transcript hit, copied into a SearchResultSegment by matchOf. The defaults
// let a case list only its leading values, so Segment{0, 5, 9, "t"} is an ordinary segment without
// tags.
struct Segment {
    std::int64_t index = 0;
    double start = 0, end = 0;
    std::string snippet;
    bool wholeFile = false;
    std::vector<std::string> tags;
};

// Builds a match from a path split at its last slash: "/m/a.mov" gives the name "a.mov" and the
// folder "/m". A path without a slash would land whole in both fields, because rfind then returns
// npos. Without a type the match stands for plain transcript search; with one, for unified search.
SearchMatch matchOf(const std::string& path, std::optional<Segment> segment = std::nullopt,
                    std::optional<SearchMatchType> type = std::nullopt,
                    SearchMatch::Channel channel = SearchMatch::Channel::exact) {
    SearchMatch m;
    m.file.filePath = path;
    const auto slash = path.rfind('/');
    m.file.displayName = path.substr(slash + 1);
    m.file.directoryPath = path.substr(0, slash);
    // Without a segment, hit stays empty, which makes the match file-level: it has no time and its
    // identifier ends in -1.
    if (segment) {
        SearchResultSegment hit;
        hit.segmentIndex = segment->index;
        hit.startSeconds = segment->start;
        hit.endSeconds = segment->end;
        hit.snippet = segment->snippet;
        hit.isWholeFileTag = segment->wholeFile;
        hit.matchedTags = segment->tags;
        m.hit = hit;
    }
    m.type = type;
    m.channel = channel;
    return m;
}

const std::string kBullet = "  \u2022  ";

// One row of the text table: the match, then what each text operation must return for it. A run is
// a start and a length within the title after its markers are removed, so {4, 7} covers "harbour"
// in "the harbour lights".
struct TextCase {
    const char* what;
    SearchMatch match;
    std::optional<std::string> time;
    std::string title;
    std::vector<Run> runs;
    std::string subtitle;
    std::string help;
    bool related;
    double pictureSeconds;
    std::string identifier;
};

TEST(MatchRowText, EveryTextOfAMatchFollowsItsKindSegmentAndChannel) {
    using T = SearchMatchType;
    const auto related = SearchMatch::Channel::related;
    // The expected picture times lie a fifth of the way into the segment: 75 to 80 gives 76, 0 to
    // 200 gives 40. Some snippets are split into adjacent literals because a hex escape takes in
    // every hex digit after it: "\x01dog" would swallow the d, while "\x01harbour" is fine since h
    // is no hex digit.
    const std::vector<TextCase> cases = {
        {"video segment at 75 s", matchOf("/Users/me/Movies/interview.mov", Segment{3, 75, 80, "the \x01harbour\x02 lights"}),
         "01:15", "the harbour lights", {{4, 7}}, "interview.mov" + kBullet + "/Users/me/Movies",
         "Play interview.mov from 01:15", false, 76, "transcript-search.match.interview.mov.3"},
        {"from one hour up the hours lead", matchOf("/m/long.mp4", Segment{1, 3725, 3725, "x"}), "01:02:05", "x", {},
         "long.mp4" + kBullet + "/m", "Play long.mp4 from 01:02:05", false, 3725, "transcript-search.match.long.mp4.1"},
        {"audio from a whole-file tag", matchOf("/m/song.m4a", Segment{0, 0, 200, "", true}), "Entire file", "", {},
         "song.m4a" + kBullet + "/m", "Play song.m4a", false, 40, "transcript-search.match.song.m4a.0"},
        {"image with a segment: no time", matchOf("/m/photo.JPG", Segment{2, 10, 20, "a \x01" "dog\x02"}), std::nullopt,
         "a dog", {{2, 3}}, "photo.JPG" + kBullet + "/m", "Open photo.JPG", false, 12,
         "transcript-search.match.photo.JPG.2"},
        {"unknown extension counts as not time-based", matchOf("/m/clip.xyz", Segment{0, 5, 9, "t"}), std::nullopt, "t",
         {}, "clip.xyz" + kBullet + "/m", "Open clip.xyz", false, 5.8, "transcript-search.match.clip.xyz.0"},
        {"file-level, plain transcript search", matchOf("/m/a b.mov"), std::nullopt, "Name or path matches your search",
         {}, "a b.mov" + kBullet + "/m", "Open a b.mov", false, 0, "transcript-search.match.a b.mov.-1"},
        {"file-level in unified search: name, folder alone", matchOf("/m/a.mov", std::nullopt, T::files), std::nullopt,
         "a.mov", {}, "/m", "Open a.mov", false, 0, "transcript-search.match.a.mov.-1"},
        {"visual match: name, folder alone", matchOf("/m/p.png", std::nullopt, T::visual), std::nullopt, "p.png", {}, "/m",
         "Open p.png", false, 0, "transcript-search.match.p.png.-1"},
        {"unified related transcripts match: the marker",
         matchOf("/m/a.mov", Segment{4, 10, 20, "s"}, T::transcripts, related), "00:10", "s", {},
         "a.mov" + kBullet + "/m", "Play a.mov from 00:10", true, 12, "transcript-search.match.a.mov.4"},
        {"related in plain search: no marker", matchOf("/m/a.mov", Segment{4, 10, 20, "s"}, std::nullopt, related),
         "00:10", "s", {}, "a.mov" + kBullet + "/m", "Play a.mov from 00:10", false, 12,
         "transcript-search.match.a.mov.4"},
        {"related tag match: no marker", matchOf("/m/a.mov", Segment{4, 10, 10, "s"}, T::tags, related), "00:10", "s", {},
         "a.mov" + kBullet + "/m", "Play a.mov from 00:10", false, 10, "transcript-search.match.a.mov.4"},
        {"segment ending before its start pictures its start", matchOf("/m/a.mov", Segment{1, 30, 20, "s"}), "00:30",
         "s", {}, "a.mov" + kBullet + "/m", "Play a.mov from 00:30", false, 30, "transcript-search.match.a.mov.1"},
        // The snippet's own edge cases, through the title.
        {"snippet without markers: one plain run", matchOf("/m/n.mov", Segment{0, 0, 0, "plain words"}), "00:00",
         "plain words", {}, "n.mov" + kBullet + "/m", "Play n.mov from 00:00", false, 0, "transcript-search.match.n.mov.0"},
        {"an unclosed start highlights to the end", matchOf("/m/n.mov", Segment{0, 0, 0, "ab\x01" "cd"}), "00:00", "abcd",
         {{2, 2}}, "n.mov" + kBullet + "/m", "Play n.mov from 00:00", false, 0, "transcript-search.match.n.mov.0"},
        {"a stray end only ends a run", matchOf("/m/n.mov", Segment{0, 0, 0, "ab\x02" "cd"}), "00:00", "abcd", {},
         "n.mov" + kBullet + "/m", "Play n.mov from 00:00", false, 0, "transcript-search.match.n.mov.0"},
        {"markers in a row make no empty runs", matchOf("/m/n.mov", Segment{0, 0, 0, "\x01" "a\x02\x01" "b\x02"}),
         "00:00", "ab", {{0, 1}, {1, 1}}, "n.mov" + kBullet + "/m", "Play n.mov from 00:00", false, 0,
         "transcript-search.match.n.mov.0"},
        {"an empty snippet: an empty title", matchOf("/m/n.mov", Segment{0, 0, 0, ""}), "00:00", "", {},
         "n.mov" + kBullet + "/m", "Play n.mov from 00:00", false, 0, "transcript-search.match.n.mov.0"},
        {"runs count UTF-16 units", matchOf("/m/n.mov", Segment{0, 0, 0, "\xF0\x9F\x8E\xA5 \x01" "caf\xC3\xA9\x02"}),
         "00:00", "\xF0\x9F\x8E\xA5 caf\xC3\xA9", {{3, 4}}, "n.mov" + kBullet + "/m", "Play n.mov from 00:00", false, 0,
         "transcript-search.match.n.mov.0"},
    };
    // The checks are EXPECTs, so a failing case does not stop the ones after it; the trace names
    // the case in the failure message.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as optionals, so a missing label (an image, a file-level match) is distinct
        // from an empty string.
        EXPECT_EQ(matchTimeLabel(c.match), c.time);
        const AttributedText title = matchTitle(c.match);
        EXPECT_EQ(title.text.toStdString(), c.title);
        // Runs are counted in UTF-16 units, not in the bytes of the UTF-8 text compared above. In
        // the last case the emoji takes two units and the space one, so the run starts at 3, and
        // the accented word is four units long.
        EXPECT_EQ(title.highlights, c.runs);
        EXPECT_EQ(matchSubtitle(c.match), c.subtitle);
        EXPECT_EQ(matchActionHelp(c.match), c.help);
        // True takes both the related channel and the transcripts type; a related match with the
        // tags type or with no type shows no marker.
        EXPECT_EQ(matchShowsRelatedMarker(c.match), c.related);
        // Compared with a small tolerance, since a value such as 5.8 has no exact binary form.
        EXPECT_DOUBLE_EQ(matchPictureSeconds(c.match), c.pictureSeconds);
        EXPECT_EQ(matchAccessibilityIdentifier(c.match), c.identifier);
    }
}

// The parts are joined with ", " in the order time, title, marker, tags, subtitle. The highlight
// markers must be gone from the title, since this is text to be read out.
TEST(MatchRowText, TheAccessibleTextCombinesTheVisibleTextsWithoutMarkers) {
    const SearchMatch m = matchOf("/Users/me/Movies/interview.mov",
                                  Segment{3, 75, 80, "the \x01harbour\x02", false, {"Interview", "Berlin"}},
                                  SearchMatchType::transcripts, SearchMatch::Channel::related);
    EXPECT_EQ(matchAccessibleText(m), "01:15, the harbour, Related, Matched tags: Interview, Berlin, interview.mov" +
                                          kBullet + "/Users/me/Movies");
    EXPECT_TRUE(matchTags(matchOf("/m/a.mov")).empty()) << "no segment: no tags";
}

// Reduces the rows to their identifiers, so titles ("section:Exact") and matches can be compared
// as one ordered list.
IDs layout(const std::vector<MatchListRow>& rows) {
    IDs ids;
    for (const MatchListRow& row : rows) ids.push_back(row.id());
    return ids;
}

// Exact matches get a title only when related ones follow them, while related matches are titled
// even when alone.
TEST(MatchRowText, SectionsOfTheTableAndGridFollowWhichListsHaveMatches) {
    const SearchMatch a = matchOf("/m/a.mov", Segment{1, 0, 1, "a"});
    const SearchMatch b = matchOf("/m/b.mov", Segment{2, 0, 1, "b"});
    SearchMatch r = matchOf("/m/r.mov", Segment{3, 0, 1, "r"});
    r.channel = SearchMatch::Channel::related;
    const struct {
        const char* what;
        std::vector<SearchMatch> displayed;
        IDs rows;
    } cases[] = {
        {"exact only: no titles", {a, b}, {a.id(), b.id()}},
        {"exact then related: both titled", {a, b, r}, {"section:Exact", a.id(), b.id(), "section:Related", r.id()}},
        {"related only: Related alone", {r}, {"section:Related", r.id()}},
        {"nothing: nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout(matchListRows(c.displayed)), c.rows);
    }
    // The overload taking two lists must give the same rows as the one that splits a single list
    // by each match's channel.
    EXPECT_EQ(layout(matchListRows({a}, {r})), layout(matchListRows({a, r})))
        << "the two lists and the displayed list split by channel agree";
}

// ---- Frames and drags

// Rows of height 40 with a gap of 2, 300 wide, the first at top.
ResultRowFrames stacked(const IDs& ids, double top = 0) {
    ResultRowFrames frames;
    // Row i starts at top + 42 * i: with top 0 the third row covers 84 to 124, and y 41 falls in
    // the gap between the first two. The coordinates in the drag tests rest on these numbers.
    for (std::size_t i = 0; i < ids.size(); ++i) frames[ids[i]] = QRectF(0, top + double(i) * 42, 300, 40);
    return frames;
}

TEST(MatchRowFrames, RecordsKeepTheNavigableOrderAndSkipRowsWithoutAFrame) {
    ResultRowFrames frames = stacked({"a", "b", "c"});
    // A header has a frame but is not among the navigable identifiers, so it must not become a
    // record.
    frames["header:files"] = QRectF(0, 200, 300, 20);
    frames.erase("b");
    const auto records = matchRowRecords({"c", "b", "a"}, frames);
    // ASSERT, because the lines below index into the records and would read out of range if there
    // were fewer.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, "c");
    EXPECT_EQ(records[1].id, "a");
}

// Plays the part of the list during a drag: it keeps the state between moves and feeds each
// resulting selection back into the next move. Tests may change ids and frames between moves to
// imitate scrolling or changing results.
struct Drag {
    IDs ids;
    ResultRowFrames frames;
    double viewport;
    MatchDragState state;
    std::set<std::string> selected;
    std::optional<std::string> anchor, focus;

    // One pointer move. press stays the same for the whole gesture, and the records are rebuilt
    // each time from the present ids and frames.
    MatchDragStep to(QPointF press, QPointF pointer, bool ctrl = false) {
        MatchDragStep step = state.change(matchRowRecords(ids, frames), ids, press, pointer, ctrl, selected, viewport);
        // A step without a selection leaves the selection, anchor and focus as they were.
        if (step.selection) {
            selected = step.selection->selected;
            anchor = step.selection->anchor;
            focus = step.selection->focus;
        }
        return step;
    }
};

TEST(MatchRowFrames, ADragDownThreeRowsSelectsFourWithTheStartAsAnchorAndTheRowUnderThePointerFocused) {
    Drag d{{"a", "b", "c", "d", "e"}, stacked({"a", "b", "c", "d", "e"}), 400, {}, {"e"}, {}, {}};
    const QPointF press(20, 10);
    // The press at y 10 is in a and this move ends in b (42 to 82); the next one ends in d (126 to
    // 166). The range is taken anew from a on each move.
    d.to(press, QPointF(20, 60));
    const MatchDragStep last = d.to(press, QPointF(20, 140));
    EXPECT_EQ(d.selected, (std::set<std::string>{"a", "b", "c", "d"})) << "without Ctrl the earlier selection goes";
    EXPECT_EQ(d.anchor, "a");
    EXPECT_EQ(d.focus, "d");
    EXPECT_FALSE(last.scrollTo) << "inside the viewport nothing scrolls";
    // end() reports whether the gesture selected something and clears that, so a second call
    // returns false.
    EXPECT_TRUE(d.state.end()) << "a drag that selected raises the claim";
    EXPECT_FALSE(d.state.end()) << "once";

    Drag up{{"a", "b", "c"}, stacked({"a", "b", "c"}), 400, {}, {}, {}, {}};
    // The press at y 94 is in c (84 to 124) and the pointer at y 30 is in a.
    up.to(QPointF(20, 94), QPointF(20, 30));
    EXPECT_EQ(up.selected, (std::set<std::string>{"a", "b", "c"})) << "upwards the range runs from the target";
    EXPECT_EQ(up.anchor, "c");
    EXPECT_EQ(up.focus, "a");
}

TEST(MatchRowFrames, CtrlAtTheStartKeepsTheEarlierSelectionForTheWholeDrag) {
    Drag d{{"a", "b", "c", "d", "e"}, stacked({"a", "b", "c", "d", "e"}), 400, {}, {"e"}, {}, {}};
    d.to(QPointF(20, 50), QPointF(20, 90), true);
    // The press is in b and the pointer in c; e comes from the selection held before the drag.
    EXPECT_EQ(d.selected, (std::set<std::string>{"b", "c", "e"}));
    // Moving back shrinks the range, never the base.
    d.to(QPointF(20, 50), QPointF(20, 50), false);
    // Ctrl is no longer held on the second move, yet e stays: the base was fixed at the start. c
    // goes because only the range had added it.
    EXPECT_EQ(d.selected, (std::set<std::string>{"b", "e"}));
}

TEST(MatchRowFrames, APressInTheTrailingDeadZoneOrOutsideEveryRowStartsNothingForTheWholeGesture) {
    // Two presses near the right edge of a 300 wide row, one in the gap between a and b, and one
    // below the last row.
    for (const QPointF press : {QPointF(290, 10), QPointF(285, 10), QPointF(20, 41), QPointF(20, 400)}) {
        // Packs both coordinates into one number to tell the presses apart: (290, 10) traces as
        // 290010.
        SCOPED_TRACE(press.x() * 1000 + press.y());
        Drag d{{"a", "b", "c"}, stacked({"a", "b", "c"}), 400, {}, {"c"}, {}, {}};
        // An empty step carries neither a selection nor a row to scroll to.
        EXPECT_EQ(d.to(press, QPointF(20, 90)), MatchDragStep{});
        EXPECT_EQ(d.to(press, QPointF(20, 10)), MatchDragStep{}) << "a later move over rows still does nothing";
        EXPECT_EQ(d.selected, (std::set<std::string>{"c"}));
        EXPECT_FALSE(d.state.end()) << "no claim";
    }
    // The edge of the dead zone still starts.
    Drag edge{{"a"}, stacked({"a"}), 400, {}, {}, {}, {}};
    // The last 16 units of the row are dead: x 284 still starts a drag, while 285 above does not.
    EXPECT_TRUE(edge.to(QPointF(284, 10), QPointF(20, 20)).selection);
}

TEST(MatchRowFrames, BeyondTheViewportEachMoveStepsOneRowPastTheNearestAndStopsAtTheEnds) {
    const IDs ids{"a", "b", "c", "d", "e", "f"};
    // Only a..c are built (in view); the viewport is 126 high.
    ResultRowFrames frames = stacked({"a", "b", "c"});
    Drag d{ids, frames, 126, {}, {}, {}, {}};
    const QPointF press(20, 10);
    // y 130 is below the viewport's 126. The nearest built row is c, and the row after it comes
    // from ids, since d has no frame yet.
    MatchDragStep step = d.to(press, QPointF(20, 130));
    EXPECT_EQ(step.scrollTo, "d") << "one row after the nearest (c)";
    EXPECT_EQ(d.focus, "d");
    // The list scrolled d into view: the frames move up one row.
    d.frames = stacked({"a", "b", "c", "d"}, -42);
    // With the frames shifted by -42, d covers 84 to 124 and is now the nearest, so e is next.
    step = d.to(press, QPointF(20, 131));
    EXPECT_EQ(step.scrollTo, "e");
    // Here e covers 84 to 124, and f is removed because it would start at 126, just outside the
    // viewport.
    d.frames = stacked({"b", "c", "d", "e", "f"}, -42);
    d.frames.erase("f");
    step = d.to(press, QPointF(20, 132));
    EXPECT_EQ(step.scrollTo, "f");
    // a and b have no frames any more, as if scrolled out of view. The range must therefore be
    // taken from ids, not from the records.
    d.frames = stacked({"c", "d", "e", "f"}, 0);
    step = d.to(press, QPointF(20, 200));
    EXPECT_EQ(step.scrollTo, "f") << "clamped at the last navigable match";
    EXPECT_EQ(d.selected, (std::set<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(d.anchor, "a") << "the start keeps the anchor though its row is gone";

    // Up above the list from the third row reaches the first and stays.
    Drag up{{"a", "b", "c"}, stacked({"a", "b", "c"}), 126, {}, {}, {}, {}};
    // Above the top the nearest row is a and nothing precedes it, so both moves stay on a.
    up.to(QPointF(20, 90), QPointF(20, -5));
    up.to(QPointF(20, 90), QPointF(20, -50));
    EXPECT_EQ(up.focus, "a");
    EXPECT_EQ(up.selected, (std::set<std::string>{"a", "b", "c"}));
}

TEST(MatchRowFrames, ARangeWhoseStartLeftTheListKeepsTheSelectionAndAnEmptyListDoesNothing) {
    Drag d{{"a", "b", "c"}, stacked({"a", "b", "c"}), 400, {}, {}, {}, {}};
    d.to(QPointF(20, 10), QPointF(20, 50));
    d.ids = {"b", "c"};  // a vanished mid-drag
    d.frames.erase("a");
    // The pointer is over c, but a, where the drag began, is missing from ids, so no range can be
    // formed.
    EXPECT_FALSE(d.to(QPointF(20, 10), QPointF(20, 90)).selection);
    // The selection of the first move stands, including a, though a is no longer listed.
    EXPECT_EQ(d.selected, (std::set<std::string>{"a", "b"}));

    Drag empty{{}, {}, 400, {}, {}, {}, {}};
    EXPECT_EQ(empty.to(QPointF(0, 0), QPointF(0, 100)), MatchDragStep{});
}

TEST(MatchRowFrames, TheCurrentAnchorIsTheVisibleFocusElseTheTopmostVisibleRow) {
    // The rows start at -20, 22, 64 and 106, so in a viewport of 100 only b and c have their tops
    // inside.
    const ResultRowFrames frames = stacked({"a", "b", "c", "d"}, -20);  // a's top is above the viewport
    const std::set<std::string> all{"a", "b", "c", "d"};
    // b at 22: 22 / (100 - 40).
    EXPECT_EQ(currentRowAnchor(frames, all, std::nullopt, 100), (RowAnchor{"b", QPointF(0, 22.0 / 60)}));
    // c ends at 104, past the viewport, yet counts as visible because its top is inside. The
    // fraction then exceeds 1: 64 / (100 - 40).
    EXPECT_EQ(currentRowAnchor(frames, all, std::string("c"), 100), (RowAnchor{"c", QPointF(0, 64.0 / 60)}));
    EXPECT_EQ(currentRowAnchor(frames, all, std::string("a"), 100), (RowAnchor{"b", QPointF(0, 22.0 / 60)}))
        << "a focused row above the viewport is not visible";
    EXPECT_EQ(currentRowAnchor(frames, {"c", "d"}, std::nullopt, 100), (RowAnchor{"c", QPointF(0, 64.0 / 60)}))
        << "rows that are not navigable (headers) never anchor";
    EXPECT_FALSE(currentRowAnchor(frames, all, std::nullopt, 0)) << "not measured yet";
    // The divisor, viewport minus row height, would be 40 - 40 = 0, so there can be no anchor.
    EXPECT_FALSE(currentRowAnchor(stacked({"a"}), all, std::string("a"), 40)) << "a row as tall as the viewport";
    EXPECT_FALSE(currentRowAnchor({}, all, std::nullopt, 100));
}

// The memory holds the frames, identifiers and layout identity of the last layout. Each call
// compares them with the new layout, may return an anchor to scroll to, and stores the new values
// for the next call.
TEST(MatchRowFrames, ReanchoringOnlyWhenTheIdentifiersChangeUnderTheSameLayout) {
    const IDs before{"a", "b", "c"};
    // Gives each case a fresh memory, since reanchorAfterLayout changes the one it is passed.
    const auto memoryOf = [&] {
        return ResultsLayoutMemory{stacked(before), before, resultsLayoutIdentity(2, BrowserMode::table), std::nullopt};
    };
    EXPECT_EQ(resultsLayoutIdentity(2, BrowserMode::table), "2-table");
    // x pushes b from 42 down to 84, which is the shift the anchor has to undo.
    const IDs after{"a", "x", "b", "c"};
    {
        SCOPED_TRACE("rows appear below: the visible focus stays");
        ResultsLayoutMemory m = memoryOf();
        const auto anchor = reanchorAfterLayout(m, stacked(after), after, "2-table", std::string("b"), 400);
        // Computed from the remembered frame of b, not the new one: 42 / (400 - 40). Using the new
        // top of 84 would keep the jump instead of undoing it.
        EXPECT_EQ(anchor, (RowAnchor{"b", QPointF(0, 42.0 / 360)}));
        EXPECT_EQ(m.renderedIDs, after);
        EXPECT_EQ(m.frames, stacked(after));
    }
    {
        SCOPED_TRACE("the header toggle's anchor wins over a visible focus, and is consumed");
        ResultsLayoutMemory m = memoryOf();
        m.disclosureAnchor = RowAnchor{"c", QPointF(0, 0.5)};
        EXPECT_EQ(reanchorAfterLayout(m, stacked(after), after, "2-table", std::string("b"), 400),
                  (RowAnchor{"c", QPointF(0, 0.5)}));
        // Cleared after use, so that a later layout does not scroll to it again.
        EXPECT_FALSE(m.disclosureAnchor);
    }
    // Each case departs from the successful one in a single respect: the identifiers, the mode,
    // the generation or the viewport height.
    const struct {
        const char* what;
        IDs ids;
        std::string identity;
        double viewport;
    } none[] = {
        {"scrolling alone: same identifiers", before, "2-table", 400},
        {"another browser mode", after, "2-grid", 400},
        {"a new tag search generation", after, "3-table", 400},
        {"a list shorter than its row", after, "2-table", 30},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.what);
        ResultsLayoutMemory m = memoryOf();
        // The short viewport gets no stored anchor, so that case has to work one out from the
        // focus, and fails because 30 is less than the row height of 40.
        m.disclosureAnchor = c.viewport < 40 ? std::nullopt : std::optional(RowAnchor{"c", QPointF(0, 0.5)});
        EXPECT_FALSE(reanchorAfterLayout(m, stacked(c.ids), c.ids, c.identity, std::string("b"), c.viewport));
        EXPECT_FALSE(m.disclosureAnchor) << "consumed whether or not it applied";
        // The identity is stored even when no anchor is returned; otherwise the next layout would
        // be compared with an outdated one.
        EXPECT_EQ(m.layoutIdentity, c.identity);
    }
    {
        SCOPED_TRACE("the anchor's row has no frame after the layout: dropped");
        ResultsLayoutMemory m = memoryOf();
        ResultRowFrames frames = stacked(after);
        // b still has a remembered frame, so an anchor can be worked out, but there is no new row
        // for it to apply to.
        frames.erase("b");
        EXPECT_FALSE(reanchorAfterLayout(m, frames, after, "2-table", std::string("b"), 400));
    }
}

}  // namespace
}  // namespace tovrin
