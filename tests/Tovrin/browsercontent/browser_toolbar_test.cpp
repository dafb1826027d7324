// The browser toolbar's row over snapshots: tiers, disabled rules, the
// search button and criteria, the chip, and the search expansion's state
// machine on a fake clock.
#include "Tovrin/browsercontent/browser_toolbar.h"
#include "Tovrin/browsercontent/toolbar_search_expansion.h"

#include "tests/support/fake_delay_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Tier = AppPaneLayoutTier;
using Slot = BrowserToolbarMenuSlot;

// Baseline for the folder cases. Only the tier is set; the rest keeps the snapshot's defaults,
// which the tests below rely on: a directory destination, scope all, no visual search controller
// and Ctrl+F as the shortcut text.
BrowserToolbarSnapshot folder(Tier tier = Tier::wide) {
    BrowserToolbarSnapshot s;
    s.tier = tier;
    return s;
}

// The destination is held in two separate flags, so both must be flipped. Setting only the second
// would describe a folder and Moment Watch at once.
BrowserToolbarSnapshot momentWatch(Tier tier = Tier::wide) {
    BrowserToolbarSnapshot s = folder(tier);
    s.isDirectoryDestination = false;
    s.isMomentWatchDestination = true;
    return s;
}

TEST(BrowserToolbarRow, TiersAndExpansionLayOutTheRow) {
    // One expected row for a tier and an expansion state. The fields from mode to leadingSpacing
    // describe the leading part (spacing and the search fields aside) and are compared only when
    // leading is true, so the expanded cases leave them empty or zero.
    struct Case {
        Tier tier;
        bool expanded;
        bool leading;
        BrowserModeControlKind mode;
        std::optional<int> pickerWidth;
        std::vector<Slot> filterAndSort;
        bool presented;
        BrowserSearchAreaWidths widths;
        int spacing;
        int leadingSpacing;
        bool collapse, searchButton;
    };
    // Collapsed, each tier has its own layout, and minimum is the only one that hides the search
    // area and offers a button for it. Expanded, the tier no longer matters: the last three cases
    // expect the same row, with widths 0 and 520, spacing 8, no leading part and a collapse
    // control.
    const std::vector<Case> cases = {
        {Tier::wide, false, true, BrowserModeControlKind::segmentedPicker, 260, {Slot::wideFilter, Slot::wideSort}, true,
         {220, 220}, 10, 8, false, false},
        {Tier::compact, false, true, BrowserModeControlKind::segmentedPicker, 180,
         {Slot::compactFilter, Slot::compactSort}, true, {110, 160}, 8, 8, false, false},
        {Tier::minimum, false, true, BrowserModeControlKind::compactMenu, std::nullopt,
         {Slot::compactFilter, Slot::compactSort}, false, {0, std::nullopt}, 6, 4, false, true},
        {Tier::wide, true, false, {}, {}, {}, true, {0, 520}, 8, 0, true, false},
        {Tier::compact, true, false, {}, {}, {}, true, {0, 520}, 8, 0, true, false},
        {Tier::minimum, true, false, {}, {}, {}, true, {0, 520}, 8, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.tier)) + (c.expanded ? " expanded" : " collapsed"));
        const BrowserToolbarRow row = browserToolbarRow(folder(c.tier), c.expanded);
        EXPECT_EQ(row.spacing, c.spacing);
        // An assertion that ends the test here, since the block below dereferences the leading
        // part.
        ASSERT_EQ(row.leading.has_value(), c.leading);
        // The mode control is never lost: it sits in the leading part while collapsed and moves to
        // this menu when the search expands and the leading part goes away.
        EXPECT_EQ(row.expandedModeMenu.has_value(), c.expanded);
        if (c.leading) {
            EXPECT_EQ(row.leading->modeControl, c.mode);
            EXPECT_EQ(row.leading->modePickerMaximumWidth, c.pickerWidth);
            EXPECT_EQ(row.leading->filterAndSort, c.filterAndSort);
            EXPECT_EQ(row.leading->spacing, c.leadingSpacing);
            EXPECT_EQ(row.leading->mode.identifier, "browser.mode");
        }
        EXPECT_EQ(row.search.presented, c.presented);
        EXPECT_EQ(row.search.widths, c.widths);
        EXPECT_EQ(row.collapseSearch.has_value(), c.collapse);
        EXPECT_EQ(row.searchButton.has_value(), c.searchButton);
    }
}

