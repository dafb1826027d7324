/*
 * Looks an item up by id, prepares its name again when the cached entry is out of date, and hands
 * back a new map filled from the entry's tokens. Path tokens are added to the cached entry in
 * place, so later calls for the same item find them there.
 */
#include "Tovrin/search/folder_search_index.h"

namespace tovrin {

CanonicalSearchPreparedFields FolderSearchIndex::document(const std::filesystem::path& id,
                                                          const std::string& displayName,
                                                          const std::filesystem::path& url, bool includesPaths) {
    auto found = entries.find(id.native());
    // Compares the URLs as raw text, so two spellings of one path count as a change and cost only
    // a new tokenisation.
    if (found == entries.end() || found->second.displayName != displayName ||
        found->second.url.native() != url.native()) {
        Entry made{displayName, url, CanonicalSearchPreparedDocument::of(displayName), std::nullopt};
        ++tokenizations;
        found = entries.insert_or_assign(id.native(), std::move(made)).first;
    }
    Entry& entry = found->second;
    CanonicalSearchPreparedFields fields;
    fields.emplace(SearchQueryField::name, entry.nameTokens);
    if (includesPaths && !entry.pathTokens) {
        entry.pathTokens = CanonicalSearchPreparedDocument::of(url.string());
        ++tokenizations;
    }
    if (entry.pathTokens) fields.emplace(SearchQueryField::path, *entry.pathTokens);
    return fields;
}

}  // namespace tovrin
