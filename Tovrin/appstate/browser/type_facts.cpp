// A file's type facts for the inspector and the viewers: an inspection's
// record first, then the listing's, the viewer's item's, else what the name
// says; the inspector's content inspection in the background (never of a
// cloud-only file, never again for an unchanged one); and the record of its
// result in the cache, the listing and the viewer's item.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"

#include <QMetaObject>

namespace tovrin {

// Each source is tried only when the one before has nothing for this file, and the caller gets its
// own copy of the facts.
FileTypeFacts BrowserState::fileTypeFacts(const URL& url) const {
    // recordInspectedTypeFacts writes under the same standardized form, so two spellings that
    // standardize alike share one entry.
    const std::string key = standardizedPath(url.native());
    const auto& inspected = m_inspectedTypeFactsByPath.get();
    if (const auto found = inspected.find(key); found != inspected.end()) return found->second;
    // A listed file that carries no facts yet falls through to the viewer's item.
    if (const std::optional<std::size_t> position = m_caches->listedPositionOf(url))
        if (const auto& listed = m_folderSnapshot.get().items[*position].typeFacts) return *listed;
    if (const auto& detached = m_viewers.detachedViewerItem();
        detached && detached->typeFacts && standardizedPath(detached->url.native()) == key)
        return *detached->typeFacts;
    const MediaKind kind = classifyMediaKind(url.native(), std::nullopt, false).kind;
    return FileTypeFacts::inferred(url, kind, std::nullopt, std::nullopt);
}

// The result travels from a worker to this object's thread and ends in recordInspectedTypeFacts;
// an early return leaves the recorded facts as they are.
void BrowserState::inspectSelectedItemType(const std::optional<FileItem>& item) {
    // Cancelled before any check, so clearing the selection or choosing a folder also stops the
    // inspection of the file selected before.
    m_backgroundWork->m_selectedTypeInspectionTask.cancel();
    m_backgroundWork->m_selectedTypeInspectionTask = TaskHandle();
    if (!item || item->isDirectory) return;
    // A record counts as current only while identifier, size and date all match: a file grown from
    // 10 to 12 bytes is inspected again.
    const FileRevision revision{item->fileIdentifier, item->fileSize, item->modifiedDate};
    const std::string key = standardizedPath(item->url.native());
    const auto& inspected = m_inspectedTypeFactsByPath.get();
    if (const auto found = inspected.find(key); found != inspected.end() &&
                                                found->second.freshness == FileTypeFreshness::contentInspected &&
                                                found->second.revision == revision)
        return;
    // Reading a cloud-only file would download it.
    if (m_services.fileAccess->currentAvailability(item->url, revision).kind ==
        FileAvailabilityState::Kind::cloudOnly) {
        updateItemAvailability(
            m_services.fileAccess->observedState(item->url).value_or(FileAvailabilityState::cloudOnly(std::nullopt)),
            item->url);
        return;
    }
    // The function is chosen here and moved into the task, so the worker does not read the member.
    TypeInspection inspect = m_typeInspection ? m_typeInspection : TypeInspection([](const URL& url, MediaKind kind,
                                                                                      std::optional<FileRevision> known,
                                                                                      std::stop_token stop) {
        return FileTypeFacts::inspect(url, kind, std::move(known), std::move(stop));
    });
    // The task holds copies of the URL, kind and revision, since the item reference may not
    // outlive this call.
    m_backgroundWork->m_selectedTypeInspectionTask = m_backgroundWork->m_typeInspectionWork.launch(
        "appstate.type-inspection",
        [this, inspect = std::move(inspect), url = item->url, kind = item->mediaKind, revision](std::stop_token stop) {
            FileTypeFacts facts = inspect(url, kind, revision, stop);
            if (stop.stop_requested()) return;
            QMetaObject::invokeMethod(
                this,
                [this, stop, url, facts = std::move(facts)] {
                    // Tested again on arrival: if file B is selected while A's result waits in the
                    // queue, A's result is dropped.
                    if (!stop.stop_requested()) recordInspectedTypeFacts(facts, url);
                },
                Qt::QueuedConnection);
        });
}

void BrowserState::recordInspectedTypeFacts(const FileTypeFacts& facts, const URL& url) {
    const std::string key = standardizedPath(url.native());
    // A later inspection of the same path replaces the earlier record.
    m_inspectedTypeFactsByPath.edit(
        [&](std::map<std::string, FileTypeFacts>& recorded) { recorded.insert_or_assign(key, facts); });
    // A file no longer in the listing skips this step but can still update the viewer's item.
    if (const std::optional<std::size_t> position = m_caches->listedPositionOf(url)) {
        // Fresher facts of the same revision stay in the listing and the viewer.
        const std::optional<FileTypeFacts>& listed = m_folderSnapshot.get().items[*position].typeFacts;
        // Only a lower freshness at an equal revision is turned away; equal freshness or another
        // revision overwrites the listed facts.
        if (listed && listed->revision == facts.revision && facts.freshness < listed->freshness) return;
        m_caches->patchListedItem(*position, [&](FileItem& item) { item.typeFacts = facts; });
    }
    if (const auto& detached = m_viewers.detachedViewerItem();
        detached && standardizedPath(detached->url.native()) == key) {
        // The item is read-only here, so a changed copy goes back through the setter.
        FileItem updated = *detached;
        updated.typeFacts = facts;
        m_viewers.setDetachedViewerItem(std::move(updated));
    }
}

}  // namespace tovrin
