// The browser's items: the listing narrowed by the tag filter and sorted,
// then by the media filters and the folder search text (off the main thread
// for large folders), the patches of single items' flags, the media filter
// texts, the reactions to a new listing, tag filter and folder tags, and the
// browser selection derived from the list.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/query/folder_tags_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/browser/cached_item_patch.h"
#include "Tovrin/appstate/browser/media_filter_title.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/posix_directory_entry.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/visualsearch/queries/unified_search_section.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <sys/stat.h>

namespace tovrin {

namespace {

// A directory counts as a folder whatever its kind says.
MediaKind itemKind(const FileItem& item) { return item.isDirectory ? MediaKind::folder : item.mediaKind; }

// Each filter admits exactly one kind. A kind that no case names passes no filter, so an item of
// such a kind shows only while the filter set is empty.
bool admits(MediaFilter filter, MediaKind kind) {
    switch (filter) {
    case MediaFilter::images: return kind == MediaKind::image;
    case MediaFilter::videos: return kind == MediaKind::video;
    case MediaFilter::audio: return kind == MediaKind::audio;
    case MediaFilter::folders: return kind == MediaKind::folder;
    case MediaFilter::documents: return kind == MediaKind::document;
    }
    return false;
}

// The active filters' titles in the enumeration's order.
QStringList activeFilterTitles(const std::set<MediaFilter>& filters) {
    QStringList titles;
    for (MediaFilter filter : allCases<MediaFilter>())
        if (filters.contains(filter)) titles.push_back(QString::fromStdString(title(filter)));
    return titles;
}

// The order of the browser's items under one sort. Each side carries its
// item and, when the caller made them once, the sort keys of its name and
// first tag; without keys the names are collated as they are compared.
class BrowserOrder {
public:
    // The pointers are borrowed, so the items and strings must outlive the comparisons made with
    // them. item has to be set before a Side is compared, because both comparisons read through
    // it.
    struct Side {
        const FileItem* item = nullptr;
        bool isDirectory = false;                  // the item's, kept here for the sort's locality
        const std::string* nameKey = nullptr;      // FileNameCollator::sortKey of the display name
        std::uint64_t namePrefix = 0;              // its first 8 bytes as one number, compared before the key
        const std::string* tagName = nullptr;      // the first tag name; null: no tag
        const std::string* tagKey = nullptr;       // its sort key, beside nameKey
    };

    // Keeps a reference to the collator, not a copy, so the collator must outlive this object.
    explicit BrowserOrder(const FileNameCollator& names) : m_names(names) {}

    // Gives the order the user sees. The rules that reversal must not touch are settled first,
    // then keyPrecedes decides by the sort's own key.
    bool precedes(const Side& lhs, const Side& rhs, BrowserSort sort, bool reversed) const {
        // Folders first and missing values last, neither reversed.
        if (lhs.isDirectory != rhs.isDirectory) return lhs.isDirectory;
        // These cases part items that have the value from those that lack it before reversal comes
        // into play. Sizes 5, none and 9 list as 9, 5, none, and reversed as 5, 9, none.
        switch (sort) {
        case BrowserSort::fileSize:
            if (lhs.item->fileSize.has_value() != rhs.item->fileSize.has_value()) return lhs.item->fileSize.has_value();
            break;
        case BrowserSort::modifiedDate:
            if (lhs.item->modifiedDate.has_value() != rhs.item->modifiedDate.has_value())
                return lhs.item->modifiedDate.has_value();
            break;
        case BrowserSort::dateAdded:
            if (lhs.item->firstObservedAt.has_value() != rhs.item->firstObservedAt.has_value())
                return lhs.item->firstObservedAt.has_value();
            break;
        case BrowserSort::tags:
            if ((lhs.tagName != nullptr) != (rhs.tagName != nullptr)) return lhs.tagName != nullptr;
            break;
        case BrowserSort::name:
        case BrowserSort::mediaKind: break;
        }
        // Reversal swaps the operands instead of negating the answer. Two equal items stay equal
        // that way, while a negated answer would claim that each precedes the other and break the
        // strict order the sort relies on.
        return reversed ? keyPrecedes(rhs, lhs, sort) : keyPrecedes(lhs, rhs, sort);
    }

    // Compares by the sort's key alone, knowing nothing of folders first or of reversal. Dates and
    // sizes run downwards, newest and largest first, while names, kinds and tags run upwards.
    bool keyPrecedes(const Side& a, const Side& b, BrowserSort sort) const {
        const FileItem& x = *a.item;
        const FileItem& y = *b.item;
        switch (sort) {
        case BrowserSort::name: return nameOrder(a, b) < 0;
        case BrowserSort::modifiedDate:
            // When precedes calls, it has already parted present dates from missing ones, so here
            // both are set or neither is. Equal or missing dates leave the order to the names.
            if (x.modifiedDate && y.modifiedDate && *x.modifiedDate != *y.modifiedDate)
                return *x.modifiedDate > *y.modifiedDate;
            return nameOrder(a, b) < 0;
        case BrowserSort::dateAdded:
            if (x.firstObservedAt && y.firstObservedAt && *x.firstObservedAt != *y.firstObservedAt)
                return *x.firstObservedAt > *y.firstObservedAt;
            // Names that collate the same go to the full paths here, not to the byte tie-break
            // that nameOrder would apply.
            if (!sameName(a, b)) return nameOrder(a, b) < 0;
            return m_names.compare(x.url.string(), y.url.string()) < 0;
        case BrowserSort::fileSize: {
            // A missing size counts as -1, which puts it below an empty file of size 0, and so
            // after it in the descending order.
            const std::int64_t sizeA = x.fileSize.value_or(-1);
            const std::int64_t sizeB = y.fileSize.value_or(-1);
            if (sizeA != sizeB) return sizeA > sizeB;
            return nameOrder(a, b) < 0;
        }
        case BrowserSort::mediaKind: {
            // Plain string order of the names: audio, document, folder, image, other, video.
            const int kinds = std::string_view(mediaKindName(x.mediaKind)).compare(mediaKindName(y.mediaKind));
            if (kinds != 0) return kinds < 0;
            return nameOrder(a, b) < 0;
        }
        case BrowserSort::tags:
            // With a tag missing on either side there is nothing to compare, and two untagged
            // items fall through to their names.
            if (a.tagName && b.tagName) {
                const int tags = tagOrder(a, b);
                if (tags != 0) return tags < 0;
            }
            return nameOrder(a, b) < 0;
        }
        return false;
    }

private:
    // The collation part of a sort key: up to and including its only zero byte.
    static std::string_view collation(const std::string& key) {
        // What follows the zero byte breaks ties between names that collate the same, and a test
        // for sameness must not see it. A key without a zero byte is taken whole. The view borrows
        // the key's memory.
        const std::size_t end = key.find('\0');
        return end == std::string::npos ? std::string_view(key) : std::string_view(key).substr(0, end + 1);
    }
    // Names in the file manager's order, bytes breaking the collation's ties.
    int nameOrder(const Side& a, const Side& b) const {
        // Keys are used only when both sides have them. The two ways have to agree, because
        // orderOf checks the order without keys and then sorts with them.
        if (a.nameKey && b.nameKey) {
            // Different prefixes settle the order without touching the key's memory. Equal ones
            // prove nothing beyond the first 8 bytes, so the whole keys are compared next.
            if (a.namePrefix != b.namePrefix) return a.namePrefix < b.namePrefix ? -1 : 1;
            return a.nameKey->compare(*b.nameKey);
        }
        return m_names.compare(a.item->displayName, b.item->displayName);
    }
    bool sameName(const Side& a, const Side& b) const {
        // Whole keys would differ for names that merely collate the same, since the tie-breaking
        // bytes are part of them, so just the collation parts are compared.
        if (a.nameKey && b.nameKey) return collation(*a.nameKey) == collation(*b.nameKey);
        return m_names.collate(a.item->displayName, b.item->displayName) == 0;
    }
    // Tags the collation finds the same are left to the names.
    int tagOrder(const Side& a, const Side& b) const {
        if (a.tagKey && b.tagKey) return collation(*a.tagKey).compare(collation(*b.tagKey));
        return m_names.collate(*a.tagName, *b.tagName);
    }

