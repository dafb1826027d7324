// The destination: the current folder with its titles and enclosing
// folders, and the launch's unavailable-restoration record; the area's
// making with its readers' interfaces, and LocationsDestination, the
// destination's interface.
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_state.h"

#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_places.h"

#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <QDir>
#include <QSettings>

namespace tovrin {

namespace {

// A stored location must be an absolute path; anything else (an empty or
// relative text) would name a folder by the process's working directory, and
// one with a NUL byte another folder than it says.
std::optional<std::string> storedLocation(const QSettings& defaults, const char* key) {
    // A missing text and an unusable one both come back as nullopt, so initialFolder simply moves
    // on to its next rule.
    auto path = storedString(defaults, key);
    if (!path || !isAbsolutePathText(*path)) return std::nullopt;
    return path;
}

}  // namespace

// The services argument is moved from early in this list, so later initializers must read
// m_services. Members are initialized in the order the class declares them, so m_services has to
// be declared before m_favorites. The favourites and the three interfaces receive *this while it
// is still being built, so their constructors must not rely on members that come later.
LocationsState::LocationsState(StatePreferences& preferences, WindowState& window, DesktopState& desktop,
                               TaskLauncher& locationWork, const FileNameCollator& names, Services services,
                               Links links, QObject* parent)
    : ObservableObject(parent),
      m_preferences(preferences),
      m_window(window),
      m_desktop(desktop),
      m_locationWork(locationWork),
      m_nameCollator(names),
      m_services(std::move(services)),
      m_links(std::move(links)),
      m_favorites(*this, LocationsProperty::favorites, m_services.favorites),
      m_destinationInterface(std::make_unique<LocationsDestination>(*this)),
      m_placesInterface(std::make_unique<LocationsPlaces>(*this)),
      m_navigationInterface(std::make_unique<LocationsNavigation>(*this)) {}

// Defined here because destroying the interfaces held by unique_ptr needs their complete types,
// which the includes above supply.
LocationsState::~LocationsState() = default;

LocationsState::URL LocationsState::homeFolder() { return URL(QDir::homePath().toStdString()); }

// ---- The initial folder

LocationsState::InitialFolder LocationsState::initialFolder(const QSettings& defaults,
                                                            const std::vector<FavoriteLocation>& favorites) {
    // The first rule that yields a folder wins, and the rule is returned with it. If the
    // restoration key holds "/media/trips" and the current folder key "/home/docs", the launch
    // starts at "/media/trips". Nothing here checks that the folder exists.
    if (auto path = storedLocation(defaults, kUnavailableRestorationPathKey))
        return {URL(*path), InitialFolderRule::unavailableRestoration};
    if (auto path = storedLocation(defaults, kCurrentFolderPathKey))
        return {URL(*path), InitialFolderRule::currentFolderPath};
    if (!favorites.empty()) return {favorites.front().url, InitialFolderRule::firstFavorite};
    // Home needs no stored value, so there is always a folder to start at.
    return {homeFolder(), InitialFolderRule::home};
}

void LocationsState::startAtInitialFolder(const QSettings& defaults) {
    // The favourites must be loaded before this call, or the third rule finds none and the launch
    // falls through to home.
    const InitialFolder initial = initialFolder(defaults, favorites());
    m_initialFolderRule = initial.rule;
    // Only this rule brings the restoration record back into the state; the other rules leave the
    // property as it was.
    if (initial.rule == InitialFolderRule::unavailableRestoration) setUnavailableRestorationURL(initial.url);
    // The folder is set before the destination, so whatever reacts to the new destination already
    // reads the matching folder.
    setCurrentFolder(initial.url);
    setLibraryDestination(LibraryDestination::directory(initial.url));
}

void LocationsState::libraryDestinationDidSet(const LibraryDestination&) {
    // The link gets no argument, so its receiver has to read the destination back from the state.
    // An unset link is skipped.
    if (m_links.destinationDidSet) m_links.destinationDidSet();
}

std::string LocationsState::currentDestinationTitle() const {
    if (const Uuid* watch = m_libraryDestination.get().momentWatchID())
        if (const MomentWatchLiveState* state = m_services.momentWatches->state(*watch))
            return state->definition.name();
    // Reached for a folder, and also for a watch whose state is not loaded yet, which then shows
    // the current folder's name for the time being.
    const URL& folder = m_currentFolder.get();
    // The name comes from the standardized path but the fallback from the path as held:
    // "/home/docs" gives "docs", and "/", which has no last component, gives "/".
    std::string name = URL(standardizedPath(folder.native())).filename().native();
    return name.empty() ? folder.native() : name;
}

void LocationsState::recordUnavailableRestoration(const URL& url) {
    // Standardized once, so the property and the stored preference hold the same text, and the
    // next launch reads back the path shown now.
    const URL standardized(standardizedPath(url.native()));
    setUnavailableRestorationURL(standardized);
    m_preferences.write(kUnavailableRestorationPathKey, preferenceValue(standardized.native()));
}

void LocationsState::clearUnavailableRestoration() {
    setUnavailableRestorationURL(std::nullopt);
    m_unavailableRestorationFallbackURL.reset();
    // The stored key must go as well: initialFolder tries it first, so a leftover would send the
    // next launch back to the unavailable folder, ahead of the current folder's own key.
    m_preferences.remove(kUnavailableRestorationPathKey);
}

std::vector<FolderPathChain::Component> LocationsState::enclosingFolderChain() const {
    // The current folder keeps a value while a watch is the destination, so without this test the
    // watch would show that folder's chain.
    if (isMomentWatchDestination()) return {};
    return FolderPathChain::components(m_currentFolder.get(), rootFolderName());
}

// The cache is an optional inside an optional: the outer one says whether the volume was asked,
// the inner one whether it has a label. A root without a label is therefore remembered too and not
// looked up again on each call.
const std::optional<std::string>& LocationsState::rootFolderName() const {
    // Read once: the root file system's label does not change while the state lives.
    if (!m_rootFolderName) {
        const std::optional<VolumeFacts> root = m_services.volumeFacts->factsForPath("/");
        // The label counts only when the facts describe the mount at "/" itself; missing facts or
        // another mount point store an empty inner value.
        m_rootFolderName = root && root->mountPoint == "/" ? root->label : std::nullopt;
    }
    // Opens the outer optional only, which is filled by now; the caller gets a reference to the
    // inner one, which may be empty.
    return *m_rootFolderName;
}

std::optional<std::string> LocationsState::currentFolderParentDisplayPath() const {
    if (isMomentWatchDestination()) return std::nullopt;
    return FolderPathChain::parentDisplayPath(m_currentFolder.get(), homeFolder());
}

std::string LocationsState::windowTitle() const {
    if (const Uuid* watch = m_libraryDestination.get().momentWatchID()) {
        // With no watch service, or a watch it has no state for, the title falls through to the
        // current folder's component name.
        if (const MomentWatchLiveState* live =
                m_services.momentWatches ? m_services.momentWatches->state(*watch) : nullptr)
            return live->definition.name();
    }
    return FolderPathChain::componentName(m_currentFolder.get());
}

std::optional<std::string> LocationsState::windowSubtitle() const {
    if (isMomentWatchDestination()) return std::nullopt;
    // The parent's display path has priority; the lines below only cover folders for which it
    // gives none.
    if (auto parent = currentFolderParentDisplayPath()) return parent;
    const URL folder = m_currentFolder.get().lexically_normal();
    // Tells a direct child of the root from the root itself: "/srv" has parent "/" and gets the
    // subtitle "/", "/" has no relative part and gets none, and "/srv/media" has parent "/srv" and
    // gets none here either.
    if (folder.has_relative_path() && folder.parent_path() == folder.root_path()) return std::string("/");
    return std::nullopt;
}

// ---- LocationsDestination: each member forwards to the area's of the same name.

ObservableObject& LocationsDestination::observable() const { return m_locations; }

// The reference comes straight from the area, so it must not be kept beyond the area's life; copy
// the path to hold on to it.
const LocationsDestination::URL& LocationsDestination::currentFolder() const { return m_locations.currentFolder(); }

void LocationsDestination::setCurrentFolder(URL value) { m_locations.setCurrentFolder(std::move(value)); }

const LibraryDestination& LocationsDestination::libraryDestination() const { return m_locations.libraryDestination(); }

void LocationsDestination::setLibraryDestination(LibraryDestination value) {
    m_locations.setLibraryDestination(std::move(value));
}

bool LocationsDestination::isMomentWatchDestination() const { return m_locations.isMomentWatchDestination(); }

bool LocationsDestination::isDirectoryDestination() const { return m_locations.isDirectoryDestination(); }

// Asks the class and not the held area, so the answer does not depend on any state.
LocationsDestination::URL LocationsDestination::homeFolder() { return LocationsState::homeFolder(); }

std::string LocationsDestination::currentDestinationTitle() const { return m_locations.currentDestinationTitle(); }

std::string LocationsDestination::windowTitle() const { return m_locations.windowTitle(); }

std::optional<std::string> LocationsDestination::windowSubtitle() const { return m_locations.windowSubtitle(); }

// The chain is returned by value and computed anew on each call, so a caller that needs it
// repeatedly should keep its copy.
std::vector<FolderPathChain::Component> LocationsDestination::enclosingFolderChain() const {
    return m_locations.enclosingFolderChain();
}

std::optional<std::string> LocationsDestination::currentFolderParentDisplayPath() const {
    return m_locations.currentFolderParentDisplayPath();
}

// Copying the returned pointer shares ownership, which keeps the provider alive even after the
// area has gone.
const std::shared_ptr<const VolumeFactsProvider>& LocationsDestination::volumeFacts() const {
    return m_locations.volumeFacts();
}

bool LocationsDestination::isInitialPresentationPending() const { return m_locations.isInitialPresentationPending(); }

void LocationsDestination::endInitialPresentation() { m_locations.endInitialPresentation(); }

const std::optional<LocationsDestination::URL>& LocationsDestination::unavailableRestorationURL() const {
    return m_locations.unavailableRestorationURL();
}

void LocationsDestination::setUnavailableRestorationURL(std::optional<URL> value) {
    m_locations.setUnavailableRestorationURL(std::move(value));
}

const std::optional<LocationsDestination::URL>& LocationsDestination::unavailableRestorationFallbackURL() const {
    return m_locations.unavailableRestorationFallbackURL();
}

void LocationsDestination::setUnavailableRestorationFallbackURL(std::optional<URL> url) {
    m_locations.setUnavailableRestorationFallbackURL(std::move(url));
}

// Unlike a plain property change, this also writes the path to the preferences, so it affects the
// next launch.
void LocationsDestination::recordUnavailableRestoration(const URL& url) {
    m_locations.recordUnavailableRestoration(url);
}

void LocationsDestination::clearUnavailableRestoration() { m_locations.clearUnavailableRestoration(); }

// DestinationModel has no such member, so code holding only that interface cannot restart the
// launch's folder choice.
void LocationsDestination::startAtInitialFolder(const QSettings& defaults) {
    m_locations.startAtInitialFolder(defaults);
}

const std::optional<LocationsDestination::URL>& LocationsDestination::openReturnFolder() const {
    return m_locations.openReturnFolder();
}

const std::optional<LocationsDestination::URL>& LocationsDestination::systemOpenReturnItemURL() const {
    return m_locations.systemOpenReturnItemURL();
}

// Folder and item travel together: a call through DestinationModel that names only the folder
// passes std::nullopt as the item.
void LocationsDestination::setOpenReturnFolder(std::optional<URL> folder, std::optional<URL> item) {
    m_locations.setOpenReturnFolder(std::move(folder), std::move(item));
}

void LocationsDestination::clearOpenReturnFolder() { m_locations.clearOpenReturnFolder(); }

}  // namespace tovrin
