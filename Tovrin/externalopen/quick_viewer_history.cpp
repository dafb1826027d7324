/*
 * Keeps the list of viewed files and a path-to-position table in step, so that adding a file
 * already listed only selects it again.
 */
#include "Tovrin/externalopen/quick_viewer_history.h"

#include "Tovrin/files/standardized_path.h"


namespace tovrin {

std::filesystem::path QuickViewerHistory::standardized(const std::filesystem::path& url) {
    return std::filesystem::path(standardizedPath(url.native()));
}

void QuickViewerHistory::add(const std::vector<std::filesystem::path>& urls) {
    if (urls.empty()) return;
    std::vector<std::filesystem::path> listed = m_urls.get();
    std::size_t first = 0;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        std::filesystem::path url = standardized(urls[i]);
        // The size before the append is the new entry's index; a listed path keeps its old one.
        // With a and b listed, adding b and c finds b at 1, puts c at 2 and makes 1 current.
        const auto [found, added] = m_positions.try_emplace(url.native(), listed.size());
        if (added) listed.push_back(std::move(url));
        if (i == 0) first = found->second;
    }
    m_urls.set(std::move(listed));
    m_currentIndex.set(first);
}

void QuickViewerHistory::setCurrentIndex(std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_urls.get().size()) return;
    m_currentIndex.set(static_cast<std::size_t>(index));
}

}  // namespace tovrin