    const FileNameCollator& m_names;
};

// The first 8 bytes of a key as one number that orders as the bytes do.
std::uint64_t keyPrefix(const std::string& key) {
    // The first byte ends up in the highest place, so comparing numbers compares the bytes from
    // the left. "AB" gives 0x4142000000000000 and "ABC" gives 0x4142430000000000, which is larger,
    // as "ABC" sorts after "AB". Bytes are read as unsigned, as std::string::compare reads them; a
    // sign-extended byte above 0x7F would spill ones over the places before it.
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? std::uint64_t(static_cast<unsigned char>(key[i])) : 0U);
    return prefix;
}

// The first tag name of a listed file; none for a directory or an untagged file.
const std::string* firstTagName(const FileItem& item, const std::map<std::string, FolderItemTags>& tags,
                                std::optional<std::string>& storage) {
    // The returned pointer leads into storage, not into the tag map, so the caller must keep
    // storage alive and in place for as long as it uses the name.
    if (item.isDirectory) return nullptr;
    const auto found = tags.find(item.url.string());
    if (found == tags.end()) return nullptr;
    storage = found->second.firstTagName();
    return storage ? &*storage : nullptr;
}

// No value for similarity means that there is no item key to sort by: visualResultItems then keeps
// the order in which the search gave its hits.
std::optional<BrowserSort> browserSortOf(VisualSearchResultSort sort) {
    switch (sort) {
    case VisualSearchResultSort::similarity: return std::nullopt;
    case VisualSearchResultSort::name: return BrowserSort::name;
    case VisualSearchResultSort::modifiedDate: return BrowserSort::modifiedDate;
    case VisualSearchResultSort::dateAdded: return BrowserSort::dateAdded;
    case VisualSearchResultSort::fileSize: return BrowserSort::fileSize;
    case VisualSearchResultSort::mediaKind: return BrowserSort::mediaKind;
    }
    return std::nullopt;
}

// A query the folder search can answer: valid, and every field it names is name or path.
std::optional<CanonicalSearchQuery> usableFolderQuery(const std::string& text) {
    // A text that gets no query here does not stop the search: filteredItems then shows an empty
    // list of matches.
    CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid) return std::nullopt;
    if (unsupportedCapabilityDiagnostic(parsed.query->expression,
                                        CanonicalSearchCapabilities::folderItems().supportedFields))
        return std::nullopt;
    return std::move(parsed.query);
}

// resolvedPath for the entries of one folder: the folder resolved once, and
// an entry that is no link is the resolved folder and its name. Which
// entries are plain files or folders comes from one read of the directory
// (its records state their kind), not a status call per entry; an entry the
// read did not vouch for is looked at alone. Anything else (a link, an entry
// of another folder, one gone) resolves in full.
class ListingPathResolver {
public:
    // Does the costly work up front: one resolution of the folder and one read of its entries. The
    // object describes the folder at this moment, so it is built anew for each index.
    explicit ListingPathResolver(const std::filesystem::path& folder)
        : m_prefix(folder.native()), m_resolvedFolder(resolvedPath(folder)) {
        // Both prefixes end in a single separator so that a bare name can be appended. "/a/b"
        // becomes "/a/b/", while the root "/" stays as it is and does not turn into "//".
        if (m_prefix.empty() || m_prefix.back() != '/') m_prefix += '/';
        if (m_resolvedFolder != "/") m_resolvedFolder += '/';
        try {
            std::vector<POSIXDirectoryEntry> entries = readDirectoryEntries(folder);
            m_plainNames.reserve(entries.size());
            // Links and entries of other or unknown kinds are left out of the set, so they go
            // through the separate look in isPlainEntry.
            for (POSIXDirectoryEntry& entry : entries)
                if (entry.kind == POSIXDirectoryEntryKind::file || entry.kind == POSIXDirectoryEntryKind::directory)
                    m_plainNames.insert(std::move(entry.name));
        } catch (const std::system_error&) {
            // Unreadable now: every entry is looked at alone.
        }
    }
    // If "/a/b" resolves to "/data/b", the plain entry "/a/b/x.jpg" becomes "/data/b/x.jpg" by
    // joining texts alone.
    std::string resolved(const std::filesystem::path& url) const {
        // Texts, not path objects: their component parsing would cost more than the lookup.
        const std::string& text = url.native();
        // The offset is capped at the text's length because substr throws when it starts beyond
        // the end, and this line runs before the prefix is checked. A path shorter than the prefix
        // just yields an empty name.
        const std::string_view name = std::string_view(text).substr(std::min(text.size(), m_prefix.size()));
        // The shortcut holds for a direct child only. A name with a separator lies deeper and may
        // pass through a link, and "." and ".." name other folders than their text suggests. The
        // test for a plain entry stands last because it may cost a system call.
        if (!text.starts_with(m_prefix) || name.empty() || name == "." || name == ".." ||
            name.find('/') != std::string_view::npos || !isPlainEntry(text, name))
            return resolvedPath(url);
        std::string resolved;
        resolved.reserve(m_resolvedFolder.size() + name.size());
        resolved.append(m_resolvedFolder).append(name);
        return resolved;
    }

private:
    // Names looked up as they stand in the path, without a string each.
    struct NameHash {
        using is_transparent = void;
        // The standard gives a string and a view of the same characters the same hash, which lets
        // a view find a stored string. The lookup needs is_transparent here and the transparent
        // std::equal_to<> in the set's type together.
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };

    bool isPlainEntry(const std::string& path, std::string_view name) const {
        if (m_plainNames.contains(name)) return true;
        // lstat describes the link itself, where stat would follow it and never report one. A
        // failed call, as for an entry that is gone, gives false and sends the path to the full
        // resolution.
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode);
    }

    std::string m_prefix;          // the folder as listed, with one trailing separator
    std::string m_resolvedFolder;  // resolved, with one trailing separator
    // Entries the directory records as files or folders.
    std::unordered_set<std::string, NameHash, std::equal_to<>> m_plainNames;
};

}  // namespace

