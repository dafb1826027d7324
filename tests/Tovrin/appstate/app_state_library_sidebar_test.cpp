// What the library sidebar shows of the state (sections, summaries, rows and
// menus) and the Moment Watch reorder it asks for, over a real store file:
// a refused or failed order keeps the stored one and says so with its code.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/library_sidebar_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Section = LibrarySidebarSection;
using Item = LibrarySidebarMenuItem;
namespace fs = std::filesystem;

// Reduces a menu to its actions in order, so a test can check which items appear without repeating
// every title. Separators stay in the result, because they are items with an action of their own.
std::vector<Item::Action> actionsOf(const std::vector<Item>& menu) {
    std::vector<Item::Action> actions;
    for (const Item& item : menu) actions.push_back(item.action);
    return actions;
}

// The short form applies when nothing is filtered out, and only there does the noun follow the
// number: 1 of 1 gives "1 item", 0 of 0 gives "0 items". As soon as fewer are shown than exist,
// the noun stays plural whatever the numbers, as in "0 of 1 items shown".
TEST(LibrarySidebarPresentation, SummariesCountItemsAndMoments) {
    const struct {
        std::size_t total, shown;
        const char* text;
    } folders[] = {
        {1, 1, "1 item"}, {0, 0, "0 items"}, {40, 40, "40 items"}, {40, 3, "3 of 40 items shown"},
        {40, 1, "1 of 40 items shown"}, {5, 1, "1 of 5 items shown"}, {1, 0, "0 of 1 items shown"},
    };
    for (const auto& c : folders) EXPECT_EQ(LibrarySidebar::folderSummaryText(c.total, c.shown), c.text) << c.text;

    const auto summary = [](std::int64_t moments) { return MomentWatchExactSummary{moments, moments, 1}; };
    // An absent summary and a summary of zero are different states: the first reads as still
    // calculating, the second as a finished count of "0 Moments".
    const struct {
        std::optional<MomentWatchExactSummary> summary;
        const char* text;
    } moments[] = {
        {std::nullopt, "Calculating Moments\u2026"}, {summary(0), "0 Moments"}, {summary(1), "1 Moment"},
        {summary(12), "12 Moments"},
    };
    for (const auto& c : moments) EXPECT_EQ(LibrarySidebar::momentCountText(c.summary), c.text) << c.text;
    EXPECT_EQ(LibrarySidebar::returnToFolderHelp("/m/Trip"), "Return to Trip");
}

// The row order of the table is itself checked, since it is compared with allSections() index by
// index. Only the current section changes its title with a watch as destination, and its
// identifier stays "Current" in both cases. The keys name stored preferences, so a changed key
// would no longer find the value saved under the old one.
TEST(LibrarySidebarPresentation, SectionsTitlesIdentifiersAndKeys) {
    const struct {
        Section section;
        const char* title;
        const char* watchTitle;
        const char* identifierName;
        const char* key;
    } cases[] = {
        {Section::momentWatches, "Moment Watches", "Moment Watches", "Moment Watches",
         "preferences.library.sections.moment-watches.expanded.v1"},
        {Section::monitored, "Monitored", "Monitored", "Monitored", "preferences.library.sections.monitored.expanded.v1"},
        {Section::favorites, "Favorites", "Favorites", "Favorites", "preferences.library.sections.favorites.expanded.v1"},
        {Section::current, "Current Folder", "Current Moment Watch", "Current",
         "preferences.library.sections.current.expanded.v1"},
        {Section::locations, "Locations", "Locations", "Locations", "preferences.library.sections.locations.expanded.v1"},
    };
    // Has to stop the test on a mismatch, because the loop below indexes allSections() by the
    // table's length and would read past the end of a shorter list.
    ASSERT_EQ(LibrarySidebar::allSections().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(LibrarySidebar::allSections()[i], c.section);
        EXPECT_EQ(LibrarySidebar::title(c.section, false), c.title);
        EXPECT_EQ(LibrarySidebar::title(c.section, true), c.watchTitle);
        EXPECT_EQ(LibrarySidebar::identifierName(c.section), c.identifierName);
        EXPECT_EQ(LibrarySidebar::expansionKey(c.section), c.key);
    }
}

