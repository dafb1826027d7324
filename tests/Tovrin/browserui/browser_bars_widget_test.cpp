// The selection action bar and the tag filter bar on the offscreen platform
// over a real state, found by identifier: each enabled action's call, the
// refusal on a disabled Merge…, Alt and the menu asking for a destination,
// the preparation row and its Cancel, the enrichment per selection turn, the
// last chip's removal in the column, and Escape through the window.
#include "Tovrin/browserui/browser_content_widget.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_selection_action_bar_widget.h"
#include "Tovrin/browserui/browser_tag_filter_bar_widget.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/mediaviewers/viewerhost_ui/window_escape_monitor.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_browser_bar_calls.h"
#include "tests/support/widget_harness.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

// Runs the two bars over real application state and checks the calls they make and what they show.
// `list()` comes first, because `select()` and `filterByTag()` look names up in the loaded
// listing. `bar()` then builds the action bar on first use and brings it up to date on each later
// use. Calls are recorded as JSON and reach the state only if `m_forward` is set. Names are read
// back without `prioritizeSelectedEnrichment`, which follows selection changes and would blur what
// a click did.
std::vector<std::string> callNames(const std::vector<Json>& calls) {
    std::vector<std::string> names;
    for (const Json& call : calls)
        if (call.at("call") != "prioritizeSelectedEnrichment") names.push_back(call.at("call").get<std::string>());
    return names;
}

class BrowserBarsTest : public ::testing::Test {
protected:
    // The tests compare exact texts and click at fixed points, so font and locale are settled
    // before any widget exists.
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_folder = m_temporary.folder.path() / "Harbour";
        std::filesystem::create_directories(m_folder);
    }

    AppStateAreas& state() { return *m_temporary.state; }

    // The dot decides the kind: "Day one" becomes a folder, "Notes.md" a file. Each file holds its
    // own name, so none is empty.
    void list(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (name.find('.') == std::string::npos) std::filesystem::create_directories(m_folder / name);
            else std::ofstream(m_folder / name) << name;
        }
        state().locationsDestination().setCurrentFolder(m_folder);
        auto loaded = state().browserListing().loadFolder(m_folder);
        // Loading finishes through the event loop, so events must run while waiting. A failed
        // assertion here leaves only this helper, not the calling test.
        ASSERT_TRUE(test::runEventsUntil([&] { return loaded.isFinished(); }));
    }

    // Searches the filtered items, so a file that the tag filter hides counts as not listed. A
    // miss records a failure and hands back an empty item, which lets the caller run on.
    const FileItem& listed(const std::string& name) {
        for (const FileItem& item : state().browserListing().filteredItems())
            if (item.displayName == name) return item;
        ADD_FAILURE() << "not listed: " << name;
        // Static because the function returns a reference, which has to outlive the call.
        static const FileItem none;
        return none;
    }

    // Needs at least one name, since `front()` on an empty list is undefined. The set forgets the
    // order given; the first name also becomes the single selected item.
    void select(const std::vector<std::string>& names) {
        std::set<std::filesystem::path> ids;
        for (const std::string& name : names) ids.insert(listed(name).id);
        state().browserSelection().setSelectedItemIDs(ids);
        state().browserSelection().setSelectedItemID(listed(names.front()).id);
    }

    // Tags two files (or fewer) of the listing with one tag, filtering by it.
    Uuid filterByTag(const std::string& tagName, const std::vector<std::string>& files) {
        // A new id per call keeps tags apart even when two share a name.
        const Uuid id = Uuid::random();
        std::map<std::string, FolderItemTags> tags;
        // Tags are keyed by the file's full path, taken from the listing before the filter narrows
        // it.
        for (const std::string& name : files) {
            FolderItemTags fileTags;
            fileTags.wholeFile = {tagName};
            fileTags.tagIDs = {id};
            tags[listed(name).url.string()] = fileTags;
        }
        state().tags().setFolderTags(tags);
        // The summary goes in before the filter, so the id already has a name and a file count
        // when the filter refers to it.
        state().tags().setFolderTagSummaries({{id, tagName, static_cast<std::int64_t>(files.size()), 0}});
        state().tags().setBrowserTagFilter({id});
        // Events run until the listing has as many rows as files were tagged, so later steps work
        // on the filtered rows.
        EXPECT_TRUE(
            test::runEventsUntil([&] { return state().browserListing().filteredItems().size() == files.size(); }));
        return id;
    }

    // Created on first use, so a test can still set `m_forward` beforehand; the recorder receives
    // it once, and a later change would have no effect. The flush on every call applies state
    // changes that are still waiting.
    BrowserSelectionActionBarWidget& bar() {
        if (!m_bar) {
            m_bar = std::make_unique<BrowserSelectionActionBarWidget>(browserBarsModels(state()));
            m_bar->setCalls(std::make_shared<test::RecordingBrowserBarCalls>(m_calls, m_forward));
            m_bar->resize(820, 80);
            m_bar->show();
        }
        m_bar->flush();
        return *m_bar;
    }

    // Goes through `bar()`, so the bar exists and is up to date before the search.
    QAbstractButton* button(const char* identifier) { return test::find<QAbstractButton>(&bar(), identifier); }

    // Declared first and so destroyed last: the bar works on models of this state.
    test::TemporaryAppState m_temporary;
    std::filesystem::path m_folder;
    // The recorder writes into this list, so it stands before `m_bar` and outlives it.
    std::vector<Json> m_calls;
    std::shared_ptr<BrowserBarCalls> m_forward;  // none: recorded only
    std::unique_ptr<BrowserSelectionActionBarWidget> m_bar;
};

