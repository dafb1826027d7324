#pragma once
// What a browser host's coordinator asks of the application state, in one
// place: each call forwards to the state it is given. A test or a tool
// derives a recorder that notes each call and then forwards it (or not), to
// see what clicks, drops and menu actions asked of the state.
//
//   struct Recorder : BrowserHostStateCalls {
//       void activateSelectedItem(AppStateAreas& s) override { log("activate"); BrowserHostStateCalls::activateSelectedItem(s); }
//   };
//   coordinator.setStateCalls(std::make_shared<Recorder>());
//
// Main thread only, like the state.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"

#include <QUrl>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class BrowserHostStateCalls {
public:
    using URL = std::filesystem::path;
    virtual ~BrowserHostStateCalls() = default;

    virtual void updateBrowserSelection(AppStateAreas& state, const FileItem& clicked, const std::vector<URL>& ordered,
                                        SelectionModifiers modifiers) {
        state.browser().updateBrowserSelection(clicked, ordered, modifiers);
    }
    virtual void applyHostSelection(AppStateAreas& state, const std::set<URL>& ids, const std::optional<FileItem>& focused) {
        state.browser().applyHostSelection(ids, focused);
    }
    virtual void recordBrowserViewport(AppStateAreas& state, std::optional<URL> leadingItemID, std::optional<double> offset) {
        state.browser().recordBrowserViewport(std::move(leadingItemID), offset);
    }
    virtual void activateSelectedItem(AppStateAreas& state) { state.browser().activateSelectedItem(); }
    virtual void focusBrowserItem(AppStateAreas& state, const FileItem& item) { state.browser().focusBrowserItem(item); }
    virtual void selectSingleItem(AppStateAreas& state, const std::optional<FileItem>& item) {
        state.browser().selectSingleItem(item);
    }
    virtual void requestMoveToTrash(AppStateAreas& state, CullingSource source) {
        state.fileActions().requestMoveToTrash(source);
    }
    virtual void openBrowserItem(AppStateAreas& state, const FileItem& item) { state.browser().openBrowserItem(item); }
    virtual void revealInFinder(AppStateAreas& state, const std::vector<QUrl>& urls);
    // The tag sheet for the files, whole-file extent, no focused tag.
    virtual void presentTagSheet(AppStateAreas& state, const std::vector<URL>& files);
    virtual void removeFileTags(AppStateAreas& state, const BrowserTagRemovalEligibility& eligibility) {
        state.tags().removeFileTags(eligibility);
    }
    // The main window asks the user to confirm it.
    virtual void requestTagAndMomentRemoval(AppStateAreas& state, const BrowserTagRemovalEligibility& eligibility) {
        state.tags().setPendingTagAndMomentRemoval(eligibility);
    }
    virtual void beginMediaRename(AppStateAreas& state, const FileItem& item) { state.fileActions().beginMediaRename(item); }
    virtual void moveClickedItem(AppStateAreas& state, const FileItem& item) { state.fileActions().moveClickedItem(item); }
    virtual void transcribeItems(AppStateAreas& state, const std::vector<FileItem>& items) {
        state.intelligence().transcribeItems(items);
    }
    virtual void setAutomaticTranscriptionExcluded(AppStateAreas& state, const std::string& path, bool excluded);
    virtual void findVisuallySimilar(AppStateAreas& state, const URL& url, MediaKind kind) {
        state.search().findVisuallySimilar(url, kind, false);
    }
    virtual void requestMoveToTrashForItem(AppStateAreas& state, const FileItem& item) {
        state.fileActions().requestMoveToTrashForItem(item);
    }
    virtual void addFavorite(AppStateAreas& state, const URL& url) { state.locations().addFavorite(url); }
    virtual void removeFavorite(AppStateAreas& state, const URL& url) { state.locations().removeFavorite(url); }
    virtual void toggleFolderTranscription(AppStateAreas& state, const URL& folder) {
        state.intelligence().toggleFolderTranscription(folder);
    }
    virtual void toggleFolderVisualSearch(AppStateAreas& state, const URL& folder) {
        state.search().toggleFolderVisualSearch(folder);
    }
    virtual void transferDroppedItems(AppStateAreas& state, const std::vector<URL>& files, const URL& destination,
                                      LibraryDropOperation operation) {
        state.fileActions().transferDroppedItems(files, destination, operation);
    }
    virtual void refreshCurrentDestination(AppStateAreas& state) { state.locations().refreshCurrentDestination(); }
};

}  // namespace tovrin
