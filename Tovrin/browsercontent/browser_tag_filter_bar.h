#pragma once
// The strip over a tag-filtered listing: the Files/Moments picker, the
// summary, one removable chip per filtered tag, the file count and Clear
// Filter, as plain functions of one snapshot; and whether Escape in the
// window clears the filter.
//
//   BrowserTagFilterBar bar = browserTagFilterBar(snapshot);
//   bar.summary;                        // "Showing files tagged any of"
//   bar.chips[0].identifier;            // "browser.tagFilter.road trip"
//   EscapeKeyAction first = browserTagFilterEscape(snapshot);   // clearItemSelection with two selected
//
// Pure; any thread.

#include "Tovrin/core/escape_key_policy.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class BrowserBarCalls;

struct BrowserTagFilterSnapshot {
    std::vector<std::pair<Uuid, std::string>> entries;  // the filter's named tags, in filter order
    bool isTagMomentsSearchActive = false;
    bool canShowTaggedMoments = false;
    std::int64_t filteredCount = 0;  // the listing after every filter
    // What Escape looks at.
    std::int64_t selectedItemCount = 0;     // selected browser items
    bool isMomentWatchDestination = false;
    bool showsTranscriptQuery = false;      // scope transcripts with a completed query
    bool hasMatchSelection = false;         // a transcript match is selected
    friend bool operator==(const BrowserTagFilterSnapshot&, const BrowserTagFilterSnapshot&) = default;
};

struct BrowserTagFilterChip {
    Uuid tagID;
    std::string name;
    std::string identifier;   // "browser.tagFilter." + the name lower-cased
    std::string removeLabel;  // "Stop filtering by " + the name
    friend bool operator==(const BrowserTagFilterChip&, const BrowserTagFilterChip&) = default;
};

struct BrowserTagFilterBar {
    static constexpr char kSymbol[] = "line.3.horizontal.decrease.circle.fill";
    static constexpr char kPickerToolTip[] = "Show the tagged files, or the tagged Moments inside them";
    static constexpr char kPickerLabel[] = "Show tagged files or Moments";
    static constexpr char kClearTitle[] = "Clear Filter";
    static constexpr char kClearSymbol[] = "xmark.circle.fill";
    static constexpr char kClearToolTip[] = "Show all files (Esc)";

    bool showsPicker = false;
    bool pickerShowsMoments = false;  // the checked segment: "Moments", else "Files"
    std::string summary;
    std::vector<BrowserTagFilterChip> chips;
    std::optional<std::string> fileCount;  // hidden in the tagged-Moments view
    friend bool operator==(const BrowserTagFilterBar&, const BrowserTagFilterBar&) = default;
};

// "Showing files tagged", "Showing Moments tagged any of" (two or more tags).
std::string tagFilterSummaryText(std::size_t tagCount, bool moments);
// "1 file", "0 files", "12 files".
std::string tagFilterFileCountText(std::int64_t count);

BrowserTagFilterBar browserTagFilterBar(const BrowserTagFilterSnapshot& s);

// Whether Escape may clear the filter: a filter outside a Moment Watch, and
// in the tagged-Moments view no match selected, else no transcript query
// showing (its Escape belongs to the matches).
bool tagFilterDismissibleByEscape(bool hasTagFilter, bool isMomentWatchDestination, bool showsTranscriptQuery,
                                  bool isTagMomentsSearchActive, bool hasMatchSelection);
// The Escape policy's answer in the browser with nothing else in the way:
// several selected items are cleared first, then the filter.
EscapeKeyAction browserTagFilterEscape(const BrowserTagFilterSnapshot& s);

enum class BrowserTagFilterAction {
    showFiles = 1,
    showMoments,
    removeTag,
    clear,
};
// The picker's choice is an operation, never the flag itself; a segment
// already checked does nothing; removeTag toggles the tag out of the filter.
void performBrowserTagFilterAction(const BrowserTagFilterSnapshot& s, BrowserTagFilterAction action,
                                   const std::optional<Uuid>& tagID, BrowserBarCalls& calls);

}  // namespace tovrin
