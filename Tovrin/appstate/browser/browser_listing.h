#pragma once
// What the browser's readers see of its listing: the folder shown and its
// load, the sorted and filtered items made from it, the patches that complete
// it in place, the enrichment under way and the type facts of its files. The
// browser area (BrowserState) holds it all; a view reaches this through
// AppStateAreas::browserListing() and includes only this header (and
// browser_property.h for the ids it binds to).
//
//   BrowserListing& listing = areas.browserListing();
//   for (const FileItem& item : listing.filteredItems()) { ... }
//   binder.bind(this, listing.observable(), {BrowserProperty::browserItemsRevision}, [&] { reload(); });

#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/browser_sort.h"

#include <QFuture>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrin {

class BackgroundFolderSearch;
class BrowserState;
class FileAvailabilityState;
class ObservableObject;
class Signposter;
class TranscriptStatus;

class BrowserListing {
public:
    using URL = std::filesystem::path;

    explicit BrowserListing(BrowserState& browser) : m_browser(browser) {}
    BrowserListing(const BrowserListing&) = delete;
    BrowserListing& operator=(const BrowserListing&) = delete;

    // The browser area as observed: its changed() carries the BrowserProperty ids.
    ObservableObject& observable() const;

    // ---- The listing
    const FolderSnapshot& folderSnapshot() const;
    void setFolderSnapshot(FolderSnapshot value);
    std::uint64_t browserItemsRevision() const;
    void setBrowserItemsRevision(std::uint64_t value);
    // browserItemsRevision grows by one.
    void bumpBrowserItemsRevision();

    // ---- The items
    // The listing's items that pass the tag filter, in browser order: folders
    // first and items without the key (size, date, tag) last in both
    // directions, the key reversed by sortReversed. A cached read records no
    // observation; views learn of changes through browserItemsRevision.
    const std::vector<FileItem>& sortedItems();
    // lhs belongs before rhs under the sort: folders first, then items with
    // the key before those without, then sortKeyPrecedes (its arguments
    // swapped when reversed). Compares names as it goes (the sorted list
    // makes its keys once instead).
    bool itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const;
    // One key in its natural direction (names A to Z, newest and largest
    // first) with its tie-breaks: names, and for dateAdded the path after
    // names the collation finds the same.
    bool sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const;
    // While file details are read: "Preparing Size sort", "Preparing
    // Modified sort" or "Reading file details" by the sort key; else none.
    std::optional<std::string> sortPreparationStatus() const;
    // What the browser shows. Every read observes the list's inputs. Below
    // the background threshold the folder search runs here, inside the
    // "FolderSearchFilter" interval; at or above it the search goes to the
    // background and the list is, until its result is published, the
    // previous matches of the same sorted list and filters or else the
    // media-filtered list. A text that is no usable folder query gives none.
    const std::vector<FileItem>& filteredItems();
    // Whether the file's tags share an id with the filter.
    static bool carriesAnyTag(const FolderItemTags& tags, const std::vector<Uuid>& filter);
    // The folder search matches an item that only the media filters hide
    // (the browser's empty state); false for large lists, as their search
    // never runs here.
    bool hasMatchesHiddenByMediaFilters();
    // The filtered items are recomputed on their next read, and
    // browserItemsRevision grows by one.
    void invalidateFilteredItems();
    // The sorted and filtered items and the search documents are recomputed
    // on their next read, sortedItemsGeneration grows, the background folder
    // search starts over, and browserItemsRevision grows by one.
    void invalidateBrowserItems();
    // The follow-ups of the tags the browser reads: the folder's tags stored
    // (under a tag filter or the tags sort the sorted list starts over), and
    // another tag filter (the sorted list starts over, the selection is
    // reconciled).
    void folderTagsDidChange();
    void browserTagFilterDidChange();
    // Marks the listed folders as transcription-enabled and Visual
    // Search-enabled as the coordinator and visualSearchEnabledDirectories
    // now say (links resolved), in the snapshot and the cached lists, without
    // re-sorting; browserItemsRevision grows once when anything changed.
    void patchFolderIntelligenceFlags();
    // The listed item at that resolved path takes the status's transcript
    // flags in place; nothing for an unlisted path or unchanged flags.
    void patchTranscriptStatus(const std::string& resolvedItemPath, const TranscriptStatus& status);
    // The listing edited in place as one quiet change (the snapshot's
    // follow-up does nothing), the cached lists taking the copies copyOf
    // names (none: the item stays), then one revision more.
    void patchListing(const std::function<void(FolderSnapshot&)>& edit,
                      const std::function<const FileItem*(const FileItem&)>& copyOf);
    // The file's availability (standardized paths) written into the first
    // listed item of it and the detached viewer item when they differ.
    void updateItemAvailability(const FileAvailabilityState& state, const URL& url);
    BackgroundFolderSearch& backgroundFolderSearch() const;
    const std::unordered_map<std::string, std::int64_t>& itemIndexByCanonicalPath() const;

