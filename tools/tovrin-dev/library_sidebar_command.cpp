// The library sidebar in the ui shot gallery: every section filled (monitored
// folders in each availability, favourites with one missing, three Moment
// Watches in a real store of the fixture, the current folder, two volumes),
// the same with a Moment Watch as the destination, the section header
// expanded and collapsed, and the folder path pop-up open.
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/browserui/browser_sidebar_view.h"
#include "Tovrin/browserui/folder_path_pop_up_host.h"
#include "Tovrin/design/design.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/uikit/library_section_header.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <fstream>

using namespace tovrin;

namespace {

// Runs the Qt event loop until done() holds or the tests' event wait has passed. done() is asked
// first, so a condition that already holds handles no events. A timeout is not reported: the
// caller goes on with whatever has arrived by then.
template <typename Done>
void pumpUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A state over the landed services whose Moment Watches live in the
// fixture's own store file.
struct SidebarFixture {
    SidebarFixture() {
        const auto file = folder.path() / "moment-watches.sqlite";
        // The controller gets a function that opens the store, not an open store. The path is
        // captured by value because the local goes away when the constructor returns.
        watches = std::make_shared<MomentWatchController>(*services.inputs.transcription, nullptr, nullptr,
                                                          [file] { return MomentWatchStore::open(file); });
        // A copy, so the controller is set for this state only and services.inputs stays as it
        // was.
        AppState::Inputs inputs = services.inputs;
        inputs.momentWatches = watches;
        state = std::make_unique<AppState>(inputs);
    }

    // Creates a watch over the whole library folder and waits for the controller's callback before
    // returning. The identifier is chosen here, so it can be returned although the definition
    // itself is moved into the controller.
    Uuid addWatch(const std::string& name, const std::string& query) {
        const Uuid id = Uuid::random();
        // One time for both stamps, in whole milliseconds as the store keeps them.
        const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
        MomentWatchDefinition definition(id, name, {MomentWatchScope(library.string())}, TranscriptMomentRule(2, 1, query),
                                         MomentResultPolicy(2, 3, 1), now, now);
        bool done = false;
        watches->create(std::move(definition), [&](std::exception_ptr) { done = true; });
        pumpUntil([&] { return done; });
        return id;
    }

    // The order of these members matters. library and services take their paths from folder, so
    // folder is declared first. Destruction runs the other way: the state goes before the
    // controller and the services it was given, and the temporary folder goes last.
    test::TempFolder folder;
    std::filesystem::path library = folder.path() / "Library";
    test::AppStateServices services{folder.path() / "support", folder.path() / "config",
                                    {.withVisualSearch = false, .takesLease = false}};
    std::shared_ptr<MomentWatchController> watches;
    std::unique_ptr<AppState> state;
};

// The result refers to an object made through the view fixture, not to a local, so a view can go
// on using its state after this returns. watchIDs, when given, receives the watches' identifiers
// in the order they were added.
SidebarFixture& filledSidebar(ViewFixture& fixture, std::vector<Uuid>* watchIDs = nullptr) {
    auto& made = fixture.make<SidebarFixture>();
    AppState& state = *made.state;
    const auto folder = made.library / "Interviews";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(made.library / "Field Notes");
    // Each file holds its own name as text, so none is empty. The stream is a temporary that
    // closes at the end of its statement, so the files are complete before the folder is loaded
    // below.
    for (const char* name : {"Opening.mov", "Harbour walk.mp4", "Room tone.wav", "Transcript notes.md"})
        std::ofstream(folder / name) << name;
    // This folder is never created. The same path goes into the favourites and into the
    // unavailable paths, which is what makes that favourite the missing one.
    const auto missing = made.library / "Ejected Drive";
    state.locationsPlaces().setFavorites({FavoriteLocation::fromURL(folder),
                                          FavoriteLocation::fromURL(made.library / "Field Notes"),
                                          FavoriteLocation{"Ejected Drive", missing, "externaldrive"}});
    state.locationsPlaces().setUnavailableFavoritePaths({missing.string()});
    using A = LibraryDirectoryAvailability;
    // Availability is stated here for each folder, not found out from the disk, so offline and
    // denied folders can be shown without a real drive or a real permission error.
    state.locationsPlaces().setMonitoredDirectories({{"1", made.library / "Interviews", A::available},
                                                     {"2", "/media/guest/Archive", A::offline},
                                                     {"3", made.library / "Gone", A::missing},
                                                     {"4", "/srv/Shared Talks", A::denied}});
    state.locationsPlaces().setMountedLocations(
        {{"/", "Debian", "/", false}, {"/media/guest/USB", "USB", "/media/guest/USB", true}});
    // Loading finishes through the event loop, so it is pumped here; otherwise the sidebar could
    // be built before there is a current folder.
    auto loaded = state.browserListing().loadFolder(folder);
    pumpUntil([&] { return loaded.isFinished(); });
    // A braced list is evaluated from left to right, so the watches are created in this order and
    // ids[1] is "Harbour".
    std::vector<Uuid> ids{made.addWatch("Budget talks", "budget"), made.addWatch("Harbour", "harbour"),
                          made.addWatch("Interview openings", "welcome")};
    if (watchIDs) *watchIDs = ids;
    return made;
}

// Puts a widget on the content background, filling the host to its edges. The layout makes inner a
// child of the host, so callers pass a plain new widget and the host deletes it.
std::unique_ptr<QWidget> framed(QWidget* inner) {
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::content);
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(inner);
    return host;
}

