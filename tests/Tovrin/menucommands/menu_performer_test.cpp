/*
 * Runs menu operations against a real temporary application state and checks what they change
 * there. A test names an item by its path, such as "File/Open…"; the menu model turns the path and
 * the current state into an operation, and a performer carries it out. Effects that would leave
 * the state, such as opening a file elsewhere or showing settings, go to hooks that only record
 * the call. Some results arrive through the event loop, so those tests pump events until the state
 * shows them. The last test skips the model and hands operations straight to the performer.
 */
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/menucommands/menucommands.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>

namespace tovrin {
namespace {

// The operations run on a real state, with the window's hooks recorded.
class MenuPerformerTest : public ::testing::Test {
protected:
    MenuPerformerTest() {
        m_hooks.openExternal = [this](const std::filesystem::path& url, ExternalOpenSource source) {
            m_opened.emplace_back(url, source);
        };
        m_hooks.openSettings = [this] { ++m_settings; };
        // An empty m_choice stands for a dialog the user cancelled.
        m_hooks.chooseFileOrFolder = [this] { return m_choice; };
    }

    AppStateAreas& state() { return *m_state.state; }
    // Reads the state afresh at each call, so the answer follows earlier operations. It is empty
    // when the item is not enabled.
    std::optional<MenuOperation> triggered(const char* path) {
        return MenuModel::trigger(path, MenuState::of(state()), MenuFocus{});
    }
    // The fatal assertion leaves only this helper: after a disabled item the test fails but its
    // body runs on. The performer is built anew each time, so a hook changed between two runs
    // counts from the next one.
    void run(const char* path) {
        const auto operation = triggered(path);
        ASSERT_TRUE(operation) << path << " is not enabled";
        MenuPerformer(state(), m_hooks).perform(*operation);
    }
    std::filesystem::path folder(const char* name) {
        const auto made = m_state.folder.path() / name;
        std::filesystem::create_directories(made);
        return made;
    }

