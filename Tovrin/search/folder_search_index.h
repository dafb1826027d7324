#pragma once
// The browsed folder's items prepared for the folder search: per item (by its
// id) its display name and URL as they were when prepared, with the tokens of
// the name and, once a search asked for paths, of the URL's path. The index
// serves one folder at a time; its entries survive re-sorting and
// re-filtering of that folder.
//
//   index.reset(folder);                     // a new folder forgets every entry; the same one keeps them
//   auto docs = index.documents(items, false);  // one per item: name tokens (path tokens too when asked)
//
// Main thread only.

#include "Tovrin/search/canonical_search_query.h"

#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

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
    // By the item id's path text: comparing paths component by component
    // would cost more than the tokens saved.
    std::unordered_map<std::string, Entry> entries;
    // How many texts this index has tokenised (names and paths), for
    // measurements; not part of its value.
    std::int64_t tokenizations = 0;

    // Serves folder from now on: another folder than the one served (or none)
    // forgets every entry; the same one changes nothing.
    void reset(const std::optional<std::filesystem::path>& folder) {
        if (folder == folderURL) return;
        folderURL = folder;
        entries.clear();
    }

    // The document of one item: its entry is reused while the display name
    // and URL are the ones it was made from, else made again (without path
    // tokens); the path tokens are made the first time includesPaths asks.
    // The document holds the name tokens under name and, whenever the entry
    // has them (also from an earlier call), the path tokens under path.
    CanonicalSearchPreparedFields document(const std::filesystem::path& id, const std::string& displayName,
                                           const std::filesystem::path& url, bool includesPaths);

    // One document per item, in item order; any list whose elements have
    // id, displayName and url (FileItem among them).
    template <typename Items>
    std::vector<CanonicalSearchPreparedFields> documents(const Items& items, bool includesPaths) {
        std::vector<CanonicalSearchPreparedFields> made;
        made.reserve(items.size());
        for (const auto& item : items) made.push_back(document(item.id, item.displayName, item.url, includesPaths));
        return made;
    }

    friend bool operator==(const FolderSearchIndex& a, const FolderSearchIndex& b) {
        return a.folderURL == b.folderURL && a.entries == b.entries;
    }
};

}  // namespace tovrin
