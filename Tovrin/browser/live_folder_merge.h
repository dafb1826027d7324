#pragma once
// Folding a fresh listing of the shown folder into the listing on screen:
// unchanged items keep what was loaded for them, renames are recognised by
// file identifier, an item open in a viewer stays until the viewer lets go,
// and the caller learns what to select, animate and enrich again.
//
//   if (LiveFolderMerge::batchAffectsFolder(batch, shownFolder)) {
//       auto fresh = catalogue.liveSnapshot(shownFolder);
//       auto result = LiveFolderMerge::merge(shown, fresh.items, fresh.revisions, protectedIDs);
//   }

#include "Tovrin/files/files.h"
#include "Tovrin/library/library.h"

#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovrin {

class LiveFolderMerge {
public:
    using Revisions = std::unordered_map<std::filesystem::path, FileRevision, FilePathHash>;
    using Identities = std::unordered_set<std::filesystem::path, FilePathHash>;

    struct Result {
        std::vector<FileItem> items;                  // the listing to show
        std::vector<std::filesystem::path> added;     // fresh order
        std::vector<std::filesystem::path> removed;   // previous order; no renames, no deferred
        std::vector<std::filesystem::path> changed;   // fresh order
        std::map<std::filesystem::path, std::filesystem::path> renamed;  // old id -> new id
        std::vector<FileItem> needsEnrichment;        // fresh order
        std::vector<std::filesystem::path> deferredRemovals;  // previous order

        friend bool operator==(const Result&, const Result&) = default;
    };

    // Pure and linear in the number of items; safe on the main thread.
    static Result merge(const std::vector<FileItem>& current, const std::vector<FileItem>& fresh,
                        const Revisions& revisions, const Identities& protectedIDs);

    // Whether a change batch can alter the listing of the folder at
    // folderPath. Paths compare as exact text.
    static bool batchAffectsFolder(const AssetChangeBatch& batch, std::string_view folderPath);
};

}  // namespace tovrin
