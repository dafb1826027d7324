#pragma once
// What the browser column shows, as plain functions of one snapshot of the
// application state: the content by precedence, the one status pill, the
// insets around the listing, whether the column answers Select All, the
// state view that replaces an empty or failed listing, and the transfer
// slot in the top-trailing corner.
//
//   BrowserColumnSnapshot snapshot = browserColumnSnapshot(models, &controllers);
//   switch (browserContent(snapshot)) { ... }
//   BrowserStatusPill pill = browserStatusPill(snapshot);   // kind none: no pill
//
// The snapshot is a value; every function here is pure and runs on any
// thread. browserColumnSnapshot reads the state, so it runs on the main
// thread (inside a binder refresh it records what it read).

#include "Tovrin/composition/merge_item_inputs.h"
#include "Tovrin/fileops/file_transfer_progress.h"
#include "Tovrin/files/folder_load_failure.h"
#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {


struct BrowserColumnSnapshot {
    struct VisualSearch {
        bool isSearching = false;
        bool hasCompletedQuery = false;
        std::int64_t indexedCount = 0;
        std::int64_t eligibleCount = 0;
        std::optional<std::string> errorMessage;
        friend bool operator==(const VisualSearch&, const VisualSearch&) = default;
    };

    bool browsing = true;  // viewerMode is browser
    BrowserMode browserMode = BrowserMode::table;
    bool isMomentWatchDestination = false;
    bool isUnifiedSearchActive = false;
    bool isTagQuerySearch = false;
    bool hasCompletedTranscriptQuery = false;  // the transcript controller's last completed query is not empty
    SearchScope searchScope = SearchScope::folder;
    std::string searchText;

    std::optional<FolderLoadFailure> folderLoadFailure;
    std::optional<std::string> lastErrorMessage;
    bool isLoadingFolder = false;
    std::optional<std::filesystem::path> pendingFolderURL;
    std::optional<std::filesystem::path> unavailableRestorationURL;
    std::filesystem::path currentFolder;

    std::vector<std::filesystem::path> filteredItems;  // ids in listed order
    std::int64_t folderSnapshotCount = 0;               // before filters
    std::vector<std::filesystem::path> selectedItemIDs;
    std::optional<std::filesystem::path> selectedItemID;
    std::optional<std::filesystem::path> selectionAnchorID;
    std::int64_t selectedItemCount = 0;  // selectedItems: the listed items that are selected
    bool selectionMergeable = false;     // mergeSelectionMix of them gives a mix

    bool hasMediaFilters = false;
    std::string activeMediaFilterList;
    bool hasTagFilter = false;
    std::string tagFilterSummary;
    bool isTagMomentsSearchActive = false;
    std::int64_t tagFilterHiddenFileCount = 0;
    bool hasMatchesHiddenByMediaFilters = false;
    bool isBackgroundSearchPending = false;

    std::optional<std::string> mergePreparationMessage;
    std::optional<VisualSearch> visualSearch;  // none without a controller
    std::optional<std::string> visualSearchHint;

    std::optional<FileTransferPresentation> fileTransfer;
    std::optional<std::string> dropFeedback;
    bool reduceMotion = false;

    friend bool operator==(const BrowserColumnSnapshot&, const BrowserColumnSnapshot&) = default;
};

// ---- Content

enum class BrowserContent {
    momentWatchResults = 1,
    transcriptSearchResults,
    folderFailure,
    folderError,
    emptyState,
    table,
    grid,
    gallery,
};
const char* rawValue(BrowserContent content);

// Scope transcripts, or a tag query, with a completed transcript query.
bool showsTranscriptSearchResults(const BrowserColumnSnapshot& s);
// First match: watch results, unified or transcript search results, a
// failure, an error with nothing listed, an empty listing not loading, the
// listing by mode.
BrowserContent browserContent(const BrowserColumnSnapshot& s);

// ---- Insets

struct BrowserInsets {
    bool searchSelectionHeader = false;
    bool tagFilterBar = false;
    bool selectionActionBar = false;
    friend bool operator==(const BrowserInsets&, const BrowserInsets&) = default;
};
// The action bar shows for two or more selected items, or for fewer while
// a merge is being prepared (its row and Cancel live in the bar), or for a
// single selection that a merge would accept.
BrowserInsets browserInsets(const BrowserColumnSnapshot& s);

// Browsing, something listed, and no results view in its place.
bool claimsSelectAll(const BrowserColumnSnapshot& s);

// ---- Actions the column's controls run

enum class BrowserColumnAction {
    retryFolder = 1,         // refreshCurrentDestination
    restoreFolderAccess,     // restoreFolderAccess
    openContainingFolder,    // openPackageEnclosingFolder
    cancelFolderLoad,        // cancelFolderLoad, at once
    retryRestoration,        // retryUnavailableRestoration
    dismissError,            // lastErrorMessage cleared
    chooseReferenceImage,    // chooseImageForVisualSearch
    clearVisualSearch,       // search text emptied, then the visual search cleared
    showAllFileTypes,        // media filters emptied, then a unified search refreshed
    clearTagFilter,          // the browser tag filter emptied
    manageTags,              // the Manage Tags sheet presented
    clearFilterAndSearch,    // media filters, then search text, emptied
    cancelTransfer,
    dismissTransfer,
    selectAll,
    chooseFolder,            // chooseFolder: the chooser starts beside the failed location
};
const char* rawValue(BrowserColumnAction action);
std::optional<BrowserColumnAction> browserColumnActionFromRaw(std::string_view raw);

