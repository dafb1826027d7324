// What completes a published listing in place: merged metadata by item id
// and the library's first-observation dates by path, each only while the
// load that asked for it still owns the browser, and each without the full
// refresh a new listing costs (the snapshot's follow-up sees the patch flag).
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/library_store.h"

#include <QMetaObject>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace tovrin {

void BrowserState::applyEnrichedItems(const std::vector<FileItem>& items, std::int64_t generation) {
    if (generation != m_backgroundWork->m_loadGeneration || items.empty()) return;
    const auto& listed = m_folderSnapshot.get().items;
    struct Replacement {
        std::size_t position;
        FileItem merged;
    };
    std::vector<Replacement> replacements;
    // A repeated id merges again over its first merge, so the last one given wins.
    std::map<URL, std::size_t> replacementOf;
    for (const FileItem& given : items) {
        const auto found = m_caches->m_itemIndexByID.find(given.id);
        if (found == m_caches->m_itemIndexByID.end()) continue;
        // An index that no longer describes the listing is skipped, never followed.
        if (found->second < 0 || std::size_t(found->second) >= listed.size() ||
            listed[std::size_t(found->second)].id != given.id)
            continue;
        const std::size_t position = std::size_t(found->second);
        if (const auto seen = replacementOf.find(given.id); seen != replacementOf.end()) {
            replacements[seen->second].merged.mergeMetadata(given);
            continue;
        }
        FileItem merged = listed[position];
        merged.mergeMetadata(given);
        replacementOf.emplace(given.id, replacements.size());
        replacements.push_back({position, std::move(merged)});
    }
    if (replacements.empty()) return;

    // One change of the snapshot for the whole patch; its follow-up sees the flag and does nothing.
    m_caches->m_isPatchingSnapshot = true;
    m_folderSnapshot.editInPlace([&](FolderSnapshot& snapshot) {
        for (const Replacement& replacement : replacements) snapshot.items[replacement.position] = replacement.merged;
    });
    m_caches->m_isPatchingSnapshot = false;

    const auto mapCached = [&](std::optional<std::vector<FileItem>>& list) {
        if (!list) return;
        for (FileItem& item : *list)
            if (const auto found = replacementOf.find(item.id); found != replacementOf.end())
                item = replacements[found->second].merged;
    };
    mapCached(m_caches->m_cachedSortedItems);
    mapCached(m_caches->m_cachedFilteredItems);
    // Visual results in another order than similarity may be ordered by what was patched.
    if (m_query.searchScope() == SearchScope::images &&
        m_visualSearchResultSort.get() != VisualSearchResultSort::similarity)
        invalidateFilteredItems();
    else
        m_browserItemsRevision.edit([](std::uint64_t& revision) { revision += 1; });
}

namespace {

// The files' standardized paths, folders left out.
std::vector<std::string> firstObservationPaths(const std::vector<FileItem>& items) {
    std::vector<std::string> paths;
    for (const FileItem& item : items)
        if (!item.isDirectory) paths.push_back(standardizedPath(item.url.native()));
    return paths;
}

bool listsFiles(const std::vector<FileItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const FileItem& item) { return !item.isDirectory; });
}

}  // namespace

void BrowserState::startFirstObservationLookup(const std::vector<FileItem>& items, std::int64_t generation) {
    if (!m_services.libraryStore || !listsFiles(items)) return;
    startFirstObservationLookup(std::make_shared<const std::vector<FileItem>>(items), generation);
}

void BrowserState::startFirstObservationLookup(std::shared_ptr<const std::vector<FileItem>> items,
                                               std::int64_t generation) {
    if (!m_services.libraryStore || !items || !listsFiles(*items)) return;
    m_backgroundWork->m_firstObservationTask = m_locationWork.launch(
        "appstate.first-observed-dates",
        [this, store = m_services.libraryStore, items = std::move(items), generation](std::stop_token stop) {
            std::map<std::string, SystemTime> dates;
            try {
                dates = store->firstObservedDates(firstObservationPaths(*items));
            } catch (...) {
                return;  // the dates are a decoration; the listing stands without them
            }
            if (stop.stop_requested()) return;
            // Queued: dropped unrun when the state goes first.
            QMetaObject::invokeMethod(
                this,
                [this, stop, dates = std::move(dates), generation] {
                    if (!stop.stop_requested()) applyFirstObservedDates(dates, generation);
                },
                Qt::QueuedConnection);
        });
}

void BrowserState::applyFirstObservedDates(const std::map<std::string, SystemTime>& dates, std::int64_t generation) {
    if (generation != m_backgroundWork->m_loadGeneration || dates.empty()) return;
    const auto& listed = m_folderSnapshot.get().items;
    std::vector<std::pair<std::size_t, SystemTime>> changes;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto found = dates.find(standardizedPath(listed[i].url.native()));
        if (found != dates.end() && listed[i].firstObservedAt != found->second) changes.emplace_back(i, found->second);
    }
    if (changes.empty()) return;
    m_caches->m_isPatchingSnapshot = true;
    m_folderSnapshot.editInPlace([&](FolderSnapshot& snapshot) {
        for (const auto& [position, date] : changes) snapshot.items[position].firstObservedAt = date;
    });
    m_caches->m_isPatchingSnapshot = false;
    invalidateBrowserItems();
}

// ---- One listed item

std::optional<std::size_t> BrowserCaches::listedPositionOf(const URL& url) const {
    const auto& items = browser.m_folderSnapshot.get().items;
    if (const auto found = m_itemIndexByID.find(url); found != m_itemIndexByID.end() && found->second >= 0 &&
                                                      std::size_t(found->second) < items.size() &&
                                                      items[std::size_t(found->second)].id == url)
        return std::size_t(found->second);
    const std::string key = standardizedPath(url.native());
    const auto listed = std::find_if(items.begin(), items.end(), [&](const FileItem& item) {
        return standardizedPath(item.url.native()) == key;
    });
    if (listed == items.end()) return std::nullopt;
    return std::size_t(listed - items.begin());
}

void BrowserCaches::patchListedItem(std::size_t position, const std::function<void(FileItem&)>& edit) {
    // A full change of the listing re-sorts, rebuilds the indexes and reloads
    // the tags: a third of a second in a folder of 50,000 for one badge.
    const URL id = browser.m_folderSnapshot.get().items[position].id;
    m_isPatchingSnapshot = true;
    browser.m_folderSnapshot.editInPlace([&](FolderSnapshot& snapshot) { edit(snapshot.items[position]); });
    m_isPatchingSnapshot = false;
    for (std::optional<std::vector<FileItem>>* cached : {&m_cachedSortedItems, &m_cachedFilteredItems}) {
        if (!*cached) continue;
        for (FileItem& item : **cached)
            if (item.id == id) edit(item);
    }
    browser.m_browserItemsRevision.edit([](std::uint64_t& revision) { revision += 1; });
}

void BrowserState::updateItemAvailability(const FileAvailabilityState& state, const URL& url) {
    if (const std::optional<std::size_t> position = m_caches->listedPositionOf(url);
        position && m_folderSnapshot.get().items[*position].availability != state)
        m_caches->patchListedItem(*position, [&](FileItem& item) { item.availability = state; });
    if (const auto& detached = m_viewers.detachedViewerItem();
        detached && standardizedPath(detached->url.native()) == standardizedPath(url.native()) &&
        detached->availability != state) {
        FileItem updated = *detached;
        updated.availability = state;
        m_viewers.setDetachedViewerItem(std::move(updated));
    }
}

}  // namespace tovrin
