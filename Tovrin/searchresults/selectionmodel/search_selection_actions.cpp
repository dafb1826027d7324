/*
 * Turns the selected search matches into what the selection bar and its menus show, and carries
 * out what they offer. The free functions compute texts, menu items and control states from
 * matches, clip ranges and status values. SearchSelectionActions reads the rows when an action
 * runs, has the search state plan clip ranges with the wanted padding and hands the plan to a
 * SearchSelectionExports. AppStateSearchSelectionExports passes that on to the clip export service
 * and reports back through statusChanged and status(), which feed the status row and the outcome.
 */
#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"
#include "TovrinInteractionTypes/count_phrase.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shared_titles.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_set>

namespace tovrin {

namespace {

// Only the path is given here, so the summary, the merge check, the context menu and the
// similarity search judge one file alike.
MediaKind kindOf(const std::string& path) { return classifyMediaKind(path, std::nullopt, false).kind; }

// The noun brings its own leading space, because the number is put straight in front of it: 3, "
// match" and "es" give "3 matches". Both forms are named locals, so they live until the result of
// countedNoun has been copied.
std::string plural(std::int64_t count, const char* noun, const char* suffix) {
    const std::string one = noun;
    const std::string many = one + suffix;
    return std::to_string(count) + std::string(countedNoun(count, one, many));
}

// Drops the two control bytes that mark a match inside a snippet. Going byte by byte cannot split
// a UTF-8 character, since every byte of a multi-byte sequence is 0x80 or above.
std::string withoutMarkers(std::string text) {
    std::erase_if(text, [](char c) { return c == '\x01' || c == '\x02'; });
    return text;
}

}  // namespace

// ---- Summary

std::string searchSelectionTitle(std::int64_t count) { return plural(count, " match", "es") + " selected"; }

// The text ends in the separator so that searchSelectionSummary can put it directly before the
// file count. With nothing untimed, the empty result leaves no stray separator there.
std::string untimedSelectionNote(std::int64_t untimed) {
    if (untimed == 0) return {};
    return std::to_string(untimed) + " result(s) without timed Moments; separate Moment export excludes them \u00B7 ";
}

// A video without a hit, an audio hit from 4 to 4 and a text document each add one; a video hit
// from 4 to 6 and any image add none. Images are left out because they are not expected to have a
// time range.
std::int64_t untimedMatchCount(const std::vector<SearchMatch>& selected) {
    std::int64_t count = 0;
    for (const SearchMatch& match : selected) {
        const MediaKind kind = kindOf(match.file.filePath);
        if (kind == MediaKind::image) continue;
        // The strict comparison also makes a hit with a NaN time untimed, as every comparison with
        // NaN is false.
        const bool timed = isTimeBased(kind) && match.hit && match.hit->startSeconds < match.hit->endSeconds;
        if (!timed) ++count;
    }
    return count;
}

// selectedCount comes separately because the multi-selection may hold ids that are not displayed
// now. The title uses that count, while files and untimed matches are counted over the displayed
// rows and Moments over the planned windows, so the numbers need not add up.
SearchSelectionSummary searchSelectionSummary(std::int64_t selectedCount, const std::vector<SearchMatch>& selected,
                                              const std::vector<SourceClipRanges>& windows) {
    SearchSelectionSummary s;
    s.selectedCount = selectedCount;
    // The set counts a path once however many of its matches are selected: three matches in two
    // files give a fileCount of 2.
    std::unordered_set<std::string> files;
    for (const SearchMatch& match : selected) files.insert(match.file.filePath);
    s.fileCount = std::int64_t(files.size());
    for (const SourceClipRanges& window : windows) {
        s.momentCount += std::int64_t(window.ranges.size());
        // A reversed range adds nothing instead of shortening the total, though it still counts as
        // a Moment: ranges 2 to 5 and 9 to 8 give momentCount 2 and a duration of 3 seconds.
        for (const ClipRange& range : window.ranges) s.totalDuration += std::max(0.0, range.end - range.start);
    }
    s.untimedCount = untimedMatchCount(selected);
    s.title = searchSelectionTitle(selectedCount);
    s.detail = untimedSelectionNote(s.untimedCount) + plural(s.fileCount, " file", "s") + " \u00B7 " +
               plural(s.momentCount, " Moment", "s");
    // Without a Moment there is no duration to tell, so the detail ends after "0 Moments" rather
    // than with a zero timestamp.
    if (s.momentCount >= 1) s.detail += " \u00B7 " + MomentCitation::timestamp(s.totalDuration);
    return s;
}

std::string searchSelectionDestinationKey(std::int64_t selectedCount, double paddingSeconds) {
    char buffer[32];
    // to_chars writes no terminating zero, so the string is built from the written range. It also
    // ignores the locale, which keeps the decimal point a point; 32 bytes hold the shortest form
    // of any double.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, paddingSeconds);
    return std::to_string(selectedCount) + "-" + std::string(buffer, written.ptr);
}

// ---- Controls

std::string searchSelectionShortcutText(std::string_view action) {
    using namespace CommandShortcutPolicy;
    // The first entry whose action equals the given text decides. The comparison is exact, so
    // "Merge…" has to be passed with its ellipsis character; an action not in the table gives an
    // empty string.
    for (const Shortcut* entry : all) {
        if (entry->action != action) continue;
        const LinuxShortcutBinding binding = linuxBinding(*entry);
        std::string text;
        // The modifiers keep their table names even after linuxBinding, and this list gives each
        // its Linux key name. Its order is the order of the output: Command and Shift with E read
        // "Shift+Ctrl+E", whichever way the set stores them.
        const std::pair<ShortcutModifier, const char*> order[] = {{kControl, "Meta+"},
                                                                  {kOption, "Alt+"},
                                                                  {kShift, "Shift+"},
                                                                  {kCommand, "Ctrl+"}};
        for (const auto& [modifier, name] : order)
            if (binding.modifiers.contains(modifier)) text += name;
        return text + shortcutKeyDisplay(binding.keyName);
    }
    return {};
}

bool searchSelectionCanMerge(const std::vector<SearchMatch>& selected) {
    // Without this test the loop would find nothing to object to and report an empty selection as
    // mergeable.
    if (selected.empty()) return false;
    // One file of another kind rules out the merge for the whole selection. Hits are not looked
    // at, so an image or a video without a timed Moment can still be merged.
    for (const SearchMatch& match : selected) {
        const MediaKind kind = kindOf(match.file.filePath);
        if (kind != MediaKind::image && kind != MediaKind::video && kind != MediaKind::audio) return false;
    }
    return true;
}

// The order is part of the contract, as callers may index the result; Export is at index 1. Play
// and Export depend on the number of planned Moments, Merge on the kinds of the selected files,
// and the two icon controls stay enabled. An image-only selection without Moments can therefore
// have Merge enabled beside a disabled Export.
std::vector<SearchSelectionControl> searchSelectionControls(std::int64_t momentCount, bool compact,
                                                            const std::vector<SearchMatch>& selected) {
    using Kind = SearchSelectionControlKind;
    std::vector<SearchSelectionControl> controls;
    controls.push_back({Kind::playSelected, "Play Selected", {}, {}, InteractionID::TranscriptSearch::playSelected,
                        "Play the selected transcript Moments in displayed order and loop until stopped",
                        momentCount > 0});
    // The help takes its key text from the shortcut table, so a changed binding shows up here
    // without touching this function.
    controls.push_back({Kind::exportMoments, compact ? "Export" : "Export " + plural(momentCount, " Moment", "s"), {},
                        {}, {},
                        "Export one file per range (" + searchSelectionShortcutText("Export Moments") +
                            ", Alt-click to choose where)",
                        momentCount > 0});
    controls.push_back({Kind::merge, "Merge\u2026", {}, {}, InteractionID::TranscriptSearch::mergeSupercut,
                        "Review and merge the selected media into one file (" +
                            searchSelectionShortcutText("Merge\u2026") + ")",
                        searchSelectionCanMerge(selected)});
    controls.push_back(
        {Kind::exportOptions, {}, "slider.horizontal.3", "Export Options", {}, "Export options", true});
    controls.push_back({Kind::moreActions, {}, "ellipsis.circle", "More Actions",
                        InteractionID::TranscriptSearch::moreActions, "More export actions", true});
    return controls;
}

// ---- Export options

const char* clipExportModeDescription(ClipExportMode mode) {
    // Any mode other than original gets the second text, so a new mode needs its own branch here.
    // Both texts are string literals, and the returned pointer stays valid for the whole run.
    if (mode == ClipExportMode::original)
        return "Keeps the original encoding for editing apps. Starts snap to the nearest keyframe, so a Moment may "
               "begin slightly before the selection. Merges of several files always use Web Playback.";
    return "Starts quickly and plays the same everywhere, including sharing sites. Cuts exactly on the selection and "
           "saves H.264 video with AAC audio (MP4, or M4A for audio). Source metadata is never copied.";
}

// One decimal is enough for the stepper, whose step is 0.5: the range runs from "0.0s" over "0.5s"
// to "5.0s".
std::string paddingStepperText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1fs", seconds);
    return buffer;
}