TEST_F(BrowserBarsTest, EachEnabledActionRecordsItsCall) {
    list({"Ferry.mp4", "Harbour walk.mp4", "Notes.md"});
    select({"Ferry.mp4", "Harbour walk.mp4"});
    EXPECT_EQ(bar().bar()->title(), "2 items selected");
    const char* order[] = {BrowserSelectionBarID::open, BrowserSelectionBarID::transcribeOnce,
                           InteractionID::Browser::mergeSelectedVideos, BrowserSelectionBarID::moveToTrash,
                           BrowserSelectionBarID::clear};
    // Clear can stand among the clicks because nothing is forwarded: the state keeps its selection
    // and the buttons stay enabled.
    for (const char* identifier : order) {
        QAbstractButton* control = button(identifier);
        ASSERT_NE(control, nullptr) << identifier;
        EXPECT_TRUE(control->isEnabled()) << identifier;
        // The merge button's left part: its right edge opens the menu.
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(6, control->height() / 2));
    }
    EXPECT_EQ(callNames(m_calls), (std::vector<std::string>{"activateSelectedItem", "transcribeItems", "prepareMerge",
                                                            "requestBatchMoveToTrash", "clearSelection"}));
    const auto merge = std::find_if(m_calls.begin(), m_calls.end(), [](const Json& c) { return c.at("call") == "prepareMerge"; });
    // The items arrive as the two selected names in listing order, without the unselected
    // "Notes.md".
    EXPECT_EQ(merge->at("items"), Json({"Ferry.mp4", "Harbour walk.mp4"}));
    EXPECT_EQ(merge->at("forceAsk"), false);
}

TEST_F(BrowserBarsTest, DisabledControlsClickToNothingAndExplainThemselves) {
    list({"Day one", "Ferry.mp4", "Notes.md"});
    // One folder in the selection is enough to disable both Merge and Move to Trash.
    select({"Ferry.mp4", "Day one"});
    auto* merge = test::find<QToolButton>(&bar(), InteractionID::Browser::mergeSelectedVideos);
    ASSERT_NE(merge, nullptr);
    const QString refusal = QStringLiteral("Select files only; folders cannot be merged.");
    EXPECT_FALSE(merge->isEnabled());
    EXPECT_EQ(merge->parentWidget()->toolTip(), refusal) << "the holder carries what the disabled button cannot";
    EXPECT_EQ(button(BrowserSelectionBarID::moveToTrash)->parentWidget()->toolTip(),
              "Show folders in the file manager to delete them there");

    // A hover over the disabled button shows the holder's help.
    QTest::mouseMove(merge, QPoint(6, merge->height() / 2));
    // Qt shows a tooltip only after a delay, so the event loop has to run until it appears.
    EXPECT_TRUE(test::runEventsUntil([&] { return QToolTip::isVisible() && QToolTip::text() == refusal; }));
    // Hidden again so that the tooltip does not stay up for what follows.
    QToolTip::hideText();

    // Qt emits no click from a disabled button, and `trigger()` does nothing on a disabled action,
    // so neither route may leave a call.
    QTest::mouseClick(merge, Qt::LeftButton, Qt::NoModifier, QPoint(6, merge->height() / 2));
    m_bar->mergeAskAction()->trigger();
    EXPECT_TRUE(callNames(m_calls).empty());
    EXPECT_FALSE(m_bar->mergeAskAction()->isEnabled());
}