TEST(BrowserToolbarRow, ActiveCriteriaIgnoreBlankTextAndCountAReferenceOnlyInImages) {
    // The flag is the expected answer of hasActiveSearchCriteria() and also decides the tint, the
    // clear control and the tooltip expected of the row's button.
    struct Case {
        const char* name;
        BrowserToolbarSnapshot s;
        bool active;
    };
    // Starts from the minimum tier because that is where a collapsed row has a search button to
    // check. A change may also replace the whole snapshot, as the Moment Watch cases do; they pass
    // the minimum tier again for the same reason.
    const auto with = [](auto change) {
        BrowserToolbarSnapshot s = folder(Tier::minimum);
        change(s);
        return s;
    };
    // Text counts once something is left after blanks and line breaks are ignored, so "  harbour "
    // is active. A visual reference counts only with the images scope. Moment Watch looks at
    // momentSourceSearchText alone, so "browser text" left in the folder's field does not mark its
    // button.
    const std::vector<Case> cases = {
        {"empty", folder(), false},
        {"spaces and line breaks", with([](auto& s) { s.searchText = " \n\t \r\n"; }), false},
        {"text", with([](auto& s) { s.searchText = "  harbour "; }), true},
        {"reference in images", with([](auto& s) {
             s.searchScope = SearchScope::images;
             s.hasVisualSearch = true;
             s.visualReference = "/m/Cover.png";
         }), true},
        {"reference outside images", with([](auto& s) {
             s.searchScope = SearchScope::folder;
             s.hasVisualSearch = true;
             s.visualReference = "/m/Cover.png";
         }), false},
        {"images without a reference", with([](auto& s) {
             s.searchScope = SearchScope::images;
             s.hasVisualSearch = true;
         }), false},
        {"Moment Watch reads its own text", with([](auto& s) {
             s = momentWatch(Tier::minimum);
             s.searchText = "browser text";
         }), false},
        {"Moment Watch source text", with([](auto& s) {
             s = momentWatch(Tier::minimum);
             s.momentSourceSearchText = "budget";
         }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasActiveSearchCriteria(c.s), c.active);
        // Built collapsed, because an expanded row has no search button.
        const BrowserToolbarRow row = browserToolbarRow(c.s, false);
        // Only the "empty" case uses the wide tier. Its criteria are checked above, but its row
        // has no search button, so the assertion below would fail on it.
        if (c.s.tier != Tier::minimum) continue;
        ASSERT_TRUE(row.searchButton);
        EXPECT_EQ(row.searchButtonTint, c.active ? BrowserSearchButtonTint::accent : BrowserSearchButtonTint::primaryText);
        // Clearing is offered exactly when there is something to clear.
        EXPECT_EQ(row.clearSearch.has_value(), c.active);
        if (c.active) {
            // While a search is active this text takes the place of the tooltip that names the
            // scope, which the next test covers through browserSearchButtonTooltip().
            EXPECT_EQ(row.searchButton->tooltip, "Search is active; open it to review or change the query");
        }
    }
}

TEST(BrowserToolbarRow, SearchButtonTooltipNamesTheScopeAndTheShortcut) {
    // The wording is not the enumerator's name in two cases: folder reads "File Names" and images
    // reads "Visual". The shortcut comes from the snapshot's default text.
    const std::vector<std::pair<SearchScope, std::string>> cases = {
        {SearchScope::all, "Search All (Ctrl+F)"},
        {SearchScope::folder, "Search File Names (Ctrl+F)"},
        {SearchScope::tags, "Search Tags (Ctrl+F)"},
        {SearchScope::transcripts, "Search Transcripts (Ctrl+F)"},
        {SearchScope::images, "Search Visual (Ctrl+F)"},
    };
    for (const auto& [scope, tooltip] : cases) {
        BrowserToolbarSnapshot s = folder(Tier::minimum);
        s.searchScope = scope;
        EXPECT_EQ(browserSearchButtonTooltip(s), tooltip);
    }
    // The scope is left at its default here, yet the tooltip does not read "Search All": Moment
    // Watch has its own wording whatever the scope. The changed shortcut shows that the text in
    // brackets is taken from the snapshot and not fixed.
    BrowserToolbarSnapshot watch = momentWatch(Tier::minimum);
    watch.findShortcutText = "Ctrl+Shift+F";  // whatever the shortcut table shows
    EXPECT_EQ(browserSearchButtonTooltip(watch), "Search sources (Ctrl+Shift+F)");
}

TEST(BrowserToolbarRow, DisabledRulesFollowTheDestinationTheViewerAndTheSelection) {
    // The first five flags are copied into the snapshot. The last three are the expected enabled
    // states, where navigation stands for both the up and the refresh control.
    struct Case {
        const char* name;
        bool browsing, folder, watch, loading, multiple;
        bool search, navigation, mode;
    };
    // Each control has its own rule. Navigation needs a directory destination that is not loading.
    // Mode is disabled by a multiple selection or by having no destination. Search needs browsing
    // and a destination, so an open viewer disables search alone while navigation and mode stay
    // enabled.
    const std::vector<Case> cases = {
        {"folder", true, true, false, false, false, true, true, true},
        {"folder loading", true, true, false, true, false, true, false, true},
        {"two selected", true, true, false, false, true, true, true, false},
        {"Moment Watch", true, false, true, false, false, true, false, true},
        {"Moment Watch, several Moments", true, false, true, false, true, true, false, false},
        {"no destination", true, false, false, false, false, false, false, false},
        {"a viewer open", false, true, false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rules must not depend on the layout. Wide shows the search area and minimum shows
        // the button in its place, and both have to carry the same enabled state.
        for (Tier tier : {Tier::wide, Tier::minimum}) {
            BrowserToolbarSnapshot s = folder(tier);
            s.browsing = c.browsing;
            s.isDirectoryDestination = c.folder;
            s.isMomentWatchDestination = c.watch;
            s.isLoadingFolder = c.loading;
            s.hasMultipleSelection = c.multiple;
            const BrowserToolbarRow row = browserToolbarRow(s, false);
            EXPECT_EQ(row.search.enabled, c.search);
            EXPECT_EQ(row.leading->up.enabled, c.navigation);
            EXPECT_EQ(row.leading->refresh.enabled, c.navigation);
            EXPECT_EQ(row.leading->mode.enabled, c.mode);
            // The same snapshot is laid out expanded, so the mode menu that replaces the leading
            // control is held to the same rule.
            EXPECT_EQ(browserToolbarRow(s, true).expandedModeMenu->enabled, c.mode);
            if (tier == Tier::minimum) { EXPECT_EQ(row.searchButton->enabled, c.search); }
        }
    }
}

TEST(BrowserToolbarRow, TrashEnrichmentAndFolderIntelligenceAppearOnlyWhereTheyApply) {
    // The first five fields after the name are inputs and the last three are what the leading part
    // should show. The file count covers files only, so a selection made of folders is written as
    // 0.
    struct Case {
        const char* name;
        Tier tier;
        bool browsing, watch;
        std::int64_t files;
        bool canTrash, enriching;
        bool trash;
        BrowserEnrichmentIndicator enrichment;
        bool intelligence;
    };
    // Trash needs all of these at once: browsing, a destination other than Moment Watch, at least
    // one selected file and permission to move it. Each of the four cases after the first breaks
    // one of them. The last three vary only the tier: the enrichment indicator has a wide and a
    // compact form and disappears at minimum, while folder intelligence stays.
    const std::vector<Case> cases = {
        {"three files", Tier::wide, true, false, 3, true, false, true, BrowserEnrichmentIndicator::none, true},
        {"only folders selected", Tier::wide, true, false, 0, true, false, false, BrowserEnrichmentIndicator::none, true},
        {"a request pending", Tier::wide, true, false, 1, false, false, false, BrowserEnrichmentIndicator::none, true},
        {"a viewer open", Tier::wide, false, false, 1, true, false, false, BrowserEnrichmentIndicator::none, false},
        {"Moment Watch", Tier::wide, true, true, 1, true, false, false, BrowserEnrichmentIndicator::none, false},
        {"enriching wide", Tier::wide, true, false, 0, false, true, false, BrowserEnrichmentIndicator::wide, true},
        {"enriching compact", Tier::compact, true, false, 0, false, true, false, BrowserEnrichmentIndicator::compact, true},
        {"enriching minimum", Tier::minimum, true, false, 0, false, true, false, BrowserEnrichmentIndicator::none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserToolbarSnapshot s = c.watch ? momentWatch(c.tier) : folder(c.tier);
        s.browsing = c.browsing;
        s.selectedFileItemCount = c.files;
        s.canMoveToTrash = c.canTrash;
        s.isEnrichingMetadata = c.enriching;
        s.metadataEnrichmentStatus = c.enriching ? "Preparing Size sort" : "";
        // Taken by value, because the row is a temporary that is gone at the end of this
        // statement.
        const auto leading = *browserToolbarRow(s, false).leading;
        EXPECT_EQ(leading.trash.has_value(), c.trash);
        if (c.trash) { EXPECT_EQ(leading.trash->tooltip, "Move to Trash"); }
        EXPECT_EQ(leading.enrichment, c.enrichment);
        // The progress element follows the indicator and not the enriching flag. In the minimum
        // case metadata is being enriched, yet both are absent.
        EXPECT_EQ(leading.metadataProgress.has_value(), c.enrichment != BrowserEnrichmentIndicator::none);
        if (leading.metadataProgress) {
            EXPECT_EQ(leading.metadataProgress->tooltip, "Preparing Size sort");
            EXPECT_EQ(leading.metadataProgress->identifier, "browser.metadata-progress");
        }
        EXPECT_EQ(leading.folderIntelligence, c.intelligence);
    }
}

TEST(BrowserToolbarRow, SearchAreaOffersScopesChipAndActivityByDestination) {
    // One snapshot is changed step by step through the folder checks, so their order matters: the
    // reference set for the chip is still there when the scope and the controller change.
    BrowserToolbarSnapshot s = folder();
    EXPECT_EQ(browserToolbarRow(s, false).search.scopes,
              (std::vector<SearchScope>{SearchScope::all, SearchScope::folder, SearchScope::tags, SearchScope::transcripts}));
    s.hasVisualSearch = true;
    // A controller adds images as a fifth scope after the other four, which keep their places.
    EXPECT_EQ(browserToolbarRow(s, false).search.scopes.back(), SearchScope::images);
    EXPECT_EQ(browserToolbarRow(s, false).search.scopes.size(), 5u);

    // The chip: images, a controller and a reference, all three.
    s.visualReference = "/media/Shoot/A very long reference name from the northern breakwater.png";
    // The controller and the reference are both set by now; only the scope is still at its
    // default.
    EXPECT_FALSE(browserToolbarRow(s, false).search.chip) << "scope all";
    s.searchScope = SearchScope::images;
    const auto chip = browserToolbarRow(s, false).search.chip;
    ASSERT_TRUE(chip);
    // The title is the last component of the reference's path, passed on at full length. The row
    // does not shorten a long name.
    EXPECT_EQ(chip->title, "A very long reference name from the northern breakwater.png");
    EXPECT_EQ(chip->tooltip, "Reference used to find visually similar media");
    EXPECT_EQ(chip->identifier, "browser.visual-search.query-chip");
    s.hasVisualSearch = false;
    // The scope and the reference are unchanged since the chip was found above, so the missing
    // controller alone removes it.
    EXPECT_FALSE(browserToolbarRow(s, false).search.chip) << "no controller";

    s.searchScope = SearchScope::transcripts;
    // An optional bool with three meanings: empty when there is no activity display, false when it
    // is there but idle, true when a search runs. An empty optional does not equal false, so this
    // also proves that the value is present.
    EXPECT_EQ(browserToolbarRow(s, false).search.transcriptActivity, false);
    s.isTranscriptSearchActive = true;
    EXPECT_EQ(browserToolbarRow(s, false).search.transcriptActivity, true);
    EXPECT_FALSE(browserToolbarRow(folder(), false).search.transcriptActivity);

    BrowserToolbarSnapshot watch = momentWatch();
    // The transcripts scope is set on purpose. In a folder it would give an activity value, and
    // Moment Watch must ignore it.
    watch.searchScope = SearchScope::transcripts;
    const auto area = browserToolbarRow(watch, false).search;
    EXPECT_EQ(area.prompt, "Search sources");
    EXPECT_FALSE(area.showsScopeMenu);
    EXPECT_FALSE(area.transcriptActivity);
    EXPECT_FALSE(browserToolbarRow(folder(), false).search.prompt);
}

// ---- The expansion's state machine

struct Step {
    // The kind picks one call on the machine or one change to the test's own variables. It also
    // decides how value is read; kinds that need none pass 0.
    enum Kind { focus, blur, advance, button, collapse, request, tier, activate } kind;
    std::int64_t value = 0;  // milliseconds, a request number, or a tier
    // The state expected after the step has run, not before it.
    bool expanded;
    bool focused;
};

// Plays the steps in order on one expansion and one fake clock, and compares the state after each
// step. A failure is reported with the name of the run and the step's number, counted from 1.
void run(Tier startTier, bool active, const std::vector<Step>& steps, const char* name) {
    SCOPED_TRACE(name);
    auto clock = std::make_shared<test::FakeDelayTimer>();
    Tier tier = startTier;
    std::int64_t acknowledged = 0;
    // The conditions are captured by reference, so the machine sees the tier as it is when it asks
    // and a tier step takes effect without a call. The captured variables are declared before the
    // expansion and so outlive it.
    ToolbarSearchExpansion expansion(clock, [&] { return ToolbarCollapseConditions{tier, active}; });
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++index));
        switch (step.kind) {
        case Step::focus: expansion.fieldDidFocus(); break;
        case Step::blur: expansion.fieldDidBlur(); break;
        case Step::advance: clock->advance(std::chrono::milliseconds(step.value)); break;
        // The result must be true in each run that uses this step, both from a collapsed search
        // and from one already open with a collapse pending.
        case Step::button: EXPECT_TRUE(expansion.expandSearch()); break;
        case Step::collapse: expansion.collapseSearch(); break;
        case Step::request: expansion.focusRequestDidChange(step.value, acknowledged); break;
        // Changes only what the conditions closure will return. The machine is not told, so
        // nothing may change at this step.
        case Step::tier: tier = static_cast<Tier>(step.value); break;
        case Step::activate: acknowledged = step.value; break;  // the field served that request
        }
        EXPECT_EQ(expansion.expanded(), step.expanded);
        EXPECT_EQ(expansion.focused(), step.focused);
        // None of the step kinds may turn this on, so it is checked after every one instead of
        // being a column in the tables.
        EXPECT_FALSE(expansion.auxiliaryActive());
    }
}