// ---- Menus

std::vector<SearchMenuItem> searchMoreActionsMenu() {
    using A = SearchMenuAction;
    return {{A::copyText, "Copy Text", {}},
            {A::copyQuote, TovrinActionTitles::copyQuote, {}},
            {A::tags, TovrinActionTitles::tags, InteractionID::TranscriptSearch::tags},
            {A::divider, {}, {}},
            {A::exportEvidenceCSV, "Export Evidence as CSV", {}},
            {A::exportEvidenceMarkdown, "Export Evidence as Markdown", {}}};
}

// For example, with three ids selected, a row among them gets Play, "Merge 3 Moments…" and "Export
// 3 Moments", while a row outside them gets Play and "Export Moment". Neither group may apply, and
// then the result is empty.
std::vector<SearchMenuItem> matchContextMenu(const SearchMatch& match, const MatchMenuContext& context) {
    using A = SearchMenuAction;
    std::vector<SearchMenuItem> items;
    if (isTimeBased(kindOf(match.file.filePath)) && match.hit && !context.unifiedActive) {
        // A row outside the selection stands for itself alone, whatever else is selected;
        // performMatchMenu follows the same rule when it picks its rows.
        const std::int64_t n = context.matchSelected ? std::int64_t(context.selectionSize) : 1;
        items.push_back({A::play, "Play", {}});
        if (n < 2) {
            items.push_back({A::exportMoment, "Export Moment", {}});
        } else {
            items.push_back({A::mergeMoments, "Merge " + std::to_string(n) + " Moments\u2026", {}});
            items.push_back({A::exportMoments, "Export " + std::to_string(n) + " Moments", {}});
        }
    }
    if (context.canFindVisuallySimilar) {
        // The divider is added only below an existing Moment group, so the menu never opens with
        // one.
        if (!items.empty()) items.push_back({A::divider, {}, {}});
        items.push_back({A::findVisuallySimilar, TovrinActionTitles::findVisuallySimilar, {}});
    }
    return items;
}

