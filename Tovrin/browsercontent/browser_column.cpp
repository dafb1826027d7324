/*
 * Decides from one BrowserColumnSnapshot what the browser column shows: its main content, the bars
 * around it, the status pill, the empty and failure views, and the transfer strip. These are
 * functions of their arguments without shared state, so equal snapshots give equal answers.
 * browserContent is the central choice; browserStateView and the pill consult it so that an error
 * is not told twice. Cases are tested in order of precedence, and moving one changes which message
 * wins. applyBrowserColumnAction goes the other way and returns the snapshot as it stands after an
 * action.
 */
#include "Tovrin/browsercontent/browser_column.h"

#include "Tovrin/browsercontent/detail/browser_content_detail.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace tovrin {

namespace {

// A character array, so joining it to a literal needs a std::string on one side, as in
// std::string("Restore Access") + kEllipsis.
constexpr char kEllipsis[] = "\u2026";
constexpr char kTriangle[] = "exclamationmark.triangle";

// The last component, also of a folder written with a trailing slash.
std::string lastComponent(const std::filesystem::path& url) {
    std::filesystem::path path = url;
    // "/Media/Films/" has an empty filename, so its parent "/Media/Films" is used and gives
    // "Films". The root is left alone, since its parent is itself; its name stays empty and the
    // whole path "/" is returned.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    const std::string name = path.filename().string();
    return name.empty() ? url.string() : name;
}

using detail::isBlank;

// A visual search kept in the snapshot while the scope is another one counts as absent.
bool hasVisualSearch(const BrowserColumnSnapshot& s) {
    return s.searchScope == SearchScope::images && s.visualSearch.has_value();
}

// Must agree with the first two tests of browserContent: when results replace the folder listing,
// the search header, the selection bar and Select All must not act on the hidden items.
bool showsResultsInstead(const BrowserColumnSnapshot& s) {
    return s.isUnifiedSearchActive || showsTranscriptSearchResults(s) || s.isMomentWatchDestination;
}

template <typename E, std::size_t N>
const char* nameOf(E value, const std::array<std::pair<E, const char*>, N>& names) {
    // A linear search over a handful of rows. A value without a row gives an empty string, not
    // null.
    for (const auto& [v, raw] : names)
        if (v == value) return raw;
    return "";
}

constexpr std::array<std::pair<BrowserContent, const char*>, 8> kContentNames{{
    {BrowserContent::momentWatchResults, "momentWatchResults"},
    {BrowserContent::transcriptSearchResults, "transcriptSearchResults"},
    {BrowserContent::folderFailure, "folderFailure"},
    {BrowserContent::folderError, "folderError"},
    {BrowserContent::emptyState, "emptyState"},
    {BrowserContent::table, "table"},
    {BrowserContent::grid, "grid"},
    {BrowserContent::gallery, "gallery"},
}};

// These names are read back by browserColumnActionFromRaw, so they must be unique. The array size
// must equal the number of rows: a spare slot would compile, but would hold a null name, which the
// comparison there cannot take.
constexpr std::array<std::pair<BrowserColumnAction, const char*>, 16> kActionNames{{
    {BrowserColumnAction::retryFolder, "retry-folder"},
    {BrowserColumnAction::restoreFolderAccess, "restore-folder-access"},
    {BrowserColumnAction::openContainingFolder, "open-containing-folder"},
    {BrowserColumnAction::cancelFolderLoad, "cancel-folder-load"},
    {BrowserColumnAction::retryRestoration, "retry-restoration"},
    {BrowserColumnAction::dismissError, "dismiss-error"},
    {BrowserColumnAction::chooseReferenceImage, "choose-reference-image"},
    {BrowserColumnAction::clearVisualSearch, "clear-visual-search"},
    {BrowserColumnAction::showAllFileTypes, "show-all-file-types"},
    {BrowserColumnAction::clearTagFilter, "clear-tag-filter"},
    {BrowserColumnAction::manageTags, "manage-tags"},
    {BrowserColumnAction::clearFilterAndSearch, "clear-filter-and-search"},
    {BrowserColumnAction::cancelTransfer, "cancel-transfer"},
    {BrowserColumnAction::dismissTransfer, "dismiss-transfer"},
    {BrowserColumnAction::selectAll, "select-all"},
    {BrowserColumnAction::chooseFolder, "choose-folder"},
}};

constexpr std::array<std::pair<BrowserStatusPill::Kind, const char*>, 7> kPillNames{{
    {BrowserStatusPill::Kind::none, "none"},
    {BrowserStatusPill::Kind::opening, "opening"},
    {BrowserStatusPill::Kind::unavailableRestoration, "unavailableRestoration"},
    {BrowserStatusPill::Kind::visualSearching, "visualSearching"},
    {BrowserStatusPill::Kind::visualSearchError, "visualSearchError"},
    {BrowserStatusPill::Kind::visualSearchSummary, "visualSearchSummary"},
    {BrowserStatusPill::Kind::actionError, "actionError"},
}};

constexpr std::array<std::pair<BrowserEmptyState, const char*>, 7> kEmptyNames{{
    {BrowserEmptyState::fileTypeSearch, "fileTypeSearch"},
    {BrowserEmptyState::tagSearch, "tagSearch"},
    {BrowserEmptyState::noSimilarVisuals, "noSimilarVisuals"},
    {BrowserEmptyState::noTaggedFileTypes, "noTaggedFileTypes"},
    {BrowserEmptyState::noAvailableTaggedFiles, "noAvailableTaggedFiles"},
    {BrowserEmptyState::noMatches, "noMatches"},
    {BrowserEmptyState::emptyFolder, "emptyFolder"},
}};

}  // namespace

