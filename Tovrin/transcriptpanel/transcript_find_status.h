#pragma once
// The find row's words and states without widgets: whether the status and
// its buttons show, the status, which buttons act, the match part of the
// action row (Select All, Matches only and the match summary) and the
// footer's row count. Pure functions of plain values; any thread.
//
//   TranscriptFindInputs in{searchText, presentation.isSearchActive, settled, active, matchCount, rowCount,
//                           selectedCount, showsMatchesOnly, hasClipExports, matchRanges};
//   TranscriptFindView view = transcriptFindView(in);
//   statusLabel->setText(view.status);   // "2 of 5", "No matches" or ""

#include "Tovrin/clipexport/clip_export_options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// The text without white space and line breaks (Unicode ones too) at either end.
std::string trimmedFindText(std::string_view text);

struct TranscriptFindInputs {
    std::string searchText;
    bool isSearchActive = false;
    // No settle is pending and the newest rebuild has been applied.
    bool isSettled = false;
    int activeMatchPosition = 0;
    std::size_t matchCount = 0;
    std::size_t rowCount = 0;
    std::size_t selectedCount = 0;
    bool showsMatchesOnly = false;
    bool hasClipExports = false;
    std::vector<ClipRange> matchRanges;
};

struct TranscriptFindView {
    // The status, Previous, Next and Clear.
    bool showsStatus = false;
    std::string status;
    bool canStep = false;  // Previous and Next: two matches or more
    // The action row: matches to act on or a selection.
    bool showsActionRow = false;
    // Select All, Matches only and the match summary.
    bool showsMatchControls = false;
    bool matchesOnlyEnabled = false;  // at most one row selected
    std::string matchSummary;
    std::string footer;
    friend bool operator==(const TranscriptFindView&, const TranscriptFindView&) = default;
};

TranscriptFindView transcriptFindView(const TranscriptFindInputs& inputs);

// "3 matches", or with clip export "3 matches · 2 Moments · 00:14"; one
// match and one Moment are singular.
std::string transcriptMatchSummary(std::size_t matchCount, const std::optional<std::vector<ClipRange>>& momentRanges);

// The summed length of the ranges (a range ending before it starts counts 0).
double totalRangeSeconds(const std::vector<ClipRange>& ranges);

// "12 rows", or with matches only during a search "3 of 12 rows"; " rows" for one row too.
std::string transcriptRowCountText(std::size_t rowCount, std::optional<std::size_t> matchCount);

}  // namespace tovrin