// Takes the selection as it is when the menu is built. The caller has to keep whether the row was
// selected then, since performMatchMenu wants it as wasSelected.
std::vector<SearchMenuItem> matchContextMenu(const SearchMatch& match, const AppStateAreas& state) {
    const std::set<std::string>& ids = state.search().selectedSearchMatchIDs();
    return matchContextMenu(match, {.unifiedActive = state.search().isUnifiedSearchActive(),
                                    .selectionSize = ids.size(),
                                    .matchSelected = ids.contains(match.id()),
                                    .canFindVisuallySimilar = state.search().canFindVisuallySimilar(kindOf(match.file.filePath))});
}

// ---- Copies and tags

std::optional<std::string> searchCopyText(const std::vector<SearchMatch>& selected) {
    // The optional tells "no hit at all" from "hits with empty snippets". The first hit starts an
    // empty string and each later one adds a newline before its snippet, so "a" and "b" give
    // "a\nb" with no newline at the end.
    std::optional<std::string> text;
    for (const SearchMatch& match : selected) {
        if (!match.hit) continue;
        text = text ? *text + "\n" : std::string();
        *text += withoutMarkers(match.hit->snippet);
    }
    return text;
}

std::optional<std::string> searchCopyQuote(const std::vector<SearchMatch>& selected) {
    struct Group {
        std::string displayName;
        std::vector<MomentCitation::Row> rows;
    };
    // The map sorts by path, so this list keeps the order in which files were first seen. Matches
    // from files b, a, b give the order b, a, with both rows of b in one group.
    std::vector<std::string> order;
    std::map<std::string, Group> groups;
    for (const SearchMatch& match : selected) {
        // A hit without transcript text cannot be quoted, and skipping it before the group is made
        // keeps files without any quotable row out of the result.
        if (!match.hit || !match.hit->text) continue;
        auto [at, inserted] = groups.try_emplace(match.file.filePath);
        if (inserted) {
            order.push_back(match.file.filePath);
            at->second.displayName = match.file.displayName;
        }
        at->second.rows.push_back({match.hit->segmentIndex, *match.hit->text, match.hit->startSeconds});
    }
    if (order.empty()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i) text += "\n";
        const Group& group = groups.at(order[i]);
        text += MomentCitation::text(group.rows, group.displayName);
    }
    return text;
}