    test::TemporaryAppState m_state;
    MenuPerformer::Hooks m_hooks;
    std::optional<std::filesystem::path> m_choice;
    std::vector<std::pair<std::filesystem::path, ExternalOpenSource>> m_opened;
    int m_settings = 0;
};

TEST_F(MenuPerformerTest, OpenBrowsesAFolderAndHandsAFileToTheOutsideRoad) {
    const auto clips = folder("Clips");
    m_choice = clips;
    run("File/Open…");
    // The new folder may show only after events have run, hence the wait instead of a direct
    // comparison.
    ASSERT_TRUE(test::runEventsUntil([&] { return state().locationsDestination().currentFolder() == clips; }));
    EXPECT_TRUE(m_opened.empty());

    const auto file = clips / "notes.txt";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the menu opens it.
    std::ofstream(file) << "a note";
    // A path with "." and ".." is standardised first.
    m_choice = clips / "." / ".." / "Clips" / "notes.txt";
    run("File/Open…");
    ASSERT_EQ(m_opened.size(), 1U);
    // In Clips/./../Clips/notes.txt the "." drops out and "Clips/.." cancels, which leaves
    // Clips/notes.txt under the same parent.
    EXPECT_EQ(m_opened[0].first, file);
    EXPECT_EQ(m_opened[0].second, ExternalOpenSource::openPanel);

    // A cancelled dialog opens nothing.
    m_choice.reset();
    run("File/Open…");
    EXPECT_EQ(m_opened.size(), 1U);
}

TEST_F(MenuPerformerTest, ARecentFolderThatIsGoneOpensNothingAndSaysSo) {
    const auto gone = folder("Gone");
    // Noted while the folder still exists and removed afterwards, so the menu goes on offering an
    // entry whose target is gone.
    state().locationsPlaces().noteRecentLocation(gone);
    std::filesystem::remove(gone);
    const std::filesystem::path before = state().locationsDestination().currentFolder();
    m_hooks.openExternal = nullptr;  // the state's own road
    run("File/Open Recent/Gone");
    ASSERT_TRUE(test::runEventsUntil([&] { return state().desktop().lastErrorMessage().has_value(); }));
    EXPECT_NE(state().desktop().lastErrorMessage()->find("could not be found"), std::string::npos);
    EXPECT_EQ(state().locationsDestination().currentFolder(), before);
}

TEST_F(MenuPerformerTest, ClearMenuEmptiesTheRecentsButTheMenuCopyWaitsForTheMenuToClose) {
    state().locationsPlaces().noteRecentLocation(folder("A"));
    state().locationsPlaces().beginMenuTracking();
    run("File/Open Recent/Clear Menu");
    EXPECT_TRUE(state().locationsPlaces().recentLocations().empty());
    // Between beginMenuTracking and endMenuTracking the list behind the menu keeps its old entry,
    // although the real list is already empty. This keeps an open menu from changing under the
    // pointer.
    EXPECT_EQ(state().locationsPlaces().commandRecentLocations().size(), 1U);
    state().locationsPlaces().endMenuTracking();
    EXPECT_TRUE(state().locationsPlaces().commandRecentLocations().empty());
    EXPECT_FALSE(MenuModel::find(MenuModel::menus(MenuState::of(state()), {}), "File/Open Recent/Clear Menu"));
}

TEST_F(MenuPerformerTest, FavouritesLibraryAndSupportPanelFollowTheirItems) {
    run("File/Add to Favorites");
    EXPECT_TRUE(state().locationsPlaces().isFavorite(state().locationsDestination().currentFolder()));
    EXPECT_TRUE(triggered("File/Remove from Favorites"));
    run("File/Remove from Favorites");
    EXPECT_FALSE(state().locationsPlaces().isFavorite(state().locationsDestination().currentFolder()));

    const auto shown = state().window().sidebarVisibility();
    // The starting visibility is not assumed: the item's title depends on it, and the wrong title
    // would not be found.
    run(shown == SidebarVisibility::hidden ? "View/Show Library" : "View/Hide Library");
    EXPECT_NE(state().window().sidebarVisibility(), shown);

    // Starts on another panel, so that finding support selected later proves the command chose it.
    state().window().setSelectedSettingsPanel(SettingsPanel::output);
    run("Help/Report a Problem…");
    EXPECT_EQ(state().window().selectedSettingsPanel(), SettingsPanel::support);
    EXPECT_EQ(m_settings, 1);
}

// New Moment Watch opens the builder the sidebar's Add Moment Watch opens:
// create mode, an empty rule whatever the search field holds, and a request
// of its own each time, so choosing it again shows the builder afresh.
TEST_F(MenuPerformerTest, NewMomentWatchOpensAnEmptyBuilderEachTimeFromTheBrowserAViewerOrAWatch) {
    // A search text is set so that an empty initialQuery shows the builder ignored it, not that
    // there was nothing to take.
    state().search().setSearchText("budget review");
    std::optional<Uuid> previous;
    for (const ViewerMode mode : {ViewerMode::browser, ViewerMode::video, ViewerMode::document}) {
        SCOPED_TRACE(static_cast<int>(mode));
        state().browserPresentation().setViewerMode(mode);
        run("Moment Watch/New Moment Watch…");
        const auto& shown = state().watches().momentWatchBuilderPresentation();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->mode, MomentWatchBuilderMode::create());
        EXPECT_FALSE(shown->initialQuery);
        // On the first pass previous is empty and differs from whatever id is shown; from the
        // second pass on this compares two real requests.
        EXPECT_NE(shown->id, previous);
        previous = shown->id;
    }
}

TEST_F(MenuPerformerTest, OperationsWhoseConditionNoLongerHoldsDoNothing) {
    // Made while the browser showed, run after nothing changed that allows them.
    const std::pair<MenuOperationKind, const char*> stale[] = {
        {MenuOperationKind::goBackFromViewer, "back"},
        {MenuOperationKind::moveToChosenFolder, "move"},
        {MenuOperationKind::rename, "rename"},
        {MenuOperationKind::newMomentWatchFromSearch, "watch"},
        {MenuOperationKind::toggleImageImmersive, "play mode"},
        {MenuOperationKind::stepFrames, "frames"},
    };
    for (const auto& [kind, name] : stale) {
        // Built by hand instead of through triggered(), which would refuse a disabled item. Only
        // the performer's own check of the condition is left to stop it.
        MenuOperation operation{kind, {}, std::nullopt, std::nullopt, 1, 0};
        MenuPerformer(state(), m_hooks).perform(operation);
        EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser) << name;
        EXPECT_FALSE(state().watches().momentWatchBuilderPresentation()) << name;
        EXPECT_FALSE(state().fileActions().pendingTrashRequest()) << name;
    }
}

}  // namespace
}  // namespace tovrin