// ---- Invalidation

void BrowserState::invalidateFilteredItems() {
    // filteredItems reads this revision even when it answers from the cache, which ties its
    // readers to the change. The cached list and its flag are cleared before the number rises.
    m_browserItemsRevision.edit([this](std::uint64_t& revision) {
        m_caches->m_cachedFilteredItems.reset();
        m_caches->m_filteredItemsAreSorted = false;
        revision += 1;
    });
}

// Drops whatever is derived from the sorted list: the list, its search documents and texts,
// running searches and the filtered list. For a change of media filter or search text
// invalidateFilteredItems is enough, since the sorted list depends on neither.
void BrowserState::invalidateBrowserItems() {
    m_caches->m_cachedSortedItems.reset();
    m_caches->m_sortedItemsAreListing = false;
    m_caches->m_cachedSortedSearchDocuments.reset();
    m_caches->m_sortedSearchTexts.reset();
    // Background results are positions in one sorted list. A new generation keeps positions found
    // in the old list from being applied to the new one, because the number is part of each
    // result's key.
    m_caches->m_sortedItemsGeneration += 1;
    m_caches->m_backgroundFolderSearch->cancel();
    invalidateFilteredItems();
}

// ---- Sorting

bool BrowserState::carriesAnyTag(const FolderItemTags& tags, const std::vector<Uuid>& filter) {
    // One shared tag is enough. An empty filter matches nothing here, so passesTagFilter lets
    // items through before it asks when no filter is set.
    return std::any_of(filter.begin(), filter.end(), [&](const Uuid& id) { return tags.tagIDs.contains(id); });
}

// While a tag filter is set, folders are left out whatever tags they have, and so are files
// without an entry in the folder tags.
bool BrowserCaches::passesTagFilter(const FileItem& item) const {
    const std::vector<Uuid>& filter = browser.m_folderTagsModel.browserTagFilter();
    if (filter.empty()) return true;
    if (item.isDirectory) return false;
    const auto& tags = browser.m_folderTagsModel.folderTags();
    const auto found = tags.find(item.url.string());
    return found != tags.end() && BrowserState::carriesAnyTag(found->second, filter);
}

std::vector<FileItem> BrowserCaches::orderedItems(const std::vector<const FileItem*>& items, BrowserSort sort,
                                                  bool reversed) const {
    bool inOrder = false;
    std::vector<FileItem> sorted;
    sorted.reserve(items.size());
    for (const FileItem* item : orderOf(items, sort, reversed, inOrder)) sorted.push_back(*item);
    return sorted;
}

// Sorts pointers and copies no item, so the given items must stay in place while the result is
// used. inOrder reports whether the input already stood in the wanted order, which lets
// sortedItems serve the listing itself.
std::vector<const FileItem*> BrowserCaches::orderOf(const std::vector<const FileItem*>& items, BrowserSort sort,
                                                    bool reversed, bool& inOrder) const {
    // The tag looked up once per item; the keys made once per item, and only
    // for a list to sort.
    const std::size_t count = items.size();
    // Sized once and never grown, because the sides keep pointers to the strings inside. A
    // reallocation would leave those pointers dangling.
    std::vector<std::optional<std::string>> tagNames(count);
    std::vector<BrowserOrder::Side> sides(count);
    const auto* tags = sort == BrowserSort::tags ? &browser.m_folderTagsModel.folderTags() : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        sides[i].item = items[i];
        sides[i].isDirectory = items[i]->isDirectory;
        // Without the tags sort tagName stays null, which precedes does not look at under the
        // other sorts.
        if (tags) sides[i].tagName = firstTagName(*items[i], *tags, tagNames[i]);
    }
    const BrowserOrder rule(browser.m_nameCollator);
    const auto precedes = [&](const BrowserOrder::Side& a, const BrowserOrder::Side& b) {
        return rule.precedes(a, b, sort, reversed);
    };
    // A listing comes in name order: comparing each name with the next
    // without keys costs less than a key per name, and a list out of order
    // stops the walk at its first misplaced pair.
    inOrder = std::is_sorted(sides.begin(), sides.end(), precedes);
    std::vector<std::string> nameKeys;
    std::vector<std::string> tagKeys;
    if (!inOrder) {
        // Both vectors get their full size before any address is taken from them, for the same
        // reason as tagNames above.
        nameKeys.resize(count);
        tagKeys.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            nameKeys[i] = browser.m_nameCollator.sortKey(items[i]->displayName);
            sides[i].nameKey = &nameKeys[i];
            sides[i].namePrefix = keyPrefix(nameKeys[i]);
            if (sides[i].tagName) {
                tagKeys[i] = browser.m_nameCollator.sortKey(*sides[i].tagName);
                sides[i].tagKey = &tagKeys[i];
            }
        }
        // The sides themselves are sorted: the merges then read memory in order.
        std::stable_sort(sides.begin(), sides.end(), precedes);
    }
    std::vector<const FileItem*> sorted;
    sorted.reserve(count);
    // Past this point only the item pointers are used. The keys and tag names that the sides refer
    // to end with this call.
    for (const BrowserOrder::Side& side : sides) sorted.push_back(side.item);
    return sorted;
}

// Answers from what is at hand and never computes. The sorted list is either the listing itself,
// marked by a flag, or a list of its own; null means that neither stands.
const std::vector<FileItem>* BrowserState::cachedSortedItems() const {
    if (m_caches->m_sortedItemsAreListing) return &m_folderSnapshot.get().items;
    return m_caches->m_cachedSortedItems ? &*m_caches->m_cachedSortedItems : nullptr;
}

// The filtered list may in turn be the sorted one, which may be the listing, so one vector can
// serve as all three.
const std::vector<FileItem>* BrowserState::cachedFilteredItems() const {
    if (m_caches->m_filteredItemsAreSorted) return cachedSortedItems();
    return m_caches->m_cachedFilteredItems ? &*m_caches->m_cachedFilteredItems : nullptr;
}

// The reference leads into the listing or the cache and holds until the sorted items are next
// invalidated or the listing is replaced. Callers that need the items longer copy them.
const std::vector<FileItem>& BrowserState::sortedItems() {
    if (m_caches->m_sortedItemsAreListing) return m_folderSnapshot.get().items;
    if (m_caches->m_cachedSortedItems) return *m_caches->m_cachedSortedItems;
    const bool filtering = !m_folderTagsModel.browserTagFilter().empty();
    const FolderSnapshot& snapshot = m_folderSnapshot.get();
    const BrowserSort sort = m_browserSort.get();
    const bool reversed = m_sortReversed.get();
    // Read here whatever the listing holds. Under a tag filter passesTagFilter reaches the tags
    // just for files, so a listing of folders alone would leave them unread.
    if (filtering || sort == BrowserSort::tags) m_folderTagsModel.folderTags();
    std::vector<const FileItem*> kept;
    kept.reserve(snapshot.items.size());
    for (const FileItem& item : snapshot.items)
        if (!filtering || m_caches->passesTagFilter(item)) kept.push_back(&item);
    bool inOrder = false;
    const std::vector<const FileItem*> ordered = m_caches->orderOf(kept, sort, reversed, inOrder);
    // The listing is edited in place as the caches are patched, so the two never part.
    if (inOrder && ordered.size() == snapshot.items.size()) {
        // Being in order is not enough to share the listing. A tag filter can drop two of five
        // items and leave the other three in order, so the count has to match as well.
        m_caches->m_sortedItemsAreListing = true;
        return snapshot.items;
    }
    std::vector<FileItem> sorted;
    sorted.reserve(ordered.size());
    for (const FileItem* item : ordered) sorted.push_back(*item);
    // Items are copied for the cache only when the order or the filter makes the list differ from
    // the listing.
    m_caches->m_cachedSortedItems = std::move(sorted);
    return *m_caches->m_cachedSortedItems;
}