TEST(LibrarySidebarPresentation, MonitoredRowsLookTheSameInEveryUnavailability) {
    using A = LibraryDirectoryAvailability;
    // The name is the last path component, except for the root, which has none and is shown as
    // "/". A name such as "a<b>" goes into the help, the label and the identifier as it is,
    // without escaping.
    const struct {
        const char* url;
        A availability;
        LibrarySidebarMonitoredRow row;
    } cases[] = {
        {"/m/Talks", A::available,
         {"Talks", true, "folder", "Open /m/Talks in Tovrin", "Monitored folder, Talks", "library.monitored.Talks"}},
        {"/", A::available, {"/", true, "folder", "Open / in Tovrin", "Monitored folder, /", "library.monitored./"}},
        {"/media/u/a<b>", A::available,
         {"a<b>", true, "folder", "Open /media/u/a<b> in Tovrin", "Monitored folder, a<b>", "library.monitored.a<b>"}},
    };
    // The location's own id does not show up in the row: the identifier is built from the
    // displayed name, so two monitored folders of the same name would share one.
    for (const auto& c : cases) EXPECT_EQ(LibrarySidebar::monitoredRow({"id", c.url, c.availability}), c.row) << c.url;
    // The three reasons must give one and the same row, so neither the look nor the wording tells
    // offline, missing and denied apart. The menu shrinks to the one action that needs no
    // reachable folder.
    for (A unavailable : {A::offline, A::missing, A::denied}) {
        const MonitoredDirectoryLocation location{"id", "/m/Talks", unavailable};
        EXPECT_EQ(LibrarySidebar::monitoredRow(location),
                  (LibrarySidebarMonitoredRow{"Talks", false, "folder.badge.questionmark",
                                              "This monitored folder is unavailable; open Intelligence settings to "
                                              "reconnect it",
                                              "Monitored folder, Talks, not currently available",
                                              "library.monitored.Talks"}));
        EXPECT_EQ(actionsOf(LibrarySidebar::monitoredMenu(location)), std::vector{Item::Action::manageIntelligence});
    }
    // Compared as whole items, so titles and the place of the separator count here, unlike in the
    // check of the unavailable menu.
    EXPECT_EQ(LibrarySidebar::monitoredMenu({"id", "/m/Talks", A::available}),
              (std::vector<Item>{{Item::Action::open, "Open in Tovrin"},
                                 {Item::Action::openInFileManager, "Open in File Manager"},
                                 {Item::Action::separator, ""},
                                 {Item::Action::manageIntelligence, "Manage Folder Intelligence\u2026"}}));
}

class LibrarySidebarStateTest : public ::testing::Test {
protected:
    test::TemporaryAppState m_app;
    AppState& state() { return *m_app.state; }
    // Makes the directory on disk as well as naming it, so favourites and destinations in these
    // tests refer to folders that exist. Calling it again with the same name is harmless.
    fs::path folder(const std::string& name) {
        const fs::path made = m_app.folder.path() / name;
        fs::create_directories(made);
        return made;
    }
};