TEST_F(BrowserBarsTest, AltAtTheClickAndTheMenuBothAskForTheDestination) {
    list({"Ferry.mp4", "Room tone.wav"});
    select({"Ferry.mp4", "Room tone.wav"});
    auto* merge = test::find<QToolButton>(&bar(), InteractionID::Browser::mergeSelectedVideos);
    ASSERT_NE(merge, nullptr);
    // While Merge is enabled its help sits on the button itself, unlike the refusal, which the
    // holder carries.
    EXPECT_EQ(merge->toolTip(), "Review and arrange the selected media in displayed order");
    // Three routes in turn: a plain click gives `forceAsk` false, a click with Alt gives true, and
    // the menu action gives true without any key.
    QTest::mouseClick(merge, Qt::LeftButton, Qt::NoModifier, QPoint(6, merge->height() / 2));
    QTest::mouseClick(merge, Qt::LeftButton, Qt::AltModifier, QPoint(6, merge->height() / 2));
    m_bar->mergeAskAction()->trigger();
    std::vector<bool> forceAsk;
    for (const Json& call : m_calls)
        if (call.at("call") == "prepareMerge") forceAsk.push_back(call.at("forceAsk").get<bool>());
    EXPECT_EQ(forceAsk, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(m_bar->mergeAskAction()->text(), QString::fromUtf8("Merge and Choose Destination\u2026"));
}

TEST_F(BrowserBarsTest, APreparationShowsItsMessageAndCancelBringsMergeBack) {
    // Must come before the first `bar()`, which passes it to the recorder. With it set, Cancel
    // really changes the state.
    m_forward = std::make_shared<AppStateBrowserBarCalls>(browserBarsModels(state()));
    list({"Ferry.mp4", "Harbour walk.mp4"});
    select({"Ferry.mp4", "Harbour walk.mp4"});
    state().merge().setMergePreparationMessage(MergeState::mergePreparationText(false, 2));
    // Both pointers are used again after the cancel, so the bar has to hide and show these widgets
    // and not rebuild them.
    auto* message = test::find<QLabel>(&bar(), InteractionID::Browser::mergePreparation);
    auto* merge = test::find<QToolButton>(&bar(), InteractionID::Browser::mergeSelectedVideos);
    ASSERT_TRUE(message && merge);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text().toStdString(), MergeState::mergePreparationText(false, 2));
    EXPECT_FALSE(merge->isVisible());

    // The click passes through the recorder to the real calls, which clear the message in the
    // state.
    test::click(&bar(), BrowserSelectionBarID::cancelMergePreparation);
    EXPECT_EQ(state().merge().mergePreparationMessage(), std::nullopt);
    // Called only for its flush, which brings the bar in line with the cleared message.
    bar();
    EXPECT_TRUE(merge->isVisible());
    EXPECT_FALSE(message->isVisible());
}

