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

#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/appstate/values/selection_modifiers.h"
#include "Tovrin/browser/library_drop_operation.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_kind.h"

#include <QUrl>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class AppStateAreas;

class BrowserHostStateCalls {
public:
    using URL = std::filesystem::path;
    virtual ~BrowserHostStateCalls() = default;

    virtual void updateBrowserSelection(AppStateAreas& state, const FileItem& clicked, const std::vector<URL>& ordered,
                                        SelectionModifiers modifiers);
    virtual void applyHostSelection(AppStateAreas& state, const std::set<URL>& ids,
                                    const std::optional<FileItem>& focused);
    virtual void recordBrowserViewport(AppStateAreas& state, std::optional<URL> leadingItemID,
                                       std::optional<double> offset);
    virtual void activateSelectedItem(AppStateAreas& state);
    virtual void focusBrowserItem(AppStateAreas& state, const FileItem& item);
    virtual void selectSingleItem(AppStateAreas& state, const std::optional<FileItem>& item);
    virtual void requestMoveToTrash(AppStateAreas& state, CullingSource source);
    virtual void openBrowserItem(AppStateAreas& state, const FileItem& item);
    virtual void revealInFileManager(AppStateAreas& state, const std::vector<QUrl>& urls);
    // The tag sheet for the files, whole-file extent, no focused tag.
    virtual void presentTagSheet(AppStateAreas& state, const std::vector<URL>& files);
    virtual void removeFileTags(AppStateAreas& state, const BrowserTagRemovalEligibility& eligibility);
    // The main window asks the user to confirm it.
    virtual void requestTagAndMomentRemoval(AppStateAreas& state, const BrowserTagRemovalEligibility& eligibility);
    virtual void beginMediaRename(AppStateAreas& state, const FileItem& item);
    virtual void moveClickedItem(AppStateAreas& state, const FileItem& item);
    virtual void transcribeItems(AppStateAreas& state, const std::vector<FileItem>& items);
    virtual void setAutomaticTranscriptionExcluded(AppStateAreas& state, const std::string& path, bool excluded);
    virtual void findVisuallySimilar(AppStateAreas& state, const URL& url, MediaKind kind);
    virtual void requestMoveToTrashForItem(AppStateAreas& state, const FileItem& item);
    virtual void addFavorite(AppStateAreas& state, const URL& url);
    virtual void removeFavorite(AppStateAreas& state, const URL& url);
    virtual void toggleFolderTranscription(AppStateAreas& state, const URL& folder);
    virtual void toggleFolderVisualSearch(AppStateAreas& state, const URL& folder);
    virtual void transferDroppedItems(AppStateAreas& state, const std::vector<URL>& files, const URL& destination,
                                      LibraryDropOperation operation);
    virtual void refreshCurrentDestination(AppStateAreas& state);
};

}  // namespace tovrin
