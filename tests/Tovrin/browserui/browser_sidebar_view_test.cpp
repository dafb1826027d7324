// The library sidebar on real widgets: sections found by identifier and
// present only with their lists, folded by mouse and by keyboard into the
// state's flags, a favourite and a location opened, a favourite dragged into
// a new order and saved, the path pop-up's choices, and the Moment Watches
// section's rows, actions and complete new orders.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browserui/browser_sidebar_view.h"
#include "Tovrin/browserui/folder_path_pop_up_host.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_sidebar_section.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/library_section_header.h"
#include "Tovrin/uikit/reorderable_column.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Section = LibrarySidebarSection;

// Handling one event can post another, for instance when a state change rebuilds a section that
// then lays itself out. Three rounds cover such short chains; where the number of turns is not
// known, the tests use settleUntil.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs events until the condition holds or the deadline passes, and returns the condition's last
// value. Callers look widgets up again inside the condition, because a section may be rebuilt
// between two rounds.
template <typename Done>
bool settleUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Every test starts with empty lists, a current folder that exists on disk and a sidebar already
// on show. Tests change the state, settle, and look for widgets by identifier under the sidebar.
class BrowserSidebarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        // The three lists are emptied before the sidebar is made, so which sections appear depends
        // on the test alone and not on folders or drives of the machine it runs on.
        state().locationsPlaces().setMonitoredDirectories({});
        state().locationsPlaces().setMountedLocations({});
        state().locationsPlaces().setFavorites({});
        m_current = folder("Current");
        state().locationsDestination().setCurrentFolder(m_current);
        state().locationsDestination().setLibraryDestination(LibraryDestination::directory(m_current));
        m_sidebar = std::make_unique<BrowserSidebarView>(state());
        m_sidebar->resize(260, 700);
        m_sidebar->show();
        settle();
    }
    // The sidebar goes before the state it watches. A test that has already dropped it can still
    // pass through here, as resetting an empty pointer does nothing.
    void TearDown() override { m_sidebar.reset(); }

    AppState& state() { return *m_app.state; }
    fs::path folder(const std::string& name) {
        const fs::path made = m_app.folder.path() / name;
        fs::create_directories(made);
        return made;
    }
    QWidget* byID(const std::string& identifier) { return findByIdentifier(m_sidebar.get(), QString::fromStdString(identifier)); }
    // False both when the widget does not exist and when it or a parent below the sidebar is
    // hidden, so the tests need not know whether a folded section removes its rows or hides them.
    bool shown(const std::string& identifier) {
        QWidget* found = byID(identifier);
        return found && found->isVisibleTo(m_sidebar.get());
    }

    test::TemporaryAppState m_app;
    fs::path m_current;
    std::unique_ptr<BrowserSidebarView> m_sidebar;
};