struct BrowserButton {
    std::string title;
    std::string identifier;  // empty: none
    BrowserColumnAction action = BrowserColumnAction::retryFolder;
    friend bool operator==(const BrowserButton&, const BrowserButton&) = default;
};

// ---- Status pill

struct BrowserStatusPill {
    enum class Kind { none = 1, opening, unavailableRestoration, visualSearching, visualSearchError, visualSearchSummary, actionError };
    Kind kind = Kind::none;
    std::string identifier;
    std::string text;                // an error's without its "Code:" line
    std::string code;                // that line's support code; empty: none
    std::string symbol;              // empty: none
    bool showsProgress = false;
    bool secondaryText = false;      // the visual search summary's metadata look
    std::optional<BrowserButton> button;  // Cancel, Try Again or Dismiss
    friend bool operator==(const BrowserStatusPill&, const BrowserStatusPill&) = default;
};
const char* rawValue(BrowserStatusPill::Kind kind);
// At most one: opening, unavailable restoration, the three visual search
// pills in the images scope, an action error over something listed (not
// the folder failure the column shows in its place).
BrowserStatusPill browserStatusPill(const BrowserColumnSnapshot& s);

// ---- State views

struct BrowserStateView {
    std::string title;
    std::string symbol;
    std::string description;
    std::vector<BrowserButton> buttons;
    std::string identifier;  // empty: none
    friend bool operator==(const BrowserStateView&, const BrowserStateView&) = default;
};

// "Photos Library Not Browsable" for a package ending "photoslibrary" in any case.
std::string folderFailureTitle(const FolderLoadFailure& failure);
// The failure of the folder being browsed: Try Again (and Restore Access…
// for a refusal), or Open Containing Folder for a package.
BrowserStateView folderFailureView(const FolderLoadFailure& failure);
// As it shows over the folder being browsed: a failure of another location
// (a folder opened from here or from outside, an item that is not there)
// offers the way back to that folder, whose real listing stands behind it,
// "Show “Name”", and a chosen folder instead ("Choose Folder…", or Restore
// Access… for a refusal) in place of Try Again, which would only load the
// browsed folder again.
BrowserStateView folderFailureView(const FolderLoadFailure& failure, const std::filesystem::path& browsedFolder);
BrowserStateView folderErrorView(const std::string& message);

enum class BrowserEmptyState {
    fileTypeSearch = 1,
    tagSearch,
    noSimilarVisuals,
    noTaggedFileTypes,
    noAvailableTaggedFiles,
    noMatches,
    emptyFolder,
};
const char* rawValue(BrowserEmptyState state);
// The tag search placeholder's rule: a tag filter, no tagged-Moments search, non-blank text.
bool searchTagEmptyStateShows(const BrowserColumnSnapshot& s);
BrowserEmptyState browserEmptyState(const BrowserColumnSnapshot& s);
BrowserStateView browserEmptyStateView(BrowserEmptyState state, const BrowserColumnSnapshot& s);
// The view of the content when it is a folder state or an empty state.
std::optional<BrowserStateView> browserStateView(const BrowserColumnSnapshot& s);

// ---- Transfer slot

struct BrowserTransferSlot {
    enum class Kind { none = 1, strip, dropFeedback };
    enum class Progress { none = 1, indeterminate, determinate };
    Kind kind = Kind::none;
    std::string identifier;
    std::string title;  // the strip's title, or the feedback text
    std::string symbol;
    Progress progress = Progress::none;
    double fraction = 0;  // 0...1 while determinate
    std::string byteText;
    std::string destinationText;
    std::optional<BrowserButton> button;
    friend bool operator==(const BrowserTransferSlot&, const BrowserTransferSlot&) = default;
};
const char* rawValue(BrowserTransferSlot::Kind kind);
const char* rawValue(BrowserTransferSlot::Progress progress);

std::string fileTransferTitle(const FileTransferPresentation& transfer);
std::string fileTransferSymbol(const FileTransferPresentation& transfer);
// The strip while a presentation exists, else the drop feedback, else none.
BrowserTransferSlot browserTransferSlot(const BrowserColumnSnapshot& s);

// ---- The actions on a snapshot (the tool's --action)

// What the action changes of a snapshot, as the state would change it:
// selectAll selects every filtered item (the first focused and anchor) only
// while claimed; dismissError clears the error; cancelTransfer marks a
// running transfer cancelling; dismissTransfer removes an ended one.
BrowserColumnSnapshot applyBrowserColumnAction(BrowserColumnSnapshot s, BrowserColumnAction action);

}  // namespace tovrin
