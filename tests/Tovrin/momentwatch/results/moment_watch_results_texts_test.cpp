/*
 * Checks the wording and small decisions behind the results view: which content state to show,
 * status and sidebar texts, selection and collapse rules, the selection bar and export arguments.
 * The functions take a live state or plain values and return values, so each case compares input
 * with output and needs no widget. Where several conditions hold at once, the tables fix which one
 * wins. Several functions accept a null state, and its answer is checked too.
 */
#include "tests/Tovrin/momentwatch/results/results_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace tovrin::test::results;
using C = MomentWatchContentState;
using F = MomentWatchFreshness;
using V = MomentWatchCoverage;

// Unavailable scopes come first, then an error, but the error takes over only when there are no
// Moments to show. A missing summary means the search is still going on, so the state is finding,
// whereas a summary of zeros means it is done, so the state is empty.
TEST(MomentWatchResultsTextsTest, ContentStatesInRuleOrder) {
    const std::optional<MomentWatchExactSummary> none;
    const struct {
        const char* what;
        F freshness;
        V coverage;
        std::optional<MomentWatchExactSummary> summary;
        bool sortedEmpty, filteredEmpty;
        C state;
    } cases[] = {
        {"unavailable scopes win over matches", F::current(), V::unavailable(), {{1, 1, 1}}, false, false, C::scopesUnavailable},
        {"unavailable scopes win over an error", F::error("x"), V::unavailable(), none, true, true, C::scopesUnavailable},
        {"error without Moments", F::error("Failed.\n\nCode: TVR-WAT-0003"), V::available(), {{0, 0, 0}}, true, true, C::error},
        {"error with Moments keeps them", F::error("x"), V::available(), {{1, 1, 1}}, false, false, C::results},
        {"refreshing without Moments", F::refreshing(), V::available(), {{0, 0, 0}}, true, true, C::finding},
        {"stale with a summary", F::stale(), V::available(), {{0, 0, 0}}, true, true, C::empty},
        {"rebuilding with a summary", F::rebuilding(), V::partial(1, 2), {{0, 0, 0}}, true, true, C::empty},
        {"stale without a summary", F::stale(), V::available(), none, true, true, C::finding},
        {"the search hides every source", F::current(), V::available(), {{1, 1, 1}}, false, true, C::noSourceMatches},
        {"results", F::current(), V::partial(1, 3), {{1, 1, 1}}, false, false, C::results},
    };
    // The state holds no Moments in any row, even where results is expected. The two flags passed
    // in decide that, not the state's own list.
    for (const auto& c : cases) {
        const auto state = liveState({}, c.freshness, c.coverage, c.summary);
        EXPECT_EQ(momentWatchContentState(&state, c.sortedEmpty, c.filteredEmpty), c.state) << c.what;
    }
    EXPECT_EQ(momentWatchContentState(nullptr, true, true), C::unavailable);

    // The message has a blank line and a code in it, so any trimming or rewriting on the way to
    // the description would show.
    const auto failed = liveState({}, F::error("The Moment Watch could not be refreshed.\n\nCode: TVR-WAT-0003"));
    const auto error = momentWatchStateText(C::error, &failed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title, "Moment Watch Error");
    EXPECT_EQ(error->description, failed.freshness.message);  // verbatim
    EXPECT_EQ(momentWatchStateText(C::unavailable, nullptr)->description, std::nullopt);
    // With results there is no text at all, because the Moments themselves fill the view.
    EXPECT_FALSE(momentWatchStateText(C::results, &failed));
}

// A rule counts as a tag rule when it compiles, has a tag clause and has no bare word. Name and
// path clauses may stand beside the tag: tag:Launch name:interview path:talks still counts, while
// tag:Launch budget does not.
TEST(MomentWatchResultsTextsTest, EmptyViewSaysTagsOnlyForPureTagRules) {
    const struct {
        const char* query;
        bool tagRule;
    } cases[] = {
        {"tag:Launch", true},
        {"tag:Launch OR tag:\"Q3 plan\"", true},
        {"tag:Launch name:interview path:talks", true},
        {"tag:Launch budget", false},  // a transcript term
        {"name:interview", false},     // no tag clause
        {"budget", false},
        {"tag:Launch AND (", false},   // does not compile
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isMomentWatchTagRule(c.query), c.tagRule) << c.query;
        const auto state = liveState({}, F::current(), V::available(), MomentWatchExactSummary{}, c.query);
        const auto text = momentWatchStateText(C::empty, &state);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->title, c.tagRule ? "No tagged results" : "No Moments") << c.query;
        // The identifier is the same for both titles, so code that looks the view up by it need
        // not know the kind of rule.
        EXPECT_EQ(text->identifier, "moment-watch.empty-state");
    }
}

