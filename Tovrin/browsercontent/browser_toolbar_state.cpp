/*
 * Copies the application models into one toolbar snapshot and runs the toolbar's actions back on
 * those models. The watch turns signals of the two search controllers into a revision number, and
 * a snapshot read with the watch touches that number, so tracking code learns of changes in them.
 * Nothing is kept between snapshots: each call reads the models afresh. Clearing a visual
 * reference and refreshing go through the column's own actions, so both places behave alike.
 */
#include "Tovrin/browsercontent/browser_toolbar_state.h"

#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/fileactions/file_actions_model.h"
#include "Tovrin/appstate/listing/listing_model.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_model.h"
#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QMetaObject>
#include <QPointer>

namespace tovrin {

BrowserToolbarControllersWatch::BrowserToolbarControllersWatch(const BrowserColumnModels& models, QObject* parent)
    : ObservableObject(parent) {
    // The number only has to differ from the last one read: from 0, two signals bring it to 2, and
    // nobody needs to know which field changed.
    const auto bump = [this] { m_revision.set(m_revision.get() + 1); };
    TranscriptSearchController& transcripts = models.transcriptSearch;
    // With this as the receiver, Qt drops the connections when the watch is destroyed, so the
    // lambda cannot run on a dead object.
    connect(&transcripts, &TranscriptSearchController::isSearchingChanged, this, bump);
    connect(&transcripts, &TranscriptSearchController::isFindingRelatedChanged, this, bump);
    // The visual search may be absent; the revision then counts the transcript signals alone.
    if (VisualSearchController* visual = models.visualSearch.get())
        connect(visual, &VisualSearchController::imageQueryURLChanged, this, bump);
}

BrowserToolbarSnapshot browserToolbarSnapshot(const BrowserColumnModels& models, const BrowserToolbarControllersWatch* watch,
                                              std::string findShortcutText) {
    // The value is thrown away on purpose, as the read itself records the dependency. Without this
    // line a tracked toolbar would miss changes of the reference image and of the transcript
    // activity.
    if (watch) (void)watch->currentRevision();
    BrowserToolbarSnapshot s;
    s.browsing = models.presentation.viewerMode() == ViewerMode::browser;
    s.tier = models.window.paneLayoutTier();
    s.isDirectoryDestination = models.destination.isDirectoryDestination();
    s.isMomentWatchDestination = models.destination.isMomentWatchDestination();
    s.isLoadingFolder = models.listing.isLoadingFolder();
    s.browserMode = models.presentation.browserMode();
    s.hasMultipleSelection = models.items.hasMultipleSelection();
    // The trash control asks only in the browser at a folder; its question
    // reads the selection and the pending requests.
    if (s.browsing && s.isDirectoryDestination) {
        s.selectedFileItemCount = static_cast<std::int64_t>(models.items.selectedFileItems().size());
        // With nothing selected the question is not asked and the snapshot's default stands.
        if (s.selectedFileItemCount > 0) s.canMoveToTrash = models.fileActions.canMoveToTrash(CullingSource::browser);
    }
    s.isEnrichingMetadata = models.listing.isEnrichingMetadata();
    // An absent status becomes an empty string, so the snapshot does not tell the two apart.
    s.metadataEnrichmentStatus = models.items.sortPreparationStatus().value_or(std::string());
    s.searchScope = models.query.searchScope();
    s.searchText = models.query.searchText();
    s.momentSourceSearchText = models.watches.momentSourceSearchText();
    // Without a controller both fields keep their defaults. With one, hasVisualSearch is true even
    // while no reference image is set.
    if (const VisualSearchController* visual = models.visualSearch.get()) {
        s.hasVisualSearch = true;
        s.visualReference = visual->imageQueryURL();
    }
    const TranscriptSearchController& transcripts = models.transcriptSearch;
    // Both flags have a signal connected in the watch; a further flag read here needs one there
    // too.
    s.isTranscriptSearchActive = transcripts.isSearching() || transcripts.isFindingRelated();
    // The two request numbers are copied side by side. Reading a snapshot neither compares nor
    // acknowledges them.
    s.focusRequest = models.query.browserSearchFocusRequest();
    s.acknowledgedFocusRequest = models.query.acknowledgedBrowserSearchFocusRequest();
    s.findShortcutText = std::move(findShortcutText);
    return s;
}

// The switch has no default label, so a compiler can warn when a new action lacks a name. A value
// outside the enumeration gets "up".
const char* rawValue(BrowserToolbarAction action) {
    switch (action) {
    case BrowserToolbarAction::goUp: return "up";
    case BrowserToolbarAction::refreshFolder: return "refresh-folder";
    case BrowserToolbarAction::clearSearch: return "clear-search";
    case BrowserToolbarAction::removeVisualReference: return "remove-visual-reference";
    case BrowserToolbarAction::moveToTrash: return "move-to-trash";
    }
    return "up";
}

namespace {

// The search text emptied, then the visual search cleared: the column's
// own Clear does the same.
void clearTextThenVisualSearch(const BrowserColumnModels& models) { performBrowserColumnAction(models, BrowserColumnAction::clearVisualSearch); }

}  // namespace

void performBrowserToolbarAction(const BrowserColumnModels& models, BrowserToolbarAction action) {
    switch (action) {
    case BrowserToolbarAction::goUp:
        // Queued with no handle kept, as the column's own buttons are.
        QMetaObject::invokeMethod(
            &models.context,
            [guard = QPointer<QObject>(&models.context), navigation = &models.navigation] {
                // The navigation is held as a plain pointer and only the context is guarded, so
                // the navigation must live as long as the context does.
                if (guard) (void)navigation->goToEnclosingFolder();
            },
            Qt::QueuedConnection);
        return;
    case BrowserToolbarAction::refreshFolder: performBrowserColumnAction(models, BrowserColumnAction::retryFolder); return;
    case BrowserToolbarAction::clearSearch: {
        // A moment watch has a search text of its own. The query's text and the visual search stay
        // as they are here.
        if (models.destination.isMomentWatchDestination()) {
            models.watches.setMomentSourceSearchText({});
            return;
        }
        // Read before the text is emptied, so nothing that emptying sets off can change which
        // scope the rest of the clearing goes by.
        const SearchScope scope = models.query.searchScope();
        models.query.setSearchText({});
        // Outside the images scope only the text goes: clearing a search in another scope leaves a
        // reference image in place.
        if (scope == SearchScope::images)
            if (const auto& visual = models.visualSearch) visual->clear();
        return;
    }
    case BrowserToolbarAction::removeVisualReference: clearTextThenVisualSearch(models); return;
    case BrowserToolbarAction::moveToTrash: models.fileActions.requestMoveToTrash(CullingSource::browser); return;
    }
}

bool cancelVisualReference(const BrowserColumnModels& models) {
    const auto& visual = models.visualSearch;
    // The controller is tested before it is used. In the images scope with a controller but no
    // reference the answer is false, and the search text is left alone.
    if (models.query.searchScope() != SearchScope::images || !visual || !visual->imageQueryURL()) return false;
    clearTextThenVisualSearch(models);
    return true;
}

void searchByDroppedImage(const BrowserColumnModels& models, const std::filesystem::path& image) {
    (void)models.search.searchVisuallyByImage(image);
}

}  // namespace tovrin