TEST_F(BrowserSidebarViewTest, SectionsAppearWithTheirListsAndFoldByMouseAndKeyboard) {
    EXPECT_NE(byID("library.list"), nullptr);
    EXPECT_TRUE(shown("library.section.moment-watches"));
    EXPECT_TRUE(shown("library.section.favorites"));
    EXPECT_TRUE(shown("library.section.current"));
    // Monitored folders and locations have no section while their lists are empty, whereas
    // favourites keep theirs even with nothing in it.
    EXPECT_FALSE(shown("library.section.monitored"));
    EXPECT_FALSE(shown("library.section.locations"));
    EXPECT_TRUE(shown("location.folder-path"));
    EXPECT_EQ(test::find<QLabel>(m_sidebar.get(), "location.folder-summary")->text(), "0 items");

    state().locationsPlaces().setMonitoredDirectories(
        {{"1", folder("Talks"), LibraryDirectoryAvailability::available},
         {"2", "/media/guest/Archive", LibraryDirectoryAvailability::offline}});
    state().locationsPlaces().setMountedLocations({{"/media/guest/USB", "USB", "/media/guest/USB", true}});
    settle();
    EXPECT_TRUE(shown("library.section.monitored"));
    EXPECT_TRUE(shown("library.section.locations"));
    EXPECT_TRUE(shown("library.monitored.Talks"));
    EXPECT_TRUE(shown("library.monitored.Archive"));
    EXPECT_EQ(byID("library.monitored.Archive")->toolTip(),
              "This monitored folder is unavailable; open Intelligence settings to reconnect it");

    // A click anywhere on the header, also past the title, folds the section.
    auto* favorites = test::find<QAbstractButton>(m_sidebar.get(), "library.section.favorites");
    EXPECT_EQ(favorites->accessibleName(), "Collapse Favorites");
    // Four pixels from the right edge lies beyond the title's text, so this checks the whole width
    // of the header and not just its label.
    QTest::mouseClick(favorites, Qt::LeftButton, {}, QPoint(favorites->width() - 4, favorites->height() / 2));
    settle();
    EXPECT_FALSE(state().window().isFavoritesLibrarySectionExpanded());
    EXPECT_FALSE(m_sidebar->body(Section::favorites)->isVisibleTo(m_sidebar.get()));
    EXPECT_EQ(favorites->accessibleName(), "Expand Favorites");
    EXPECT_EQ(favorites->accessibleDescription(), "Collapsed");

    // Space on the focused header folds Current: neither row remains.
    auto* current = test::find<QAbstractButton>(m_sidebar.get(), "library.section.current");
    current->setFocus();
    QTest::keyClick(current, Qt::Key_Space);
    settle();
    EXPECT_FALSE(state().window().isCurrentLibrarySectionExpanded());
    EXPECT_FALSE(shown("location.folder-path"));
    // The flag is also kept under its own preferences key. The changes are synced before the key
    // is read back from the settings.
    state().defaults().sync();
    EXPECT_EQ(state().defaults().value("preferences.library.sections.current.expanded.v1"), QVariant(false));
    QTest::keyClick(current, Qt::Key_Space);
    settle();
    EXPECT_TRUE(state().window().isCurrentLibrarySectionExpanded());
    EXPECT_TRUE(shown("location.folder-path"));

    // A watch as destination renames the header but keeps its identifier.
    state().locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    settle();
    EXPECT_EQ(m_sidebar->header(Section::current)->title(), "Current Moment Watch");
    EXPECT_TRUE(shown("library.section.current"));
    // Its state is not loaded: the folder row stays.
    EXPECT_TRUE(shown("location.folder-path"));
}

TEST_F(BrowserSidebarViewTest, FoldedSectionsStayFoldedInTheNextRun) {
    state().locationsPlaces().setMountedLocations({{"/media/guest/USB", "USB", "/media/guest/USB", true}});
    settle();
    test::click(m_sidebar.get(), "library.section.favorites");
    test::click(m_sidebar.get(), "library.section.locations");
    settle();
    // The preferences must be written out before the second set of services reads them, and the
    // old sidebar goes so that just one is at work.
    state().defaults().sync();
    m_sidebar.reset();

    // The next run: the same preferences file read afresh.
    test::AppStateServices again(m_app.folder.path() / "support", m_app.folder.path() / "config",
                                 {.withVisualSearch = false, .takesLease = false});
    std::unique_ptr<AppState> next = again.makeState();
    // Mounted locations are set again by hand, since the Locations section needs an entry to
    // appear. Whether it is folded still has to come from the file.
    next->locationsPlaces().setMountedLocations({{"/media/guest/USB", "USB", "/media/guest/USB", true}});
    BrowserSidebarView sidebar(*next);
    sidebar.show();
    settle();
    // Goes through every section, so the two that were folded must come back folded and the others
    // must stay open. The state's flag and the toggle on the widget are compared separately, as
    // they could disagree.
    for (Section section : LibrarySidebar::allSections()) {
        const bool folded = section == Section::favorites || section == Section::locations;
        EXPECT_EQ(LibrarySidebar::isExpanded(*next, section), !folded) << LibrarySidebar::identifierName(section);
        EXPECT_EQ(sidebar.header(section)->toggle()->isExpanded(), !folded);
    }
    EXPECT_FALSE(sidebar.body(Section::favorites)->isVisibleTo(&sidebar));
    EXPECT_TRUE(sidebar.body(Section::current)->isVisibleTo(&sidebar));
}

