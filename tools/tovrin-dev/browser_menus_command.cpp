// `tovrin-dev browser menus --state FILE.json [--choose MENU ITEM]`: the
// browser toolbar's filter, sort and folder intelligence menus for a
// snapshot of the state, and what choosing one item changes; and their
// views drawn open (`ui shot --widget browser.menus.*`).
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browsercontent/browsercontent.h"
#include "Tovrin/browserui/browser_menu_button.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QVBoxLayout>

#include <fstream>
#include <map>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The preferences file as key → value text.
std::map<QString, QString> preferenceValues(QSettings& settings) {
    // Writes out pending changes and rereads the stored ones, so the map holds what is in the file
    // and not just what this object last saw.
    settings.sync();
    std::map<QString, QString> values;
    for (const QString& key : settings.allKeys()) values[key] = settings.value(key).toString();
    return values;
}

// Carries the write out on a real state over a temporary support folder,
// set up as the snapshot is, and names the preference keys it changed.
Json preferenceKeysWritten(const BrowserMenusSnapshot& s, const BrowserMenuWrite& write) {
    // The application object has to exist before the waits below can run an event loop.
    ensureCoreApplication();
    test::TempFolder temp;
    // Support and configuration both lie inside the temporary folder. It is declared before the
    // services and the state, so it is removed only after they are gone.
    test::AppStateServices services(temp.path() / "support", temp.path() / "config",
                                    {.withVisualSearch = s.hasImageEmbeddings, .takesLease = false});
    auto state = services.makeState();
    // The snapshot's values are set before the first reading of the preferences. Whatever this
    // setup stores is therefore in both readings and does not count as a change.
    state->browserPresentation().setMediaFilters(s.mediaFilters);
    state->browserPresentation().setBrowserSort(s.browserSort);
    state->browserPresentation().setSortReversed(s.sortReversed);
    state->search().setSearchScope(s.searchScope);
    state->browserPresentation().setVisualSearchResultSort(s.visualSearchResultSort);
    state->browserPresentation().setVisualSearchSortReversed(s.visualSearchSortReversed);
    // Works on a copy, since the folder is replaced below and the caller still prints the write
    // with its own folder.
    BrowserMenuWrite performed = write;
    if (!write.folder.empty()) {
        // The snapshot's folder need not exist here; a folder of the temporary one stands in.
        performed.folder = temp.path() / "Folder";
        std::filesystem::create_directories(performed.folder);
        state->locationsDestination().setCurrentFolder(performed.folder);
        state->locationsDestination().setLibraryDestination(LibraryDestination::directory(performed.folder));
        const std::string resolved = resolvedPath(performed.folder);
        // Puts the folder into the snapshot's on or off state, so that a toggle goes the same way
        // as it would there: a folder with transcription on is switched off, one without is
        // switched on.
        if (s.isCurrentFolderTranscriptionEnabled) state->transcription().setEnabledDirectories({resolved});
        if (s.isCurrentFolderVisualSearchEnabled) state->search().setVisualSearchEnabledDirectories({resolved});
    }
    // Has to come after all of the setup and directly before the write, so that the difference is
    // the write's alone.
    const auto before = preferenceValues(*services.defaults);
    performBrowserMenuWrite(browserColumnModels(*state), performed);
    // A switch-off finishes on the event loop.
    if (write.kind == BrowserMenuWrite::Kind::toggleFolderTranscription && s.isCurrentFolderTranscriptionEnabled)
        awaitCondition([&] { return !state->intelligence().isCurrentFolderTranscriptionEnabled(); });
    // The snapshot's flag tells which way the toggle goes. Only a folder that was on is waited
    // for; switching one on goes straight to the second reading.
    if (write.kind == BrowserMenuWrite::Kind::toggleFolderVisualSearch && s.isCurrentFolderVisualSearchEnabled)
        awaitCondition([&] { return !state->search().isCurrentFolderVisualSearchEnabled(); });
    const auto after = preferenceValues(*services.defaults);
    Json keys = Json::array();
    // Finds keys that are new or hold another text; the second loop adds those that are gone. From
    // a=1, b=2 to b=3, c=4 the result is b, c, then a. A key written again with the same value is
    // not named.
    for (const auto& [key, value] : after) {
        const auto was = before.find(key);
        if (was == before.end() || was->second != value) keys.push_back(key.toStdString());
    }
    for (const auto& [key, value] : before)
        if (!after.contains(key)) keys.push_back(key.toStdString());
    return keys;
}

