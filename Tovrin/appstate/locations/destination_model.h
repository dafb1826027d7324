#pragma once
// Where the library window is, as the views and the areas above read it:
// the destination (a folder or a Moment Watch) with the current folder and
// the titles they give the window, the launch's first presentation and its
// unavailable-restoration record, and where a file opened from a folder or
// from outside returns to. The locations area holds it for now; a view takes
// a DestinationModel& and includes this header only.
//
//   setWindowTitle(QString::fromStdString(destination.windowTitle()));
//   binder.bind(this, destination.observable(), {LocationsProperty::currentFolder}, [&] { refresh(); });

#include "Tovrin/appstate/locations/locations_property.h"
#include "Tovrin/browser/library_destination.h"
#include "Tovrin/files/folder_path_chain.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class DestinationModel {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the LocationsProperty ids.
    virtual ObservableObject& observable() const = 0;

    // ---- The destination and its titles
    virtual const URL& currentFolder() const = 0;
    virtual void setCurrentFolder(URL value) = 0;
    virtual const LibraryDestination& libraryDestination() const = 0;
    virtual void setLibraryDestination(LibraryDestination value) = 0;
    virtual bool isMomentWatchDestination() const = 0;
    virtual bool isDirectoryDestination() const = 0;
    virtual std::string currentDestinationTitle() const = 0;
    virtual std::string windowTitle() const = 0;
    // None for a Moment Watch.
    virtual std::optional<std::string> windowSubtitle() const = 0;
    virtual std::vector<FolderPathChain::Component> enclosingFolderChain() const = 0;
    virtual std::optional<std::string> currentFolderParentDisplayPath() const = 0;

    // ---- The launch's first presentation and an unavailable restoration
    virtual bool isInitialPresentationPending() const = 0;
    virtual void endInitialPresentation() = 0;
    virtual const std::optional<URL>& unavailableRestorationURL() const = 0;
    virtual void setUnavailableRestorationURL(std::optional<URL> value) = 0;
    virtual const std::optional<URL>& unavailableRestorationFallbackURL() const = 0;
    virtual void setUnavailableRestorationFallbackURL(std::optional<URL> url) = 0;
    virtual void recordUnavailableRestoration(const URL& url) = 0;
    virtual void clearUnavailableRestoration() = 0;

    // ---- Where an open returns to
    virtual const std::optional<URL>& openReturnFolder() const = 0;
    virtual const std::optional<URL>& systemOpenReturnItemURL() const = 0;
    virtual void setOpenReturnFolder(std::optional<URL> folder, std::optional<URL> item = std::nullopt) = 0;
    // The item to re-select stays.
    virtual void clearOpenReturnFolder() = 0;

protected:
    DestinationModel() = default;
    DestinationModel(const DestinationModel&) = delete;
    DestinationModel& operator=(const DestinationModel&) = delete;
    ~DestinationModel() = default;
};

}  // namespace tovrin