const char* rawValue(BrowserContent content) { return nameOf(content, kContentNames); }
const char* rawValue(BrowserColumnAction action) { return nameOf(action, kActionNames); }
const char* rawValue(BrowserStatusPill::Kind kind) { return nameOf(kind, kPillNames); }
const char* rawValue(BrowserEmptyState state) { return nameOf(state, kEmptyNames); }
const char* rawValue(BrowserTransferSlot::Kind kind) {
    switch (kind) {
    case BrowserTransferSlot::Kind::none: return "none";
    case BrowserTransferSlot::Kind::strip: return "strip";
    case BrowserTransferSlot::Kind::dropFeedback: return "dropFeedback";
    }
    return "";
}
const char* rawValue(BrowserTransferSlot::Progress progress) {
    switch (progress) {
    case BrowserTransferSlot::Progress::none: return "none";
    case BrowserTransferSlot::Progress::indeterminate: return "indeterminate";
    case BrowserTransferSlot::Progress::determinate: return "determinate";
    }
    return "";
}

// The inverse of rawValue for actions. The match is exact, including case and hyphens:
// "select-all" gives selectAll, while "selectAll" gives nothing.
std::optional<BrowserColumnAction> browserColumnActionFromRaw(std::string_view raw) {
    for (const auto& [action, name] : kActionNames)
        if (raw == name) return action;
    return std::nullopt;
}

// ---- Content

bool showsTranscriptSearchResults(const BrowserColumnSnapshot& s) {
    // A tag query shows transcript results in whatever scope is set, but here too a query must
    // have completed; until then the folder stays visible.
    return (s.searchScope == SearchScope::transcripts || s.isTagQuerySearch) && s.hasCompletedTranscriptQuery;
}

// The first match wins. Results come before folder failures, so a folder that failed to load does
// not hide a running search or the watched moments. An error message takes over the column only
// when there is nothing listed; with items on screen it is left to the status pill.
BrowserContent browserContent(const BrowserColumnSnapshot& s) {
    if (s.isMomentWatchDestination) return BrowserContent::momentWatchResults;
    if (s.isUnifiedSearchActive || showsTranscriptSearchResults(s)) return BrowserContent::transcriptSearchResults;
    if (s.folderLoadFailure) return BrowserContent::folderFailure;
    if (s.lastErrorMessage && s.filteredItems.empty()) return BrowserContent::folderError;
    // While a folder is loading, an empty listing falls through to the chosen browser mode, so the
    // column does not claim that the folder is empty before its items have arrived.
    if (s.filteredItems.empty() && !s.isLoadingFolder) return BrowserContent::emptyState;
    switch (s.browserMode) {
    case BrowserMode::table: return BrowserContent::table;
    case BrowserMode::grid: return BrowserContent::grid;
    case BrowserMode::gallery: return BrowserContent::gallery;
    }
    // Reached if the mode holds a value outside the enumeration.
    return BrowserContent::table;
}

