#pragma once
// The application state's areas as the views, menus and tools reach them.
// Each area is an observable model of its own, in its own directory under
// Tovrin/appstate/ (its header says what it holds); the composition root
// builds them inside the AppState and hands this out. A view includes this
// and the headers of the areas it uses, nothing more (of the browser and the
// locations, the narrow interface it uses); the services the state works
// with come from services() (app_state_services.h).
//
//   void Toolbar::bind(AppStateAreas& state) {
//       binder.bind(this, state.window(), {WindowProperty::sidebarVisibility}, [&] { refresh(state.window()); });
//   }
//   state.browserSelection().selectSingleItem(item);   // browser_selection.h

#include <QObject>
#include <QPointer>

namespace tovrin {

class AppStateServices;
class BrowserItems;
class BrowserListing;
class BrowserOpening;
class BrowserPresentation;
class BrowserSelection;
class BrowserState;
class BrowserViewing;
class DesktopState;
class DestinationModel;
class FileActionsState;
class FolderLoading;
class FolderPatching;
class FolderTagsModel;
class IntelligenceState;
class ListingModel;
class LocationsDestination;
class LocationsNavigation;
class LocationsPlaces;
class LocationsState;
class MergeState;
class MomentWatchesState;
class PlacesModel;
class SearchQuery;
class SearchState;
class SelectionModel;
class TagsState;
class ViewersState;
class WindowState;

class AppStateAreas {
public:
    AppStateAreas(const AppStateAreas&) = delete;
    AppStateAreas& operator=(const AppStateAreas&) = delete;

    DesktopState& desktop() const { return *m_desktop; }
    WindowState& window() const { return *m_window; }
    LocationsState& locations() const { return *m_locations; }
    MergeState& merge() const { return *m_merge; }
    MomentWatchesState& watches() const { return *m_watches; }
    IntelligenceState& intelligence() const { return *m_intelligence; }
    ViewersState& viewers() const { return *m_viewers; }
    TagsState& tags() const { return *m_tags; }
    BrowserState& browser() const { return *m_browser; }
    // The browser's and the locations' narrow interfaces: what a view reads
    // and asks of the listing, the selection, the presentation and the
    // viewers, and of the destination, the places and the navigation,
    // without the whole area's header.
    BrowserListing& browserListing() const { return *m_browserListing; }
    BrowserSelection& browserSelection() const { return *m_browserSelection; }
    BrowserPresentation& browserPresentation() const { return *m_browserPresentation; }
    BrowserViewing& browserViewing() const { return *m_browserViewing; }
    LocationsDestination& locationsDestination() const { return *m_locationsDestination; }
    LocationsPlaces& locationsPlaces() const { return *m_locationsPlaces; }
    LocationsNavigation& locationsNavigation() const { return *m_locationsNavigation; }
    // The models the areas are being split into, each its own interface
    // (listing/listing_model.h, browser/browser_items.h, query/search_query.h,
    // ...): a view takes the ones it reads.
    ListingModel& listing() const { return *m_listing; }
    SelectionModel& selection() const { return *m_selection; }
    BrowserItems& browserItems() const { return *m_browserItems; }
    FolderLoading& folderLoading() const { return *m_folderLoading; }
    FolderPatching& folderPatching() const { return *m_folderPatching; }
    BrowserOpening& browserOpening() const { return *m_browserOpening; }
    DestinationModel& destination() const { return *m_destination; }
    PlacesModel& places() const { return *m_places; }
    SearchQuery& query() const { return *m_query; }
    FolderTagsModel& folderTags() const { return *m_folderTags; }
    FileActionsState& fileActions() const { return *m_fileActions; }
    SearchState& search() const { return *m_search; }
    const AppStateServices& services() const { return *m_services; }
    // The state as a QObject: the context of connections and the guard of
    // queued work that must not run once the state is gone.
    QObject* stateObject() const { return m_stateObject; }

protected:
    AppStateAreas() = default;
    ~AppStateAreas() = default;

    DesktopState* m_desktop = nullptr;
    WindowState* m_window = nullptr;
    LocationsState* m_locations = nullptr;
    MergeState* m_merge = nullptr;
    MomentWatchesState* m_watches = nullptr;
    IntelligenceState* m_intelligence = nullptr;
    ViewersState* m_viewers = nullptr;
    TagsState* m_tags = nullptr;
    BrowserState* m_browser = nullptr;
    BrowserListing* m_browserListing = nullptr;
    BrowserSelection* m_browserSelection = nullptr;
    BrowserPresentation* m_browserPresentation = nullptr;
    BrowserViewing* m_browserViewing = nullptr;
    LocationsDestination* m_locationsDestination = nullptr;
    LocationsPlaces* m_locationsPlaces = nullptr;
    LocationsNavigation* m_locationsNavigation = nullptr;
    ListingModel* m_listing = nullptr;
    SelectionModel* m_selection = nullptr;
    BrowserItems* m_browserItems = nullptr;
    FolderLoading* m_folderLoading = nullptr;
    FolderPatching* m_folderPatching = nullptr;
    BrowserOpening* m_browserOpening = nullptr;
    DestinationModel* m_destination = nullptr;
    PlacesModel* m_places = nullptr;
    SearchQuery* m_query = nullptr;
    FolderTagsModel* m_folderTags = nullptr;
    FileActionsState* m_fileActions = nullptr;
    SearchState* m_search = nullptr;
    const AppStateServices* m_services = nullptr;
    QObject* m_stateObject = nullptr;
};

// The areas held weakly, as QPointer holds a QObject: null once the state
// that owns them is gone (queued work and callbacks that may outlive it).
class AppStateAreasPointer {
public:
    AppStateAreasPointer() = default;
    AppStateAreasPointer(AppStateAreas* areas)  // NOLINT(google-explicit-constructor): as QPointer's
        : m_object(areas ? areas->stateObject() : nullptr), m_areas(areas) {}

    AppStateAreas* data() const { return m_object ? m_areas : nullptr; }
    AppStateAreas* operator->() const { return data(); }
    AppStateAreas& operator*() const { return *data(); }
    operator AppStateAreas*() const { return data(); }  // NOLINT(google-explicit-constructor)
    bool isNull() const { return data() == nullptr; }

private:
    QPointer<QObject> m_object;
    AppStateAreas* m_areas = nullptr;
};

}  // namespace tovrin
