// The state's places, navigation, folder loading and notices as operations
// of `appstate run` scripts. An operation that starts asynchronous work
// waits for it, so the step's line shows what it changed; its result is the
// outcome where there is one.
//
//   {"call": "navigateToLocation", "arguments": {"url": "/tmp/t/Clips"}}
//   {"call": "restoreCurrentFolderAtLaunch", "arguments": {"externalOpenWhenLoading": "/tmp/t/Home"}}
//   {"call": "handleVolumeChange", "arguments": {"event": "volumeMounted", "mountPath": "/tmp/t/media/ann/USB"}}
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "app_state_script.h"
#include "command_registry.h"

#include "Tovrin/files/location_kind.h"

#include <QObject>
#include <QUrl>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tovrin::dev {
namespace location_operations {

using URL = std::filesystem::path;
namespace fs = std::filesystem;

// Refuses an absent key and a value that is not a string, so {"url": 5} ends the operation before
// the state is touched. The path is passed on as written: it is neither resolved nor checked
// against the disk.
URL pathArgument(const Json& arguments, const char* key = "url") {
    if (!arguments.contains(key) || !arguments.at(key).is_string())
        throw CommandError(std::string("the operation needs \"") + key + "\": a path", 2);
    return URL(arguments.at(key).get<std::string>());
}

// For the calls that take a QUrl rather than a path. fromLocalFile treats the whole text as a
// path, so a folder named "a#b" keeps its name, where parsing the text as a URL would cut it at
// the fragment.
QUrl fileURL(const URL& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Runs the script's wait until the future has finished and fails the step if it does not; the work
// itself is not cancelled then. Copies of a QFuture share one result, so taking it by value is
// cheap. The operations below use it for the wait alone and read their results from the state
// afterwards.
template <typename T>
QFuture<T> awaited(const AppStateScript& s, QFuture<T> future) {
    if (!s.waitUntil([&] { return future.isFinished(); })) throw CommandError("the operation did not finish");
    return future;
}

// ---- Recents and the menu copy

TOVRIN_APPSTATE_OPERATION("noteRecentLocation", "{\"url\": PATH}: the newest recent location",
                          [](AppStateScript& s, const Json& arguments) {
                              // The result is the length of the list after the call, so a script
                              // that notes the same path twice can see whether the list grew.
                              s.state.locationsPlaces().noteRecentLocation(pathArgument(arguments));
                              return Json(s.state.locationsPlaces().recentLocations().size());
                          });
// Nothing is waited for here: the call returns no future, and the count is read straight after it.
TOVRIN_APPSTATE_OPERATION("restoreRecentLocations", "Read the stored recents again", [](AppStateScript& s, const Json&) {
    s.state.locationsPlaces().restoreRecentLocations();
    return Json(s.state.locationsPlaces().recentLocations().size());
});
TOVRIN_APPSTATE_OPERATION("pruneRecentLocations", "Drop the recents nothing exists at", [](AppStateScript& s, const Json&) {
    // The count is read after the wait, because before it the list may still hold the entries
    // about to be dropped.
    awaited(s, s.state.locationsPlaces().pruneRecentLocations());
    return Json(s.state.locationsPlaces().recentLocations().size());
});
// The null result means there is no outcome to report; the cleared list is seen in what the step
// changed.
TOVRIN_APPSTATE_OPERATION("clearRecentLocations", "The Open Recent menu's Clear Menu", [](AppStateScript& s, const Json&) {
    s.state.locationsPlaces().clearRecentLocations();
    return Json();
});
// Returns the tracking depth after the call, so a script can check that its begins and ends
// balance. The call goes through locationsPlaces, while the depth itself is kept by locations.
TOVRIN_APPSTATE_OPERATION("beginMenuTracking", "A menu starts tracking", [](AppStateScript& s, const Json&) {
    s.state.locationsPlaces().beginMenuTracking();
    return Json(s.state.locations().menuTrackingDepth());
});
// The counterpart of beginMenuTracking, with the same depth as its result; a script that began two
// menus has to end both.
TOVRIN_APPSTATE_OPERATION("endMenuTracking", "A menu ends tracking", [](AppStateScript& s, const Json&) {
    s.state.locationsPlaces().endMenuTracking();
    return Json(s.state.locations().menuTrackingDepth());
});

// ---- Favourites, volumes and monitored folders

TOVRIN_APPSTATE_OPERATION("isFavorite", "{\"url\": PATH}: a favourite resolves to the same path",
                          [](AppStateScript& s, const Json& arguments) {
                              // Asks the state rather than comparing paths here, so the answer
                              // follows the state's own way of resolving a path.
                              return Json(s.state.locationsPlaces().isFavorite(pathArgument(arguments)));
                          });
// The result is the number of favourites, which lets a script tell whether pinning a folder that
// is already pinned added a second entry.
TOVRIN_APPSTATE_OPERATION("addFavorite", "{\"url\": PATH}: pin a folder", [](AppStateScript& s, const Json& arguments) {
    s.state.locationsPlaces().addFavorite(pathArgument(arguments));
    return Json(s.state.locationsPlaces().favorites().size());
});
// Compare the count with the one before: an unchanged number shows that the path matched no
// favourite.
TOVRIN_APPSTATE_OPERATION("removeFavorite", "{\"url\": PATH}: unpin a folder", [](AppStateScript& s, const Json& arguments) {
    s.state.locationsPlaces().removeFavorite(pathArgument(arguments));
    return Json(s.state.locationsPlaces().favorites().size());
});
TOVRIN_APPSTATE_OPERATION("moveFavorites", "{\"offsets\": [N...], \"destination\": N}: the sidebar's reordering",
                          [](AppStateScript& s, const Json& arguments) {
                              // The set sorts the offsets and drops repeats, so [2, 0, 2] becomes
                              // 0 and 2. An absent list leaves the set empty, and an offset that
                              // is not a number makes get throw.
                              std::set<std::size_t> offsets;
                              for (const Json& offset : arguments.value("offsets", Json::array()))
                                  offsets.insert(offset.get<std::size_t>());
                              // Without a destination the favourites go to position 0. The number
                              // is passed on as given, with no check here against the length of
                              // the list.
                              s.state.locationsPlaces().moveFavorites(offsets,
                                                                arguments.value("destination", std::size_t(0)));
                              // The names are listed in their new order, since a count would be
                              // the same before and after a move.
                              Json names = Json::array();
                              for (const FavoriteLocation& favorite : s.state.locationsPlaces().favorites())
                                  names.push_back(favorite.name);
                              return names;
                          });
TOVRIN_APPSTATE_OPERATION("refreshUnavailableFavorites", "Look for the favourites on the disk",
                          [](AppStateScript& s, const Json&) {
                              // The check of the disk is asynchronous, so the unavailable paths
                              // are read after it; earlier they would be those of the previous
                              // check. The result is the paths themselves, which show which
                              // favourites are gone.
                              awaited(s, s.state.locationsPlaces().refreshUnavailableFavorites());
                              return Json(s.state.locationsPlaces().unavailableFavoritePaths());
                          });
TOVRIN_APPSTATE_OPERATION("refreshMountedLocations", "List the mounted volumes again, then the favourites",
                          [](AppStateScript& s, const Json&) {
                              // The result counts the mounted locations alone. What the refresh
                              // did to the favourites has to be read from the step's changes or
                              // from refreshUnavailableFavorites.
                              awaited(s, s.state.locationsPlaces().refreshMountedLocations());
                              return Json(s.state.locationsPlaces().mountedLocations().size());
                          });
TOVRIN_APPSTATE_OPERATION("refreshMonitoredDirectories", "Read the monitored folders again",
                          [](AppStateScript& s, const Json&) {
                              // Waits for the reading to end before counting, so the number
                              // belongs to this refresh and not to the list it replaces.
                              awaited(s, s.state.locationsPlaces().refreshMonitoredDirectories());
                              return Json(s.state.locationsPlaces().monitoredDirectories().size());
                          });
TOVRIN_APPSTATE_OPERATION("removeFolderPresentation", "{\"path\": CANONICAL}: a forgotten folder's presentation goes",
                          [](AppStateScript& s, const Json& arguments) {
                              // The key is "path" here, not the usual "url", and the text goes on
                              // unchanged as the key of the presentation. It must already be in
                              // canonical form, because nothing here resolves links or "..".
                              s.state.locationsPlaces().removeFolderPresentation(pathArgument(arguments, "path").string());
                              return Json();
                          });

// ---- Navigation

TOVRIN_APPSTATE_OPERATION("navigateToLocation", "{\"url\": PATH}: show a folder, or a file in its folder",
                          [](AppStateScript& s, const Json& arguments) {
                              // The result is the folder the state ended on, not the path that was
                              // asked for. A request for /tmp/t/Clips/a.mov should answer
                              // /tmp/t/Clips, and a navigation that changed nothing answers with
                              // the old folder.
                              awaited(s, s.state.locationsNavigation().navigateToLocation(fileURL(pathArgument(arguments))));
                              return Json(s.state.locationsDestination().currentFolder().string());
                          });
TOVRIN_APPSTATE_OPERATION("goToEnclosingFolder", "The current folder's parent", [](AppStateScript& s, const Json&) {
    // The state works out the parent from its own current folder, so the script has to navigate
    // somewhere first; the result shows where the step up led.
    awaited(s, s.state.locationsNavigation().goToEnclosingFolder());
    return Json(s.state.locationsDestination().currentFolder().string());
});
TOVRIN_APPSTATE_OPERATION("refreshCurrentDestination", "The browser's refresh", [](AppStateScript& s, const Json&) {
    // A refresh may keep the same folder, so an unchanged result is no sign of failure; look at
    // the step's changes for what was read again.
    awaited(s, s.state.locationsNavigation().refreshCurrentDestination());
    return Json(s.state.locationsDestination().currentFolder().string());
});
TOVRIN_APPSTATE_OPERATION("openFavorite", "{\"url\": PATH}: the sidebar's favourite (a favourite's own, else one made)",
                          [](AppStateScript& s, const Json& arguments) {
                              const URL url = pathArgument(arguments);
                              // Made first as the fallback, for a path that is not among the
                              // favourites.
                              FavoriteLocation favorite = FavoriteLocation::fromURL(url);
                              // Takes the stored favourite, with its own name and details, when
                              // one has exactly this path. Paths are compared as written, so
                              // /tmp/t/A does not match a favourite stored as /tmp/t/A/. The match
                              // is copied, so a change to the list during the navigation does not
                              // touch it.
                              for (const FavoriteLocation& listed : s.state.locationsPlaces().favorites())
                                  if (listed.url == url) favorite = listed;
                              awaited(s, s.state.locationsNavigation().openFavorite(favorite));
                              return Json(s.state.locationsDestination().currentFolder().string());
                          });
TOVRIN_APPSTATE_OPERATION("chooseFolder", "Ask the directory chooser for a folder", [](AppStateScript& s, const Json&) {
    // The folder comes from the chooser, not from the script's arguments. The result is read from
    // the destination, so a choice that leads nowhere answers with the folder that was current
    // before.
    awaited(s, s.state.locationsNavigation().chooseFolder());
    return Json(s.state.locationsDestination().currentFolder().string());
});
TOVRIN_APPSTATE_OPERATION("openPackageEnclosingFolder", "From a refused package to its folder",
                          [](AppStateScript& s, const Json&) {
                              // Takes no path: the package is one the state has refused already,
                              // so a script has to cause that refusal first, for example with
                              // rejectFilePackageFolder.
                              awaited(s, s.state.locationsNavigation().openPackageEnclosingFolder());
                              return Json(s.state.locationsDestination().currentFolder().string());
                          });
TOVRIN_APPSTATE_OPERATION("retryUnavailableRestoration", "The restoration's folder again",
                          [](AppStateScript& s, const Json&) {
                              // Works on the folder the state remembers, which a script can set
                              // with recordUnavailableRestoration. To test a successful retry,
                              // make that folder exist between the two steps.
                              awaited(s, s.state.locationsNavigation().retryUnavailableRestoration());
                              return Json(s.state.locationsDestination().currentFolder().string());
                          });
TOVRIN_APPSTATE_OPERATION("recordUnavailableRestoration", "{\"url\": PATH}: remember a folder to restore",
                          [](AppStateScript& s, const Json& arguments) {
                              // Only remembers the folder; no load starts and nothing is waited
                              // for. The attempt comes with retryUnavailableRestoration.
                              s.state.locationsDestination().recordUnavailableRestoration(pathArgument(arguments));
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION(
    "restoreCurrentFolderAtLaunch",
    "The launch's folder with its fallbacks; {\"externalOpenWhenLoading\": PATH} stands in for an external open "
    "arriving (it cancels the one before) when the load of PATH begins",
    [](AppStateScript& s, const Json& arguments) {
        // Bounds the life of the connection below. It is destroyed when the operation returns, and
        // Qt drops the connection with it, so a trigger that was not met cannot fire in a later
        // step.
        QObject context;
        if (arguments.contains("externalOpenWhenLoading")) {
            const URL trigger = pathArgument(arguments, "externalOpenWhenLoading");
            QObject::connect(
                &s.state.browser(), &ObservableObject::changed, &context, [&s, &context, trigger](PropertyId id) {
                    // The signal comes for each property the browser changes, so both the property
                    // and its value are checked. With /tmp/t/Home as the trigger, a first attempt
                    // at /tmp/t/Clips passes by and the cancel waits for the fallback to
                    // /tmp/t/Home. The path must be written just as the browser holds it.
                    if (id != BrowserProperty::pendingFolderURL || s.state.browserListing().pendingFolderURL() != trigger)
                        return;
                    // Disconnected before the cancel, because cancelling can change the browser's
                    // properties again and would otherwise come back into this handler. It also
                    // limits the cancel to the first load of the folder.
                    QObject::disconnect(&s.state.browser(), nullptr, &context, nullptr);
                    s.state.browserViewing().cancelExternalOpen();
                });
        }
        // The generation is read as the restoration starts, after the handler is connected. A
        // cancel that arrives in the middle of the load can therefore be told from the number the
        // launch was given.
        awaited(s, s.state.restoreCurrentFolderAtLaunch(s.state.browserViewing().externalOpenGeneration()));
        return Json{{"currentFolder", s.state.locationsDestination().currentFolder().string()},
                    {"isInitialPresentationPending", s.state.locationsDestination().isInitialPresentationPending()}};
    });
// A drive plugged in or pulled, as the script tells: the mount table after
// it replaces the --volumes file and the drive's folders appear or go.
void changeDrives(const AppStateScript& s, const Json& arguments) {
    // Without the key the mount table stays as it is, and the folders alone can change. With the
    // key but no --volumes file there is nowhere to write, so the step is refused before any
    // folder is touched.
    if (arguments.contains("volumes")) {
        if (!s.volumesFile) throw CommandError("\"volumes\" needs the run's --volumes FILE", 2);
        // The new table is written beside the old one and then renamed over it: volumes.json goes
        // through volumes.json.new. A reader sees either the whole old table or the whole new one.
        // The stream is a temporary that closes at the end of its statement, so the text is on
        // file before the rename.
        const fs::path temporary = s.volumesFile->string() + ".new";
        std::ofstream(temporary) << arguments.at("volumes").dump();
        fs::rename(temporary, *s.volumesFile);
    }
    // Makes the parents too and accepts folders that exist already. Removal comes after creation,
    // so a path in both lists ends up gone.
    for (const Json& folder : arguments.value("createFolders", Json::array()))
        fs::create_directories(folder.get<std::string>());
    // Deletes real folders with all they contain, so a script should name paths inside its own
    // test tree. A path that does not exist is passed over without an error.
    for (const Json& folder : arguments.value("removeFolders", Json::array()))
        fs::remove_all(folder.get<std::string>());
}

TOVRIN_APPSTATE_OPERATION("handleVolumeChange",
                          "{\"event\": \"volumeMounted\"|\"volumeUnmounted\", \"mountPath\": PATH, \"volumes\": "
                          "TABLE, \"createFolders\": [PATH...], \"removeFolders\": [PATH...]}: a device event, after "
                          "the mount table (written to --volumes) and the folders change as a drive plugged in or "
                          "pulled would change them",
                          [](AppStateScript& s, const Json& arguments) {
                              changeDrives(s, arguments);
                              const std::string kind = arguments.value("event", std::string());
                              DeviceVolumeTransition volume;
                              // Left at its default when the script names no mount path, so an
                              // event without one can be tried as well.
                              if (arguments.contains("mountPath"))
                                  volume.mountPath = pathArgument(arguments, "mountPath").string();
                              // Stays empty unless the name matches one of the two kinds. An
                              // absent "event" reads as an empty string, matches neither and is
                              // refused below.
                              std::optional<DeviceEnvironmentEvent> event;
                              if (kind == "volumeMounted") event = DeviceEnvironmentEvent::volumeMounted(volume);
                              if (kind == "volumeUnmounted") event = DeviceEnvironmentEvent::volumeUnmounted(volume);
                              if (!event) throw CommandError("event is volumeMounted or volumeUnmounted", 2);
                              // The event goes straight to the navigation instead of through a
                              // device monitor, which gives this step a future of its own to wait
                              // on. The result shows whether the current folder moved, as when its
                              // drive was pulled.
                              awaited(s, s.state.locationsNavigation().handleVolumeChange(*event));
                              return Json(s.state.locationsDestination().currentFolder().string());
                          });
// Reads the title and changes nothing, so it can stand between other steps to check what a
// navigation left behind.
TOVRIN_APPSTATE_OPERATION("currentDestinationTitle", "The destination's title", [](AppStateScript& s, const Json&) {
    return Json(s.state.locationsDestination().currentDestinationTitle());
});

// ---- Folder loading

// loadFolder, cancelFolderLoad and classifyLocation: appstate_folder_loading_command.cpp.
TOVRIN_APPSTATE_OPERATION("rejectFilePackageFolder", "{\"url\": PATH}: refuse a file package",
                          [](AppStateScript& s, const Json& arguments) {
                              // Makes the refusal directly, without a folder load leading up to
                              // it. This sets the stage for openPackageEnclosingFolder.
                              s.state.browser().rejectFilePackageFolder(pathArgument(arguments));
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("cancelExternalOpen", "End the running external open", [](AppStateScript& s, const Json&) {
    s.state.browserViewing().cancelExternalOpen();
    // The generation after the cancel, so a script can compare it with an earlier one and see that
    // work started under the old number is out of date.
    return Json(s.state.browserViewing().externalOpenGeneration());
});
TOVRIN_APPSTATE_OPERATION("reportItemUnavailable", "The Item Unavailable notice", [](AppStateScript& s, const Json&) {
    s.state.browser().reportItemUnavailable();
    return Json();
});

// ---- The file manager, web pages and notices

TOVRIN_APPSTATE_OPERATION("openFolderInFinder", "{\"url\": PATH}: open the folder in the file manager",
                          [](AppStateScript& s, const Json& arguments) {
                              s.state.desktop().openFolderInFileManager(fileURL(pathArgument(arguments)));
                              // True when the state holds no file manager error after the call.
                              // The text of an error is not returned here, just that there is one.
                              return Json(!s.state.desktop().fileManagerActionErrorMessage().has_value());
                          });
TOVRIN_APPSTATE_OPERATION("reportLibraryObservationFailure", "{\"errno\": N}: the observation of the library paused",
                          [](AppStateScript& s, const Json& arguments) {
                              const int code = arguments.value("errno", 0);
                              // Builds the same kind of exception a failed system call would give,
                              // since the state takes an exception and not a number. With the
                              // generic category the code is read as an errno: 13 becomes
                              // "observation: Permission denied". Without "errno" the code is 0.
                              s.state.desktop().reportLibraryObservationFailure(std::make_exception_ptr(
                                  std::system_error(code, std::generic_category(), "observation")));
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("openWebLink", "{\"page\": \"support\"|\"privacy\"}: open a help page in the web browser",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::string page = arguments.value("page", std::string());
                              // Checked before the choice below, which takes anything other than
                              // "support" to mean the privacy page; without this check a mistyped
                              // name would open that one.
                              if (page != "support" && page != "privacy") throw CommandError("page is support or privacy", 2);
                              return Json(s.state.desktop().openWebLink(page == "support" ? WebPage::support
                                                                                         : WebPage::privacy));
                          });

}  // namespace location_operations
}  // namespace tovrin::dev
