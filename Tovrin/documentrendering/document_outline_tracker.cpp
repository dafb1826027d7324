/*
 * Builds a list of anchor starts and looks places up in it. Lookup relies on the list being sorted
 * by location, so runs must be appended in text order.
 */
#include "Tovrin/documentrendering/document_outline_tracker.h"

#include <algorithm>

namespace tovrin {

void DocumentOutlineTracker::appendAnchorStart(const QVariant& value, qsizetype location,
                                               std::vector<AnchorStart>& starts) {
    if (value.metaType().id() != QMetaType::QString) return;
    QString anchor = value.toString();
    if (!starts.empty() && starts.back().anchor == anchor) return;  // the heading goes on
    starts.push_back({location, std::move(anchor)});
}

std::optional<QString> DocumentOutlineTracker::anchor(qsizetype location, const std::vector<AnchorStart>& starts) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), location,
                                        [](qsizetype at, const AnchorStart& start) { return at < start.location; });
    // With starts at 0 and 120, location 119 finds the first and 120 the second, as upper_bound
    // stops past equal locations.
    if (after == starts.begin()) return std::nullopt;
    return (after - 1)->anchor;
}

}  // namespace tovrin