// Places two single items as the sorted list would, without making keys. The tag names live in the
// two local optionals, which must stay until the comparison is done.
bool BrowserState::itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const {
    std::optional<std::string> lhsTag;
    std::optional<std::string> rhsTag;
    BrowserOrder::Side a{&lhs, lhs.isDirectory};
    BrowserOrder::Side b{&rhs, rhs.isDirectory};
    if (sort == BrowserSort::tags) {
        a.tagName = firstTagName(lhs, m_folderTagsModel.folderTags(), lhsTag);
        b.tagName = firstTagName(rhs, m_folderTagsModel.folderTags(), rhsTag);
    }
    return BrowserOrder(m_nameCollator).precedes(a, b, sort, reversed);
}

// Leaves out the rules that precedes adds: folders are not put first, missing values are not put
// last and the order is never reversed. Use itemPrecedes to ask where an item stands in the shown
// list.
bool BrowserState::sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const {
    std::optional<std::string> aTag;
    std::optional<std::string> bTag;
    BrowserOrder::Side x{&a, a.isDirectory};
    BrowserOrder::Side y{&b, b.isDirectory};
    if (sort == BrowserSort::tags) {
        x.tagName = firstTagName(a, m_folderTagsModel.folderTags(), aTag);
        y.tagName = firstTagName(b, m_folderTagsModel.folderTags(), bTag);
    }
    return BrowserOrder(m_nameCollator).keyPrecedes(x, y, sort);
}

std::optional<std::string> BrowserState::sortPreparationStatus() const {
    // The texts below describe details still being read, so there is no status once that has
    // ended.
    if (!m_isEnrichingMetadata.get()) return std::nullopt;
    switch (m_browserSort.get()) {
    case BrowserSort::fileSize: return "Preparing Size sort";
    case BrowserSort::modifiedDate: return "Preparing Modified sort";
    default: return "Reading file details";
    }
}

// ---- Filtering and the folder search

bool BrowserState::matchesMediaFilters(MediaKind kind) const {
    const std::set<MediaFilter>& filters = m_mediaFilters.get();
    // The empty set has to be answered apart: any_of over no filters is false and would hide the
    // whole folder.
    if (filters.empty()) return true;
    return std::any_of(filters.begin(), filters.end(), [kind](MediaFilter filter) { return admits(filter, kind); });
}

// A path in the listing is judged by its listed kind, so a folder counts as a folder. Other paths
// are classified from the path itself.
bool BrowserState::pathMatchesMediaFilters(const std::string& path) const {
    if (m_mediaFilters.get().empty()) return true;
    const auto& items = m_folderSnapshot.get().items;
    const auto found = m_caches->m_itemIndexByID.find(URL(path));
    // The index can be older than the listing, so a position is checked against the current size
    // before it is used.
    if (found != m_caches->m_itemIndexByID.end() && found->second >= 0 && std::size_t(found->second) < items.size())
        return matchesMediaFilters(itemKind(items[std::size_t(found->second)]));
    return matchesMediaFilters(classifyMediaKind(path, std::nullopt, false).kind);
}

std::string BrowserState::activeMediaFilterList() const {
    // Qt joins the titles by the rules of the default locale, so the separators and the last
    // joining word follow the language.
    return QLocale().createSeparatedList(activeFilterTitles(m_mediaFilters.get())).toStdString();
}

// The namespace is spelled out because the member of the same name hides the free function inside
// the class.
std::string BrowserState::mediaFilterTitle() const { return tovrin::mediaFilterTitle(m_mediaFilters.get()); }

std::string mediaFilterTitle(const std::set<MediaFilter>& filters) {
    const QStringList titles = activeFilterTitles(filters);
    // No filter gives "All", one gives its title, two are joined by " + ", and three or more give
    // a count such as "3 Types".
    if (titles.isEmpty()) return "All";
    if (titles.size() == 1) return titles.front().toStdString();
    if (titles.size() == 2) return (titles[0] + QStringLiteral(" + ") + titles[1]).toStdString();
    return std::to_string(titles.size()) + " Types";
}

// The text returned here decides whether there is a folder search at all and is part of the
// background search's key, so its readers must all take it from here.
std::string BrowserCaches::folderSearchText() const {
    const std::string& text = browser.m_query.searchText();
    // In the scope that covers everything, a query may name fields the folder search cannot
    // answer, so a valid one is first reduced to its name and path part. Text that does not parse
    // is passed on as typed, for usableFolderQuery to judge.
    if (browser.m_query.searchScope() == SearchScope::all) {
        const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
        if (parsed.kind == CanonicalSearchParseResult::Kind::valid)
            return std::string(trimmedSearchText(
                canonicalText(UnifiedSearchSection::nameOrPathExpression(parsed.query->expression))));
    }
    return std::string(trimmedSearchText(text));
}

std::vector<FileItem> BrowserCaches::mediaFilteredItems(const std::vector<FileItem>& items) const {
    if (browser.m_mediaFilters.get().empty()) return items;
    std::vector<FileItem> kept;
    for (const FileItem& item : items)
        if (browser.matchesMediaFilters(itemKind(item))) kept.push_back(item);
    return kept;
}

const std::vector<FileItem>& BrowserCaches::storeFilteredItems(std::vector<FileItem> items) {
    // cachedFilteredItems looks at this flag first. Left set, it would hand out the sorted list in
    // place of the one stored here.
    m_filteredItemsAreSorted = false;
    m_cachedFilteredItems = std::move(items);
    return *m_cachedFilteredItems;
}

const std::vector<FileItem>& BrowserCaches::storeMediaFilteredItems(const std::vector<FileItem>& sorted) {
    // Addresses are compared, not contents. The sorted list may stand in for the filtered one only
    // if it is the very object the cache hands out, or later reads would answer with a different
    // list.
    if (!browser.m_mediaFilters.get().empty() || &sorted != browser.cachedSortedItems())
        return storeFilteredItems(mediaFilteredItems(sorted));
    // Patches edit the sorted list in place, so the two never part.
    m_cachedFilteredItems.reset();
    // From here on both lists are one object, and nothing is copied for a folder without media
    // filters or search text.
    m_filteredItemsAreSorted = true;
    return sorted;
}

