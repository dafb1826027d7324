/*
 * Hashes a destination by mixing a tag for its case and then its value into one seed.
 */
#include "Tovrin/browser/library_destination.h"

#include "Tovrin/browser/detail/hash_combine.h"

#include <string_view>

namespace tovrin {

std::size_t hashValue(const LibraryDestination& destination) {
    std::size_t seed = 0;
    if (const auto* url = destination.directoryURL()) {
        detail::browserHashCombine(seed, 0);
        detail::browserHashCombine(seed, std::hash<std::string>{}(url->native()));
    } else {
        detail::browserHashCombine(seed, 1);
        // The variant has just two alternatives, so once directoryURL gives null this pointer is
        // set and can be dereferenced.
        const auto& bytes = destination.momentWatchID()->bytes();
        detail::browserHashCombine(
            seed, std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    return seed;
}

}  // namespace tovrin
