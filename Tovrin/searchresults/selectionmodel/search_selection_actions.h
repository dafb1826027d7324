#pragma once
// The search selection bar without its widgets: the summary of the selected
// matches (title, detail, untimed note, destination identity), the five
// controls with their titles, enabled states and help, the More Actions menu,
// a row's context menu, the texts Copy Text and Copy Quote put on the
// clipboard, the Tags… selections, the status row and the export outcome,
// and the actions themselves over the application state. QtCore only.
//
//   auto windows = state.search().searchMatchClipRanges(selected, options.paddingSeconds);
//   SearchSelectionSummary summary = searchSelectionSummary(ids.size(), selected, windows);
//   summary.title;                                     // "3 matches selected"
//   searchSelectionControls(summary.momentCount, false, selected)[1].title;  // "Export 3 Moments"
//   matchContextMenu(match, {.selectionSize = 3, .matchSelected = false});   // Play, Export Moment
//
//   SearchSelectionActions actions(state, exports);
//   actions.exportSelected(options, /*forceAsk=*/altHeld);
//
// Main thread only.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/searchevidence/search_evidence.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/transcriptsearch/search_result.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class AppStateAreas;
class ClipExportService;

// ---- Summary

struct SearchSelectionSummary {
    std::int64_t selectedCount = 0;
    std::int64_t momentCount = 0;   // ranges over all windows
    std::int64_t fileCount = 0;     // distinct paths of the selected matches
    std::int64_t untimedCount = 0;  // selected matches without a timed Moment
    double totalDuration = 0;       // seconds, each range at least 0
    std::string title;              // "3 matches selected"
    std::string detail;             // "2 files · 3 Moments · 00:12"
};

// "N match(es) selected".
std::string searchSelectionTitle(std::int64_t count);
// Empty for 0, else "N result(s) without timed Moments; separate Moment export excludes them · ".
std::string untimedSelectionNote(std::int64_t untimed);
// Matches whose file is no image and which are no video or audio match
// with a hit that starts before it ends (by extension only).
std::int64_t untimedMatchCount(const std::vector<SearchMatch>& selected);
// selectedCount: the ids in the multi-selection; selected: the displayed
// ones among them in order; windows: planned with the export padding.
SearchSelectionSummary searchSelectionSummary(std::int64_t selectedCount, const std::vector<SearchMatch>& selected,
                                              const std::vector<SourceClipRanges>& windows);
// The destination task's identity: the count, "-", the padding in its
// shortest round-trip form ("3-0.5").
std::string searchSelectionDestinationKey(std::int64_t selectedCount, double paddingSeconds);

// ---- Controls

enum class SearchSelectionControlKind { playSelected = 1, exportMoments, merge, exportOptions, moreActions };

struct SearchSelectionControl {
    SearchSelectionControlKind kind = SearchSelectionControlKind::playSelected;
    std::string title;           // empty for the two icon controls
    std::string symbol;          // the icon controls' symbol
    std::string accessibleName;  // the icon controls' label
    std::string identifier;      // empty: none
    std::string help;
    bool enabled = false;
    friend bool operator==(const SearchSelectionControl&, const SearchSelectionControl&) = default;
};

// "(Ctrl+E, Alt-click to choose where)"-style key text of a shortcut table
// entry as pressed on Linux: the modifiers Meta, Alt, Shift, Ctrl in the
// table's glyph order, then the key ("Shift+Ctrl+E").
std::string searchSelectionShortcutText(std::string_view action);
// Whether every selected file classifies as image, video or audio (and one is selected).
bool searchSelectionCanMerge(const std::vector<SearchMatch>& selected);
// The five controls in order; only the Export title depends on compact.
std::vector<SearchSelectionControl> searchSelectionControls(std::int64_t momentCount, bool compact,
                                                            const std::vector<SearchMatch>& selected);

// ---- Export options

// The mode's description under the picker.
const char* clipExportModeDescription(ClipExportMode mode);
// "0.5s".
std::string paddingStepperText(double seconds);
inline constexpr double kPaddingMinimum = 0;
inline constexpr double kPaddingMaximum = 5;
inline constexpr double kPaddingStep = 0.5;

// ---- Menus

enum class SearchMenuAction {
    divider = 1,
    copyText,
    copyQuote,
    tags,
    exportEvidenceCSV,
    exportEvidenceMarkdown,
    play,
    exportMoment,   // one match (N below 2)
    mergeMoments,   // "Merge N Moments…"
    exportMoments,  // "Export N Moments"
    findVisuallySimilar,
};

struct SearchMenuItem {
    SearchMenuAction action = SearchMenuAction::divider;
    std::string title;       // empty for a divider
    std::string identifier;  // empty: none
    friend bool operator==(const SearchMenuItem&, const SearchMenuItem&) = default;
};

// Copy Text, Copy Quote, Tags…, a divider, the two evidence exports.
std::vector<SearchMenuItem> searchMoreActionsMenu();