// ---- Insets

BrowserInsets browserInsets(const BrowserColumnSnapshot& s) {
    BrowserInsets insets;
    const bool results = showsResultsInstead(s);
    const bool completedVisual = hasVisualSearch(s) && s.visualSearch->hasCompletedQuery;
    // The text is tested as it stands, so blanks alone also show the header, whereas the empty
    // states use isBlank and ignore them.
    insets.searchSelectionHeader = !results && (!s.searchText.empty() || completedVisual);
    // Unlike the other two insets this one stays above transcript results, and is hidden for the
    // moment watch alone.
    insets.tagFilterBar = s.hasTagFilter && !s.isMomentWatchDestination;
    // A merge being prepared keeps its bar (and Cancel) even for one item.
    insets.selectionActionBar =
        !results && (s.selectedItemCount >= 2 || s.mergePreparationMessage.has_value() || s.selectionMergeable);
    return insets;
}

// True also guarantees that filteredItems is not empty, which applyBrowserColumnAction relies on
// when it takes the first item.
bool claimsSelectAll(const BrowserColumnSnapshot& s) {
    return s.browsing && !s.filteredItems.empty() && !showsResultsInstead(s);
}

// ---- Status pill

namespace {

// An error's text as the pill shows it: the message, and apart the support
// code of its closing "Code:" line.
void setErrorText(BrowserStatusPill& pill, const std::string& text) {
    constexpr std::string_view separator = "\n\nCode: ";
    const std::size_t at = text.rfind(separator);
    // The last separator counts, and its code must be the rest of the text on a single line. "Copy
    // failed.\n\nCode: E12" becomes the text "Copy failed." and the code "E12"; if another line
    // followed "E12", the whole text would be kept and the code left unset.
    if (at == std::string::npos || text.find('\n', at + separator.size()) != std::string::npos) {
        pill.text = text;
        return;
    }
    pill.text = text.substr(0, at);
    pill.code = text.substr(at + separator.size());
}

// The action error is the folder failure the column shows as its state view.
bool repeatsTheShownFailure(const BrowserColumnSnapshot& s, const BrowserStatusPill& pill) {
    // Compares the text already placed in the pill, so setErrorText must have run. The content is
    // checked as well: if search results cover the failure view, the failure is not on screen and
    // the pill still has to report it.
    return s.folderLoadFailure && browserContent(s) == BrowserContent::folderFailure &&
           pill.text == s.folderLoadFailure->message();
}

}  // namespace