// Without --choose it prints all the menus and stops. With it, the choice is carried out twice: on
// the snapshot in memory, which gives "changed" and "after", and on a real temporary state, which
// gives the preference keys.
int menusCommand(Arguments& arguments) {
    const std::string path = arguments.required("state");
    const Json input = readJsonFile(path);
    BrowserMenusSnapshot snapshot;
    try {
        snapshot = decodeBrowserMenusSnapshot(input);
    } catch (const json::DecodingError& error) {
        // Puts the file's path in front of the decoder's message, so the user sees which input was
        // wrong.
        throw CommandError(path + ": " + error.what());
    }
    const auto chosenMenu = arguments.value("choose");
    if (!chosenMenu) {
        printJson({{"menus", encodeBrowserMenus(snapshot)}});
        return 0;
    }
    const auto menu = browserMenuFromRaw(*chosenMenu);
    if (!menu)
        throw CommandError("unknown menu " + *chosenMenu +
                           " (filter, compact-filter, sort, compact-sort or folder-intelligence)");
    // MENU is the value of --choose and ITEM is the one bare argument, so a title with spaces has
    // to be passed as a single argument.
    if (arguments.positional().size() != 1) throw CommandError("--choose MENU ITEM: name one item by its id or title");
    const std::string& key = arguments.positional().front();
    const BrowserMenuModel model = browserMenuModel(snapshot, *menu);
    // The model is kept in a variable because the item found in it is used by pointer until the
    // output is printed.
    const BrowserMenuItem* item = findBrowserMenuItem(model, key);
    if (!item) throw CommandError("no item " + key + " in the " + *chosenMenu + " menu");
    // An item counts as enabled only if its menu is too. Choosing a disabled one is not an error:
    // "write" is null, "preferencesWritten" is empty, and the snapshot stays as it was.
    const bool enabled = model.enabled && item->enabled;
    const auto write = enabled ? browserMenuItemWrite(snapshot, *menu, item->id) : std::nullopt;
    const BrowserMenusSnapshot after = write ? applyBrowserMenuWrite(snapshot, *write) : snapshot;
    // The item, its title and "enabled" describe the menu before the choice; "after" is the same
    // menu built again from the changed snapshot.
    printJson({{"menu", *chosenMenu},
               {"item", item->id},
               {"title", item->title},
               {"enabled", enabled},
               {"write", write ? encodeBrowserMenuWrite(*write) : Json(nullptr)},
               {"changed", browserMenusChanges(snapshot, after)},
               {"preferencesWritten", write ? preferenceKeysWritten(snapshot, *write) : Json::array()},
               {"after", encodeBrowserMenuModel(browserMenuModel(after, *menu))}});
    return 0;
}

TOVRIN_DEV_COMMAND("browser menus",
                   "The toolbar's filter, sort and folder intelligence menus for --state FILE.json (label, help, "
                   "accessibility, enabled, items); --choose MENU ITEM applies one choice and prints the changed "
                   "members and the preference keys the state wrote",
                   {}, menusCommand);

// ---- Views drawn open

struct MenuFixture {
    // The services are built from paths in the temporary folder and the state from the services,
    // so the three members must stay declared in that order. It also makes them go away in
    // reverse.
    explicit MenuFixture(bool withVisualSearch)
        : services(temp.path() / "support", temp.path() / "config",
                   {.withVisualSearch = withVisualSearch, .takesLease = false}),
          state(services.makeState()) {
        folder = temp.path() / "Interviews";
        std::filesystem::create_directories(folder);
        // Each file holds only its own name as text. The files are there to be listed, not played
        // or decoded.
        for (const char* name : {"Opening.mov", "Harbour walk.mp4", "Cover.png", "Shore.jpg"})
            std::ofstream(folder / name) << name;
        state->locationsDestination().setCurrentFolder(folder);
        auto loaded = state->browserListing().loadFolder(folder);
        // Loading goes on in the event loop, so the fixture waits here; the menus are then built
        // over a finished listing.
        awaitCondition([&] { return loaded.isFinished(); });
        state->intelligence().setRestoringFolderIntelligence(false);
    }
    test::TempFolder temp;
    test::AppStateServices services;
    std::unique_ptr<AppState> state;
    std::filesystem::path folder;
};

