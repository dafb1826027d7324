#pragma once
// What the inspector shows, as plain values: which collapsible sections, in
// which order, for the selection, destination and viewer; the rows of the
// Moment Watch sections, the size summary of several items, the current
// chapter and which Moment ranges lie under the playhead. The inspector's
// widgets draw these and call the state; nothing here draws.
//
//   auto facts = InspectorSelectionFacts::of(state, provenancePath);
//   for (const InspectorSection& section : chooseInspectorSections(facts)) ...
//   measuredSizeSummary(3'000'000, 3, 5, 1, locale)  -> "3.0 MB · 3 of 5 files measured · folder contents not measured"
//
// Pure functions; any thread. InspectorSelectionFacts::of reads the state
// and so runs on the main thread.

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/document_outline.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/observation/property.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QLocale>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovrin {

class AppStateAreas;
class WindowModel;

// The expansion flags of the state the sections are bound to. Several
// sections share one; every one but pages is kept in the preferences.
enum class InspectorSectionFlag { info = 1, intelligence, outline, pages, viewer, provenance, output };

// "info", "intelligence", "outline", "pages", "viewer", "provenance", "output".
const char* inspectorSectionFlagName(InspectorSectionFlag flag);
bool inspectorSectionFlagValue(const WindowModel& window, InspectorSectionFlag flag);
void setInspectorSectionFlag(WindowModel& window, InspectorSectionFlag flag, bool expanded);
// The flag's id among the window area's properties.
PropertyId inspectorSectionFlagProperty(InspectorSectionFlag flag);

enum class InspectorSectionKind {
    fileInfo = 1,
    folderIntelligence,
    fileTranscription,
    outline,
    pages,
    chapters,
    viewer,
    provenance,
    output,
    currentFolderInfo,
    currentFolderIntelligence,
    currentFolderOutput,
    severalInfo,
    severalTranscription,
    watchSummary,
    momentDetails,
    momentMatch,
    severalMoments,
};

// "fileInfo" ... "severalMoments".
const char* inspectorSectionKindName(InspectorSectionKind kind);

struct InspectorSection {
    InspectorSectionKind kind = InspectorSectionKind::fileInfo;
    std::string title;
    InspectorSectionFlag flag = InspectorSectionFlag::info;
    friend bool operator==(const InspectorSection&, const InspectorSection&) = default;
};

// What the choice of sections reads of the state.
struct InspectorSelectionFacts {
    struct Item {
        std::filesystem::path url;
        bool isDirectory = false;
        MediaKind mediaKind = MediaKind::other;
        friend bool operator==(const Item&, const Item&) = default;
    };
    struct Outline {
        std::size_t entryCount = 0;
        std::optional<int> pageCount;
        friend bool operator==(const Outline&, const Outline&) = default;
    };

    bool watchShown = false;  // a Moment Watch is the destination and its live state is known
    ViewerMode viewerMode = ViewerMode::browser;
    std::size_t selectedMomentCount = 0;
    bool selectedMatchIsSelected = false;   // the focused match is among the selected Moments
    bool selectedMatchIsWholeFile = false;  // its tagged extent is the whole file
    std::size_t selectedItemCount = 0;
    std::optional<Item> item;  // the item in focus
    std::optional<Outline> documentOutline;
    std::size_t chapterCount = 0;
    bool provenanceMatchesItem = false;  // the loaded provenance is the focused item's
    std::size_t transcribableCount = 0;  // selected video and audio files

    // From the state; provenancePath is the loaded provenance's file.
    static InspectorSelectionFacts of(AppStateAreas& state, const std::optional<std::string>& provenancePath);

    friend bool operator==(const InspectorSelectionFacts&, const InspectorSelectionFacts&) = default;
};

// The sections after the tags section, in their order.
std::vector<InspectorSection> chooseInspectorSections(const InspectorSelectionFacts& facts);

// "Playback" for the audio and video viewers, "Viewer" for the others.
std::string inspectorViewerSectionTitle(ViewerMode mode);

// The folder whose capabilities the inspector shows: none for several items
// or a focused file; the focused folder; with nothing focused the current
// folder, unless a Moment Watch is the destination.
std::optional<std::filesystem::path> inspectedDirectory(std::size_t selectedItemCount,
                                                        const std::optional<InspectorSelectionFacts::Item>& item,
                                                        bool isMomentWatchDestination,
                                                        const std::filesystem::path& currentFolder);

// ---- Rows --------------------------------------------------------------

struct InspectorDetailRow {
    std::string label;
    std::string value;
    friend bool operator==(const InspectorDetailRow&, const InspectorDetailRow&) = default;
};

// The parts joined by " · ": the byte count (1000-based, one fraction
// digit) or "Not available" without a measured file; "M of N files
// measured" while some file is not measured; "folder contents not measured"
// with folders.
std::string measuredSizeSummary(std::int64_t bytes, std::int64_t measuredFiles, std::int64_t files,
                                std::int64_t folders, const QLocale& locale);

struct SelectionSizeTotals {
    std::int64_t bytes = 0;
    std::int64_t measuredFiles = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    friend bool operator==(const SelectionSizeTotals&, const SelectionSizeTotals&) = default;
};
// selectionTotals, selectionSummary, fileInfoContent and the other section
// contents are in inspector_section_contents.h.

// The current-folder mode's sections: Info, Folder Intelligence, Output.
std::vector<InspectorSection> currentFolderSections();

// The index of the chapter under time t: walking from the last entry, the
// first media-time entry at most t + 0.05 s; none when no entry qualifies.
std::optional<std::size_t> currentChapterIndex(const std::vector<DocumentOutline::Entry>& entries, double t);

// One Moment of a Moment Watch, as its sections show it.
struct MomentInspectorDetails {
    std::string sourceName;
    std::string sourcePath;
    std::string timeRange;  // "01:05 – 01:02:05"
    std::string length;     // "3,660.0 sec"
    std::string evidenceSummary;
    std::int64_t segmentCount = 0;
    std::string watchName;
    std::string rule;
    std::optional<SystemTime> firstObservedAt;

    MomentInspectorDetails(const MomentMatch& match, const MomentWatchLiveState& live, const QLocale& locale);
    friend bool operator==(const MomentInspectorDetails&, const MomentInspectorDetails&) = default;
};

// "Info" of the watch: Name, Saved Scopes, Rule, State, and Moments and
// Files when its summary is known.
std::vector<InspectorDetailRow> momentWatchSummaryRows(const MomentWatchLiveState& live);
// "File" for a whole-file tag match, else "Moment".
std::string momentDetailsTitle(const MomentMatch& match);
// Extent, Length (only when the match has a length); the path row follows.
std::vector<InspectorDetailRow> momentDetailsRows(const MomentMatch& match, const MomentInspectorDetails& details);
// Watch, Rule, Evidence; First Seen goes after the evidence summary.
std::vector<InspectorDetailRow> momentMatchRows(const MomentMatch& match, const MomentInspectorDetails& details);
std::optional<InspectorDetailRow> momentFirstSeenRow(const MomentInspectorDetails& details, const QLocale& locale);
// Selected, Sources, Total Length, Watch, Rule of the matches whose id is
// selected (identifiers no longer among the matches are not counted).
std::vector<InspectorDetailRow> severalMomentsRows(const MomentWatchLiveState& live,
                                                   const std::unordered_set<MomentMatchID>& selected,
                                                   const QLocale& locale);

// "3,660.0" and the like: one fraction digit in the locale.
std::string oneFractionDecimal(double value, const QLocale& locale);

// ---- Playhead ----------------------------------------------------------

// The file in the active time-based viewer and where it plays.
struct InspectorPlaybackPosition {
    std::optional<std::filesystem::path> url;
    double time = 0;
    double duration = 0;
    // NaN never equals itself, so a NaN time always counts as a change.
    friend bool operator==(const InspectorPlaybackPosition&, const InspectorPlaybackPosition&) = default;

    static InspectorPlaybackPosition of(const AppStateAreas& state);
};

// A point Moment is widened to one second each side within the duration;
// any other range holds start <= time < end. A non-finite time is in none.
bool rangeContainsPosition(const MomentInterval& range, const InspectorPlaybackPosition& position);

// The ranges under the playhead: empty unless the editor shows exactly one
// file and it is the playing one.
std::set<MomentInterval> activeRangesAt(const std::set<MomentInterval>& intervals,
                                        const std::vector<std::filesystem::path>& selectionURLs,
                                        const InspectorPlaybackPosition& position);

// ---- Descriptions (tovrin-dev inspector sections) ----------------------

// A selection described in JSON (see tools/tovrin-dev/inspector_command.cpp)
// gives the ordered sections with their flags and the computed rows.
// json::DecodingError for a description that does not read.
Json describeInspectorFixture(const Json& fixture, const QLocale& locale);

}  // namespace tovrin