// There is one pill, so the states compete: loading a folder, then a location that could not be
// restored, then the visual search, then an action error. A lower state appears once those above
// it have cleared. With none of them the pill is returned as constructed.
BrowserStatusPill browserStatusPill(const BrowserColumnSnapshot& s) {
    BrowserStatusPill pill;
    if (s.isLoadingFolder) {
        pill.kind = BrowserStatusPill::Kind::opening;
        pill.identifier = InteractionID::Browser::folderLoading;
        // A pending "/Media/Films" gives "Opening Films…"; without a pending path the text is
        // "Opening folder…".
        pill.text = "Opening " + (s.pendingFolderURL ? lastComponent(*s.pendingFolderURL) : std::string("folder")) + kEllipsis;
        pill.showsProgress = true;
        pill.button = BrowserButton{"Cancel", "", BrowserColumnAction::cancelFolderLoad};
        return pill;
    }
    if (s.unavailableRestorationURL) {
        pill.kind = BrowserStatusPill::Kind::unavailableRestoration;
        pill.identifier = InteractionID::Browser::unavailableRestoration;
        pill.text = "\u201C" + lastComponent(*s.unavailableRestorationURL) + "\u201D is unavailable";
        pill.symbol = "externaldrive.badge.exclamationmark";
        pill.button = BrowserButton{"Try Again", "", BrowserColumnAction::retryRestoration};
        return pill;
    }
    if (hasVisualSearch(s)) {
        const auto& visual = *s.visualSearch;
        // Set ahead for the three states below; if none of them applies it is cleared again, so an
        // idle visual search leaves no identifier on an otherwise empty pill.
        pill.identifier = InteractionID::Browser::visualSearchStatus;
        if (visual.isSearching) {
            pill.kind = BrowserStatusPill::Kind::visualSearching;
            pill.text = "Searching visual media in " + lastComponent(s.currentFolder) + kEllipsis;
            pill.showsProgress = true;
            return pill;
        }
        // An error outranks a completed query, so the summary of an earlier search does not hide
        // that the latest one failed.
        if (visual.errorMessage) {
            pill.kind = BrowserStatusPill::Kind::visualSearchError;
            setErrorText(pill, *visual.errorMessage);
            pill.symbol = kTriangle;
            return pill;
        }
        if (visual.hasCompletedQuery) {
            pill.kind = BrowserStatusPill::Kind::visualSearchSummary;
            // With 40 of 120 assets indexed in "/Media/Films" the text is "40 of 120 visual assets
            // indexed in Films"; a hint is appended after a full stop and a space.
            pill.text = std::to_string(visual.indexedCount) + " of " + std::to_string(visual.eligibleCount) +
                        " visual assets indexed in " + lastComponent(s.currentFolder);
            if (s.visualSearchHint) pill.text += ". " + *s.visualSearchHint;
            pill.secondaryText = true;
            return pill;
        }
        pill.identifier.clear();
    }
    // In plain browsing with nothing listed, the column itself presents the failure or the message
    // as a state view, so the pill stays out. The pill is for errors that arise while items,
    // transcript results or watched moments are on screen.
    if (s.lastErrorMessage &&
        (showsTranscriptSearchResults(s) || s.isMomentWatchDestination || !s.filteredItems.empty())) {
        pill.kind = BrowserStatusPill::Kind::actionError;
        pill.identifier = InteractionID::Browser::actionError;
        setErrorText(pill, *s.lastErrorMessage);
        pill.symbol = kTriangle;
        pill.button = BrowserButton{"Dismiss", InteractionID::Browser::dismissActionError, BrowserColumnAction::dismissError};
        // Returns a fresh pill, because this one has its kind, symbol and button filled in by now.
        if (repeatsTheShownFailure(s, pill)) return {};
    }
    return pill;
}

// ---- State views

std::string folderFailureTitle(const FolderLoadFailure& failure) {
    switch (failure.kind) {
    case FolderLoadFailureKind::permissionDenied: return "Folder Access Needed";
    case FolderLoadFailureKind::unsupportedPackage: {
        std::string extension = failure.folderURL.extension().string();
        // Makes the comparison ignore case: "Trip.PhotosLibrary" is recognised as
        // ".photoslibrary". The lambda takes an unsigned char because std::tolower is undefined
        // for negative values, which bytes of non-ASCII names can be where char is signed.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension == ".photoslibrary" ? "Photos Library Not Browsable" : "Package Not Browsable";
    }
    case FolderLoadFailureKind::unavailable:
    case FolderLoadFailureKind::other: return "Folder Unavailable";
    }
    return "Folder Unavailable";
}

BrowserStateView folderFailureView(const FolderLoadFailure& failure) {
    BrowserStateView view{folderFailureTitle(failure), kTriangle, failure.message(), {},
                          InteractionID::Browser::folderUnavailable};
    // Loading a package again would give the same answer, so there is no Try Again, just the way
    // to the folder around it.
    if (failure.kind == FolderLoadFailureKind::unsupportedPackage) {
        view.buttons.push_back({"Open Containing Folder", "", BrowserColumnAction::openContainingFolder});
        return view;
    }
    view.buttons.push_back({"Try Again", InteractionID::Browser::folderRetry, BrowserColumnAction::retryFolder});
    if (failure.kind == FolderLoadFailureKind::permissionDenied)
        view.buttons.push_back({std::string("Restore Access") + kEllipsis, InteractionID::Browser::folderRestoreAccess,
                                BrowserColumnAction::restoreFolderAccess});
    return view;
}