// The summary is given as matches, Moments, files, but the line names Moments first: {12000, 1500,
// 30} reads 1500 Moments from 12000 matches in 30 files. Numbers are not grouped and 1 still takes
// the plural. Without a summary the line says it is calculating.
TEST(MomentWatchResultsTextsTest, StatusLineByCoverageAndSummary) {
    const struct {
        V coverage;
        std::optional<MomentWatchExactSummary> summary;
        const char* line;
    } cases[] = {
        {V::available(), std::nullopt, "Calculating exact Moments \u00B7 2 active scopes"},
        {V::partial(1, 2), MomentWatchExactSummary{1, 1, 1}, "1 Moments from 1 matches in 1 files \u00B7 1 of 2 scopes active"},
        {V::unavailable(), MomentWatchExactSummary{12000, 1500, 30},
         "1500 Moments from 12000 matches in 30 files \u00B7 0 of 2 scopes active"},
    };
    for (const auto& c : cases) EXPECT_EQ(momentWatchStatusLine(liveState({}, F::current(), c.coverage, c.summary)), c.line);
}

// Freshness outranks coverage in the status: refreshing with unavailable scopes reads Refreshing,
// and rebuilding with partial scopes reads Rebuilding. Coverage is named only when the state is
// current. Calculating appears only when there is no summary and nothing else to report.
TEST(MomentWatchResultsTextsTest, SidebarPresentationOfFreshnessCoverageAndSummary) {
    const std::optional<MomentWatchExactSummary> none;
    // The count shown is the middle number, so {40, 12, 3} gives 12. The zero summary is a known
    // count and shows 0, unlike a missing one, which shows a dash.
    const MomentWatchExactSummary one{1, 1, 1}, many{40, 12, 3}, zero{};
    // The label joins the count and the status with commas and leaves the status out when there is
    // none. The error row shows that the message never reaches the sidebar, only the word Error.
    struct Expected {
        std::string count;
        std::optional<std::string> status;
        bool progress;
        std::string label;
    };
    const struct {
        F freshness;
        V coverage;
        std::optional<MomentWatchExactSummary> summary;
        Expected expected;
    } cases[] = {
        {F::current(), V::available(), many, {"12", std::nullopt, false, "Moment Watch, Interviews, 12 Moments"}},
        {F::current(), V::available(), none,
         {"\u2013", "Calculating", false, "Moment Watch, Interviews, Count calculating, Calculating"}},
        {F::current(), V::partial(1, 2), one, {"1", "Partial scope", false, "Moment Watch, Interviews, 1 Moment, Partial scope"}},
        {F::current(), V::unavailable(), zero, {"0", "Unavailable", false, "Moment Watch, Interviews, 0 Moments, Unavailable"}},
        {F::stale(), V::available(), many, {"12", "Stale", false, "Moment Watch, Interviews, 12 Moments, Stale"}},
        {F::refreshing(), V::unavailable(), none,
         {"\u2013", "Refreshing", true, "Moment Watch, Interviews, Count calculating, Refreshing"}},
        {F::rebuilding(), V::partial(0, 1), one, {"1", "Rebuilding", true, "Moment Watch, Interviews, 1 Moment, Rebuilding"}},
        {F::error("anything at all"), V::available(), many, {"12", "Error", false, "Moment Watch, Interviews, 12 Moments, Error"}},
    };
    for (const auto& c : cases) {
        const MomentWatchSidebarPresentation p(liveState({}, c.freshness, c.coverage, c.summary));
        EXPECT_EQ(p.countText, c.expected.count) << c.expected.label;
        EXPECT_EQ(p.statusText, c.expected.status) << c.expected.label;
        EXPECT_EQ(p.showsProgress, c.expected.progress) << c.expected.label;
        EXPECT_EQ(p.accessibilityLabel, c.expected.label);
    }
}