std::vector<UserTagSelection> searchTagSelections(const std::vector<SearchMatch>& selected) {
    std::vector<UserTagSelection> selections;
    for (const SearchMatch& match : selected) {
        UserTagExtent extent = UserTagExtent::wholeFile();
        if (match.hit) {
            // The comparison is true for negative zero too, so the literal 0 replaces it.
            const double start = match.hit->startSeconds == 0 ? 0 : match.hit->startSeconds;  // -0 as 0
            const double end = match.hit->endSeconds == 0 ? 0 : match.hit->endSeconds;
            // A hit from 2 to 5 becomes that range; 5 to 5, a negative start, an infinity or a NaN
            // leave the whole-file extent set above. The test comes first so that MomentInterval
            // is built only from ordered, finite times.
            if (std::isfinite(start) && std::isfinite(end) && start >= 0 && start < end)
                extent = UserTagExtent::range(MomentInterval(start, end));
        }
        // Every match adds an entry, with or without a hit, so two matches of one file without
        // ranges give two whole-file entries.
        selections.push_back({match.file.filePath, extent});
    }
    return selections;
}

// ---- Status and outcome

SearchSelectionStatusRow searchSelectionStatusRow(const SearchExportStatus& status) {
    using Kind = SearchSelectionStatusRow::Kind;
    // A running export takes precedence over a merge preparation, and the buttons belong to the
    // plain state. Once cancelling has begun, the button stays visible but disabled, so a second
    // cancel cannot be sent from it.
    if (status.exporting)
        return {Kind::exporting, status.progressText.value_or("Exporting\u2026"),
                status.cancelling ? "Cancelling\u2026" : "Cancel Export", !status.cancelling};
    if (status.mergePreparation) return {Kind::preparingMerge, *status.mergePreparation, "Cancel", true};
    return {Kind::actions, {}, {}, true};
}

std::optional<SearchExportOutcome> searchExportOutcome(const SearchExportStatus& status, bool showsExportResult) {
    // While an export runs, the outputs and the note may still be those of an earlier one, so
    // nothing is shown until it ends.
    if (status.exporting || !showsExportResult) return std::nullopt;
    SearchExportOutcome outcome;
    if (!status.outputs.empty()) outcome.linkTitle = showSavedFilesInFileManagerTitle(std::int64_t(status.outputs.size()));
    if (status.note) {
        outcome.note = status.note;
        // The service publishes only the note; a note that says it failed is the failure.
        outcome.noteIsError = QString::fromStdString(*status.note).contains(QLatin1String("failed"), Qt::CaseInsensitive);
    }
    // With neither outputs nor a note, an empty outcome would only leave a blank row in the bar.
    if (!outcome.linkTitle && !outcome.note) return std::nullopt;
    return outcome;
}