// Handles a failure that belongs to a folder other than the browsed one. If "/Media/Music" failed
// while "/Media/Films" is browsed, the title and message still describe the failure, but the first
// button reads "Show “Films”". Unsupported packages and failures of the browsed folder itself keep
// the plain view.
BrowserStateView folderFailureView(const FolderLoadFailure& failure, const std::filesystem::path& browsedFolder) {
    // Both sides are standardised, so a different spelling of the same folder does not count as
    // another folder.
    if (failure.kind == FolderLoadFailureKind::unsupportedPackage ||
        standardizedPath(failure.folderURL.string()) == standardizedPath(browsedFolder.string()))
        return folderFailureView(failure);
    BrowserStateView view = folderFailureView(failure);
    std::string name = browsedFolder.filename().string();
    if (name.empty()) name = browsedFolder.string();
    // Replaces the whole list, dropping the Try Again of the plain view; the same retryFolder
    // action is offered under the new label. Restore Access was dropped with it, and is added
    // again below when permission was the cause.
    view.buttons = {{"Show \u201C" + name + "\u201D", InteractionID::Browser::folderShowCurrent,
                     BrowserColumnAction::retryFolder}};
    if (failure.kind == FolderLoadFailureKind::permissionDenied)
        view.buttons.push_back({std::string("Restore Access") + kEllipsis, InteractionID::Browser::folderRestoreAccess,
                                BrowserColumnAction::restoreFolderAccess});
    else
        view.buttons.push_back({std::string("Choose Folder") + kEllipsis, InteractionID::Browser::folderChoose,
                                BrowserColumnAction::chooseFolder});
    return view;
}

// Used when there is a message but no FolderLoadFailure, so nothing is known about the cause that
// would choose a button.
BrowserStateView folderErrorView(const std::string& message) {
    return {"Folder Unavailable", kTriangle, message, {}, ""};
}

// Blank search text does not count as a search; the tag filter alone then explains the empty
// listing through the later cases of browserEmptyState.
bool searchTagEmptyStateShows(const BrowserColumnSnapshot& s) {
    return s.hasTagFilter && !s.isTagMomentsSearchActive && !isBlank(s.searchText);
}

// Picks the most specific explanation first, ending with a folder that really has no items. It
// presumes the listing is empty, which browserContent has established before browserStateView
// calls it.
BrowserEmptyState browserEmptyState(const BrowserColumnSnapshot& s) {
    const bool completedVisual = s.visualSearch && s.visualSearch->hasCompletedQuery;
    // Waits until no background search is pending, and in the images scope until the query has
    // completed; before that, the claim that other file types match could be premature.
    if (s.hasMediaFilters && !isBlank(s.searchText) && !s.isBackgroundSearchPending &&
        (s.searchScope != SearchScope::images || completedVisual) && s.hasMatchesHiddenByMediaFilters)
        return BrowserEmptyState::fileTypeSearch;
    if (searchTagEmptyStateShows(s)) return BrowserEmptyState::tagSearch;
    if (s.searchScope == SearchScope::images && completedVisual) return BrowserEmptyState::noSimilarVisuals;
    // With a tag filter and 3 tagged files hidden by type, the view can offer to show all types;
    // with 0 hidden, nothing in the folder carries the tags and noAvailableTaggedFiles is given
    // instead.
    if (s.hasTagFilter && s.tagFilterHiddenFileCount >= 1) return BrowserEmptyState::noTaggedFileTypes;
    if (s.hasTagFilter) return BrowserEmptyState::noAvailableTaggedFiles;
    // The folder has items, but the filter or search removed them; a count of 0 means there was
    // nothing to remove.
    if (s.folderSnapshotCount > 0) return BrowserEmptyState::noMatches;
    return BrowserEmptyState::emptyFolder;
}

