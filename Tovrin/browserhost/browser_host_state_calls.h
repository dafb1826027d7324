#pragma once
// What a browser host's coordinator asks of the application state, in one
// place: each call forwards to the state it is given. A test or a tool
// derives a recorder that notes each call and then forwards it (or not), to
// see what clicks, drops and menu actions asked of the state.
//
//   struct Recorder : BrowserHostStateCalls {
//       void activateSelectedItem(AppState& s) override { log("activate"); BrowserHostStateCalls::activateSelectedItem(s); }
//   };
//   coordinator.setStateCalls(std::make_shared<Recorder>());
//
// Main thread only, like the state.

#include "Tovrin/appstate/appstate.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/window/window_state.h"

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

    virtual void updateBrowserSelection(AppState& state, const FileItem& clicked, const std::vector<URL>& ordered,
                                        SelectionModifiers modifiers) {
        state.browser().updateBrowserSelection(clicked, ordered, modifiers);
    }
    virtual void applyHostSelection(AppState& state, const std::set<URL>& ids, const std::optional<FileItem>& focused) {
        state.browser().applyHostSelection(ids, focused);
    }
    virtual void recordBrowserViewport(AppState& state, std::optional<URL> leadingItemID, std::optional<double> offset) {
        state.browser().recordBrowserViewport(std::move(leadingItemID), offset);
    }
    virtual void activateSelectedItem(AppState& state) { state.browser().activateSelectedItem(); }
    virtual void focusBrowserItem(AppState& state, const FileItem& item) { state.browser().focusBrowserItem(item); }
    virtual void selectSingleItem(AppState& state, const std::optional<FileItem>& item) {
        state.browser().selectSingleItem(item);
    }
    virtual void requestMoveToTrash(AppState& state, CullingSource source) {
        state.fileActions().requestMoveToTrash(source);
    }
    virtual void openBrowserItem(AppState& state, const FileItem& item) { state.browser().openBrowserItem(item); }
    virtual void revealInFinder(AppState& state, const std::vector<QUrl>& urls) { state.window().revealInFinder(urls); }
    // The tag sheet for the files, whole-file extent, no focused tag.
    virtual void presentTagSheet(AppState& state, const std::vector<URL>& files);
    virtual void removeFileTags(AppState& state, const BrowserTagRemovalEligibility& eligibility) {
        state.tags().removeFileTags(eligibility);
    }
    // The main window asks the user to confirm it.
    virtual void requestTagAndMomentRemoval(AppState& state, const BrowserTagRemovalEligibility& eligibility) {
        state.tags().setPendingTagAndMomentRemoval(eligibility);
    }
    virtual void beginMediaRename(AppState& state, const FileItem& item) { state.fileActions().beginMediaRename(item); }
    virtual void moveClickedItem(AppState& state, const FileItem& item) { state.fileActions().moveClickedItem(item); }
    virtual void transcribeItems(AppState& state, const std::vector<FileItem>& items) {
        state.intelligence().transcribeItems(items);
    }
    virtual void setAutomaticTranscriptionExcluded(AppState& state, const std::string& path, bool excluded);
    virtual void findVisuallySimilar(AppState& state, const URL& url, MediaKind kind) {
        state.search().findVisuallySimilar(url, kind, false);
    }
    virtual void requestMoveToTrashForItem(AppState& state, const FileItem& item) {
        state.fileActions().requestMoveToTrashForItem(item);
    }
    virtual void addFavorite(AppState& state, const URL& url) { state.locations().addFavorite(url); }
    virtual void removeFavorite(AppState& state, const URL& url) { state.locations().removeFavorite(url); }
    virtual void toggleFolderTranscription(AppState& state, const URL& folder) {
        state.intelligence().toggleFolderTranscription(folder);
    }
    virtual void toggleFolderVisualSearch(AppState& state, const URL& folder) {
        state.search().toggleFolderVisualSearch(folder);
    }
    virtual void transferDroppedItems(AppState& state, const std::vector<URL>& files, const URL& destination,
                                      LibraryDropOperation operation) {
        state.fileActions().transferDroppedItems(files, destination, operation);
    }
    virtual void refreshCurrentDestination(AppState& state) { state.locations().refreshCurrentDestination(); }
};

}  // namespace tovrin