TEST(ToolbarSearchExpansion, WideAndCompactCollapseAfterTheDelayEvenWithAQuery) {
    // The four combinations share the same expectations: at these tiers a query does not hold the
    // search open.
    for (Tier t : {Tier::wide, Tier::compact}) {
        for (bool active : {false, true}) {
            // The delay is 180 ms. At 179 the search is still open, and the one further
            // millisecond collapses it.
            run(t, active,
                {{Step::focus, 0, true, true},
                 {Step::blur, 0, true, false},
                 {Step::advance, 179, true, false},
                 {Step::advance, 1, false, false}},
                "blur then wait");
            // The second focus comes 100 ms into the delay and cancels it. The 500 ms that follow
            // run far past the old deadline without a collapse.
            run(t, active,
                {{Step::focus, 0, true, true},
                 {Step::blur, 0, true, false},
                 {Step::advance, 100, true, false},
                 {Step::focus, 0, true, true},
                 {Step::advance, 500, true, true}},
                "refocused within the delay");
            // The first blur at 0 would collapse at 180 and the second at 100 moves that to 280.
            // At 200 the search is still open, and the last 80 ms reach 280.
            run(t, active,
                {{Step::focus, 0, true, true},
                 {Step::blur, 0, true, false},
                 {Step::advance, 100, true, false},
                 {Step::focus, 0, true, true},
                 {Step::blur, 0, true, false},
                 {Step::advance, 100, true, false},  // the first blur's time has passed: it was replaced
                 {Step::advance, 80, false, false}},
                "a second blur restarts the delay");
            // An explicit collapse skips the delay and drops the focus with it, and nothing
            // reopens the search later.
            run(t, active,
                {{Step::focus, 0, true, true}, {Step::collapse, 0, false, false}, {Step::advance, 500, false, false}},
                "Collapse Search at once");
        }
    }
}