TEST_F(BrowserSidebarViewTest, FavoritesAndLocationsOpenTheirFoldersAndAMissingOneDoesNot) {
    const fs::path trip = folder("Trip");
    // This path is named but not created, so opening the favourite finds nothing there.
    const fs::path gone = m_app.folder.path() / "Gone";
    const fs::path usb = folder("USB");
    state().locationsPlaces().setFavorites(
        {FavoriteLocation::fromURL(trip), FavoriteLocation{"Gone", gone, "externaldrive"}});
    state().locationsPlaces().setMountedLocations({{usb, "USB", usb, true}});
    settle();

    // The row is wrapped in a drop view, so the click goes to the content inside, which is the
    // part that opens the folder.
    test::click(test::find<LibraryDirectoryDropView>(m_sidebar.get(), "location.directory-drop.Trip")->content());
    ASSERT_TRUE(settleUntil([&] { return state().locationsDestination().currentFolder() == trip; }));

    // A favourite found missing turns into the unavailable row, nothing loaded.
    test::click(test::find<LibraryDirectoryDropView>(m_sidebar.get(), "location.directory-drop.Gone")->content());
    ASSERT_TRUE(settleUntil([&] { return shown("library.favorite-unavailable.Gone"); }));
    EXPECT_EQ(state().locationsDestination().currentFolder(), trip);
    EXPECT_EQ(byID("library.favorite-unavailable.Gone")->accessibleName(), "Favorite, Gone, not currently available");

    test::click(test::find<LibraryDirectoryDropView>(m_sidebar.get(), "location.directory-drop.USB")->content());
    ASSERT_TRUE(settleUntil([&] { return state().locationsDestination().currentFolder() == usb; }));
    // The pop-up follows the state through its binding, on a later turn; the
    // section may be rebuilt meanwhile, so it is looked up each time.
    const auto path = [&] { return test::find<FolderPathPopUpHost>(m_sidebar.get(), "location.folder-path"); };
    EXPECT_TRUE(settleUntil([&] { return path() && path()->currentFolder() == usb; }))
        << (path() ? path()->currentFolder().value_or("none") : "no pop-up");
}

TEST_F(BrowserSidebarViewTest, AClickOnAFavoriteSurvivesAChangeThatLeavesTheFavoritesAlone) {
    const fs::path trip = folder("Trip");
    const fs::path other = folder("Other");
    state().locationsPlaces().setFavorites({FavoriteLocation::fromURL(trip)});
    settle();
    // A QPointer turns null when its widget is destroyed. That lets the test tell a row that was
    // kept from one that was rebuilt with the same identifier.
    QPointer<QWidget> button = test::find<LibraryDirectoryDropView>(m_sidebar.get(), "location.directory-drop.Trip")->content();
    ASSERT_TRUE(button);
    // Pressed, then the browsed folder moves on (the launch settling) before the release.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    state().locationsDestination().setCurrentFolder(other);
    state().locationsDestination().setLibraryDestination(LibraryDestination::directory(other));
    settle();
    ASSERT_TRUE(button) << "the row was remade under the pointer";
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_TRUE(settleUntil([&] { return state().locationsDestination().currentFolder() == trip; }));

    // A change of the favourites themselves remakes the rows.
    state().locationsPlaces().setFavorites({FavoriteLocation::fromURL(other)});
    settle();
    // Here null is the wanted result: the list of favourites changed, so the old row is gone, and
    // the new one is found by its own identifier.
    EXPECT_FALSE(button);
    EXPECT_TRUE(byID("location.directory-drop.Other"));
}

