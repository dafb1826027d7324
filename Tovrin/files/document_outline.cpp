/*
 * Numbers outline entries, hashes jump targets by payload and case, and finds the lowest nesting
 * level in use.
 */
#include "Tovrin/files/document_outline.h"

#include <algorithm>
#include <functional>

namespace tovrin {

DocumentOutline::DocumentOutline(std::vector<Entry> entries_, std::optional<int> pageCount_)
    : entries(std::move(entries_)), pageCount(pageCount_) {
    // Overwrites any position the caller filled in. Entries changed after construction are not
    // renumbered.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].position = static_cast<int>(i);
}

std::size_t DocumentOutline::TargetHash::operator()(const Target& target) const {
    const std::size_t payload = std::visit(
        [](const auto& t) -> std::size_t {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, Anchor>) return std::hash<std::string>()(t.name);
            else if constexpr (std::is_same_v<T, Page>) return std::hash<int>()(t.index);
            else if constexpr (std::is_same_v<T, HtmlFragment>) return std::hash<std::string>()(t.fragment);
            else return std::hash<double>()(t.seconds);
        },
        target);
    // The case index separates equal payloads: Anchor "a" and HtmlFragment "a" have the same
    // string hash but end up 0 and 2 above its multiple.
    return payload * 31 + target.index();
}

int DocumentOutline::minimumLevel() const {
    // min_element returns end() for an empty range, which must not be dereferenced.
    if (entries.empty()) return 1;
    return std::min_element(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.level < b.level; })->level;
}

}  // namespace tovrin