TEST(ToolbarSearchExpansion, MinimumTierKeepsAnActiveSearchOpen) {
    // The button opens the search without claiming focus; that turns true only when the field
    // reports it. With a query active, even 1000 ms after the blur the search stays open, but the
    // explicit collapse still closes it.
    run(Tier::minimum, true,
        {{Step::button, 0, true, false},
         {Step::focus, 0, true, true},
         {Step::blur, 0, true, false},
         {Step::advance, 1000, true, false},
         {Step::collapse, 0, false, false}},
        "active query");
    // Without a query the minimum tier collapses after the same 180 ms as the others.
    run(Tier::minimum, false,
        {{Step::button, 0, true, false},
         {Step::focus, 0, true, true},
         {Step::blur, 0, true, false},
         {Step::advance, 180, false, false}},
        "no query");
    // The search is already expanded when the button is pressed, so the visible state does not
    // change at that step. Only the long wait afterwards shows that the pending collapse is gone.
    run(Tier::minimum, false,
        {{Step::focus, 0, true, true},
         {Step::blur, 0, true, false},
         {Step::button, 0, true, false},  // the button cancels the pending collapse
         {Step::advance, 1000, true, false}},
        "search button cancels the collapse");
}

TEST(ToolbarSearchExpansion, FocusRequestsExpandUnlessAlreadyAcknowledged) {
    // Request 1 differs from the acknowledged 0, so the search expands, again without focus.
    // Acknowledging it afterwards does not collapse it.
    run(Tier::minimum, false,
        {{Step::request, 1, true, false}, {Step::activate, 1, true, false}, {Step::focus, 0, true, true}},
        "a new request");
    // The acknowledgement must come first here: request 3 then equals it and has been served
    // already, so it must not open the search.
    run(Tier::minimum, false,
        {{Step::activate, 3, false, false}, {Step::request, 3, false, false}},
        "equal to the acknowledged one");
}