// Words the chosen state and gives it its buttons. The state is taken as given and not checked
// against the snapshot, which supplies just the names and counts that go into the text.
BrowserStateView browserEmptyStateView(BrowserEmptyState state, const BrowserColumnSnapshot& s) {
    const std::string filterSymbol = "line.3.horizontal.decrease.circle";
    switch (state) {
    case BrowserEmptyState::fileTypeSearch:
        // Stands in for the search results' own file-type state.
        return {"No Matching " + s.activeMediaFilterList, filterSymbol,
                "Files of other types in this folder match the search.",
                {{"Show All File Types", "", BrowserColumnAction::showAllFileTypes}},
                "search.file-type-empty-state"};
    case BrowserEmptyState::tagSearch:
        // Stands in for the search results' own tag state.
        return {"No Tagged Matches", "tag.slash", "No file carrying " + s.tagFilterSummary + " matches the search.",
                {{"Clear Tag Filter", "", BrowserColumnAction::clearTagFilter}},
                "search.tag-empty-state"};
    case BrowserEmptyState::noSimilarVisuals:
        // With no eligible assets a search could not have found anything, so the text advises
        // turning the feature on instead of reporting a failed match.
        return {"No Similar Visuals", "photo.on.rectangle.angled",
                s.visualSearch && s.visualSearch->eligibleCount == 0
                    ? "Turn on Visual Search for this folder to index supported images and video thumbnails."
                    : "No indexed visual asset in this folder matched the current search.",
                {{std::string("Choose Reference Image") + kEllipsis, "", BrowserColumnAction::chooseReferenceImage},
                 {"Clear Visual Search", "", BrowserColumnAction::clearVisualSearch}},
                InteractionID::Browser::emptyState};
    case BrowserEmptyState::noTaggedFileTypes:
        // The count chooses the grammar as well: 1 gives "1 file of another type in this folder
        // carries", 3 gives "3 files of other types in this folder carry".
        return {"No Tagged " + s.activeMediaFilterList, filterSymbol,
                s.tagFilterHiddenFileCount == 1
                    ? "1 file of another type in this folder carries " + s.tagFilterSummary + "."
                    : std::to_string(s.tagFilterHiddenFileCount) + " files of other types in this folder carry " +
                          s.tagFilterSummary + ".",
                {{"Show All File Types", "browser.tagFilter.allFileTypes", BrowserColumnAction::showAllFileTypes},
                 {"Clear Tag Filter", "", BrowserColumnAction::clearTagFilter}},
                "browser.tagFilter.emptyFileType"};
    case BrowserEmptyState::noAvailableTaggedFiles:
        return {"No Available Tagged Files", "tag.slash",
                "No files in this folder carry " + s.tagFilterSummary +
                    ". If they are on a drive that isn\u2019t connected, reconnect it. Manage Tags lists unavailable files.",
                {{"Clear Filter", "", BrowserColumnAction::clearTagFilter},
                 {std::string("Manage Tags") + kEllipsis, "", BrowserColumnAction::manageTags}},
                "browser.tagFilter.empty"};
    case BrowserEmptyState::noMatches:
        return {"No Matches", filterSymbol, "No items match the current filter or search.",
                {{"Clear Filter and Search", "", BrowserColumnAction::clearFilterAndSearch}}, ""};
    case BrowserEmptyState::emptyFolder:
        return {"Empty Folder", "folder", "This folder has no visible items.", {}, InteractionID::Browser::emptyState};
    }
    return {};
}

// The optionals are dereferenced without a test because browserContent returns folderFailure and
// folderError just when the matching one is set; a change to its conditions must keep that.
// Results and the three browser modes have no state view.
std::optional<BrowserStateView> browserStateView(const BrowserColumnSnapshot& s) {
    switch (browserContent(s)) {
    case BrowserContent::folderFailure: return folderFailureView(*s.folderLoadFailure, s.currentFolder);
    case BrowserContent::folderError: return folderErrorView(*s.lastErrorMessage);
    case BrowserContent::emptyState: return browserEmptyStateView(browserEmptyState(s), s);
    default: return std::nullopt;
    }
}

// ---- Transfer slot

std::string fileTransferTitle(const FileTransferPresentation& t) {
    // Any operation other than copy is worded as a move.
    const bool copy = t.operation == FileTransferOperation::copy;
    const std::string noun = copy ? "copy" : "move";
    const std::string capitalised = copy ? "Copy" : "Move";
    const std::string participle = copy ? "Copying" : "Moving";
    const std::string past = copy ? "Copied" : "Moved";
    using Phase = FileTransferPresentation::Phase;
    switch (t.phase) {
    case Phase::preparing: return "Preparing to " + noun + kEllipsis;
    case Phase::transferring:
        return t.currentItemName ? participle + " " + *t.currentItemName : participle + " items";
    case Phase::cancelling: return "Cancelling " + noun + kEllipsis;
    case Phase::completed:
        // Uses the total, not a count of items done: a completed move of 3 gives "Moved 3 items",
        // and 1 gives "Moved 1 item".
        return past + " " + (t.totalItems == 1 ? std::string("1 item") : std::to_string(t.totalItems) + " items");
    case Phase::cancelled: return capitalised + " cancelled";
    case Phase::failed: return capitalised + " needs attention";
    }
    return {};
}

