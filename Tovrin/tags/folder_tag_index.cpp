/*
 * Works out which tags the files directly inside one folder carry, and how often each tag occurs
 * there. Archived sources are matched with their assignments, located as they are now and filtered
 * by parent folder; the survivors fill both the per-file items and the running counts. The counts
 * then become sorted summaries, and the caller's file list adds further path spellings for items
 * already found. A stop request is checked throughout and ends the build without a partial index.
 */
#include "Tovrin/tags/folder_tag_index.h"

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/tags/user_tag.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <algorithm>
#include <unordered_map>

namespace tovrin {
namespace {

std::vector<std::string> sortedNames(const std::set<std::string>& names, const FileNameCollator& order) {
    std::vector<std::string> sorted(names.begin(), names.end());
    // The set arrives in byte order; the names are shown in the collator's order instead.
    std::sort(sorted.begin(), sorted.end(), order);
    return sorted;
}

}  // namespace

std::optional<UserTagSource> resolveTagSource(const UserTagSource& recorded, const VolumeFactsProvider& volumes) {
    return recorded.locateCurrent(volumes);
}

FolderTagIndex buildFolderTagIndex(const UserTagArchive& archive, const std::string& folderPath,
                                   const std::vector<std::filesystem::path>& files, const TagSourceResolver& resolve,
                                   const std::stop_token& stop) {
    checkCancellation(stop);
    const auto bySource = groupTagAssignmentsBySource(archive.assignments);
    std::unordered_map<Uuid, const UserTag*> tags;
    tags.reserve(archive.tags.size());
    // The pointers refer into the archive, which must stay unchanged until the build is done.
    for (const UserTag& tag : archive.tags) tags.emplace(tag.id, &tag);

    struct Counts {
        std::int64_t files = 0;
        std::int64_t moments = 0;
    };
    std::unordered_map<Uuid, Counts> counts;
    std::vector<Uuid> countedOrder;  // the build order of the summaries
    const FileNameCollator order;
    FolderTagIndex index;

    for (const UserTagSource& source : archive.sources) {
        checkCancellation(stop);
        const auto assigned = bySource.find(source.id);
        // Skipping untagged sources first spares them the resolver call. Without a resolver no
        // source has a current place, and the index stays empty.
        if (assigned == bySource.end() || assigned->second.empty()) continue;
        const std::optional<UserTagSource> current = resolve ? resolve(source) : std::nullopt;
        if (!current) continue;
        // Recorded and observed paths already have their links resolved.
        if (parentDirectoryPath(current->path) != folderPath) continue;

        FolderItemTags item;
        std::set<std::string> wholeFile, ranged;
        for (const UserTagAssignment& assignment : assigned->second) {
            checkCancellation(stop);
            // Only one redirect is followed, so its target must itself be a known tag; otherwise
            // the assignment is dropped.
            const auto redirect = archive.redirects.find(assignment.tagID);
            const Uuid tagID = redirect == archive.redirects.end() ? assignment.tagID : redirect->second;
            const auto tag = tags.find(tagID);
            if (tag == tags.end()) continue;
            auto [count, added] = counts.try_emplace(tagID);
            if (added) countedOrder.push_back(tagID);
            // The insert succeeds once per tag and source. One whole-file and two ranged
            // assignments of a tag to the same file add 1 to files and 2 to moments.
            if (item.tagIDs.insert(tagID).second) ++count->second.files;
            const std::string& name = tag->second->name.display();
            if (assignment.target.extent.isWholeFile()) {
                wholeFile.insert(name);
            } else {
                ranged.insert(name);
                ++item.rangeCount;
                ++count->second.moments;
            }
        }
        // A name that covers the whole file is not listed again as ranged, but rangeCount and
        // moments keep counting its ranges.
        for (const std::string& name : wholeFile) ranged.erase(name);
        item.wholeFile = sortedNames(wholeFile, order);
        item.ranged = sortedNames(ranged, order);
        index.items.insert_or_assign(resolvedPath(current->path), std::move(item));
    }

    index.summaries.reserve(countedOrder.size());
    for (const Uuid& id : countedOrder) {
        const Counts& count = counts.at(id);
        if (count.files == 0) continue;
        index.summaries.push_back({id, tags.at(id)->name.display(), count.files, count.moments});
    }
    // Stable, so names that collate as equal stay in the order their tags were first met, not in
    // the hash map's unspecified order.
    std::stable_sort(index.summaries.begin(), index.summaries.end(),
                     [&](const FolderTagSummary& a, const FolderTagSummary& b) {
                         return order.collate(a.name, b.name) < 0;
                     });

    for (const std::filesystem::path& file : files) {
        checkCancellation(stop);
        const std::string& plain = file.native();
        if (index.items.contains(plain)) continue;
        // Items are keyed by resolved path, so a file listed through a link is missed above. With
        // an item at "/data/a.jpg", a listed "/link/a.jpg" that leads there gets its own copy. The
        // summaries are already built, so the copy is not counted again.
        const auto resolved = index.items.find(resolvedPath(file));
        if (resolved != index.items.end()) {
            FolderItemTags copy = resolved->second;
            index.items.emplace(plain, std::move(copy));
        }
    }
    checkCancellation(stop);
    return index;
}

}  // namespace tovrin