TEST(ToolbarSearchExpansion, TierChangeAloneChangesNothingButTheCollapseReadsTheNewTier) {
    // At the wide tier this blur would lead to a collapse. The tier is minimum by the time the
    // delay ends and the query is active, so the search stays open.
    run(Tier::wide, true,
        {{Step::focus, 0, true, true},
         {Step::tier, static_cast<std::int64_t>(Tier::minimum), true, true},
         {Step::blur, 0, true, false},
         {Step::advance, 180, true, false}},
        "wide to minimum while focused, active query");
    // The blur happens at minimum, where the active query would keep the search open. Because it
    // does collapse, the tier must be read when the delay ends and not when it starts.
    run(Tier::minimum, true,
        {{Step::focus, 0, true, true},
         {Step::blur, 0, true, false},
         {Step::tier, static_cast<std::int64_t>(Tier::compact), true, false},
         {Step::advance, 180, false, false}},
        "minimum to compact during the delay");
}

TEST(ToolbarSearchExpansion, AStaleSleepThatFiresAnywayDoesNothing) {
    // A timer that ignores stops: only the generation keeps the old sleep out.
    struct DeafTimer final : DelayTimer {
        // Callbacks in the order the sleeps were asked for. No time passes in this timer: the test
        // fires each one by hand, and may fire one whose sleep was cancelled.
        std::vector<std::function<void()>> fires;
        void sleep(std::chrono::milliseconds, std::stop_token, std::function<void()> fire) override {
            fires.push_back(std::move(fire));
        }
    };
    auto timer = std::make_shared<DeafTimer>();
    ToolbarSearchExpansion expansion(timer, [] { return ToolbarCollapseConditions{}; });
    expansion.fieldDidFocus();
    expansion.fieldDidBlur();  // sleep 1
    expansion.fieldDidFocus();
    expansion.fieldDidBlur();  // sleep 2 replaces it
    // Both sleeps must have been handed over before the calls by index below.
    ASSERT_EQ(timer->fires.size(), 2u);
    timer->fires[0]();
    EXPECT_TRUE(expansion.expanded()) << "the replaced sleep collapsed the search";
    // The stale callback must leave the pending flag alone too, since the second sleep is still
    // waiting to collapse the search.
    EXPECT_TRUE(expansion.isCollapsePending());
    // This is the current sleep, so the same kind of callback now collapses the search and ends
    // the pending state.
    timer->fires[1]();
    EXPECT_FALSE(expansion.expanded());
    EXPECT_FALSE(expansion.isCollapsePending());
}

}  // namespace
}  // namespace tovrin