// The button in a toolbar-like row, its menu drawn in place below it.
std::unique_ptr<QWidget> openMenu(AppState& state, BrowserMenu kind) {
    // The caller owns this widget, and the layouts, the button and the menu become its children
    // through Qt, so the plain new calls below need no delete.
    auto host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* button = new BrowserMenuButton(browserColumnModels(state), kind, host.get());
    button->flush();
    row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
    // Drawn in place, as it shows when opened.
    QMenu* menu = button->popupMenu();
    // Qt sends this signal when a menu pops up, which does not happen here. Sent by hand, it lets
    // whatever prepares the menu on opening do its work before the picture is taken.
    emit menu->aboutToShow();
    // A menu is a popup window by default. As a plain widget it can sit in the layout and be drawn
    // along with the button.
    menu->setWindowFlags(Qt::Widget);
    auto* below = new QHBoxLayout;
    below->addWidget(menu);
    below->addStretch(1);
    column->addLayout(below);
    // The stretches take up the spare room, which keeps the button and the menu at the top left in
    // their own size.
    column->addStretch(1);
    return host;
}

const ViewGalleryEntry kFilterMenu("browser.menus.filter",
                                   "The wide filter menu open with Images and Videos on (\"Images + Videos\")",
                                   QSize(300, 260), [](ViewFixture& fixture) {
                                       // The fixture keeps the state alive after this function
                                       // returns, since the button goes on using it.
                                       auto& f = fixture.make<MenuFixture>(false);
                                       f.state->browserPresentation().setMediaFilters(
                                           {MediaFilter::videos, MediaFilter::images});
                                       return openMenu(*f.state, BrowserMenu::filter);
                                   });

const ViewGalleryEntry kSortFolderMenu("browser.menus.sort-folder",
                                       "The wide sort menu of a folder open, by size, smallest first",
                                       QSize(300, 280), [](ViewFixture& fixture) {
                                           auto& f = fixture.make<MenuFixture>(false);
                                           f.state->browserPresentation().setBrowserSort(BrowserSort::fileSize);
                                           // Reversed is what gives smallest first here, so the
                                           // plain order by size starts with the largest.
                                           f.state->browserPresentation().setSortReversed(true);
                                           return openMenu(*f.state, BrowserMenu::sort);
                                       });

const ViewGalleryEntry kSortWatchMenu("browser.menus.sort-moment-watch",
                                      "The compact sort menu of a Moment Watch open: Timeline, Earliest First",
                                      QSize(300, 280), [](ViewFixture& fixture) {
                                          auto& f = fixture.make<MenuFixture>(false);
                                          // Replaces the folder destination that loading left in
                                          // place. The ID is random, so it refers to no stored
                                          // Moment Watch.
                                          f.state->locationsDestination().setLibraryDestination(
                                              LibraryDestination::momentWatch(Uuid::random()));
                                          f.state->browserPresentation().setBrowserSort(BrowserSort::modifiedDate);
                                          return openMenu(*f.state, BrowserMenu::compactSort);
                                      });

const ViewGalleryEntry kSortVisualMenu(
    "browser.menus.sort-visual", "The wide sort menu over completed visual search results: the six visual orderings",
    QSize(300, 280), [](ViewFixture& fixture) {
        auto& f = fixture.make<MenuFixture>(true);
        // The controller is used through a pointer, so this view needs the fixture made with
        // visual search.
        VisualSearchController& visual = *f.state->visualSearch();
        f.state->search().setSearchScope(SearchScope::images);
        visual.searchText("harbour at dusk", f.folder, {VisualEmbeddingCandidateKind::stillImage}, true, false);
        // The visual orderings belong to completed results, so the menu must not be built before
        // the query has finished.
        awaitCondition([&] { return visual.hasCompletedQuery(); });
        return openMenu(*f.state, BrowserMenu::sort);
    });

const ViewGalleryEntry kIntelligenceMenu("browser.menus.folder-intelligence",
                                         "The folder intelligence menu open: Transcription on, Visual Search off",
                                         QSize(300, 160), [](ViewFixture& fixture) {
                                             auto& f = fixture.make<MenuFixture>(true);
                                             // Only transcription gets the folder. Visual search
                                             // is available in this fixture but stays off, so the
                                             // menu shows one toggle in each position.
                                             f.state->transcription().setEnabledDirectories({resolvedPath(f.folder)});
                                             return openMenu(*f.state, BrowserMenu::folderIntelligence);
                                         });

}  // namespace