// Tries the cheapest answer first: the cached list, then the hits of a completed image search,
// then the sorted list under the media filters when no text narrows it, and last the folder
// search. Each answer but the cached one is stored before it is returned, and the reference holds
// until the next invalidation.
const std::vector<FileItem>& BrowserState::filteredItems() {
    // Every read, a cached one too, observes what the list depends on.
    m_folderSnapshot.get();
    m_browserSort.get();
    m_sortReversed.get();
    m_mediaFilters.get();
    m_folderTagsModel.browserTagFilter();
    m_folderTagsModel.folderTags();
    m_query.searchText();
    const SearchScope scope = m_query.searchScope();
    m_visualSearchResultSort.get();
    m_visualSearchSortReversed.get();
    m_browserItemsRevision.get();
    if (const std::vector<FileItem>* cached = cachedFilteredItems()) return *cached;

    // Until the image search has completed a query, the images scope shows the folder itself, by
    // way of the branch further down. visualResultItems applies the media and tag filters on its
    // own.
    if (m_services.visualSearch && scope == SearchScope::images && m_services.visualSearch->hasCompletedQuery())
        return m_caches->storeFilteredItems(m_caches->visualResultItems());

    const std::vector<FileItem>& sorted = sortedItems();
    // The search text does not narrow the folder in the images scope.
    if (scope == SearchScope::images) return m_caches->storeMediaFilteredItems(sorted);

    const std::string text = m_caches->folderSearchText();
    if (text.empty()) {
        m_caches->m_backgroundFolderSearch->invalidateResults();
        return m_caches->storeMediaFilteredItems(sorted);
    }

    const MonotonicInstant start = m_caches->monotonicNow();
    SignpostIntervalState interval = m_caches->m_browserSignposter.beginInterval("FolderSearchFilter");
    const std::optional<CanonicalSearchQuery> query = usableFolderQuery(text);
    // A list of exactly the threshold's size already goes to the background.
    // hasMatchesHiddenByMediaFilters uses the same comparison, and the two must change together.
    if (query && std::int64_t(sorted.size()) >= m_caches->m_backgroundFolderSearchThreshold) {
        std::vector<FileItem> answer = m_caches->requestBackgroundFolderSearch(sorted, *query, text);
        m_caches->m_browserSignposter.endInterval("FolderSearchFilter", interval);
        // The stored answer may be an interim one. It stays cached until
        // backgroundFolderSearchDidPublish invalidates it and the next read picks up the finished
        // result.
        return m_caches->storeFilteredItems(std::move(answer));
    }

    m_caches->m_backgroundFolderSearch->invalidateResults();
    std::vector<FileItem> matches;
    // Counts the items the media filters let through, whether or not the query can be used. With
    // an unusable query the measurement shows these candidates and no matches.
    std::int64_t candidates = 0;
    for (const FileItem& item : sorted)
        if (matchesMediaFilters(itemKind(item))) ++candidates;
    if (query) {
        const bool paths = containsField(query->expression, SearchQueryField::path);
        // Runs parallel to the sorted list: documents[i] belongs to sorted[i], so neither may be
        // filtered or reordered before the loop ends.
        const auto& documents = m_caches->sortedSearchDocuments(sorted, paths);
        const auto& defaults = CanonicalSearchCapabilities::folderItems().defaultFields;
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (matchesMediaFilters(itemKind(sorted[i])) && matchesPrepared(query->expression, defaults, documents[i]))
                matches.push_back(sorted[i]);
    }
    m_caches->m_folderSearchMeasurement.record(candidates, std::int64_t(matches.size()), start,
                                               m_caches->monotonicNow());
    const std::vector<FileItem>& stored = m_caches->storeFilteredItems(std::move(matches));
    m_caches->m_browserSignposter.endInterval("FolderSearchFilter", interval);
    return stored;
}

// Turns the search's hits into items of the listing, one per file, and then sorts them or keeps
// the search's order. The items come from the snapshot, so they carry its current flags.
std::vector<FileItem> BrowserCaches::visualResultItems() {
    const auto& items = browser.m_folderSnapshot.get().items;
    std::vector<const FileItem*> kept;
    std::unordered_set<std::string> shown;
    for (const VisualSearchResult& result : browser.m_services.visualSearch->results()) {
        // The hit's own path is tried first because it costs one lookup. Resolving it and building
        // the canonical index is left for hits that name the file by another path, such as one
        // through a link.
        auto position = m_itemIndexByID.find(result.url);
        std::optional<std::int64_t> index;
        if (position != m_itemIndexByID.end()) {
            index = position->second;
        } else if (const auto canonical = itemIndexByCanonicalPath().find(resolvedPath(result.url));
                   canonical != itemIndexByCanonicalPath().end()) {
            index = canonical->second;
        }
        // Hits outside the browsed folder, and stale positions, never show.
        if (!index || *index < 0 || std::size_t(*index) >= items.size()) continue;
        const FileItem& item = items[std::size_t(*index)];
        if (!browser.matchesMediaFilters(itemKind(item)) || !passesTagFilter(item)) continue;
        // Several frames of one video are one item, at its best match.
        if (!shown.insert(item.id.string()).second) continue;
        kept.push_back(&item);
    }
    // Under an item sort the direction is handed to the ordering, which still keeps folders first
    // and missing values last. The plain reversal below serves the similarity order, where neither
    // rule applies.
    const bool reversed = browser.m_visualSearchSortReversed.get();
    if (const auto sort = browserSortOf(browser.m_visualSearchResultSort.get()))
        return orderedItems(kept, *sort, reversed);
    if (reversed) std::reverse(kept.begin(), kept.end());
    std::vector<FileItem> ordered;
    ordered.reserve(kept.size());
    for (const FileItem* item : kept) ordered.push_back(*item);
    return ordered;
}