// ---- Exports of the state

AppStateSearchSelectionExports::AppStateSearchSelectionExports(AppStateAreas& state, QObject* parent)
    : SearchSelectionExports(parent), m_state(state) {
    // Each signal is forwarded as a bare statusChanged, and listeners then fetch the new values
    // through status(). A braced list takes a single pointer type, so signals with different
    // signatures need separate loops. As this object is the receiver, Qt drops the connections
    // when it is destroyed.
    ClipExportService& service = state.services().clipExports();
    for (auto signal : {&ClipExportService::isExportingChanged, &ClipExportService::isCancellingChanged})
        connect(&service, signal, this, &SearchSelectionExports::statusChanged);
    for (auto signal : {&ClipExportService::progressTextChanged, &ClipExportService::lastOutputURLsChanged,
                        &ClipExportService::lastNoteChanged})
        connect(&service, signal, this, &SearchSelectionExports::statusChanged);
    // These two report any change of their area, so statusChanged can arrive with an unchanged
    // status. A listener that cares can compare the old and new SearchExportStatus with ==.
    connect(&state.browser(), &ObservableObject::changed, this, &SearchSelectionExports::statusChanged);
    connect(&state.search(), &ObservableObject::changed, this, &SearchSelectionExports::statusChanged);
}

SearchExportStatus AppStateSearchSelectionExports::status() const {
    const ClipExportService& service = m_state.services().clipExports();
    // The values are matched to the fields of SearchExportStatus by position, so reordering that
    // struct means reordering this list.
    return {service.isExporting(), service.isCancelling(), service.progressText(), service.lastOutputURLs(),
            service.lastNote(), m_state.merge().mergePreparationMessage()};
}

void AppStateSearchSelectionExports::exportSelections(const std::vector<SourceClipRanges>& selections,
                                                      const ClipExportOptions& options, bool forceAsk,
                                                      const std::optional<std::string>& query) {
    m_state.services().clipExports().exportSelections(selections, options, forceAsk, query);
}

// This stops the export, while cancelMergePreparation stops the step before a merge. The status
// row shows a button for one of them at a time, and the kind of the row tells which call belongs
// to it.
void AppStateSearchSelectionExports::cancelExport() { m_state.services().clipExports().cancel(); }
void AppStateSearchSelectionExports::revealOutputs() { m_state.services().clipExports().revealLastOutputs(); }
void AppStateSearchSelectionExports::cancelMergePreparation() { m_state.merge().cancelMergePreparation(); }

// ---- Actions

SearchSelectionActions::SearchSelectionActions(AppStateAreas& state, SearchSelectionExports& exports,
                                               std::function<void(const std::string&)> copy, Rows selected)
    : m_state(state), m_exports(exports), m_copy(std::move(copy)), m_selected(std::move(selected)) {}

// Asked afresh on every call, so an action works on the rows of that moment. An action that needs
// them twice should keep one copy, as exportSelected does.
std::vector<SearchMatch> SearchSelectionActions::selected() const {
    return m_selected ? m_selected() : m_state.search().selectedSearchMatches();
}

std::vector<SourceClipRanges> SearchSelectionActions::windows(double paddingSeconds) const {
    return m_state.search().searchMatchClipRanges(selected(), paddingSeconds);
}

// Padding is an export option, so playback uses the bare ranges.
void SearchSelectionActions::playSelected() { m_state.watches().playMoments(windows(0)); }

// The rows are read once, so the plan and the query handed over with it describe the same matches.
// An empty plan returns before the export service is touched.
bool SearchSelectionActions::exportSelected(const ClipExportOptions& options, bool forceAsk) {
    const std::vector<SearchMatch> rows = selected();
    const std::vector<SourceClipRanges> plan = m_state.search().searchMatchClipRanges(rows, options.paddingSeconds);
    if (plan.empty()) return false;
    m_exports.exportSelections(plan, options, forceAsk, m_state.search().searchMatchesQuery(rows));
    return true;
}

