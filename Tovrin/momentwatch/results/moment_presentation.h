#pragma once
// What every results surface shows of one Moment, so that the table, grid
// and gallery agree: its texts, accessibility label and identifier, its
// shortcut menu as items, the targets of its actions, the refusal to open
// an unreachable source; and the gallery strip's items.
//
//   const MomentTexts texts = momentTexts(match);
//   label->setText(texts.timeSummary);   // "01:05 – 01:12", "Entire file", "Image"
//   for (const MomentMenuItem& item : momentContextMenu(match, isSelected, n, canFindSimilar)) ...
//
// Pure functions of values; any thread. The excerpt keeps its U+0001 and
// U+0002 highlight markers: widgets draw it through highlightedSnippet.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/momentwatch/results/moment_watch_presentation.h"
#include "Tovrin/tags/user_tag_selection.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tovrin {

// The kind of the Moment's file by its path alone.
MediaKind momentMediaKind(const MomentMatch& match);
bool isWholeFileMoment(const MomentMatch& match);

// "Entire file" or "start – end" for video and audio; the kind's name else.
std::string momentTimeSummary(const MomentMatch& match);
// The length with one fraction digit in the system locale read now, and " sec".
std::string momentDurationText(const MomentMatch& match);
// The file name, the tag snippet, or the evidence summaries joined by spaces.
std::string excerptText(const MomentMatch& match);
// "Matched your tags", else "Matched transcript rule in n segment(s)".
std::string momentMatchNote(const MomentMatch& match);
std::string momentAccessibilityLabel(const MomentMatch& match);
// "moment-watch.match." and the first evidence's segment index, or -1.
std::string momentAccessibilityIdentifier(const MomentMatch& match);

inline constexpr char kMomentSourceUnavailableNote[] = "Source unavailable. Reconnect it, then refresh the Watch.";
inline constexpr char kMomentSourceUnavailableSymbol[] = "exclamationmark.triangle";
inline constexpr char kMomentOpenUnavailableMessage[] =
    "The source media is unavailable. Reconnect its volume and refresh this Moment Watch.";

struct MomentTexts {
    std::string timeSummary;
    std::optional<std::string> durationText;  // time-based Moments longer than 0 only
    std::string excerpt;
    std::string matchNote;
    std::string accessibilityLabel;
    std::string identifier;
    friend bool operator==(const MomentTexts&, const MomentTexts&) = default;
};

MomentTexts momentTexts(const MomentMatch& match);

// The refusal openMoment sets as the last error for an unreachable source;
// none when it may open.
std::optional<std::string> openMomentRefusal(const MomentWatchLiveState* state, const MomentMatch& match);

// The selection's exact clip ranges: one entry per video or audio file in
// the order its first selected Moment comes among the matches, its ranges
// in match order; images add nothing. Empty for no selection and as soon as
// a selected Moment is neither an image nor video or audio, or is video or
// audio of no length.
std::vector<SourceClipRanges> selectedWatchClipRanges(const std::vector<MomentMatch>& matches,
                                                      const std::unordered_set<MomentMatchID>& selected);
// The selected image files among the groups, each once, in group order.
std::vector<std::string> selectedWatchImagePaths(const std::vector<MomentWatchSourceGroup>& groups,
                                                 const std::unordered_set<MomentMatchID>& selected);

// The selected Moments of video or audio among the state's matches (0 without a state).
std::size_t selectedTimeBasedCount(const MomentWatchLiveState* state, const std::unordered_set<MomentMatchID>& selected);

enum class MomentMenuAction {
    divider = 1,
    tags,
    open,
    merge,
    exportMoments,
    showSource,
    findSimilar,
};

struct MomentMenuItem {
    MomentMenuAction action = MomentMenuAction::divider;
    std::string title;              // empty for a divider
    bool actsOnSelection = false;   // merge and export
    friend bool operator==(const MomentMenuItem&, const MomentMenuItem&) = default;
};

// "divider", "tags", "open", "merge", "export", "showSource", "findSimilar".
const char* momentMenuActionName(MomentMenuAction action);

// Tags…, Open at Moment, for video and audio a divider and either the merge
// and export of the n selected time-based Moments (this one selected, n > 1)
// or Export Moment, Show Source in File Manager, and Find Visually Similar
// when offered. Nothing is disabled.
std::vector<MomentMenuItem> momentContextMenu(const MomentMatch& match, bool isSelected,
                                              std::size_t selectedTimeBasedCount, bool canFindVisuallySimilar);

// The Moments a tag sheet opened from this Moment applies to: the state's
// selected Moments in its order when this one is selected, else this one;
// each with its tagged extent or its interval as a range.
std::vector<UserTagSelection> momentTagTargets(const MomentMatch& match, const MomentWatchLiveState* state,
                                               const std::unordered_set<MomentMatchID>& selected);

// ---- The gallery strip

// A header cell's identity is "header:" and the path; a cell's is the
// Moment's identity, in a variant so the two can never collide.
struct GalleryStripHeaderID {
    std::string key;  // "header:" + media path
    friend bool operator==(const GalleryStripHeaderID&, const GalleryStripHeaderID&) = default;
};
using GalleryStripItemID = std::variant<GalleryStripHeaderID, MomentMatchID>;

struct GalleryStripItem {
    std::variant<MomentWatchSourceGroup, MomentMatch> content;  // header or cell

    bool isHeader() const { return content.index() == 0; }
    GalleryStripItemID id() const;
    friend bool operator==(const GalleryStripItem&, const GalleryStripItem&) = default;
};

// The header of a headed section, then a cell per Moment.
std::vector<GalleryStripItem> galleryStripSectionItems(const MomentWatchPresentation::ResultSection& section);
std::vector<GalleryStripItem> galleryStripItems(const std::vector<MomentWatchPresentation::ResultSection>& sections);

struct GalleryStripHeaderContent {
    std::string symbol;  // "photo", "film.stack", "waveform", "doc.text", else "doc"
    std::string fileName;
    std::string countText;
    friend bool operator==(const GalleryStripHeaderContent&, const GalleryStripHeaderContent&) = default;
};

GalleryStripHeaderContent galleryStripHeaderContent(const MomentWatchSourceGroup& group);

}  // namespace tovrin

template <>
struct std::hash<tovrin::GalleryStripHeaderID> {
    std::size_t operator()(const tovrin::GalleryStripHeaderID& id) const noexcept {
        return std::hash<std::string>()(id.key);
    }
};