// Records the selection each prioritising call saw, then lets the state act.
class SelectionAtCall final : public BrowserBarCalls {
public:
    explicit SelectionAtCall(AppStateAreas& state) : m_state(state), m_real(browserBarsModels(state)) {}
    // The selection is noted before the call is passed on, so the record holds what was selected
    // at that moment.
    void prioritizeSelectedEnrichment(std::size_t limit) override {
        seen.push_back(m_state.browserSelection().selectedItemIDs());
        limits.push_back(limit);
        m_real.prioritizeSelectedEnrichment(limit);
    }
    // This test clicks no buttons, so the remaining calls are left empty.
    void activateSelectedItem() override {}
    void transcribeItems(const std::vector<FileItem>&) override {}
    void prepareMerge(const std::vector<FileItem>&, bool) override {}
    void cancelMergePreparation() override {}
    void requestBatchMoveToTrash() override {}
    void clearSelection() override {}
    void setLastErrorMessage(const std::string&) override {}
    void showTaggedMoments() override {}
    void showTaggedFiles() override {}
    void toggleBrowserTagFilter(const Uuid&) override {}
    void clearTagFilter() override {}

    std::vector<std::set<std::filesystem::path>> seen;
    std::vector<std::size_t> limits;

private:
    AppStateAreas& m_state;
    AppStateBrowserBarCalls m_real;
};

TEST_F(BrowserBarsTest, SelectionChangesInOneTurnPrioritiseOnlyTheLastAndHidingStops) {
    // Nothing is read from disk: the listing gets its items from the snapshot built below.
    const std::filesystem::path folder = "/m/Unplugged";
    state().locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
    state().locationsDestination().setCurrentFolder(folder);
    FolderSnapshot snapshot{folder, {}};
    // Names run from clip100 to clip139. The equal number of digits makes name order the same as
    // number order.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "clip" + std::to_string(100 + i) + ".mp4";
        snapshot.items.push_back(FileItem::placeholder(folder / name, name, false, MediaKind::video, false, std::nullopt));
    }
    state().browserListing().setFolderSnapshot(snapshot);
    // Takes the half-open range, so `ids(5, 35)` is 30 items, from clip105 to clip134.
    const auto ids = [&](int from, int to) {
        std::set<std::filesystem::path> chosen;
        for (int i = from; i < to; ++i) chosen.insert(snapshot.items[static_cast<std::size_t>(i)].id);
        return chosen;
    };
    auto calls = std::make_shared<SelectionAtCall>(state());
    BrowserSelectionActionBarWidget widget(browserBarsModels(state()));
    widget.setCalls(calls);
    widget.show();
    // Showing the widget may already have made a call, so counting starts here. `limits` is not
    // cleared, which is why it is read from the back.
    calls->seen.clear();

    // Three selections without returning to the event loop; the bar must act once, on the last.
    state().browserSelection().setSelectedItemIDs(ids(0, 2));
    state().browserSelection().setSelectedItemIDs(ids(2, 5));
    state().browserSelection().setSelectedItemIDs(ids(5, 35));
    widget.flush();  // what the next turn runs
    ASSERT_EQ(calls->seen.size(), 1U);
    EXPECT_EQ(calls->seen[0], ids(5, 35));
    EXPECT_EQ(calls->limits.back(), 24U);
    const std::set<std::filesystem::path>& taken = state().browserListing().prioritizedEnrichmentIDs();
    // 30 items are selected and the limit is 24, so the state takes 24 of them.
    EXPECT_EQ(taken.size(), 24U);
    // `std::includes` needs both ranges sorted, which `std::set` guarantees.
    EXPECT_TRUE(std::includes(calls->seen[0].begin(), calls->seen[0].end(), taken.begin(), taken.end()));

    widget.hide();
    state().browserSelection().setSelectedItemIDs(ids(35, 40));
    widget.flush();
    // The event loop runs as well as the flush, so a call queued for the next turn would be seen
    // too.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls->seen.size(), 1U) << "no calls while hidden";
    widget.show();
    // No flush comes between, so the call has to be made by showing itself.
    EXPECT_EQ(calls->seen.size(), 2U) << "showing again prioritises the selection it shows";
}

