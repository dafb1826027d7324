#include "Tovrin/files/document_outline.h"

namespace tovrin {

DocumentOutline::DocumentOutline(std::vector<Entry> entries_, std::optional<int> pageCount_)
    : entries(std::move(entries_)), pageCount(pageCount_) {
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].position = static_cast<int>(i);
}

}  // namespace tovrin
