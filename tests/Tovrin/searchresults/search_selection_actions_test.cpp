// The search selection bar's values headless: the summary with its untimed
// note, the destination identity, the controls' titles, enabled states and
// help, a row's context menu, Copy Text, Copy Quote, the Tags… selections,
// the status row and the export outcome.
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace search_selection_actions_test {

// Builds search matches from short literals, feeds them to the free functions behind the selection
// bar and compares the returned values, without a widget or an export service. row() is the common
// source of matches: a match without a hit is a plain file result, and then the segment, snippet
// and text arguments are dropped. Most tests walk a table whose "what" text is printed on failure,
// so a failing row can be told from its neighbours. The tests share only constants and helpers, so
// they do not depend on the order they run in.
SearchMatch row(const std::string& path, std::optional<std::pair<double, double>> hit = std::nullopt,
                std::int64_t segment = 0, std::string snippet = "", std::optional<std::string> text = std::nullopt) {
    SearchMatch m;
    m.file.filePath = path;
    m.file.displayName = path.substr(path.rfind('/') + 1);
    m.file.directoryPath = path.substr(0, path.rfind('/'));
    if (hit) {
        SearchResultSegment s;
        s.segmentIndex = segment;
        s.startSeconds = hit->first;
        s.endSeconds = hit->second;
        s.snippet = std::move(snippet);
        s.text = std::move(text);
        m.hit = s;
    }
    return m;
}

// The count goes directly in front, hence the leading space, and the trailing dot separator lets
// the file count follow without further joining. A detail with one untimed result therefore starts
// "1 result(s) without" and runs on into "2 files".
const char kNote[] = " result(s) without timed Moments; separate Moment export excludes them \u00B7 ";

TEST(SearchSelectionSummaryTest, TitleAndDetailCountMatchesFilesMomentsAndTheUntimed) {
    struct Case {
        const char* what;
        // Kept apart from the number of matches in "selected", because selected ids may include
        // rows that are not displayed. The title uses this number and the file count uses the
        // matches.
        std::int64_t selectedCount;
        std::vector<SearchMatch> selected;
        // The planned ranges per file, already padded. The Moment count and the duration come from
        // these and not from the hits.
        std::vector<SourceClipRanges> windows;
        std::string title;
        std::string detail;
    };
    // Worked durations: 0.5 to 4.5 gives 00:04; 2 s plus 3 s gives 00:05; 3600 s plus 125 s gives
    // 01:02:05. In the last row the reversed range 5 to 4 still counts as the third Moment but
    // adds no time, and b.mov does not raise the file count because no selected match names it.
    // Two hits in one file count as one file, while the folder counts as a file and as untimed.
    // Images are left out of the untimed note.
    const Case cases[] = {
        {"one match", 1, {row("/m/a.mov", {{1, 4}})}, {{"/m/a.mov", {{0.5, 4.5}}}}, "1 match selected",
         "1 file \u00B7 1 Moment \u00B7 00:04"},
        {"no planned range: 0 Moments and no duration", 3,
         {row("/m/a.jpg"), row("/m/b.jpg"), row("/m/c.png")}, {}, "3 matches selected", "3 files \u00B7 0 Moments"},
        {"a folder and two video hits of one file", 3,
         {row("/m/Folder"), row("/m/a.mov", {{1, 2}}), row("/m/a.mov", {{10, 12}}, 1)},
         {{"/m/a.mov", {{0.5, 2.5}, {9.5, 12.5}}}}, "3 matches selected",
         std::string("1") + kNote + "2 files \u00B7 2 Moments \u00B7 00:05"},
        {"a zero-length video hit, a document and an audio file without a hit are untimed", 3,
         {row("/m/a.mov", {{7, 7}}), row("/m/notes.txt", {{0, 1}}), row("/m/memo.m4a")}, {},
         "3 matches selected", std::string("3") + kNote + "3 files \u00B7 0 Moments"},
        {"ids not displayed still count in the title; an hour of ranges", 5, {row("/m/a.mov", {{0, 3600}})},
         {{"/m/a.mov", {{0, 3600}, {3600, 3725}}}, {"/m/b.mov", {{5, 4}}}}, "5 matches selected",
         "1 file \u00B7 3 Moments \u00B7 01:02:05"},
    };
    for (const Case& c : cases) {
        const SearchSelectionSummary s = searchSelectionSummary(c.selectedCount, c.selected, c.windows);
        EXPECT_EQ(s.title, c.title) << c.what;
        EXPECT_EQ(s.detail, c.detail) << c.what;
    }
    // With nothing untimed the whole note vanishes, separator included, so the detail can begin
    // with the file count.
    EXPECT_EQ(untimedSelectionNote(0), "");
}

TEST(SearchSelectionSummaryTest, DestinationIdentityJoinsCountAndShortestPadding) {
    // The padding is written with as few digits as it needs: 0.1 stays "0.1", and the whole
    // numbers 0 and 5 carry no decimal point. A fixed number of decimals would change the key for
    // the same choice.
    const std::tuple<std::int64_t, double, const char*> cases[] = {
        {3, 0.5, "3-0.5"}, {1, 0, "1-0"}, {2, 1.25, "2-1.25"}, {4, 0.1, "4-0.1"}, {10, 5, "10-5"}};
    for (const auto& [count, padding, key] : cases) EXPECT_EQ(searchSelectionDestinationKey(count, padding), key);
}

TEST(SearchSelectionControlsTest, TitlesEnabledStatesAndHelpFollowTheSelection) {
    // These three lists are named locals because the table below stores pointers to them, so they
    // have to outlive the loop.
    const std::vector<SearchMatch> videos = {row("/m/a.mov", {{1, 2}})};
    const std::vector<SearchMatch> images = {row("/m/a.jpg"), row("/m/b.jpg"), row("/m/c.heic")};
    const std::vector<SearchMatch> mixed = {row("/m/notes.pdf"), row("/m/a.mov", {{1, 2}})};
    struct Case {
        const char* what;
        // The number of Moments, passed separately from the matches. The row "three Moments" pairs
        // 3 with a list of one video, which shows that the export title follows this number and
        // not the list's length.
        std::int64_t count;
        bool compact;
        const std::vector<SearchMatch>* selected;
        std::string exportTitle;
        // Play and Export share one expectation because both depend on the Moment count being
        // above zero. Merge depends on the kinds of file selected, so images with 0 Moments can
        // merge while a document next to a video blocks it.
        bool playAndExport;
        bool merge;
    };
    const Case cases[] = {
        {"one Moment", 1, false, &videos, "Export 1 Moment", true, true},
        {"three Moments", 3, false, &videos, "Export 3 Moments", true, true},
        {"compact", 3, true, &videos, "Export", true, true},
        {"compact, one", 1, true, &videos, "Export", true, true},
        {"images only: nothing to play or export, yet mergeable", 0, false, &images, "Export 0 Moments", false, true},
        {"a document refuses the merge", 1, false, &mixed, "Export 1 Moment", true, false},
    };
    for (const Case& c : cases) {
        const auto controls = searchSelectionControls(c.count, c.compact, *c.selected);
        // The checks below index up to 4, so a wrong size has to end the test here. The positions
        // are part of the contract: play, export, merge, export options, more actions.
        ASSERT_EQ(controls.size(), 5u);
        EXPECT_EQ(controls[0].title, "Play Selected") << c.what;
        EXPECT_EQ(controls[1].title, c.exportTitle) << c.what;
        EXPECT_EQ(controls[2].title, "Merge\u2026") << c.what;
        EXPECT_EQ(controls[0].enabled, c.playAndExport) << c.what;
        EXPECT_EQ(controls[1].enabled, c.playAndExport) << c.what;
        EXPECT_EQ(controls[2].enabled, c.merge) << c.what;
        // The two menu buttons stay enabled in every row, even for the images that leave nothing
        // to play or export.
        EXPECT_TRUE(controls[3].enabled && controls[4].enabled) << c.what;
    }
    // An empty selection holds no file that would refuse a merge, so it needs its own check that
    // the answer is still no.
    EXPECT_FALSE(searchSelectionCanMerge({}));
    const auto controls = searchSelectionControls(2, false, videos);
    EXPECT_EQ(controls[1].help, "Export one file per range (Ctrl+E, Alt-click to choose where)");
    EXPECT_EQ(controls[2].help, "Review and merge the selected media into one file (Shift+Ctrl+E)");
    EXPECT_EQ(controls[0].identifier, "transcript-search.play-selected");
    EXPECT_EQ(controls[2].identifier, "transcript-search.merge-supercut");
    EXPECT_EQ(controls[3].accessibleName, "Export Options");
    EXPECT_EQ(controls[3].help, "Export options");
    EXPECT_EQ(controls[4].accessibleName, "More Actions");
    EXPECT_EQ(controls[4].identifier, "transcript-search.more-actions");
    EXPECT_EQ(controls[4].help, "More export actions");
}

// Flattens a menu to its titles and writes a divider as "---", so one vector comparison covers the
// wording, the order and the place of each separator.
std::vector<std::string> titles(const std::vector<SearchMenuItem>& items) {
    std::vector<std::string> out;
    for (const SearchMenuItem& item : items) out.push_back(item.action == SearchMenuAction::divider ? "---" : item.title);
    return out;
}

TEST(SearchSelectionMenusTest, RowMenuOffersTheMomentGroupOnlyWhereItApplies) {
    using Titles = std::vector<std::string>;
    const SearchMatch video = row("/m/a.mov", {{1, 2}});
    struct Case {
        const char* what;
        SearchMatch match;
        MatchMenuContext context;
        Titles titles;
    };
    // The plural entries need the clicked row to belong to a selection of more than one; an
    // unselected row gets the single form even while three others are selected. The divider
    // appears only when the Moment group and the visual search entry are both present, so the
    // image row starts directly with Find Visually Similar. A hit alone is not enough for the
    // Moment group, as the document row shows.
    const Case cases[] = {
        {"an unselected row while three others are selected", video, {.selectionSize = 3, .matchSelected = false},
         {"Play", "Export Moment"}},
        {"one of three selected rows", video, {.selectionSize = 3, .matchSelected = true},
         {"Play", "Merge 3 Moments\u2026", "Export 3 Moments"}},
        {"the only selected row", video, {.selectionSize = 1, .matchSelected = true}, {"Play", "Export Moment"}},
        {"with visual search", video, {.selectionSize = 2, .matchSelected = true, .canFindVisuallySimilar = true},
         {"Play", "Merge 2 Moments\u2026", "Export 2 Moments", "---", "Find Visually Similar"}},
        {"unified search: only Find Visually Similar", video,
         {.unifiedActive = true, .selectionSize = 2, .matchSelected = true, .canFindVisuallySimilar = true},
         {"Find Visually Similar"}},
        {"unified search without visual search: nothing", video, {.unifiedActive = true}, {}},
        {"audio without a hit", row("/m/memo.m4a"), {.selectionSize = 1, .matchSelected = true}, {}},
        {"an image", row("/m/a.jpg"), {.canFindVisuallySimilar = true}, {"Find Visually Similar"}},
        {"a document hit", row("/m/notes.txt", {{0, 1}}), {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(titles(matchContextMenu(c.match, c.context)), c.titles) << c.what;

    // The extra parentheses around the braced list are required: the preprocessor does not treat
    // braces as grouping and would split the macro's arguments at the commas.
    EXPECT_EQ(titles(searchMoreActionsMenu()), (Titles{"Copy Text", "Copy Quote", "Tags\u2026", "---",
                                                       "Export Evidence as CSV", "Export Evidence as Markdown"}));
    EXPECT_EQ(searchMoreActionsMenu()[2].identifier, "transcript-search.tags");
}

TEST(SearchSelectionCopiesTest, CopyTextJoinsSnippetsWithoutMarkersAndSkipsMatchesWithoutHits) {
    // No value means there is nothing to copy, which a caller can tell apart from an empty string
    // that was really copied.
    EXPECT_EQ(searchCopyText({row("/m/a.jpg"), row("/m/b.jpg")}), std::nullopt);
    EXPECT_EQ(searchCopyText({}), std::nullopt);
    // The snippets carry \x01 and \x02 around the highlighted words. The literals are split after
    // \x01 because a hex escape takes in all hex digits that follow, and the "b" of "budget" or
    // the "c" of "cuts" would become part of it. The image between the two hits leaves no blank
    // line in the result.
    EXPECT_EQ(searchCopyText({row("/m/a.mov", {{1, 2}}, 0, "the \x01" "budget\x02 plan"), row("/m/b.jpg"),
                              row("/m/c.m4a", {{3, 4}}, 2, "\x01" "cuts\x02")}),
              "the budget plan\ncuts");
    // An empty snippet still counts as copied text.
    EXPECT_EQ(searchCopyText({row("/m/a.mov", {{1, 2}}, 0, "")}), "");
}

TEST(SearchSelectionCopiesTest, CopyQuoteGroupsByFileInFirstSeenOrder) {
    // Makes a hit in A.mov with transcript text but an empty snippet, so a quote can only have
    // come from the text.
    const auto a = [](std::int64_t segment, double start, const char* text) {
        return row("/m/A.mov", {{start, start + 1}}, segment, "", std::string(text));
    };
    // The fifth match returns to A.mov after two other files. Its line has to join the first group
    // instead of opening a second one, and C.mov drops out because it has a snippet but no text.
    const std::vector<SearchMatch> selected = {a(1, 10, "one"), a(2, 11, "two"),
                                               row("/m/B.m4a", {{5, 6}}, 7, "", std::string("bee")),
                                               row("/m/C.mov", {{1, 2}}, 0, "snippet only"), a(5, 40, "five")};
    // The expected value is built with the same citation formatter, so this test fixes the
    // grouping, the order and the newline between files while leaving the citation's wording to
    // its own code.
    const std::string expected =
        MomentCitation::text({{1, "one", 10}, {2, "two", 11}, {5, "five", 40}}, "A.mov") + "\n" +
        MomentCitation::text({{7, "bee", 5}}, "B.m4a");
    EXPECT_EQ(searchCopyQuote(selected), expected);
    EXPECT_NE(expected.find("A.mov"), std::string::npos);
    EXPECT_LT(expected.find("A.mov"), expected.find("B.m4a"));
    EXPECT_EQ(searchCopyQuote({row("/m/C.mov", {{1, 2}}, 0, "snippet only"), row("/m/x.jpg")}), std::nullopt);
}

TEST(SearchSelectionCopiesTest, TagSelectionsKeepUsableRangesAndTagWholeFilesOtherwise) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        SearchMatch match;
        std::optional<std::pair<double, double>> range;
    };
    // A range is kept when both ends are finite, the start is not negative and the end lies after
    // the start. Anything else still yields a selection, but one without an interval, so the tag
    // applies to the whole file and the match is not lost.
    const Case cases[] = {
        {"3 to 9.5", row("/m/a.mov", {{3, 9.5}}), {{3, 9.5}}},
        {"zero length", row("/m/a.mov", {{12, 12}}), std::nullopt},
        {"no hit", row("/m/a.mov"), std::nullopt},
        {"negative start", row("/m/a.mov", {{-1, 2}}), std::nullopt},
        {"start after end", row("/m/a.mov", {{5, 2}}), std::nullopt},
        {"not a number", row("/m/a.mov", {{nan, 2}}), std::nullopt},
        {"infinite end", row("/m/a.mov", {{1, inf}}), std::nullopt},
        {"negative zero", row("/m/a.mov", {{-0.0, 1}}), {{0, 1}}},
    };
    for (const Case& c : cases) {
        const auto selections = searchTagSelections({c.match});
        ASSERT_EQ(selections.size(), 1u) << c.what;
        EXPECT_EQ(selections[0].url, "/m/a.mov") << c.what;
        const auto& interval = selections[0].extent.interval();
        ASSERT_EQ(interval.has_value(), c.range.has_value()) << c.what;
        // A whole-file selection has no interval, and the checks below would dereference an empty
        // optional.
        if (!c.range) continue;
        EXPECT_EQ(interval->startSeconds(), c.range->first) << c.what;
        // Negative zero compares equal to zero, so the equality check above cannot notice it. Only
        // the sign bit shows that -0.0 was normalised.
        EXPECT_FALSE(std::signbit(interval->startSeconds())) << c.what;
        EXPECT_EQ(interval->endSeconds(), c.range->second) << c.what;
    }
    EXPECT_TRUE(searchTagSelections({}).empty());
}

TEST(SearchSelectionStatusTest, StatusRowAndOutcomeFollowTheServiceAndTheBar) {
    using Kind = SearchSelectionStatusRow::Kind;
    struct RowCase {
        const char* what;
        SearchExportStatus status;
        SearchSelectionStatusRow row;
    };
    // Each expected row holds the kind, the text, the cancel button's title and whether that
    // button is enabled. A running export takes precedence over a merge preparation, and
    // cancelling changes only the button while the progress text stays.
    const RowCase rows[] = {
        {"idle", {}, {Kind::actions, "", "", true}},
        {"exporting without a text", {.exporting = true}, {Kind::exporting, "Exporting\u2026", "Cancel Export", true}},
        {"exporting with the service's text", {.exporting = true, .progressText = "Exporting 2 of 3"},
         {Kind::exporting, "Exporting 2 of 3", "Cancel Export", true}},
        {"cancelling", {.exporting = true, .cancelling = true},
         {Kind::exporting, "Exporting\u2026", "Cancelling\u2026", false}},
        {"the export wins over a merge preparation", {.exporting = true, .mergePreparation = "Preparing"},
         {Kind::exporting, "Exporting\u2026", "Cancel Export", true}},
        {"preparing a merge", {.mergePreparation = "Preparing 2 files"}, {Kind::preparingMerge, "Preparing 2 files", "Cancel", true}},
    };
    for (const RowCase& c : rows) EXPECT_EQ(searchSelectionStatusRow(c.status), c.row) << c.what;

    struct OutcomeCase {
        const char* what;
        SearchExportStatus status;
        bool shows;
        std::optional<SearchExportOutcome> outcome;
    };
    // An outcome needs three things: the bar asked for the export, the export is no longer
    // running, and there is an output or a note. The failure flag comes from the note's wording
    // regardless of case, so "FAILED" sets it while "Saved to Exports." does not.
    const OutcomeCase outcomes[] = {
        {"one output", {.outputs = {"/o/a.mp4"}}, true, SearchExportOutcome{"Show 1 saved file in File Manager", {}, false}},
        {"two outputs and a note", {.outputs = {"/o/a.mp4", "/o/b.mp4"}, .note = "Saved to Exports."}, true,
         SearchExportOutcome{"Show 2 saved files in File Manager", "Saved to Exports.", false}},
        {"only a note, a failure in any case", {.note = "Export FAILED: no audio"}, true,
         SearchExportOutcome{std::nullopt, "Export FAILED: no audio", true}},
        {"not asked for by the bar", {.outputs = {"/o/a.mp4"}}, false, std::nullopt},
        {"still exporting", {.exporting = true, .outputs = {"/o/a.mp4"}}, true, std::nullopt},
        {"nothing to show", {}, true, std::nullopt},
    };
    for (const OutcomeCase& c : outcomes) EXPECT_EQ(searchExportOutcome(c.status, c.shows), c.outcome) << c.what;
}

TEST(SearchSelectionOptionsTest, PaddingTextAndModeDescriptions) {
    // The stepper shows one decimal even for whole numbers, unlike the destination key, where 0
    // and 5 are written bare.
    EXPECT_EQ(paddingStepperText(0.5), "0.5s");
    EXPECT_EQ(paddingStepperText(0), "0.0s");
    EXPECT_EQ(paddingStepperText(5), "5.0s");
    // Only one telling word of each description is checked, so the rest of the sentence can be
    // reworded without touching this test.
    EXPECT_NE(std::string(clipExportModeDescription(ClipExportMode::original)).find("keyframe"), std::string::npos);
    EXPECT_NE(std::string(clipExportModeDescription(ClipExportMode::webPlayback)).find("H.264"), std::string::npos);
}

}  // namespace search_selection_actions_test
}  // namespace tovrin