TEST_F(BrowserBarsTest, RemovingTheLastChipEmptiesTheFilterAndTheColumnDropsTheBar) {
    list({"Ferry.mp4", "Quay.png", "Notes.md"});
    filterByTag("Road Trip", {"Ferry.mp4"});
    BrowserContentWidget column(state());
    column.resize(900, 600);
    column.show();
    column.flush();
    BrowserTagFilterBarWidget* tagBar = column.tagFilterBar();
    // The tag bar has its own pending update, so flushing the column is followed by flushing the
    // bar.
    tagBar->flush();
    ASSERT_TRUE(tagBar->isVisible());
    EXPECT_EQ(tagBar->shown().summary, "Showing files tagged");
    EXPECT_EQ(tagBar->shown().fileCount, "1 file");
    EXPECT_TRUE(tagBar->picker()->isVisible()) << "a tagged video offers its Moments";

    // The chip's identifier carries the tag name in lower case: "Road Trip" is found as "road
    // trip".
    auto* chip = test::find<UserTagChip>(&column, "browser.tagFilter.road trip");
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(chip->removeButton(), nullptr);
    EXPECT_EQ(chip->removeButton()->toolTip(), "Stop filtering by Road Trip");
    test::click(chip->removeButton());
    // No recording calls were set on this column, so the chip's click acts on the real state.
    EXPECT_TRUE(state().tags().browserTagFilter().empty());
    // The bar's visibility follows the state only after the column updates. The bar is hidden and
    // not deleted, so `tagBar` can still be asked.
    column.flush();
    EXPECT_FALSE(tagBar->isVisible());
}

TEST_F(BrowserBarsTest, APickerClickAsksTheStateAndTheCheckFollowsIt) {
    list({"Ferry.mp4", "Quay.png"});
    filterByTag("Road Trip", {"Ferry.mp4", "Quay.png"});
    std::vector<Json> calls;
    BrowserTagFilterBarWidget tagBar(browserBarsModels(state()));
    // Without a second argument nothing is forwarded, so the clicks leave the tag state as it was.
    tagBar.setCalls(std::make_shared<test::RecordingBrowserBarCalls>(calls));
    tagBar.resize(760, 34);
    tagBar.show();
    tagBar.flush();
    const auto segments = tagBar.picker()->findChildren<QToolButton*>();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(tagBar.shown().summary, "Showing files tagged");
    EXPECT_EQ(tagBar.shown().fileCount, "2 files");
    test::click(segments[1]);  // Moments, recorded only: the state still shows files
    EXPECT_EQ(callNames(calls), std::vector<std::string>{"showTaggedMoments"});
    // A checkable button would mark itself when clicked. The check must follow the state instead,
    // which still shows files.
    EXPECT_TRUE(segments[0]->isChecked());
    EXPECT_FALSE(segments[1]->isChecked());
    test::click(&tagBar, InteractionID::TagFilter::clear);
    // `calls` keeps growing, so the earlier Moments click is expected in front of the clear.
    EXPECT_EQ(callNames(calls), (std::vector<std::string>{"showTaggedMoments", "clearTagFilter"}));
}

TEST_F(BrowserBarsTest, WithTwoSelectedTheFirstEscapeClearsTheSelectionAndTheSecondTheFilter) {
    list({"Ferry.mp4", "Quay.png", "Notes.md"});
    filterByTag("Road Trip", {"Ferry.mp4", "Quay.png"});
    select({"Ferry.mp4", "Quay.png"});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Neither the column nor the monitor is deleted by hand: adding to the layout makes the window
    // the column's parent, and the monitor is given it directly.
    auto* column = new BrowserContentWidget(state());
    layout->addWidget(column);
    new WindowEscapeMonitor(state(), &window);
    window.resize(900, 600);
    // The window has to be active before the keys are sent.
    ASSERT_TRUE(test::showActive(&window));
    column->flush();
    ASSERT_TRUE(column->selectionActionBar()->isVisible());
    EXPECT_TRUE(column->selectionActionBar()->shown().trash.enabled);

    // The key goes to the window and not to the column, so it is the monitor that has to handle
    // it.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(state().browserSelection().selectedItemIDs().empty());
    // One Escape undoes one thing: the selection is gone while the filter still holds its tag.
    EXPECT_EQ(state().tags().browserTagFilter().size(), 1U);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(state().tags().browserTagFilter().empty());
    column->flush();
    EXPECT_FALSE(column->tagFilterBar()->isVisible());
}

}  // namespace
}  // namespace tovrin
