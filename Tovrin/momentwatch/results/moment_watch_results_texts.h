#pragma once
// What the Moment Watch results view shows around its Moments, as values:
// which content state fills the area, the empty view's wording, the header's
// status line, the selection bar's title, detail and controls, the help of
// Select All, what Expand and Collapse All Sources set, the selection kept
// when the Moments change, and each source group's texts.
//
//   switch (momentWatchContentState(state, sorted.empty(), filtered.empty())) { ... }
//   header->setStatus(momentWatchStatusLine(*state));
//   bar->setTitle(momentSelectionTitle(selected.size()));
//
// Pure functions of values; any thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/momentwatch/results/moment_watch_presentation.h"

#include <QtCore/qnamespace.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tovrin {

// The first that applies, in this order.
enum class MomentWatchContentState {
    unavailable = 1,    // no live state: "Moment Watch Unavailable"
    scopesUnavailable,  // coverage unavailable
    error,              // an error and no Moments: "Moment Watch Error" with the message
    finding,            // no Moments while refreshing or before a summary: "Finding exact Moments…"
    empty,              // no Moments
    noSourceMatches,    // the source search hides every source
    results,            // the Moments in the browser mode
};

// "unavailable", "scopesUnavailable", "error", "finding", "empty", "noSourceMatches", "results".
const char* momentWatchContentStateName(MomentWatchContentState state);

MomentWatchContentState momentWatchContentState(const MomentWatchLiveState* state, bool sortedEmpty,
                                                bool filteredEmpty);

struct MomentWatchStateText {
    std::string title;
    std::string symbol;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    friend bool operator==(const MomentWatchStateText&, const MomentWatchStateText&) = default;
};

// The unavailable, error and empty views' texts; none for the other states
// (their views have texts of their own).
std::optional<MomentWatchStateText> momentWatchStateText(MomentWatchContentState content,
                                                         const MomentWatchLiveState* state);

// The rule compiles as a transcript query, holds a tag clause, and every
// leaf names name, path or tag. False for a rule that does not compile.
bool isMomentWatchTagRule(std::string_view query);

// "Calculating exact Moments · " and the scope text without a summary, else
// "n Moments from r matches in f files · " and the scope text, plural for 1.
std::string momentWatchStatusLine(const MomentWatchLiveState& state);

// n + " Moment" + "s" unless 1 + " selected".
std::string momentSelectionTitle(std::size_t selectedCount);
// r " exact range(s) · " and the summed length as a time code, or "Select
// only video or audio Moments to export" for no ranges.
std::string momentSelectionDetail(const std::vector<SourceClipRanges>& ranges);
std::size_t clipRangeCount(const std::vector<SourceClipRanges>& ranges);

// "Select all " n " Moments" (plural for 1): the header button's help and the menu item.
std::string selectAllMomentsTitle(std::size_t count);

// What the watch's collapsed set becomes: the shown groups' paths when
// collapsing, empty when expanding.
std::set<std::string> sourcesAfterCollapseAll(const std::vector<MomentWatchSourceGroup>& filteredGroups,
                                              bool collapse);
// Every group's media path (the unfiltered groups, for pruning the collapsed set).
std::set<std::string> sourcePaths(const std::vector<MomentWatchSourceGroup>& groups);

struct MomentSelectionValues {
    std::unordered_set<MomentMatchID> selected;
    std::optional<MomentMatchID> anchor;
    std::optional<MomentMatchID> focused;
    friend bool operator==(const MomentSelectionValues&, const MomentSelectionValues&) = default;
};

// The selection kept when the sorted Moments change (or the view appears):
// selected ids still present, the anchor while present, the focus while
// present, else the first Moment (none without Moments).
MomentSelectionValues reconciledMomentSelection(const std::vector<MomentMatch>& sorted, MomentSelectionValues values);

// ---- Source groups

// The watch's collapsed set; empty without a state or an entry.
using CollapsedMomentSources = std::map<Uuid, std::set<std::string>>;

// Without a state every source is expanded and available.
bool isSourceExpanded(const MomentWatchLiveState* state, const CollapsedMomentSources& collapsed,
                      const std::string& mediaPath);
// The collapsed sets after toggling one source of the shown watch; unchanged without a state.
CollapsedMomentSources toggledSourceExpansion(const MomentWatchLiveState* state, CollapsedMomentSources collapsed,
                                              const std::string& mediaPath);
bool isSourceAvailable(const MomentWatchLiveState* state, const std::string& mediaPath);
// "square", "minus.square.fill", "checkmark.square.fill".
const char* sourceSelectionSymbol(MomentSourceSelectionState state);
std::string sourceSelectionHelp(MomentSourceSelectionState state, std::string_view mediaPath, std::size_t count);
std::string sourceActionHelp(bool isAvailable, bool isExporting, std::string_view mediaPath, std::size_t count);

// ---- The selection bar's trailing content

struct MomentBarInputs {
    std::size_t rangeCount = 0;   // ranges of the selection's exact clip ranges
    std::size_t sourceCount = 0;  // their sources
    bool selectsDisplayedImage = false;
    bool isExporting = false;
    bool isCancelling = false;
    std::optional<std::string> progressText;
    bool showsExportResult = false;
    std::size_t lastOutputCount = 0;
    std::optional<std::string> lastNote;
};

struct MomentBarButton {
    std::string title;  // empty for the symbol-only Export Options button
    bool enabled = true;
    std::string help;
    std::string identifier;     // accessibility identifier; empty where none
    std::string accessibility;  // accessibility label where it differs from the title
    friend bool operator==(const MomentBarButton&, const MomentBarButton&) = default;
};

struct MomentSelectionBar {
    bool showsProgress = false;  // the progress row replaces the buttons
    std::string progressText;    // progress row: the service's text or "Exporting…"
    MomentBarButton cancel;      // progress row: "Cancel Export" or a disabled "Cancelling…"
    std::vector<MomentBarButton> full;     // Play Selected, Export n Moments, Merge…, Export Options
    std::vector<MomentBarButton> compact;  // the same with "Export"
    // Result line, only after an export from the bar and while none runs.
    std::optional<std::size_t> savedFileCount;  // the shell's saved-files title for this count
    std::optional<std::string> note;
    friend bool operator==(const MomentSelectionBar&, const MomentSelectionBar&) = default;
};

MomentSelectionBar momentSelectionBar(const MomentBarInputs& inputs);

// What an export or merge of Moment Watch results passes: the options' mode
// and switches, force-ask from Alt at the click, and always padding 0 (the
// watch's boundaries hold their context already).
struct WatchExportArguments {
    ClipExportMode mode = ClipExportMode::webPlayback;
    bool writesSidecar = false;
    bool stripsIdentifyingMetadata = false;
    bool forceAsk = false;
    double paddingSeconds = 0;
    // The options an export or merge is handed: these, never the stored padding.
    ClipExportOptions options() const;
    friend bool operator==(const WatchExportArguments&, const WatchExportArguments&) = default;
};

WatchExportArguments watchExportArguments(const ClipExportOptions& options, Qt::KeyboardModifiers atClick);

}  // namespace tovrin