// Returns at once with the best list available and never waits for the search. After typing "ca"
// and then "cat", the matches for "ca" stay in view until those for "cat" arrive.
std::vector<FileItem> BrowserCaches::requestBackgroundFolderSearch(const std::vector<FileItem>& sorted,
                                                                   const CanonicalSearchQuery& query,
                                                                   const std::string& text) {
    const std::set<MediaFilter>& filters = browser.m_mediaFilters.get();
    const auto generation = static_cast<std::int64_t>(m_sortedItemsGeneration);
    // A result answers a request only if text, list generation and media filters are all the same.
    // Any further input that changes the matches would have to join this key.
    const BackgroundFolderSearch::Key key{text, generation, filters};
    // Result positions count in the sorted list of their generation, so this may be used only on
    // results whose generation was compared first. The lambda refers to the parameter sorted and
    // must not outlive this call.
    const auto atIndices = [&](const BackgroundFolderSearch::Result& result) {
        std::vector<FileItem> items;
        items.reserve(result.indices.size());
        for (std::int64_t index : result.indices)
            if (index >= 0 && std::size_t(index) < sorted.size()) items.push_back(sorted[std::size_t(index)]);
        return items;
    };
    // This is how a finished search reaches the list: the publication drops the cached list, the
    // next read comes here again with the same key, and no second search starts.
    if (const auto& published = m_backgroundFolderSearch->published(); published && published->key == key)
        return atIndices(*published);

    const bool paths = containsField(query.expression, SearchQueryField::path);
    // One flag for each position of the sorted list, worked out here on the calling thread so that
    // the search needs no access to the items. No mask at all stands for no media filter.
    std::optional<std::vector<bool>> mask;
    if (!filters.empty()) {
        mask.emplace();
        mask->reserve(sorted.size());
        for (const FileItem& item : sorted) mask->push_back(browser.matchesMediaFilters(itemKind(item)));
    }
    // QPointer turns null when the browser state is destroyed, so a result that comes later is
    // dropped instead of reaching freed memory.
    const QPointer<BrowserState> self(&browser);
    m_backgroundFolderSearch->search(query, key, paths, std::move(mask), folderSearchTexts(paths),
                                     [self](const BackgroundFolderSearch::Result& result) {
                                         if (self) self->m_caches->backgroundFolderSearchDidPublish(result);
                                     });

    // Until the result comes: the previous matches of this list and these
    // filters, else the media-filtered list.
    if (const auto& published = m_backgroundFolderSearch->published();
        published && published->key.sortedGeneration == generation && published->key.mediaFilters == filters)
        return atIndices(*published);
    return mediaFilteredItems(sorted);
}

BackgroundFolderSearch::SnapshotProvider BrowserCaches::folderSearchTexts(bool includesPaths) {
    // Yields the same list the search was asked for, as it is still cached. The texts therefore
    // share its positions.
    const std::vector<FileItem>& sorted = browser.sortedItems();
    // Built once per sorted list and kept for the next keystrokes; invalidateBrowserItems discards
    // them together with the list.
    if (!m_sortedSearchTexts) {
        auto names = std::make_shared<std::vector<std::string>>();
        names->reserve(sorted.size());
        for (const FileItem& item : sorted) names->push_back(item.displayName);
        m_sortedSearchTexts = BrowserCaches::SortedSearchTexts{std::move(names), nullptr};
    }
    // Paths are added when the first query that names them comes along. They go into a new vector,
    // so providers handed out earlier, which hold their own pointers, do not see it change.
    if (includesPaths && !m_sortedSearchTexts->paths) {
        auto paths = std::make_shared<std::vector<std::string>>();
        paths->reserve(sorted.size());
        for (const FileItem& item : sorted) paths->push_back(item.url.string());
        m_sortedSearchTexts->paths = std::move(paths);
    }
    // The task copies the texts; the state's lists are never touched off the main thread.
    return [generation = static_cast<std::int64_t>(m_sortedItemsGeneration), texts = *m_sortedSearchTexts](
               bool needsPaths) {
        // Works from the captured values alone. The shared pointers keep the texts alive even if
        // the browser has dropped them meanwhile, and the generation tells which list the
        // positions belong to.
        BackgroundFolderSearch::Snapshot snapshot;
        snapshot.generation = generation;
        snapshot.names = *texts.names;
        if (needsPaths && texts.paths) snapshot.paths = *texts.paths;
        return snapshot;
    };
}

void BrowserCaches::backgroundFolderSearchDidPublish(const BackgroundFolderSearch::Result& result) {
    m_folderSearchMeasurement.recordMeasured(result.candidates, std::int64_t(result.indices.size()),
                                             result.milliseconds);
    // One revision: the next read finds the published key and shows the matches.
    browser.invalidateFilteredItems();
    // Has to follow the invalidation. Reconciling first would read the cached interim list and
    // could drop selected items that the finished result contains.
    browser.reconcileBrowserSelection();
}

const std::vector<CanonicalSearchPreparedFields>& BrowserCaches::sortedSearchDocuments(
    const std::vector<FileItem>& sorted, bool includesPaths) {
    // Documents made with paths also serve a query that needs none, but not the other way round.
    // The size test refuses documents that cannot run parallel to the given list.
    if (m_cachedSortedSearchDocuments && m_cachedSortedSearchDocuments->documents.size() == sorted.size() &&
        (m_cachedSortedSearchDocuments->includesPaths || !includesPaths))
        return m_cachedSortedSearchDocuments->documents;
    m_folderSearchIndex.reset(browser.m_folderSnapshot.get().folderURL);
    m_cachedSortedSearchDocuments =
        SortedSearchDocuments{includesPaths, m_folderSearchIndex.documents(sorted, includesPaths)};
    return m_cachedSortedSearchDocuments->documents;
}

// False can also mean that nothing was looked for: the query may be unusable or the list large
// enough for the background search. Callers may rely on true alone as a finding.
bool BrowserState::hasMatchesHiddenByMediaFilters() {
    if (m_mediaFilters.get().empty()) return false;
    const std::string text = m_caches->folderSearchText();
    if (text.empty()) return false;
    const std::optional<CanonicalSearchQuery> query = usableFolderQuery(text);
    if (!query) return false;
    // The same bound as the synchronous search: larger lists are searched in the background.
    const std::vector<FileItem>& sorted = sortedItems();
    if (std::int64_t(sorted.size()) >= m_caches->m_backgroundFolderSearchThreshold) return false;
    const auto& documents =
        m_caches->sortedSearchDocuments(sorted, containsField(query->expression, SearchQueryField::path));
    const auto& defaults = CanonicalSearchCapabilities::folderItems().defaultFields;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Looks just at items that the media filters hide, and passes over those the tag filter
        // would hide as well, since lifting the media filters would not bring them back. The first
        // match ends the walk.
        if (matchesMediaFilters(itemKind(sorted[i])) || !m_caches->passesTagFilter(sorted[i])) continue;
        if (matchesPrepared(query->expression, defaults, documents[i])) return true;
    }
    return false;
}

// ---- Reactions to the listing, the tag filter, folder tags and search

void BrowserState::folderSnapshotDidSet(const FolderSnapshot& previous) {
    m_caches->folderSnapshotDidChange(previous.folderURL);
}

void BrowserCaches::folderSnapshotDidChange(const URL& previousFolder) {
    // The patch methods edit the snapshot with this flag set. Without this return, their edit
    // would throw away the very lists they are about to patch and rebuild both indexes for
    // nothing.
    if (m_isPatchingSnapshot) return;
    browser.invalidateBrowserItems();
    // Also prunes the selection, so items that are gone from the new listing are deselected here,
    // before any filtered list is computed.
    rebuildItemIndexes();
    // Another folder starts unfiltered; a reload of the same one keeps the filter.
    if (browser.m_folderSnapshot.get().folderURL != previousFolder && !browser.m_folderTagsModel.browserTagFilter().empty())
        browser.m_folderTagsModel.setBrowserTagFilter({});
    browser.m_links.refreshFolderTags();
}

void BrowserState::folderTagsDidChange() {
    // Tags decide membership under a tag filter and order under the tags sort; otherwise neither.
    if (!m_folderTagsModel.browserTagFilter().empty() || m_browserSort.get() == BrowserSort::tags) invalidateBrowserItems();
}