TEST_F(LibrarySidebarStateTest, SectionsFollowTheListsAndFavoritesMenusTheDestination) {
    // Both lists are emptied explicitly, so the result does not depend on what a fresh state
    // starts with. Monitored and locations are the two sections that disappear with their lists.
    state().locationsPlaces().setMonitoredDirectories({});
    state().locationsPlaces().setMountedLocations({});
    EXPECT_EQ(LibrarySidebar::presentSections(state()),
              (std::vector<Section>{Section::momentWatches, Section::favorites, Section::current}));
    // An offline folder is chosen on purpose: an entry in the list is enough to show the section,
    // whether or not the folder can be reached.
    state().locationsPlaces().setMonitoredDirectories({{"1", folder("Talks"), LibraryDirectoryAvailability::offline}});
    state().locationsPlaces().setMountedLocations({{"/media/u/Disk", "Disk", "/media/u/Disk", true}});
    EXPECT_EQ(LibrarySidebar::presentSections(state()), LibrarySidebar::allSections());

    // The flags go through the state's setters, each to its own key.
    LibrarySidebar::setExpanded(state(), Section::locations, false);
    EXPECT_FALSE(state().window().isLocationsLibrarySectionExpanded());
    // Another section's flag is read to show that collapsing locations left it alone.
    EXPECT_TRUE(LibrarySidebar::isExpanded(state(), Section::current));
    // The value is read back from the defaults after a sync, so the check covers what was stored
    // under the section's key and not only the flag held by the window state.
    state().defaults().sync();
    EXPECT_EQ(state().defaults().value(QString::fromStdString(LibrarySidebar::expansionKey(Section::locations))),
              QVariant(false));

    // The ampersand matters because Qt menus read it as a shortcut mark. The expected title
    // carries it unchanged, so this layer does no escaping for the widget that shows it.
    const fs::path trip = folder("Trip & Co");
    const FavoriteLocation other = FavoriteLocation::fromURL(folder("Other"));
    state().locationsPlaces().setFavorites({other});
    state().locationsDestination().setCurrentFolder(trip);
    state().locationsDestination().setLibraryDestination(LibraryDestination::directory(trip));
    EXPECT_EQ(LibrarySidebar::favoritesHeaderMenu(state()),
              (std::vector<Item>{{Item::Action::addFavorite, "Add \u201CTrip & Co\u201D to Favorites"},
                                 {Item::Action::separator, ""}}));
    // Once the folder is a favourite, the add item is replaced by a statement of that fact, and
    // the last member of the item turns false.
    state().locationsPlaces().addFavorite(trip);
    EXPECT_EQ(LibrarySidebar::favoritesHeaderMenu(state()).front(),
              (Item{Item::Action::isFavorite, "\u201CTrip & Co\u201D Is in Favorites", false}));
    // The first two items are the header's and speak of the current folder, Trip & Co, not of the
    // row the menu belongs to. The row's own actions follow the separator.
    EXPECT_EQ(actionsOf(LibrarySidebar::favoriteMenu(state(), other)),
              (std::vector{Item::Action::isFavorite, Item::Action::separator, Item::Action::removeFavorite,
                           Item::Action::openInFileManager}));

    // A missing favourite: its own look and no file manager item.
    state().locationsPlaces().setUnavailableFavoritePaths({other.url.string()});
    // The folder "Other" still exists on disk here. The row goes by the set of paths it is given
    // and does not look at the file system, so the set has to hold the same string form as the
    // favourite's URL.
    EXPECT_EQ(LibrarySidebar::favoriteRow(other, state().locationsPlaces().unavailableFavoritePaths()),
              (LibrarySidebarFavoriteRow{
                  false, other.url.string() + " is not currently available; reconnect its drive to open it",
                  "Favorite, Other, not currently available", "library.favorite-unavailable.Other"}));
    // A watch as destination: the header's items go, Remove comes first.
    state().locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    EXPECT_TRUE(LibrarySidebar::favoritesHeaderMenu(state()).empty());
    // Two causes meet in this short menu: the watch as destination removes the header's items, and
    // the path still marked unavailable above removes the file manager item.
    EXPECT_EQ(actionsOf(LibrarySidebar::favoriteMenu(state(), other)), std::vector{Item::Action::removeFavorite});
}

// A state whose controller stores its watches in a real database file.
class LibrarySidebarReorderTest : public ::testing::Test {
protected:
    // The controller has to exist before the state, which receives it through its inputs. The
    // opener captures a local copy of the path, so it does not reach back into the fixture
    // whenever the store is opened.
    LibrarySidebarReorderTest() {
        const fs::path file = m_storeFile;
        m_watches = std::make_shared<MomentWatchController>(
            *m_services.inputs.transcription, nullptr, nullptr, [file] { return MomentWatchStore::open(file); });
        // A copy is changed, so the shared services keep their inputs as they were built.
        AppState::Inputs inputs = m_services.inputs;
        inputs.momentWatches = m_watches;
        m_state = std::make_unique<AppState>(inputs);
        // As the application does: reported failures reach its journal.
        TovrinDiagnosticRouter::shared().attach(m_services.inputs.diagnosticJournal);
    }
    ~LibrarySidebarReorderTest() override {
        // The router is shared by the whole process, so it lets go of this test's journal before
        // anything is torn down. The state goes before the fixture's hold on the controller, and
        // draining then runs events still queued while the services and the folder exist.
        TovrinDiagnosticRouter::shared().attach(nullptr);
        m_state.reset();
        m_watches.reset();
        test::drainEvents();
    }

