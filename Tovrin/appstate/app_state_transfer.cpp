// The end of a dropped copy or move: what the browser shows follows the files.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"

#include <QPointer>

namespace tovrin {

namespace {

// Standardized after the links are resolved, so two spellings of one folder agree.
std::string comparableFolder(const std::filesystem::path& folder) {
    return standardizedPath(resolvedPath(std::filesystem::path(standardizedPath(folder.native()))));
}

}  // namespace

// Both sides take the same comparable form, so a folder reached through a link matches its target.
bool AppState::isCurrentFolder(const URL& url) const {
    return comparableFolder(url) == comparableFolder(locations().currentFolder());
}

bool AppState::dropTouchesCurrentFolder(const std::vector<URL>& urls, const URL& destination) const {
    const std::string current = comparableFolder(locations().currentFolder());
    for (const URL& url : urls) {
        // The parent is resolved, not the dropped item itself: a link lying in the current folder
        // counts as there, wherever it points.
        const std::string parent = parentDirectoryPath(standardizedPath(url.native()));
        if (!parent.empty() && comparableFolder(parent) == current) return true;
    }
    // The destination counts as well, since files may arrive from elsewhere. A drop from X to Y
    // touches the listing of X and of Y.
    return comparableFolder(destination) == current;
}

QFuture<void> AppState::settleCompletedTransfer(const std::vector<URL>& urls, const URL& destination,
                                                LibraryDropOperation operation) {
    // Done before the early return, so a move refreshes these watches even when the browser shows
    // another folder.
    if (operation == LibraryDropOperation::move) searchCalls().refreshTagDependentWatches();
    if (viewerMode() != ViewerMode::browser || !locations().isDirectoryDestination() ||
        !dropTouchesCurrentFolder(urls, destination))
        return QtFuture::makeReadyFuture();
    return refreshCurrentDestination();
}

bool AppState::canAcceptBrowserDrops() const {
    if (viewerMode() != ViewerMode::browser || !locations().libraryDestination().isDirectory()) return false;
    switch (searchScope()) {
    case SearchScope::folder: return true;
    // With no text the all scope shows the folder listing, which can take a drop; with text it
    // shows results.
    case SearchScope::all: return searchText().empty();
    case SearchScope::tags:
    case SearchScope::transcripts:
    case SearchScope::images: return false;
    }
    return false;
}

}  // namespace tovrin