TEST_F(BrowserSidebarViewTest, AFavoriteDraggedBelowTheLastIsSavedInItsNewPlace) {
    const fs::path a = folder("A"), b = folder("B"), c = folder("C");
    state().locationsPlaces().setFavorites(
        {FavoriteLocation::fromURL(a), FavoriteLocation::fromURL(b), FavoriteLocation::fromURL(c)});
    settle();
    ReorderableColumn* column = m_sidebar->favoriteColumn();
    ASSERT_EQ(column->rows().size(), 3U);
    // Below the middle of the last row is the end of the list.
    const QRect last = column->rows().back()->geometry();
    // A destination is a gap between rows, numbered before the row is taken out. With three rows
    // the gaps run from 0 above the first to 3 below the last.
    EXPECT_EQ(column->destinationAt(last.center().y() + 1), 3);
    EXPECT_EQ(column->destinationAt(0), 0);
    // Row 0 goes to gap 3, so A, B, C becomes B, C, A. That order is then expected in the state
    // and, after a sync, in the stored paths.
    column->dropRow(0, column->destinationAt(last.bottom()));
    settle();
    std::vector<fs::path> order;
    for (const auto& favorite : state().locationsPlaces().favorites()) order.push_back(favorite.url);
    EXPECT_EQ(order, (std::vector<fs::path>{b, c, a}));
    state().defaults().sync();
    EXPECT_EQ(state().defaults().value("preferences.favoriteLocationPaths").toStringList(),
              (QStringList{QString::fromStdString(b.string()), QString::fromStdString(c.string()),
                           QString::fromStdString(a.string())}));
    // Dropping a row onto its own place moves nothing.
    QSignalSpy moved(column, &ReorderableColumn::moved);
    // Row 1 lies between gaps 1 and 2, so both destinations leave it where it is, and the moved
    // signal must not be sent for either.
    column->dropRow(1, 1);
    column->dropRow(1, 2);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(BrowserSidebarViewTest, TheFavoritesHeaderMenuAddsTheCurrentFolderOnce) {
    // Made without a parent, so the test deletes the menu itself. Its entries describe the moment
    // it was built, which is why a second menu is made after the folder has been added.
    QMenu* menu = m_sidebar->favoritesHeaderMenu(nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), "Add \u201CCurrent\u201D to Favorites");
    menu->actions().front()->trigger();
    delete menu;
    settle();
    ASSERT_EQ(state().locationsPlaces().favorites().size(), 1U);
    menu = m_sidebar->favoritesHeaderMenu(nullptr);
    EXPECT_EQ(menu->actions().front()->text(), "\u201CCurrent\u201D Is in Favorites");
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    delete menu;
}

TEST(FolderPathPopUpHost, OnlyAnEnclosingFolderIsChosenAndTheSameFolderBuildsNothing) {
    std::vector<fs::path> chosen;
    FolderPathPopUpHost path("Current Folder", [&](const fs::path& url) { chosen.push_back(url); });
    // Home and root name are fixed here, so the names and the shortened paths do not depend on the
    // account or system that runs the test.
    path.setHome("/home/guest");
    path.setRootName("Debian");
    // The trailing slash must not count as an empty last component: the text is "Interviews" and
    // the chain has five entries, from the folder itself up to the root.
    path.setFolder("/home/guest/Videos/Interviews/");
    EXPECT_EQ(path.accessibleName(), "Current Folder");
    EXPECT_EQ(path.text(), "Interviews");
    const QList<QAction*> actions = path.chainMenu()->actions();
    QStringList names, tips;
    for (QAction* action : actions) {
        names << action->text();
        tips << action->toolTip();
    }
    EXPECT_EQ(names, (QStringList{"Interviews", "Videos", "guest", "home", "Debian"}));
    EXPECT_EQ(tips, (QStringList{"~/Videos/Interviews", "~/Videos", "~", "/home", "/"}));
    // The first entry is the folder already shown, so choosing it reports nothing. The second is
    // its parent and is reported.
    actions[0]->trigger();
    EXPECT_TRUE(chosen.empty());
    actions[1]->trigger();
    EXPECT_EQ(chosen, (std::vector<fs::path>{"/home/guest/Videos"}));
    // With the "." removed this is the current folder again, so the number of choices stays at 1.
    path.pathComponentClicked("/home/guest/./Videos/Interviews");
    EXPECT_EQ(chosen.size(), 1U);
    // The same folder, spelt another way, is not set again.
    path.setFolder("/home//guest/Videos/Interviews");
    // Comparing the action pointers shows that the menu was not rebuilt: new actions would have
    // other addresses, even with the same texts.
    EXPECT_EQ(path.chainMenu()->actions(), actions);
}

