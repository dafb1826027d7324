#pragma once
// The browsed folder's items prepared for the folder search: per item (by its
// id) its display name and URL as they were when prepared, with the tokens of
// the name and, once a search asked for paths, of the URL's path. The index
// serves one folder at a time.
//
//   index.reset(folder);   // a new folder forgets every entry; the same folder keeps them
//
// Main thread only.

#include "Tovrin/search/canonical_search_query.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tovrin {

struct FolderSearchIndex {
    struct Entry {
        std::string displayName;
        std::filesystem::path url;
        CanonicalSearchPreparedDocument nameTokens;
        std::optional<CanonicalSearchPreparedDocument> pathTokens;  // made when a search first asks for paths
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::optional<std::filesystem::path> folderURL;
    std::map<std::filesystem::path, Entry> entries;

    // Serves folder from now on: another folder than the one served (or none)
    // forgets every entry; the same one changes nothing.
    void reset(const std::optional<std::filesystem::path>& folder) {
        if (folder == folderURL) return;
        folderURL = folder;
        entries.clear();
    }

    friend bool operator==(const FolderSearchIndex&, const FolderSearchIndex&) = default;
};

}  // namespace tovrin