void BrowserState::browserTagFilterDidChange() {
    // The order matters: reconciling reads filteredItems, which would still answer with the list
    // of the old filter.
    invalidateBrowserItems();
    reconcileBrowserSelection();
}

// ---- Patches of single items

void BrowserState::patchFolderIntelligenceFlags() {
    // Changes are collected first and applied in one edit. Positions stay valid between the two
    // steps because nothing adds or removes items in between.
    struct Patch {
        std::size_t position;
        bool transcription;
        bool visualSearch;
    };
    const std::set<std::string>& transcribed = m_services.transcription->enabledDirectories();
    const std::set<std::string>& visual = m_links.visualSearchEnabledDirectories();
    const auto& items = m_folderSnapshot.get().items;
    std::vector<Patch> patches;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FileItem& item = items[i];
        if (!item.isDirectory) continue;
        // The enabled sets are searched by resolved path, so a folder reached through a link
        // carries the flags of its target.
        const std::string path = resolvedPath(item.url);
        const bool t = transcribed.contains(path);
        const bool v = visual.contains(path);
        // Folders whose flags already agree are passed over. If none differs, the method ends
        // without an edit or a new revision, and readers are not disturbed.
        if (item.isTranscriptionEnabledDirectory == t && item.isVisualSearchEnabledDirectory == v) continue;
        patches.push_back({i, t, v});
    }
    if (patches.empty()) return;

    // One change of the snapshot for the whole patch; its follow-up sees the flag and does nothing.
    m_caches->m_isPatchingSnapshot = true;
    m_folderSnapshot.editInPlace([&](FolderSnapshot& snapshot) {
        for (const Patch& patch : patches) {
            snapshot.items[patch.position].isTranscriptionEnabledDirectory = patch.transcription;
            snapshot.items[patch.position].isVisualSearchEnabledDirectory = patch.visualSearch;
        }
    });
    m_caches->m_isPatchingSnapshot = false;

    // Cached lists have their own order, so patched items are found there by id and not by
    // position. The pointers lead into the snapshot after the edit and thus to items with the new
    // flags.
    std::map<URL, const FileItem*> patched;
    for (const Patch& patch : patches) patched.emplace(items[patch.position].id, &items[patch.position]);
    const auto copyOf = [&](const FileItem& item) -> const FileItem* {
        if (!item.isDirectory) return nullptr;
        const auto found = patched.find(item.id);
        return found == patched.end() ? nullptr : found->second;
    };
    // A cache without a list of its own has nothing to replace. Where it shares the listing, the
    // edit above has already reached it.
    detail::replacePatched(m_caches->m_cachedSortedItems, copyOf);
    detail::replacePatched(m_caches->m_cachedFilteredItems, copyOf);
    // The revision rises but no list is dropped, because these flags play no part in sorting or
    // filtering. A flag that did would need an invalidation instead.
    m_browserItemsRevision.edit([](std::uint64_t& revision) { revision += 1; });
}

// Expects a resolved path, as it is looked up in the canonical index. A path outside the current
// folder changes nothing.
void BrowserState::patchTranscriptStatus(const std::string& resolvedItemPath, const TranscriptStatus& status) {
    const auto& byPath = m_caches->itemIndexByCanonicalPath();
    const auto found = byPath.find(resolvedItemPath);
    if (found == byPath.end()) return;
    const auto& items = m_folderSnapshot.get().items;
    if (found->second < 0 || std::size_t(found->second) >= items.size()) return;
    const std::size_t position = std::size_t(found->second);
    // A partial transcript sets both flags, a complete one sets only the first, and any other
    // status clears both.
    const bool hasTranscript = status.kind() == TranscriptStatus::Kind::transcribed ||
                               status.kind() == TranscriptStatus::Kind::partial;
    const bool isPartial = status.kind() == TranscriptStatus::Kind::partial;
    // A status reported again, or one that changes neither flag, ends here without touching the
    // snapshot.
    if (items[position].hasTranscript == hasTranscript && items[position].hasPartialTranscript == isPartial) return;

    m_caches->m_isPatchingSnapshot = true;
    m_folderSnapshot.editInPlace([&](FolderSnapshot& snapshot) {
        snapshot.items[position].hasTranscript = hasTranscript;
        snapshot.items[position].hasPartialTranscript = isPartial;
    });
    m_caches->m_isPatchingSnapshot = false;

    const FileItem& patched = items[position];
    const auto copyOf = [&](const FileItem& item) { return item.url == patched.url ? &patched : nullptr; };
    detail::replacePatched(m_caches->m_cachedSortedItems, copyOf);
    detail::replacePatched(m_caches->m_cachedFilteredItems, copyOf);
    m_browserItemsRevision.edit([](std::uint64_t& revision) { revision += 1; });
}

// ---- Indexes and the selection's reconciliation

void BrowserCaches::rebuildItemIndexes() {
    const auto& items = browser.m_folderSnapshot.get().items;
    BrowserState::ItemIndex byID;
    byID.reserve(items.size());
    // emplace does not overwrite, so if an id should occur twice, its first position is kept.
    for (std::size_t i = 0; i < items.size(); ++i) byID.emplace(items[i].id.native(), std::int64_t(i));
    m_itemIndexByID = std::move(byID);
    m_itemIndexByCanonicalPath.clear();
    // Resolving paths costs file system work, so this index is merely marked stale and built when
    // a lookup first needs it.
    m_itemIndexByCanonicalPathIsStale = true;
    BrowserSelectionSteps{browser}.pruneSelectionToListing();
}

const std::unordered_map<std::string, std::int64_t>& BrowserCaches::itemIndexByCanonicalPath() {
    if (!m_itemIndexByCanonicalPathIsStale) return m_itemIndexByCanonicalPath;
    m_itemIndexByCanonicalPathIsStale = false;
    const auto& items = browser.m_folderSnapshot.get().items;
    std::unordered_map<std::string, std::int64_t> byPath;
    byPath.reserve(items.size());
    // Lives for this one build, so the directory is read once and its record of entries is not
    // kept beyond it.
    const ListingPathResolver resolver(browser.m_folderSnapshot.get().folderURL);
    // A link listed before its target keeps the shared path.
    for (std::size_t i = 0; i < items.size(); ++i) byPath.emplace(resolver.resolved(items[i].url), std::int64_t(i));
    m_itemIndexByCanonicalPath = std::move(byPath);
    return m_itemIndexByCanonicalPath;
}

// Measures the selection against the whole listing, so items that a filter merely hides stay
// selected at this step.
void BrowserSelectionSteps::pruneSelectionToListing() { keepSelectionWithin(browser.m_folderSnapshot.get().items); }

void BrowserState::reconcileBrowserSelection() {
    if (viewerMode() != ViewerMode::browser) return;
    // Must come before the check for a pending search, because this very read may be what starts
    // one.
    const std::vector<FileItem>& filtered = filteredItems();
    // An interim list is no reason to drop a selection; the publication reconciles again.
    if (m_caches->m_backgroundFolderSearch->pendingKey()) return;
    BrowserSelectionSteps{*this}.keepSelectionWithin(filtered);
}