// Goes straight to the search state and not through m_exports, so a substitute
// SearchSelectionExports does not see merges.
void SearchSelectionActions::mergeSelected(const ClipExportOptions& options, bool forceAsk) {
    m_state.search().mergeSearchMatches(selected(), options, forceAsk);
}

bool SearchSelectionActions::copyText() {
    const std::optional<std::string> text = searchCopyText(selected());
    if (!text) return false;
    // Calling an empty std::function throws, hence the test. The return value tells whether there
    // was text to copy, also when no clipboard function was given.
    if (m_copy) m_copy(*text);
    return true;
}

bool SearchSelectionActions::copyQuote() {
    const std::optional<std::string> text = searchCopyQuote(selected());
    if (!text) return false;
    if (m_copy) m_copy(*text);
    return true;
}

bool SearchSelectionActions::tagSelected() {
    std::vector<UserTagSelection> selections = searchTagSelections(selected());
    // Matches without a usable range still count as whole files, so this is reached only when no
    // row is selected. It has to come before the move below.
    if (selections.empty()) return false;
    m_state.services().userTags().presentSheet(std::move(selections), std::nullopt);
    return true;
}

// The entries are returned as well as written, so the caller can tell from them what was exported.
std::vector<SearchEvidenceEntry> SearchSelectionActions::exportEvidence(SearchEvidenceLogFormat format) {
    std::vector<SearchEvidenceEntry> entries = searchEvidenceEntries(selected());
    // The state returns at once on no entries; the menu action never waits.
    if (!entries.empty()) m_state.search().exportSearchEvidence(entries, format);
    return entries;
}

// Selecting "all" of an empty list is what clears the selection.
void SearchSelectionActions::clearSelection() { m_state.search().selectAllSearchMatches({}); }

// Acts on the whole selection if the row belonged to it when the menu opened, otherwise on the row
// alone. Play opens just the clicked match even when several are selected. Actions that belong to
// the More Actions menu, and dividers, do nothing here.
void SearchSelectionActions::performMatchMenu(SearchMenuAction action, const SearchMatch& match, bool wasSelected,
                                              const ClipExportOptions& options,
                                              const std::function<void(const SearchMatch&)>& open) {
    using A = SearchMenuAction;
    switch (action) {
    case A::play:
        if (open) open(match);
        return;
    case A::exportMoment:
    case A::exportMoments:
    case A::mergeMoments:
    {
        // An unselected row first becomes the selection, so the bar shows what is being exported.
        // Its rows are then taken from match itself, so they do not depend on selected() already
        // reflecting the new id.
        if (!wasSelected) m_state.search().setSelectedSearchMatchIDs({match.id()});
        const std::vector<SearchMatch> rows = wasSelected ? selected() : std::vector<SearchMatch>{match};
        // The context menu never asks where to save.
        if (action == A::mergeMoments) {
            m_state.search().mergeSearchMatches(rows, options, false);
            return;
        }
        const std::vector<SourceClipRanges> plan = m_state.search().searchMatchClipRanges(rows, options.paddingSeconds);
        // An empty plan ends quietly here, as this function has no result to report it with.
        if (!plan.empty()) m_exports.exportSelections(plan, options, false, m_state.search().searchMatchesQuery(rows));
        return;
    }
    case A::findVisuallySimilar: {
        const std::filesystem::path url(match.file.filePath);
        m_state.search().findVisuallySimilar(url, kindOf(match.file.filePath), false);
        return;
    }
    default: return;
    }
}

// The results of the calls are dropped, so an action with nothing to work on has no visible
// effect. A new item in searchMoreActionsMenu needs a case here, or the default swallows it.
void SearchSelectionActions::performMoreAction(SearchMenuAction action) {
    using A = SearchMenuAction;
    switch (action) {
    case A::copyText: copyText(); return;
    case A::copyQuote: copyQuote(); return;
    case A::tags: tagSelected(); return;
    case A::exportEvidenceCSV: exportEvidence(SearchEvidenceLogFormat::csv); return;
    case A::exportEvidenceMarkdown: exportEvidence(SearchEvidenceLogFormat::markdown); return;
    default: return;
    }
}

}  // namespace tovrin