// Only exactly 1 is singular, so 0 takes the plural. The selected part is left out when no second
// number is passed. The select-all title does not adapt and says 1 Moments.
TEST(MomentWatchResultsTextsTest, CountTextsSingularAndPlural) {
    EXPECT_EQ(momentCountText(1), "1 Moment");
    EXPECT_EQ(momentCountText(0), "0 Moments");
    EXPECT_EQ(momentCountText(1, 1), "1 Moment \u00B7 1 selected");
    EXPECT_EQ(momentCountText(12000, 3), "12000 Moments \u00B7 3 selected");
    EXPECT_EQ(momentSelectionTitle(1), "1 Moment selected");
    EXPECT_EQ(momentSelectionTitle(2), "2 Moments selected");
    EXPECT_EQ(selectAllMomentsTitle(1), "Select all 1 Moments");
}

TEST(MomentWatchResultsTextsTest, SelectionDetailSumsTheExactRanges) {
    EXPECT_EQ(momentSelectionDetail({}), "Select only video or audio Moments to export");
    // The range from 1 to 8.5 lasts 7.5 seconds and shows as 00:07, so the fraction is cut off,
    // not rounded up.
    EXPECT_EQ(momentSelectionDetail({{"/m/a.mov", {{1, 8.5}}}}), "1 exact range \u00B7 00:07");
    // 30 + 40 + 3600 seconds, and a reversed range counts as 0.
    EXPECT_EQ(momentSelectionDetail({{"/m/a.mov", {{0, 30}, {50, 90}}}, {"/m/b.mp3", {{0, 3600}, {10, 5}}}}),
              "4 exact ranges \u00B7 01:01:10");
}

// The search hides b, so collapsing all collects only a and c. Expanding returns an empty set,
// which also opens sources that the search hides at the moment.
TEST(MomentWatchResultsTextsTest, CollapseAllTouchesOnlyShownSourcesAndExpandAllClearsAll) {
    const auto groups = MomentWatchPresentation::sourceGroups(
        {moment("/m/a.mov", 0, 1), moment("/m/b.mov", 0, 1), moment("/m/c.mov", 0, 1)});
    const auto shown = MomentWatchPresentation::filterSourceGroups(groups, "NOT b");
    EXPECT_EQ(sourcesAfterCollapseAll(shown, true), (std::set<std::string>{"/m/a.mov", "/m/c.mov"}));
    EXPECT_TRUE(sourcesAfterCollapseAll(shown, false).empty());
    EXPECT_EQ(sourcePaths(groups).size(), 3u);
}