// Reduces the set, the focus and the anchor together to what the given items contain, in one pass
// over them.
void BrowserSelectionSteps::keepSelectionWithin(const std::vector<FileItem>& items) {
    const std::set<URL>& selected = browser.m_selectedItemIDs.get();
    std::set<URL> kept;
    std::optional<URL> firstKept;
    bool focusListed = false;
    bool anchorListed = false;
    // The items' order, not the set's, picks the focus that replaces a vanished one.
    for (const FileItem& item : items) {
        if (selected.contains(item.id)) {
            kept.insert(item.id);
            if (!firstKept) firstKept = item.id;
        }
        if (browser.m_selectedItemID.get() == item.id) focusListed = true;
        if (browser.m_browserSelectionAnchorID == item.id) anchorListed = true;
    }
    // With b and c selected, the focus on b and a list of a and c, the set becomes c and the focus
    // moves to c. If nothing selected is left, the focus is cleared. A focus that was not set
    // stays unset.
    const std::optional<URL> focus =
        !browser.m_selectedItemID.get() || focusListed ? browser.m_selectedItemID.get() : firstKept;
    // A vanished anchor is not replaced by another item, unlike the focus.
    const std::optional<URL> anchor = anchorListed ? browser.m_browserSelectionAnchorID : std::nullopt;
    // Without a difference no setter runs, so repeated reconciling causes no changes to react to.
    if (kept == selected && focus == browser.m_selectedItemID.get() && anchor == browser.m_browserSelectionAnchorID)
        return;

    // While this is set, selectedItemIDDidChange leaves the set of ids alone. The set and the
    // focus can then pass through a moment of disagreement without the set being replaced by the
    // focus alone.
    browser.m_isApplyingBrowserSelectionState = true;
    browser.setSelectedItemIDs(std::move(kept));
    browser.setSelectedItemID(focus);
    browser.m_browserSelectionAnchorID = anchor;
    browser.m_isApplyingBrowserSelectionState = false;
}

// ---- The selection

std::vector<FileItem> BrowserState::selectedItems() {
    const std::set<URL>& selected = m_selectedItemIDs.get();
    // The early return also spares the work of filtering when nothing is selected or no folder is
    // shown.
    if (!m_locations.libraryDestination().isDirectory() || selected.empty()) return {};
    std::vector<FileItem> items;
    // Walks the shown list, so the result has its order and leaves out selected items that are
    // currently hidden.
    for (const FileItem& item : filteredItems())
        if (selected.contains(item.id)) items.push_back(item);
    return items;
}

std::optional<FileItem> BrowserState::selectedItem() const {
    // Outside the browser mode an item the viewer holds on its own comes first; without one, the
    // browser's focus answers in that mode too.
    if (viewerMode() != ViewerMode::browser && m_viewers.detachedViewerItem())
        return m_viewers.detachedViewerItem();
    if (!m_locations.libraryDestination().isDirectory()) return std::nullopt;
    const std::optional<URL>& focus = m_selectedItemID.get();
    if (!focus) return std::nullopt;
    // Searches the listing, not the filtered list, so the focused item is found even while a
    // filter hides it. It also keeps this method const, which filteredItems is not.
    const auto& items = m_folderSnapshot.get().items;
    if (const auto found = m_caches->m_itemIndexByID.find(*focus);
        found != m_caches->m_itemIndexByID.end() && found->second >= 0 && std::size_t(found->second) < items.size() &&
        items[std::size_t(found->second)].id == *focus)
        return items[std::size_t(found->second)];
    // The indexes lag behind an edit of the listing: the listing decides.
    const auto listed =
        std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.id == *focus; });
    if (listed == items.end()) return std::nullopt;
    return *listed;
}

std::vector<FileItem> BrowserState::selectedFileItems() {
    std::vector<FileItem> files = selectedItems();
    std::erase_if(files, [](const FileItem& item) { return item.isDirectory; });
    return files;
}

std::int64_t BrowserState::selectedFolderCount() {
    const std::vector<FileItem> items = selectedItems();
    return std::count_if(items.begin(), items.end(), [](const FileItem& item) { return item.isDirectory; });
}

std::optional<std::int64_t> BrowserState::selectedItemsTotalSize() {
    const std::vector<FileItem> items = selectedItems();
    if (items.empty()) return std::nullopt;
    std::int64_t total = 0;
    for (const FileItem& item : items) {
        // One unknown size makes the whole total unknown: sizes 10, 20 and none give no value, not
        // 30. An empty selection gives no value either, which keeps it apart from a total of 0.
        if (!item.fileSize) return std::nullopt;
        total += *item.fileSize;
    }
    return total;
}

bool BrowserState::hasMultipleSelection() const {
    // Which selection counts depends on what is shown: the moments when the destination is no
    // folder, the transcript matches when a count of them exists, and otherwise the browser's
    // items.
    if (!m_locations.libraryDestination().isDirectory()) return m_watches.selectedMomentIDs().size() > 1;
    if (const std::optional<std::size_t> matches = m_links.selectedTranscriptMatchCount()) return *matches > 1;
    return m_selectedItemIDs.get().size() > 1;
}

// No item means no selection: the set, the focus and the anchor are all cleared.
void BrowserState::selectSingleItem(const std::optional<FileItem>& item) {
    BrowserSelectionSteps{*this}.selectOnly(item ? std::optional<URL>(item->id) : std::nullopt);
}

void BrowserSelectionSteps::selectOnly(const std::optional<URL>& id) {
    applyBrowserSelection(id ? std::set<URL>{*id} : std::set<URL>{}, id);
}

// Sets the ids, the focus and the anchor as one step under the flag. The focus should be among the
// ids, because nothing here checks it and the usual correction is switched off meanwhile.
void BrowserSelectionSteps::applyBrowserSelection(std::set<URL> ids, std::optional<URL> focus) {
    browser.m_isApplyingBrowserSelectionState = true;
    browser.setSelectedItemIDs(std::move(ids));
    browser.setSelectedItemID(focus);
    // The focus is moved away only here, after the setter has been given it.
    browser.m_browserSelectionAnchorID = std::move(focus);
    browser.m_isApplyingBrowserSelectionState = false;
}

// Keeps the set in step when the focus is changed by itself. With a and b selected, a focus on c
// makes the set just c, a focus on b changes nothing, and a cleared focus empties the set.
void BrowserState::selectedItemIDDidChange(const std::optional<URL>&) {
    if (!m_isApplyingBrowserSelectionState) {
        const std::optional<URL>& focus = m_selectedItemID.get();
        if (focus && !m_selectedItemIDs.get().contains(*focus)) setSelectedItemIDs({*focus});
        else if (!focus && !m_selectedItemIDs.get().empty()) setSelectedItemIDs({});
    }
    // Runs in either case, also for changes made under the flag.
    m_caches->refreshSavedBrowserViewport();
}

}  // namespace tovrin