TEST(MomentWatchSidebarSection, RowsActionsAndCompleteNewOrders) {
    // The section takes its expanded flag as an observable property, and such a property needs an
    // owning object to notify through. This small local type stands in for the window state.
    struct Flags final : ObservableObject {
        Property<bool> expanded{*this, 1, true};
    } flags;
    std::vector<std::string> calls;
    std::vector<std::vector<Uuid>> orders;
    MomentWatchSidebarActions actions;
    actions.onOpen = [&](const Uuid& id) { calls.push_back("open " + id.lowercase()); };
    actions.onReorder = [&](const std::vector<Uuid>& order) { orders.push_back(order); };
    actions.onNew = [&] { calls.push_back("new"); };
    actions.onInspectUnsupported = [&](const std::string& id) { calls.push_back("inspect " + id); };
    MomentWatchSidebarSection section(flags.expanded, actions);

    const auto a = test::watchDefinition("Budget"), b = test::watchDefinition("Harbour"),
               c = test::watchDefinition("Interviews");
    MomentWatchSidebarSection::Inputs inputs;
    inputs.orderedIDs = {a.id(), b.id(), c.id()};
    // Each watch gets a live state and only Harbour a summary as well, so the rows can be compared
    // with and without a known count.
    for (const auto& definition : {a, b, c}) inputs.states.emplace(definition.id(), MomentWatchLiveState(definition));
    inputs.states.at(b.id()).summary = MomentWatchExactSummary{3, 1, 1};
    UnsupportedMomentWatchDefinition unsupported;
    unsupported.storageID = "old-row";
    unsupported.name = "From a newer Tovrin";
    inputs.unsupportedRecords = {unsupported};
    inputs.selectedID = b.id();
    section.update(inputs);
    section.resize(240, 400);
    section.show();
    settle();

    EXPECT_EQ(automationIdentifier(section.header()->toggle()), "library.section.moment-watches");
    // Three watches, the unsupported record and the add row.
    ASSERT_EQ(section.rows()->rows().size(), 5U);
    auto* harbour = test::find<QToolButton>(&section, "moment-watch.saved.Harbour");
    EXPECT_TRUE(harbour->isChecked());
    // The row tells the watch's state as the shared presentation does.
    EXPECT_EQ(harbour->accessibleName(), "Moment Watch, Harbour, 1 Moment, Stale");
    EXPECT_EQ(harbour->findChild<QLabel*>("moment-watch-count")->text(), "1");
    auto* budget = test::find<QToolButton>(&section, "moment-watch.saved.Budget");
    EXPECT_EQ(budget->accessibleName(), "Moment Watch, Budget, Count calculating, Stale");
    // Without a summary the row shows an en dash and says the count is being calculated, so an
    // unknown count cannot be taken for zero.
    EXPECT_EQ(budget->findChild<QLabel*>("moment-watch-count")->text(), "\u2013");
    test::click(harbour);
    test::click(test::find(&section, "moment-watch.unsupported.old-row"));
    EXPECT_EQ(calls, (std::vector<std::string>{"open " + b.id().lowercase(), "inspect old-row"}));

    // The first dragged below the third, then the third to the top: each a
    // complete order from the rows as given.
    section.rows()->dropRow(0, 3);
    section.rows()->dropRow(2, 0);
    // Past the supported rows is their end, where the last already is; the
    // unsupported row does not move.
    section.rows()->dropRow(2, 4);
    section.rows()->dropRow(3, 0);
    EXPECT_EQ(orders, (std::vector<std::vector<Uuid>>{{b.id(), c.id(), a.id()}, {c.id(), a.id(), b.id()}}));
    // The rows keep the given order until the controller publishes another.
    EXPECT_EQ(section.inputs().orderedIDs, inputs.orderedIDs);

    // When a row moves down, taking it out shifts the gaps after it by one. For 0 to 2, removing 0
    // leaves 1, 2 and the row goes in at index 1, giving 1, 0, 2. Destination 9 lies past the end
    // and counts as 3, so it gives the same order as the first case.
    const struct {
        int from, destination;
        std::vector<int> order;
    } moves[] = {{0, 3, {1, 2, 0}}, {2, 0, {2, 0, 1}}, {1, 0, {1, 0, 2}}, {0, 2, {1, 0, 2}}, {1, 1, {0, 1, 2}},
                 {0, 9, {1, 2, 0}}};
    for (const auto& m : moves) {
        std::vector<Uuid> expected;
        for (int i : m.order) expected.push_back(inputs.orderedIDs[std::size_t(i)]);
        EXPECT_EQ(MomentWatchSidebarSection::reordered(inputs.orderedIDs, m.from, m.destination), expected)
            << m.from << " to " << m.destination;
    }

    // The section follows the property directly: the body is hidden as soon as the flag changes,
    // with no events run in between. It is opened again so that the add row can be clicked.
    flags.expanded.set(false);
    EXPECT_FALSE(section.body()->isVisibleTo(&section));
    flags.expanded.set(true);
    test::click(test::find(&section, "moment-watch.new"));
    EXPECT_EQ(calls.back(), "new");
}

}  // namespace
}  // namespace tovrin