// Ids no longer in the sorted list leave the selection, and the middle value is cleared if its
// Moment is gone. The last value, the focus, falls back to the first sorted Moment instead: with
// {b, a} that is b. Falling back does not select that Moment, and with no Moments there is no
// focus.
TEST(MomentWatchResultsTextsTest, ReconcileKeepsWhatIsStillShown) {
    const auto a = moment("/m/a.mov", 0, 1), b = moment("/m/b.mov", 0, 1), gone = moment("/m/gone.mov", 0, 1);
    const struct {
        const char* what;
        MomentSelectionValues before;
        std::vector<MomentMatch> sorted;
        MomentSelectionValues after;
    } cases[] = {
        {"kept", {{a.id(), b.id()}, a.id(), b.id()}, {a, b}, {{a.id(), b.id()}, a.id(), b.id()}},
        {"gone leave", {{a.id(), gone.id()}, gone.id(), gone.id()}, {a, b}, {{a.id()}, std::nullopt, a.id()}},
        {"nothing focused focuses the first", {{}, std::nullopt, std::nullopt}, {b, a}, {{}, std::nullopt, b.id()}},
        {"no Moments", {{a.id()}, a.id(), a.id()}, {}, {{}, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(reconciledMomentSelection(c.sorted, c.before), c.after) << c.what;
}

TEST(MomentWatchResultsTextsTest, SourceGroupTexts) {
    using S = MomentSourceSelectionState;
    EXPECT_STREQ(sourceSelectionSymbol(S::none), "square");
    EXPECT_STREQ(sourceSelectionSymbol(S::partial), "minus.square.fill");
    EXPECT_STREQ(sourceSelectionSymbol(S::all), "checkmark.square.fill");
    // Only a full selection offers to clear. A partial one offers to select all and names the
    // group's total, 3, not the number still missing.
    EXPECT_EQ(sourceSelectionHelp(S::all, "/m/a/Talk.mov", 1), "Clear selected Moments from Talk.mov");
    EXPECT_EQ(sourceSelectionHelp(S::none, "/m/a/Talk.mov", 1), "Select all 1 Moments from Talk.mov");
    EXPECT_EQ(sourceSelectionHelp(S::partial, "/m/a/Talk.mov", 3), "Select all 3 Moments from Talk.mov");

    // The first row is both unreachable and exporting, and the text about reconnecting wins. The
    // number of Moments matters only when neither stands in the way: 1 offers an export, 3 offer a
    // merge.
    const struct {
        bool available, exporting;
        std::size_t count;
        const char* help;
    } actions[] = {
        {false, true, 1, "Reconnect this source and refresh the Moment Watch before exporting"},
        {true, true, 1, "Another export is running. Open Jobs to view or cancel it."},
        {true, false, 1, "Export this exact Moment from Talk.mov"},
        {true, false, 3, "Merge all 3 exact Moments from Talk.mov into one video"},
    };
    for (const auto& c : actions) EXPECT_EQ(sourceActionHelp(c.available, c.exporting, "/m/a/Talk.mov", c.count), c.help);
}

TEST(MomentWatchResultsTextsTest, CollapseAndAvailabilityPerWatch) {
    // The collapsed sources are kept in a map from watch id to paths, so the state's own id
    // decides which entry is read or changed.
    auto state = liveState({moment("/m/a.mov", 0, 1)});
    state.unreachableMediaPaths = {"/m/offline.mov"};
    const Uuid other = *Uuid::parse("99999999-2222-3333-4444-555555555555");
    CollapsedMomentSources collapsed{{other, {"/m/a.mov"}}};
    // The same path collapsed in another watch leaves this one expanded.
    EXPECT_TRUE(isSourceExpanded(&state, collapsed, "/m/a.mov"));
    // Toggling returns a new map and leaves its argument as it was, so the result has to be
    // assigned. The entry of the other watch must come through unchanged.
    collapsed = toggledSourceExpansion(&state, collapsed, "/m/a.mov");
    EXPECT_FALSE(isSourceExpanded(&state, collapsed, "/m/a.mov"));
    EXPECT_EQ(collapsed.at(other), (std::set<std::string>{"/m/a.mov"}));
    collapsed = toggledSourceExpansion(&state, collapsed, "/m/a.mov");
    EXPECT_TRUE(isSourceExpanded(&state, collapsed, "/m/a.mov"));
    // Without a state everything is expanded and available, and toggling does nothing.
    EXPECT_TRUE(isSourceExpanded(nullptr, {{state.definition.id(), {"/m/a.mov"}}}, "/m/a.mov"));
    EXPECT_EQ(toggledSourceExpansion(nullptr, {}, "/m/a.mov"), CollapsedMomentSources{});
    // A source is unavailable only if its path is listed as unreachable. The path need not belong
    // to any Moment of the state.
    EXPECT_FALSE(isSourceAvailable(&state, "/m/offline.mov"));
    EXPECT_TRUE(isSourceAvailable(&state, "/m/a.mov"));
    EXPECT_TRUE(isSourceAvailable(nullptr, "/m/offline.mov"));
}

TEST(MomentWatchResultsTextsTest, SelectionBarRows) {
    // Marks disabled buttons in the text so one comparison covers titles, order and enabled state.
    // The last button has an empty title and is recognised by its accessibility text instead.
    const auto titles = [](const std::vector<MomentBarButton>& row) {
        std::vector<std::string> out;
        for (const auto& b : row) out.push_back(b.title + (b.enabled ? "" : " (disabled)"));
        return out;
    };
    // One video Moment.
    MomentSelectionBar bar = momentSelectionBar({1, 1});
    EXPECT_EQ(titles(bar.full), (std::vector<std::string>{"Play Selected", "Export 1 Moment", "Merge\u2026", ""}));
    // The compact row holds the same buttons in the same order; only the export title loses its
    // number.
    EXPECT_EQ(titles(bar.compact), (std::vector<std::string>{"Play Selected", "Export", "Merge\u2026", ""}));
    // One Moment from one video is described as one video, while 4 from 3 and 0 from 0 are
    // described as a supercut. The number is followed by the plural even for 1.
    EXPECT_EQ(bar.full[2].help, "Review 1 selected Moments, then merge them into one video");
    EXPECT_EQ(bar.full[2].identifier, "moments.compileSelection");
    EXPECT_EQ(bar.full[3].accessibility, "Export Options");
    // Four Moments from three videos.
    bar = momentSelectionBar({4, 3});
    EXPECT_EQ(bar.full[1].title, "Export 4 Moments");
    EXPECT_EQ(bar.full[2].help, "Review 4 selected Moments, then merge them into one supercut");
    // Only images: Merge… stays enabled; only documents: both disabled, Play never.
    bar = momentSelectionBar({0, 0, true});
    EXPECT_EQ(titles(bar.full), (std::vector<std::string>{"Play Selected", "Export 0 Moments (disabled)", "Merge\u2026", ""}));
    EXPECT_EQ(bar.full[2].help, "Review 0 selected Moments, then merge them into one supercut");
    bar = momentSelectionBar({0, 0, false});
    EXPECT_EQ(titles(bar.full),
              (std::vector<std::string>{"Play Selected", "Export 0 Moments (disabled)", "Merge\u2026 (disabled)", ""}));

    // All the conditions for a result line are set together with a running export, so its absence
    // shows that the running export takes precedence.
    MomentBarInputs exporting{2, 1};
    exporting.isExporting = true;
    exporting.showsExportResult = true;
    exporting.lastOutputCount = 2;
    bar = momentSelectionBar(exporting);
    EXPECT_TRUE(bar.showsProgress);
    // No progress text has been supplied yet, so a default is shown; a supplied text replaces it
    // further down.
    EXPECT_EQ(bar.progressText, "Exporting\u2026");
    EXPECT_EQ(bar.cancel.title, "Cancel Export");
    EXPECT_FALSE(bar.savedFileCount);  // no result line while one runs
    exporting.isCancelling = true;
    exporting.progressText = "Exporting 2 of 3";
    bar = momentSelectionBar(exporting);
    EXPECT_EQ(bar.progressText, "Exporting 2 of 3");
    // While cancelling the button stays in place but is disabled and has no help or identifier, so
    // it cannot be pressed twice.
    EXPECT_EQ(bar.cancel, (MomentBarButton{"Cancelling\u2026", false, {}, {}, {}}));

    // The count and the note are already there, but showsExportResult is still false, so nothing
    // is reported. Setting that flag is the only change before the result appears.
    MomentBarInputs done{2, 1};
    done.lastOutputCount = 2;
    done.lastNote = "Saved beside the sources.";
    EXPECT_FALSE(momentSelectionBar(done).savedFileCount);  // only after an export from the bar
    done.showsExportResult = true;
    EXPECT_EQ(momentSelectionBar(done).savedFileCount, 2u);
    EXPECT_EQ(momentSelectionBar(done).note, "Saved beside the sources.");
}

TEST(MomentWatchResultsTextsTest, ExportsAlwaysPassPaddingZeroAndAltAsksForTheDestination) {
    ClipExportOptions options;
    // A value other than 0, so the 0 expected below can only come from ignoring this option. The
    // mode and the sidecar setting are passed on unchanged.
    options.paddingSeconds = 2;
    options.mode = ClipExportMode::original;
    options.writesSidecar = true;
    EXPECT_EQ(watchExportArguments(options, Qt::NoModifier), (WatchExportArguments{ClipExportMode::original, true, false, false, 0}));
    // Shift is held as well, so Alt has to be tested as one flag among several and not by
    // comparing the whole set of modifiers.
    EXPECT_EQ(watchExportArguments(options, Qt::AltModifier | Qt::ShiftModifier).forceAsk, true);
    EXPECT_EQ(watchExportArguments(options, Qt::ControlModifier).forceAsk, false);
}

}  // namespace
}  // namespace tovrin
