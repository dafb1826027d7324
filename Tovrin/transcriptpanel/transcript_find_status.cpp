/*
 * Turns plain find state into the words and flags of the find row, action row and footer.
 * transcriptFindView decides what shows and calls the other functions for the texts.
 */
#include "Tovrin/transcriptpanel/transcript_find_status.h"

#include "Tovrin/momentinterval/moment_interval.h"
#include "TovrinInteractionTypes/transcript_find_status.h"

#include <QString>

namespace tovrin {

std::string trimmedFindText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
}

// Ranges are added one by one, so an overlap counts twice: {0, 4} and {2, 6} give 8.
double totalRangeSeconds(const std::vector<ClipRange>& ranges) {
    double total = 0;
    for (const ClipRange& range : ranges)
        if (range.end > range.start) total += range.end - range.start;
    return total;
}

// nullopt leaves the Moments out, while an empty list still reports "0 Moments".
std::string transcriptMatchSummary(std::size_t matchCount, const std::optional<std::vector<ClipRange>>& momentRanges) {
    std::string text = std::to_string(matchCount) + " match" + (matchCount == 1 ? "" : "es");
    if (!momentRanges) return text;
    const std::size_t moments = momentRanges->size();
    return text + " \u00b7 " + std::to_string(moments) + " Moment" + (moments == 1 ? "" : "s") + " \u00b7 " +
           MomentCitation::timestamp(totalRangeSeconds(*momentRanges));
}

std::string transcriptRowCountText(std::size_t rowCount, std::optional<std::size_t> matchCount) {
    const std::string rows = std::to_string(rowCount) + " rows";
    return matchCount ? std::to_string(*matchCount) + " of " + rows : rows;
}

TranscriptFindView transcriptFindView(const TranscriptFindInputs& in) {
    TranscriptFindView view;
    // Text typed before the search becomes active already shows the status, but blanks alone do
    // not.
    view.showsStatus = in.isSearchActive || !trimmedFindText(in.searchText).empty();
    // Until the search has settled the status is asked for as if no search were active, so a stale
    // count is not shown.
    view.status = TranscriptFindStatus::text(in.isSearchActive && in.isSettled, in.activeMatchPosition,
                                             std::int64_t(in.matchCount));
    view.canStep = in.matchCount >= 2;
    view.showsMatchControls = in.isSearchActive && in.matchCount > 0;
    view.showsActionRow = view.showsMatchControls || in.selectedCount > 0;
    view.matchesOnlyEnabled = in.selectedCount <= 1;
    if (view.showsMatchControls)
        view.matchSummary = transcriptMatchSummary(
            in.matchCount, in.hasClipExports ? std::optional(in.matchRanges) : std::nullopt);
    // Matches only has no effect on the count without an active search: 12 rows stay "12 rows".
    view.footer = transcriptRowCountText(
        in.rowCount, in.showsMatchesOnly && in.isSearchActive ? std::optional(in.matchCount) : std::nullopt);
    return view;
}

}  // namespace tovrin