struct MatchMenuContext {
    bool unifiedActive = false;
    std::size_t selectionSize = 0;  // ids in the multi-selection
    bool matchSelected = false;     // the row's id is among them
    bool canFindVisuallySimilar = false;  // for the row file's kind
};
// The Moment group (a time-based file with a hit, outside unified search)
// with N the selection's size when the row is selected, else 1; then Find
// Visually Similar when it applies. Dividers separate the groups.
std::vector<SearchMenuItem> matchContextMenu(const SearchMatch& match, const MatchMenuContext& context);
// The same over the state's selection and capabilities.
std::vector<SearchMenuItem> matchContextMenu(const SearchMatch& match, const AppStateAreas& state);

// ---- Copies and tags

// The hits' snippets without the match markers, joined by "\n"; none when no
// selected match has a hit (the clipboard stays as it was).
std::optional<std::string> searchCopyText(const std::vector<SearchMatch>& selected);
// One citation per file (in first-seen order) of the hits with transcript
// text, joined by "\n"; none without such a hit.
std::optional<std::string> searchCopyQuote(const std::vector<SearchMatch>& selected);
// One per selected match: the hit's range when finite, not negative and not
// empty, else the whole file.
std::vector<UserTagSelection> searchTagSelections(const std::vector<SearchMatch>& selected);

// ---- Status and outcome

// What the bar reads of the export service and the merge preparation.
struct SearchExportStatus {
    bool exporting = false;
    bool cancelling = false;
    std::optional<std::string> progressText;
    std::vector<std::string> outputs;
    std::optional<std::string> note;
    std::optional<std::string> mergePreparation;
    friend bool operator==(const SearchExportStatus&, const SearchExportStatus&) = default;
};

struct SearchSelectionStatusRow {
    enum class Kind { actions = 1, exporting, preparingMerge };
    Kind kind = Kind::actions;
    std::string text;         // progress text or the merge message
    std::string buttonTitle;  // "Cancel Export", "Cancelling…", "Cancel"
    bool buttonEnabled = true;
    friend bool operator==(const SearchSelectionStatusRow&, const SearchSelectionStatusRow&) = default;
};
SearchSelectionStatusRow searchSelectionStatusRow(const SearchExportStatus& status);

struct SearchExportOutcome {
    std::optional<std::string> linkTitle;  // "Show 2 saved files in File Manager"
    std::optional<std::string> note;
    bool noteIsError = false;
    friend bool operator==(const SearchExportOutcome&, const SearchExportOutcome&) = default;
};
// Present only when not exporting and the bar's export asked to show it.
std::optional<SearchExportOutcome> searchExportOutcome(const SearchExportStatus& status, bool showsExportResult);

// ---- The services the bar acts through

// The export service and the merge preparation as the bar sees them; tests
// give their own.
class SearchSelectionExports : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SearchExportStatus status() const = 0;
    virtual void exportSelections(const std::vector<SourceClipRanges>& selections, const ClipExportOptions& options,
                                  bool forceAsk, const std::optional<std::string>& query) = 0;
    virtual void cancelExport() = 0;
    virtual void revealOutputs() = 0;
    virtual void cancelMergePreparation() = 0;

signals:
    void statusChanged();
};

// The application state's clip export service and merge preparation.
class AppStateSearchSelectionExports final : public SearchSelectionExports {
    Q_OBJECT
public:
    explicit AppStateSearchSelectionExports(AppStateAreas& state, QObject* parent = nullptr);
    SearchExportStatus status() const override;
    void exportSelections(const std::vector<SourceClipRanges>& selections, const ClipExportOptions& options,
                          bool forceAsk, const std::optional<std::string>& query) override;
    void cancelExport() override;
    void revealOutputs() override;
    void cancelMergePreparation() override;

private:
    AppStateAreas& m_state;
};

// The actions of the bar, its menus and a row's context menu over the
// selected matches (the displayed matches whose id is selected, in order).
class SearchSelectionActions {
public:
    using Rows = std::function<std::vector<SearchMatch>()>;
    // selected: the rows acted on, the state's selection when empty; copy
    // puts a text on the clipboard (the widgets' clipboard).
    SearchSelectionActions(AppStateAreas& state, SearchSelectionExports& exports,
                           std::function<void(const std::string&)> copy, Rows selected = {});

    std::vector<SearchMatch> selected() const;
    std::vector<SourceClipRanges> windows(double paddingSeconds) const;

    // Unpadded, as a looping playlist.
    void playSelected();
    // One clip per range; false when the plan was empty (nothing happens).
    bool exportSelected(const ClipExportOptions& options, bool forceAsk);
    void mergeSelected(const ClipExportOptions& options, bool forceAsk);
    // False when nothing was copied.
    bool copyText();
    bool copyQuote();
    // False when nothing was selected.
    bool tagSelected();
    // The entries of the selection; empty: nothing written.
    std::vector<SearchEvidenceEntry> exportEvidence(SearchEvidenceLogFormat format);
    // Empties the multi-selection and the anchor; the focus stays.
    void clearSelection();

    // A context-menu item on match (selected: when the menu was built).
    void performMatchMenu(SearchMenuAction action, const SearchMatch& match, bool wasSelected,
                          const ClipExportOptions& options, const std::function<void(const SearchMatch&)>& open);
    // A More Actions item.
    void performMoreAction(SearchMenuAction action);

private:
    AppStateAreas& m_state;
    SearchSelectionExports& m_exports;
    std::function<void(const std::string&)> m_copy;
    Rows m_selected;
};

}  // namespace tovrin
