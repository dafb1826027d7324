#include "Tovrin/files/document_outline.h"

#include <algorithm>

namespace tovrin {

DocumentOutline::DocumentOutline(std::vector<Entry> entries_, std::optional<int> pageCount_)
    : entries(std::move(entries_)), pageCount(pageCount_) {
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].position = static_cast<int>(i);
}

int DocumentOutline::minimumLevel() const {
    if (entries.empty()) return 1;
    return std::min_element(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.level < b.level; })->level;
}

}  // namespace tovrin