// While the transfer runs the symbol tells the operation, once it has ended the outcome, whichever
// operation it was.
std::string fileTransferSymbol(const FileTransferPresentation& t) {
    using Phase = FileTransferPresentation::Phase;
    switch (t.phase) {
    case Phase::preparing:
    case Phase::transferring:
    case Phase::cancelling: return t.operation == FileTransferOperation::copy ? "doc.on.doc" : "folder";
    case Phase::completed: return "checkmark.circle.fill";
    case Phase::cancelled: return "xmark.circle";
    case Phase::failed: return "exclamationmark.triangle.fill";
    }
    return {};
}

// A transfer takes the slot before drop feedback, also after it has ended, until it is removed
// from the snapshot.
BrowserTransferSlot browserTransferSlot(const BrowserColumnSnapshot& s) {
    BrowserTransferSlot slot;
    if (s.fileTransfer) {
        const FileTransferPresentation& t = *s.fileTransfer;
        slot.kind = BrowserTransferSlot::Kind::strip;
        slot.identifier = InteractionID::Browser::fileTransfer;
        slot.title = fileTransferTitle(t);
        slot.symbol = fileTransferSymbol(t);
        slot.destinationText = "Destination: " + lastComponent(t.destinationDirectory);
        if (t.isInProgress()) {
            // Without a known total there is no fraction to show, and the division below would be
            // by zero.
            if (t.totalBytes < 1) {
                slot.progress = BrowserTransferSlot::Progress::indeterminate;
            } else {
                slot.progress = BrowserTransferSlot::Progress::determinate;
                // Clamped because the completed bytes may pass the total, for instance if a file
                // grows: 50 of 200 gives 0.25, 250 of 200 gives 1.0. The byte text keeps the
                // unclamped figures.
                slot.fraction = std::clamp(static_cast<double>(t.completedBytes) / static_cast<double>(t.totalBytes), 0.0, 1.0);
                slot.byteText = formatByteCount(t.completedBytes) + " of " + formatByteCount(t.totalBytes);
            }
        }
        // A running transfer that cannot be cancelled gets no button at all; Done is kept for
        // those that have ended.
        if (t.canCancel())
            slot.button = BrowserButton{"Cancel", InteractionID::Browser::fileTransferCancel, BrowserColumnAction::cancelTransfer};
        else if (!t.isInProgress())
            slot.button = BrowserButton{"Done", InteractionID::Browser::fileTransferDismiss, BrowserColumnAction::dismissTransfer};
        return slot;
    }
    if (s.dropFeedback) {
        slot.kind = BrowserTransferSlot::Kind::dropFeedback;
        slot.identifier = InteractionID::Browser::dropFeedback;
        slot.title = *s.dropFeedback;
    }
    return slot;
}

// ---- Actions on a snapshot

BrowserColumnSnapshot applyBrowserColumnAction(BrowserColumnSnapshot s, BrowserColumnAction action) {
    switch (action) {
    case BrowserColumnAction::selectAll:
        // Refuses where Select All is not claimed, and so also guards the two front() calls below,
        // which need a non-empty list.
        if (!claimsSelectAll(s)) break;
        s.selectedItemIDs = s.filteredItems;
        s.selectedItemCount = static_cast<std::int64_t>(s.filteredItems.size());
        s.selectedItemID = s.filteredItems.front();
        s.selectionAnchorID = s.filteredItems.front();
        break;
    case BrowserColumnAction::dismissError: s.lastErrorMessage.reset(); break;
    case BrowserColumnAction::cancelTransfer:
        // Marks the transfer as cancelling and leaves it in the snapshot, so the strip stays up
        // with its new title.
        if (s.fileTransfer && s.fileTransfer->isInProgress())
            s.fileTransfer->phase = FileTransferPresentation::Phase::cancelling;
        break;
    case BrowserColumnAction::dismissTransfer:
        // A transfer still in progress cannot be dismissed; the action then changes nothing.
        if (s.fileTransfer && !s.fileTransfer->isInProgress()) s.fileTransfer.reset();
        break;
    default: break;
    }
    return s;
}

}  // namespace tovrin
