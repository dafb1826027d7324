#pragma once
// The browser's items as the views and the areas above read them: the
// listing sorted and filtered as the browser shows it, the selection read
// and changed in that order, the type facts of a file and the enrichment
// asked for the selection. The browser area implements it; a view takes a
// BrowserItems& and includes this header only.
//
//   for (const FileItem& item : items.filteredItems()) { ... }
//   items.updateBrowserSelection(clicked, ordered, modifiers);

#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"
#include "TovrinInteractionTypes/browser_sort.h"

#include <QFuture>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class BackgroundFolderSearch;
class ObservableObject;
class Signposter;
struct SelectionModifiers;

class BrowserItems {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the browser's ids.
    virtual ObservableObject& observable() const = 0;

    // ---- The items in the browser's order
    // The listing under the tag filter, sorted; a cached read records no observation.
    virtual const std::vector<FileItem>& sortedItems() = 0;
    virtual bool itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const = 0;
    virtual bool sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const = 0;
    virtual std::optional<std::string> sortPreparationStatus() const = 0;
    // What the browser shows: the sorted items under the media filters and the folder search.
    virtual const std::vector<FileItem>& filteredItems() = 0;
    virtual bool hasMatchesHiddenByMediaFilters() = 0;
    virtual void invalidateFilteredItems() = 0;
    virtual void invalidateBrowserItems() = 0;
    virtual BackgroundFolderSearch& backgroundFolderSearch() const = 0;

    // ---- The selection in that order
    virtual std::vector<FileItem> selectedItems() = 0;
    // The viewer's detached item while a viewer shows one; else the listed
    // item in focus (also when the filters hide it); none for a Moment Watch.
    virtual std::optional<FileItem> selectedItem() const = 0;
    virtual bool hasMultipleSelection() const = 0;
    virtual std::vector<FileItem> selectedFileItems() = 0;
    virtual std::int64_t selectedFolderCount() = 0;
    virtual std::optional<std::int64_t> selectedItemsTotalSize() = 0;
    virtual void selectSingleItem(const std::optional<FileItem>& item) = 0;
    virtual void updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered,
                                        SelectionModifiers modifiers) = 0;
    virtual void applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused) = 0;
    virtual void focusBrowserItem(const FileItem& item) = 0;
    virtual void selectAllFilteredItems() = 0;
    virtual std::vector<FileItem> selectedOrFocusedItems() = 0;
    virtual std::vector<FileItem> selectedTranscribableItems() = 0;
    // After items left the listing: the shown item now at index takes the focus.
    virtual void selectItemAfterRemoval(std::size_t index, bool notShown) = 0;
    virtual void reconcileBrowserSelection() = 0;

    // ---- Type facts and enrichment
    virtual FileTypeFacts fileTypeFacts(const URL& url) const = 0;
    virtual void inspectSelectedItemType(const std::optional<FileItem>& item) = 0;
    virtual const std::set<URL>& prioritizedEnrichmentIDs() const = 0;
    virtual void prioritizeSelectedEnrichment(std::size_t limit) = 0;
    virtual QFuture<void> warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout) = 0;
    // The browser's intervals ("FolderLoad", "AppLaunch", ...).
    virtual Signposter& browserSignposter() = 0;

protected:
    BrowserItems() = default;
    BrowserItems(const BrowserItems&) = delete;
    BrowserItems& operator=(const BrowserItems&) = delete;
    ~BrowserItems() = default;
};

}  // namespace tovrin