const ViewGalleryEntry kSidebar("library.sidebar",
                                "The library sidebar: watches, monitored folders in each availability, favourites with "
                                "one missing, the current folder and two volumes",
                                QSize(260, 820), [](ViewFixture& fixture) {
                                    AppState& state = *filledSidebar(fixture).state;
                                    return framed(new BrowserSidebarView(state, TovrinColorRole::content));
                                });

const ViewGalleryEntry kSidebarWatch("library.sidebar.moment-watch-destination",
                                     "The library sidebar with a Moment Watch as the destination",
                                     QSize(260, 820), [](ViewFixture& fixture) {
                                         std::vector<Uuid> ids;
                                         AppState& state = *filledSidebar(fixture, &ids).state;
                                         // Chosen before the sidebar is built, so the view starts
                                         // with "Harbour" as its destination.
                                         state.watches().showMomentWatch(ids[1]);
                                         return framed(new BrowserSidebarView(state, TovrinColorRole::content));
                                     });

// Two flags of a holder of its own: one header open, one folded.
struct HeaderFlags final : ObservableObject {
    Property<bool> open{*this, 1, true};
    Property<bool> folded{*this, 2, false};
};

const ViewGalleryEntry kSectionHeader("library.section-header", "The sidebar's section header, expanded and collapsed",
                                      QSize(260, 80), [](ViewFixture& fixture) {
                                          // The headers are handed these properties, so the holder
                                          // is made in the fixture and not as a local that would
                                          // end with this function.
                                          auto& flags = fixture.make<HeaderFlags>();
                                          auto* column = new QWidget;
                                          auto* rows = new QVBoxLayout(column);
                                          rows->addWidget(new LibrarySectionHeader("Favorites", "Favorites", flags.open));
                                          rows->addWidget(new LibrarySectionHeader("Current Moment Watch", "Current",
                                                                                   flags.folded));
                                          // The stretch takes the spare height, which keeps both
                                          // headers together at the top of the 80 pixel shot.
                                          rows->addStretch(1);
                                          return framed(column);
                                      });

const ViewGalleryEntry kFolderPath("location.folder-path", "The current folder's path pop-up, open",
                                   QSize(320, 260), [](ViewFixture&) {
                                       auto* column = new QWidget;
                                       auto* rows = new QVBoxLayout(column);
                                       auto* path = new FolderPathPopUpHost("Current Folder", {});
                                       path->setHome("/home/guest");
                                       path->setRootName("Debian");
                                       path->setFolder("/home/guest/Videos/Interviews");
                                       rows->addWidget(path);
                                       rows->addStretch(1);
                                       // The host has to exist before the menu can be moved into
                                       // it.
                                       auto host = framed(column);
                                       // The menu drawn in place below the button, as it opens.
                                       QMenu* menu = path->chainMenu();
                                       // As a plain child widget the menu is no longer a window of
                                       // its own, so it is part of the host's picture. Its
                                       // position below then counts from the host's top left
                                       // corner.
                                       menu->setParent(host.get(), Qt::Widget);
                                       menu->move(12, 40);
                                       // Nothing lays the menu out here, so it is given its
                                       // preferred size by hand. It also has to be shown
                                       // explicitly, because changing a widget's parent hides it.
                                       menu->setFixedSize(menu->sizeHint());
                                       menu->show();
                                       return host;
                                   });

}  // namespace
