/*
 * Merges a fresh folder listing into the items already held, so that what is known about a file
 * survives a reload or a rename, and tells whether a batch of changes concerns a folder. merge
 * finds the current items gone from the listing, pairs them with new items by file identifier,
 * builds the result in listing order and then reports the unpaired ones as removed. Pairing has to
 * come first, or a renamed file would be reported as one added and one removed. The lookup tables
 * hold views and pointers into both input vectors, which must stay unchanged meanwhile.
 */
#include "Tovrin/browser/live_folder_merge.h"

#include <QString>

#include <algorithm>
#include <numeric>
#include <string_view>

namespace tovrin {
namespace {

using Path = std::filesystem::path;

bool isMediaItem(const FileItem& item) {
    return item.mediaKind == MediaKind::image || item.mediaKind == MediaKind::video ||
           item.mediaKind == MediaKind::audio;
}

// A null revision clears all three fields, so nothing from an earlier state of the file stays
// behind.
void takeRevision(FileItem& item, const FileRevision* revision) {
    item.fileSize = revision ? revision->size : std::nullopt;
    item.modifiedDate = revision ? revision->modifiedDate : std::nullopt;
    item.fileIdentifier = revision ? revision->identifier : std::nullopt;
}

bool revisionDiffers(const FileItem& previous, const FileRevision& revision) {
    if (previous.modifiedDate != revision.modifiedDate) return true;
    if (previous.fileSize != revision.size) return true;
    // A revision without an identifier says nothing about identity.
    return revision.identifier && previous.fileIdentifier != revision.identifier;
}

}  // namespace

LiveFolderMerge::Result LiveFolderMerge::merge(const std::vector<FileItem>& current,
                                               const std::vector<FileItem>& fresh, const Revisions& revisions,
                                               const Identities& protectedIDs) {
    Result result;

    std::unordered_map<std::string_view, const FileItem*> currentByID;
    currentByID.reserve(current.size());
    for (const FileItem& item : current) currentByID.try_emplace(item.id.native(), &item);  // first wins

    std::unordered_set<std::string_view> freshIDs;
    freshIDs.reserve(fresh.size());
    for (const FileItem& item : fresh) freshIDs.insert(item.id.native());

    // Each current identity once, in current order.
    std::vector<const FileItem*> candidates;
    std::unordered_set<std::string_view> seenCandidates;
    for (const FileItem& item : current) {
        if (freshIDs.contains(item.id.native())) continue;
        // The table points at the first item with an id, so a later duplicate fails this test and
        // is dropped.
        if (currentByID.at(item.id.native()) != &item) continue;
        if (!seenCandidates.insert(item.id.native()).second) continue;
        // A protected item that is gone from the listing stays in the result for now. Because it
        // never becomes a candidate, it is neither a rename source nor reported as removed.
        if (protectedIDs.contains(item.id)) {
            result.deferredRemovals.push_back(item.id);
            continue;
        }
        candidates.push_back(&item);
    }

    std::unordered_map<std::uint64_t, const FileItem*> removedByIdentifier;
    // When two gone items share an identifier, as hard links do, the first in current order
    // becomes the rename source and the other is reported as removed.
    for (const FileItem* candidate : candidates)
        if (candidate->fileIdentifier) removedByIdentifier.try_emplace(*candidate->fileIdentifier, candidate);

    std::unordered_map<std::string_view, const FileItem*> renameSourceByNewID;
    for (const FileItem& item : fresh) {
        if (currentByID.contains(item.id.native())) continue;
        const auto revision = revisions.find(item.id);
        if (revision == revisions.end() || !revision->second.identifier) continue;
        const auto source = removedByIdentifier.find(*revision->second.identifier);
        if (source == removedByIdentifier.end()) continue;
        const FileItem* old = source->second;
        // Each identifier is used up by its first match, even if the folder check below then
        // rejects the pair. A second new path with the same identifier is therefore treated as
        // added.
        removedByIdentifier.erase(source);
        if (old->isDirectory != item.isDirectory) continue;
        result.renamed.emplace(old->id, item.id);
        renameSourceByNewID.emplace(item.id.native(), old);
    }

    result.items.reserve(fresh.size() + result.deferredRemovals.size());
    for (const FileItem& item : fresh) {
        const auto revisionEntry = revisions.find(item.id);
        const FileRevision* revision = revisionEntry == revisions.end() ? nullptr : &revisionEntry->second;
        const auto previousEntry = currentByID.find(item.id.native());
        const FileItem* previous = previousEntry == currentByID.end() ? nullptr : previousEntry->second;

        if (previous && previous->isDirectory == item.isDirectory) {
            // The previous item is kept whole when there is no revision to compare, when its
            // metadata is not yet enriched, or when nothing differs.
            if (!revision || previous->metadataState != MetadataLoadState::enriched ||
                !revisionDiffers(*previous, *revision)) {
                result.items.push_back(*previous);
                continue;
            }
            FileItem changed = *previous;
            takeRevision(changed, revision);
            // Size in pixels and duration described the old contents, so they are dropped, while
            // the other fields of the previous item carry over.
            changed.pixelSize.reset();
            changed.durationSeconds.reset();
            result.changed.push_back(item.id);
            if (isMediaItem(changed)) result.needsEnrichment.push_back(changed);
            result.items.push_back(std::move(changed));
            continue;
        }

        if (const auto source = renameSourceByNewID.find(item.id.native()); source != renameSourceByNewID.end()) {
            const FileItem& old = *source->second;
            FileItem renamed = item;
            // A rename within one media kind keeps the metadata, the transcript flags and the
            // first observation time. If the new name gives another kind, the item starts afresh
            // from its revision.
            if (old.mediaKind == item.mediaKind) {
                renamed.mergeMetadata(old);
                renamed.firstObservedAt = old.firstObservedAt;
                renamed.hasTranscript = old.hasTranscript;
                renamed.hasPartialTranscript = old.hasPartialTranscript;
            } else {
                takeRevision(renamed, revision);
                if (isMediaItem(renamed)) result.needsEnrichment.push_back(renamed);
            }
            result.items.push_back(std::move(renamed));
            continue;
        }

        // Either the id is new, or a file and a folder have swapped places under the same id. The
        // second case is reported as changed, not added.
        FileItem added = item;
        takeRevision(added, revision);
        // Other kinds have nothing to wait for and count as enriched at once, which also lets the
        // next merge compare their revisions.
        if (isMediaItem(added))
            result.needsEnrichment.push_back(added);
        else
            added.metadataState = MetadataLoadState::enriched;
        (previous ? result.changed : result.added).push_back(item.id);
        result.items.push_back(std::move(added));
    }

    if (!result.deferredRemovals.empty()) {
        for (const Path& id : result.deferredRemovals) result.items.push_back(*currentByID.at(id.native()));
        // The deferred items were appended at the end, so the list is sorted again. Without them
        // the order of the fresh listing stands.
        sortFileItemsForDisplay(result.items);
    }

    // A candidate whose pairing was rejected is not in renamed, so it is listed here.
    for (const FileItem* candidate : candidates)
        if (!result.renamed.contains(candidate->id)) result.removed.push_back(candidate->id);
    return result;
}

bool LiveFolderMerge::batchAffectsFolder(const AssetChangeBatch& batch, std::string_view folderPath) {
    if (!batch.recoveryReasons.empty()) return true;
    // Without single paths to judge by, one dirty root is enough to count as affecting the folder.
    if (batch.changedPaths.empty()) return !batch.dirtyRootPaths.empty();
    const std::string prefix = std::string(folderPath) + "/";
    for (const std::string& path : batch.changedPaths) {
        // The folder itself and paths outside it count as affecting it. For "/a/Clips", the paths
        // "/a/Clips/x/y.mov" (deeper) and "/a/Clips/.tmp" (dot name) are passed over, while
        // "/a/Clips/b.mov" gives true.
        if (path == folderPath || !path.starts_with(prefix)) return true;
        const std::string_view rest = std::string_view(path).substr(prefix.size());
        if (rest.find('/') != std::string_view::npos) continue;
        if (rest.starts_with('.')) continue;
        if (path.ends_with(".transcript.json")) continue;
        return true;
    }
    return false;
}

}  // namespace tovrin