    // ---- Folder loading
    bool isLoadingFolder() const;
    void setLoadingFolder(bool value);
    const std::optional<URL>& pendingFolderURL() const;
    void setPendingFolderURL(std::optional<URL> value);
    const std::optional<FolderLoadFailure>& folderLoadFailure() const;
    void setFolderLoadFailure(std::optional<FolderLoadFailure> value);
    std::int64_t loadGeneration() const;
    // Shows a folder: the tag-match rows clear, the external open is
    // cancelled, the viewer returns go (unless preserved) with the return
    // targets, the folder left saves its viewport (a Moment Watch left keeps
    // its selected Moment), the follow-up tasks stop, loadGeneration grows,
    // the loading flags rise and the last failure and message clear. The
    // location is probed ("FolderDriveAccess"; a package is refused before
    // any listing, reported nowhere: failed), listed through the folder
    // catalogue off the main thread ("FolderEnumeration"), and externalItems
    // matched against the listing off it too; a newer load or a cancel after
    // any of these waits gives superseded and changes nothing more. A
    // listing is published whole: currentFolder, libraryDestination,
    // "preferences.currentFolderPath", the restoration record cleared (that
    // folder, or any other unless keepsUnavailableRestoration),
    // folderSnapshot ("FolderFirstItems"), the selection written once (the
    // matches focused on the first requested, else the restorable
    // selection), the pending viewport restore, the browser shown, the
    // follow-ups started (first-observation dates, enrichment, folder flags,
    // transcript statuses), "LaunchFirstContent" ended; loaded. A listing
    // error is a FolderLoadFailure reported (TVR-FIL-0002 for
    // permissionDenied, else TVR-FIL-0001, file area) with its text in
    // lastErrorMessage: failed; with defersUnavailable an unavailable folder
    // ends quietly: unavailable. "FolderLoad" ends on every way out. Main
    // thread; the future finishes there.
    QFuture<FolderLoadOutcome> loadFolder(const URL& folder, FolderLoadOptions options = {},
                                          std::vector<URL> externalItems = {});
    // The libraryDestination setter's follow-up: a watch of another folder
    // than the destination's (standardized; none for a Moment Watch) stops.
    // The next folder load starts the new one.
    void syncBrowsedFolderWatch();

    // ---- Enrichment and type facts
    bool isEnrichingMetadata() const;
    const std::set<URL>& prioritizedEnrichmentIDs() const;
    // The first limit selected files (display order) that are neither
    // enriched nor being prioritised, enriched at once ahead of the bulk run
    // and applied together under the current generation.
    void prioritizeSelectedEnrichment(std::size_t limit);
    const std::map<std::string, FileTypeFacts>& inspectedTypeFactsByPath() const;
    // A file's type facts from the best source at hand: an inspection's
    // record, else the listed item's, else the detached item's, else the name.
    FileTypeFacts fileTypeFacts(const URL& url) const;
    // The inspector shows the item: a content inspection starts unless a
    // current one is recorded for its revision or the file is cloud-only
    // (then its observed availability goes into the listing).
    void inspectSelectedItemType(const std::optional<FileItem>& item);
    // Waits for the running folder load (at most timeout on the continuous
    // clock), then asks the grid thumbnails of the listing's first limit
    // files (folders skipped) all at once; finishes when each has answered.
    QFuture<void> warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout);
    // The browser's intervals ("FolderLoad", "AppLaunch", "DirectViewerOpen", ...).
    Signposter& browserSignposter();

private:
    BrowserState& m_browser;
};

}  // namespace tovrin
