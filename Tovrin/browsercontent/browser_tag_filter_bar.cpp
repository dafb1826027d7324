/*
 * Turns one snapshot of the tag filter into the strip's texts and chips, and decides what Escape
 * and the strip's actions do with it. The two text helpers feed the builder, while the dismissal
 * rule feeds the Escape answer. Nothing is kept between calls, so a caller takes a new snapshot
 * after an action before building again.
 */
#include "Tovrin/browsercontent/browser_tag_filter_bar.h"

#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>

namespace tovrin {

std::string tagFilterSummaryText(std::size_t tagCount, bool moments) {
    return std::string("Showing ") + (moments ? "Moments" : "files") + (tagCount < 2 ? " tagged" : " tagged any of");
}

std::string tagFilterFileCountText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

BrowserTagFilterBar browserTagFilterBar(const BrowserTagFilterSnapshot& s) {
    BrowserTagFilterBar bar;
    bar.showsPicker = s.canShowTaggedMoments;
    bar.pickerShowsMoments = s.isTagMomentsSearchActive;
    bar.summary = tagFilterSummaryText(s.entries.size(), s.isTagMomentsSearchActive);
    bar.chips.reserve(s.entries.size());
    for (const auto& [id, name] : s.entries)
        bar.chips.push_back({id, name, InteractionID::TagFilter::tag(name), "Stop filtering by " + name});
    // Left unset in the Moments view, so the strip can tell a hidden count from "0 files".
    if (!s.isTagMomentsSearchActive) bar.fileCount = tagFilterFileCountText(s.filteredCount);
    return bar;
}

bool tagFilterDismissibleByEscape(bool hasTagFilter, bool isMomentWatchDestination, bool showsTranscriptQuery,
                                  bool isTagMomentsSearchActive, bool hasMatchSelection) {
    if (!hasTagFilter || isMomentWatchDestination) return false;
    // In the Moments view a transcript query is not considered: with one showing and no match
    // selected, Escape may still clear the filter.
    if (isTagMomentsSearchActive) return !hasMatchSelection;
    return !showsTranscriptQuery;
}

EscapeKeyAction browserTagFilterEscape(const BrowserTagFilterSnapshot& s) {
    EscapeKeySituation situation;
    // Exactly one selected item does not count as a selection to clear, so Escape can go straight
    // to the filter.
    situation.context = EscapeKeyContext::browser(
        s.selectedItemCount > 1, tagFilterDismissibleByEscape(!s.entries.empty(), s.isMomentWatchDestination,
                                                              s.showsTranscriptQuery, s.isTagMomentsSearchActive,
                                                              s.hasMatchSelection));
    return EscapeKeyPolicy::action(situation);
}

void performBrowserTagFilterAction(const BrowserTagFilterSnapshot& s, BrowserTagFilterAction action,
                                   const std::optional<Uuid>& tagID, BrowserBarCalls& calls) {
    // The guards test the snapshot, so a repeated click on the checked segment makes no call.
    // Clear has no guard and calls through even with no entries.
    switch (action) {
    case BrowserTagFilterAction::showFiles:
        if (s.isTagMomentsSearchActive) calls.showTaggedFiles();
        return;
    case BrowserTagFilterAction::showMoments:
        if (!s.isTagMomentsSearchActive && s.canShowTaggedMoments) calls.showTaggedMoments();
        return;
    case BrowserTagFilterAction::removeTag:
        // A toggle of a tag outside the filter would add it.
        if (tagID && std::any_of(s.entries.begin(), s.entries.end(), [&](const auto& entry) { return entry.first == *tagID; }))
            calls.toggleBrowserTagFilter(*tagID);
        return;
    case BrowserTagFilterAction::clear: calls.clearTagFilter(); return;
    }
}

}  // namespace tovrin