    // Waits for the callback before returning, so consecutive calls create their watches strictly
    // one after another. It uses EXPECT and not ASSERT because gtest's ASSERT macros return
    // without a value and so need a void function.
    Uuid create(const std::string& name) {
        const MomentWatchDefinition definition = test::watchDefinition(name, {m_folder.path().string()});
        bool done = false;
        std::exception_ptr failure;
        m_watches->create(definition, [&](std::exception_ptr error) {
            failure = error;
            done = true;
        });
        EXPECT_TRUE(test::runUntil([&] { return done; }));
        EXPECT_FALSE(failure);
        return definition.id();
    }
    // The stored order, read from the file through a connection of its own.
    std::vector<std::string> storedOrder() {
        std::vector<MomentWatchStoredRecord> records;
        MomentWatchStore::open(m_storeFile)->writer()->read([&](Connection& db) {
            records = MomentWatchStore::loadRecords(db);
        });
        // Sorted by the stored position, so the result does not depend on the order in which the
        // records are loaded.
        std::sort(records.begin(), records.end(),
                  [](const auto& a, const auto& b) { return a.sidebarOrder < b.sidebarOrder; });
        std::vector<std::string> ids;
        for (const auto& record : records) ids.push_back(record.id);
        return ids;
    }
    // The store keeps ids as text, so the controller's ids are brought to the lowercase form
    // before the two orders are compared.
    std::vector<std::string> lowercase(const std::vector<Uuid>& ids) {
        std::vector<std::string> out;
        for (const Uuid& id : ids) out.push_back(id.lowercase());
        return out;
    }
    std::size_t reorderFailureEvents() {
        // Drained first, so events already handed to the journal are in the snapshot. The count
        // runs over the whole journal and covers any failure with this code, so callers compare it
        // with an earlier count.
        m_state->diagnosticJournal().drain();
        std::size_t count = 0;
        for (const DiagnosticEvent& event : m_state->diagnosticJournal().snapshot(std::chrono::system_clock::now()).events)
            if (event.code == TovrinErrorCode::watchStoreFailed) ++count;
        return count;
    }
    // Returns once the request has finished, whether it was accepted or refused. The outcome has
    // to be read from the message, the published order and the store.
    void reorder(std::vector<Uuid> ids) {
        auto done = LibrarySidebar::reorderMomentWatches(*m_state, std::move(ids));
        ASSERT_TRUE(test::runUntil([&] { return done.isFinished(); }));
    }

    // The declaration order matters: the store file and the services take their paths from this
    // folder, so it is built before them and destroyed after them.
    test::TempFolder m_folder;
    fs::path m_storeFile = m_folder.path() / "moment-watches.sqlite";
    test::AppStateServices m_services{m_folder.path() / "support", m_folder.path() / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<MomentWatchController> m_watches;
    std::unique_ptr<AppState> m_state;
};

TEST_F(LibrarySidebarReorderTest, AListThatIsNoPermutationKeepsTheStoredOrderAndSaysSo) {
    const Uuid a = create("Budget"), b = create("Harbour"), c = create("Interviews");
    // The starting order is taken from the controller and not assumed to be the order of creation.
    // The refused lists below are built from it by index, which is why exactly three ids are
    // required.
    const std::vector<Uuid> before = m_watches->orderedIDs();
    ASSERT_EQ(before.size(), 3U);
    const std::vector<std::string> stored = storedOrder();
    ASSERT_EQ(stored, lowercase(before));

    const std::string shown =
        "Tovrin could not save the new Moment Watch order.\n\nCode: TVR-WAT-0002";
    // Each list defeats a simpler check. The one with a repeat has the right length of three but
    // lacks before[1], and the one with an unknown id has the right length and no repeats, so only
    // a comparison with the known ids refuses it.
    const struct {
        const char* what;
        std::vector<Uuid> ids;
    } refused[] = {
        {"misses one", {before[2], before[0]}},
        {"repeats one", {before[2], before[2], before[0]}},
        {"names an unknown one", {before[2], Uuid::random(), before[0]}},
        {"empty", {}},
    };
    std::size_t events = reorderFailureEvents();
    for (const auto& c : refused) {
        // Cleared for each case, so a message left by the previous refusal cannot pass for this
        // one.
        m_state->desktop().setLastErrorMessage(std::nullopt);
        reorder(c.ids);
        EXPECT_EQ(m_state->desktop().lastErrorMessage(), shown) << c.what;
        EXPECT_EQ(m_watches->orderedIDs(), before) << c.what;
        EXPECT_EQ(storedOrder(), stored) << c.what;
        // Each refusal has to add exactly one event, so the expected count rises by one per case
        // and stands four above the start after the loop.
        EXPECT_EQ(reorderFailureEvents(), ++events) << c.what;
    }

    // A permutation is stored, then published.
    m_state->desktop().setLastErrorMessage(std::nullopt);
    reorder({c, a, b});
    EXPECT_EQ(m_watches->orderedIDs(), (std::vector<Uuid>{c, a, b}));
    EXPECT_EQ(storedOrder(), lowercase({c, a, b}));
    EXPECT_FALSE(m_state->desktop().lastErrorMessage().has_value());
    // The count stays where the last refusal left it, so a successful reorder reports nothing.
    EXPECT_EQ(reorderFailureEvents(), events);
}

}  // namespace
}  // namespace tovrin
