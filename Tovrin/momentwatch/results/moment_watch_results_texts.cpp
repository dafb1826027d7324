/*
 * Turns the live state of a Moment Watch and the current selection into plain values: a content
 * state, wording, sets of paths and button descriptions. The content state is chosen first, and
 * the unavailable, error and empty states then get their texts from it. Media paths tie the source
 * functions together, because the collapsed sets, the groups and the unreachable paths are all
 * looked up by them. Nothing is stored between calls; functions that change a set or a selection
 * take a copy and return the changed one.
 */
#include "Tovrin/momentwatch/results/moment_watch_results_texts.h"

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/results/moment_watch_presentation.h"
#include "Tovrin/search/canonical_search_query.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>

namespace tovrin {

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// state; the return after it serves values outside the enum.
const char* momentWatchContentStateName(MomentWatchContentState state) {
    switch (state) {
    case MomentWatchContentState::unavailable: return "unavailable";
    case MomentWatchContentState::scopesUnavailable: return "scopesUnavailable";
    case MomentWatchContentState::error: return "error";
    case MomentWatchContentState::finding: return "finding";
    case MomentWatchContentState::empty: return "empty";
    case MomentWatchContentState::noSourceMatches: return "noSourceMatches";
    case MomentWatchContentState::results: return "results";
    }
    return "unavailable";
}

// The order of the tests decides which state wins. The null test has to come first because the
// later ones read through the pointer. Freshness counts here just while there are no Moments:
// after a failed refresh that still has 5 Moments, the error and finding tests are both passed
// over and the result is results, or noSourceMatches when the source search hides them.
MomentWatchContentState momentWatchContentState(const MomentWatchLiveState* state, bool sortedEmpty,
                                                bool filteredEmpty) {
    using S = MomentWatchContentState;
    if (!state) return S::unavailable;
    if (state->coverage.kind == MomentWatchCoverage::Kind::unavailable) return S::scopesUnavailable;
    const auto freshness = state->freshness.kind;
    if (freshness == MomentWatchFreshness::Kind::error && sortedEmpty) return S::error;
    // A missing summary means that no count has arrived yet, so an empty list is reported as still
    // being searched rather than as a final "No Moments".
    if (sortedEmpty && (freshness == MomentWatchFreshness::Kind::refreshing || !state->summary)) return S::finding;
    if (sortedEmpty) return S::empty;
    if (filteredEmpty) return S::noSourceMatches;
    return S::results;
}

bool isMomentWatchTagRule(std::string_view query) {
    try {
        const CanonicalSearchQuery compiled = compileTranscriptQuery(query);
        // This test is needed apart from the one below: a rule that names just files or paths
        // would pass the leaf check without holding a tag.
        if (!compiled.expression.containsTagClause()) return false;
        const auto leaves = clauses(compiled.expression);
        // One leaf on another field, such as transcript text, makes the whole rule an ordinary
        // one, and the empty view then speaks of transcript segments instead of tags.
        return std::all_of(leaves.begin(), leaves.end(), [](const SearchQueryClause& clause) {
            return clause.field == SearchQueryField::name || clause.field == SearchQueryField::path ||
                   clause.field == SearchQueryField::tag;
        });
    } catch (const MomentWatchQueryCompileError&) {
        return false;
    }
}

std::optional<MomentWatchStateText> momentWatchStateText(MomentWatchContentState content,
                                                         const MomentWatchLiveState* state) {
    switch (content) {
    case MomentWatchContentState::unavailable:
        return MomentWatchStateText{"Moment Watch Unavailable", "exclamationmark.triangle", std::nullopt, std::nullopt};
    case MomentWatchContentState::error:
        // The state may be null here although the content is error; the view then has a title
        // without a description.
        return MomentWatchStateText{"Moment Watch Error", "exclamationmark.triangle",
                                    state ? std::optional(state->freshness.message) : std::nullopt, std::nullopt};
    case MomentWatchContentState::empty: {
        // The rule is compiled again on each call for the empty state, to choose between the tag
        // wording and the transcript wording.
        const bool tags = state && isMomentWatchTagRule(state->definition.rule().query());
        return MomentWatchStateText{
            tags ? "No tagged results" : "No Moments", "magnifyingglass",
            tags ? "No files or moments match these tags in the chosen locations. Try Any or review the tagged Moments."
                 : "No transcript segment currently matches this Watch.",
            InteractionID::MomentWatch::emptyState};
    }
    default: return std::nullopt;
    }
}

std::string momentWatchStatusLine(const MomentWatchLiveState& state) {
    const std::string scopes = std::to_string(state.definition.scopes().size());
    std::string scopeText;
    // Partial coverage takes both numbers from the coverage itself, so 2 active of 3 saved reads
    // "2 of 3 scopes active". The other two kinds use the number of scopes in the definition.
    switch (state.coverage.kind) {
    case MomentWatchCoverage::Kind::partial:
        scopeText = std::to_string(state.coverage.active) + " of " + std::to_string(state.coverage.saved) +
                    " scopes active";
        break;
    case MomentWatchCoverage::Kind::unavailable: scopeText = "0 of " + scopes + " scopes active"; break;
    case MomentWatchCoverage::Kind::available: scopeText = scopes + " active scopes"; break;
    }
    if (!state.summary) return "Calculating exact Moments \u00B7 " + scopeText;
    return std::to_string(state.summary->momentCount) + " Moments from " +
           std::to_string(state.summary->rawSegmentCount) + " matches in " + std::to_string(state.summary->fileCount) +
           " files \u00B7 " + scopeText;
}

std::string momentSelectionTitle(std::size_t selectedCount) {
    return std::to_string(selectedCount) + (selectedCount == 1 ? " Moment" : " Moments") + " selected";
}

std::size_t clipRangeCount(const std::vector<SourceClipRanges>& ranges) {
    std::size_t count = 0;
    for (const SourceClipRanges& source : ranges) count += source.ranges.size();
    return count;
}

// Ranges are counted and summed across sources without merging, so overlapping ranges count twice.
// A range whose end lies before its start adds 0 seconds but is still counted: 10 to 14 and 20 to
// 17 give 2 exact ranges and 4 seconds.
std::string momentSelectionDetail(const std::vector<SourceClipRanges>& ranges) {
    if (ranges.empty()) return "Select only video or audio Moments to export";
    const std::size_t count = clipRangeCount(ranges);
    double seconds = 0;
    for (const SourceClipRanges& source : ranges)
        for (const ClipRange& range : source.ranges) seconds += std::max(0.0, range.end - range.start);
    return std::to_string(count) + (count == 1 ? " exact range" : " exact ranges") + " \u00B7 " +
           MomentCitation::timestamp(seconds);
}

std::string selectAllMomentsTitle(std::size_t count) { return "Select all " + std::to_string(count) + " Moments"; }

std::set<std::string> sourcePaths(const std::vector<MomentWatchSourceGroup>& groups) {
    std::set<std::string> out;
    for (const MomentWatchSourceGroup& group : groups) out.insert(group.mediaPath);
    return out;
}

std::set<std::string> sourcesAfterCollapseAll(const std::vector<MomentWatchSourceGroup>& filteredGroups,
                                              bool collapse) {
    return collapse ? sourcePaths(filteredGroups) : std::set<std::string>{};
}

// With sorted Moments A and B, selected B and C, and both anchor and focus on C, the result is
// selected B, no anchor and focus A. The replacement focus is not added to the selection.
MomentSelectionValues reconciledMomentSelection(const std::vector<MomentMatch>& sorted, MomentSelectionValues values) {
    std::unordered_set<MomentMatchID> ids;
    ids.reserve(sorted.size());
    // The ids go into a hash set first, so each test below is a lookup instead of a scan of the
    // sorted Moments.
    for (const MomentMatch& match : sorted) ids.insert(match.id());
    std::erase_if(values.selected, [&](const MomentMatchID& id) { return !ids.contains(id); });
    if (values.anchor && !ids.contains(*values.anchor)) values.anchor.reset();
    if (!values.focused || !ids.contains(*values.focused))
        values.focused = sorted.empty() ? std::nullopt : std::optional(sorted.front().id());
    return values;
}

// ---- Source groups

bool isSourceExpanded(const MomentWatchLiveState* state, const CollapsedMomentSources& collapsed,
                      const std::string& mediaPath) {
    // A source counts as expanded unless its path is recorded, so sources that appear later start
    // out expanded.
    if (!state) return true;
    const auto found = collapsed.find(state->definition.id());
    return found == collapsed.end() || !found->second.contains(mediaPath);
}

CollapsedMomentSources toggledSourceExpansion(const MomentWatchLiveState* state, CollapsedMomentSources collapsed,
                                              const std::string& mediaPath) {
    if (!state) return collapsed;
    std::set<std::string>& paths = collapsed[state->definition.id()];
    // erase returns 0 when the path was not there, which makes this one line the toggle: a
    // collapsed source is expanded, any other is collapsed. Expanding the last source leaves an
    // empty set under the watch's id, which isSourceExpanded treats like a missing entry.
    if (!paths.erase(mediaPath)) paths.insert(mediaPath);
    return collapsed;
}

bool isSourceAvailable(const MomentWatchLiveState* state, const std::string& mediaPath) {
    return !state || !state->unreachableMediaPaths.contains(mediaPath);
}

const char* sourceSelectionSymbol(MomentSourceSelectionState state) {
    switch (state) {
    case MomentSourceSelectionState::none: return "square";
    case MomentSourceSelectionState::partial: return "minus.square.fill";
    case MomentSourceSelectionState::all: return "checkmark.square.fill";
    }
    return "square";
}

std::string sourceSelectionHelp(MomentSourceSelectionState state, std::string_view mediaPath, std::size_t count) {
    const std::string name(MomentWatchPresentation::fileName(mediaPath));
    // A partial selection gets the same "Select all" help as none; clearing is offered once the
    // whole source is selected.
    if (state == MomentSourceSelectionState::all) return "Clear selected Moments from " + name;
    return "Select all " + std::to_string(count) + " Moments from " + name;
}

// The reasons that block an export come before the action, and an unreachable source comes before
// a running export, so the help names the obstacle that remains after the export ends.
std::string sourceActionHelp(bool isAvailable, bool isExporting, std::string_view mediaPath, std::size_t count) {
    const std::string name(MomentWatchPresentation::fileName(mediaPath));
    if (!isAvailable) return "Reconnect this source and refresh the Moment Watch before exporting";
    if (isExporting) return "Another export is running. Open Jobs to view or cancel it.";
    if (count == 1) return "Export this exact Moment from " + name;
    return "Merge all " + std::to_string(count) + " exact Moments from " + name + " into one video";
}

// ---- The selection bar

MomentSelectionBar momentSelectionBar(const MomentBarInputs& inputs) {
    MomentSelectionBar bar;
    // A running export returns early: full and compact stay empty and no result line is set, so an
    // earlier export's result is not shown beside the progress.
    if (inputs.isExporting) {
        bar.showsProgress = true;
        bar.progressText = inputs.progressText.value_or("Exporting\u2026");
        bar.cancel = {inputs.isCancelling ? "Cancelling\u2026" : "Cancel Export", !inputs.isCancelling, {}, {}, {}};
        return bar;
    }
    // For 3 ranges from 2 sources the buttons read "Export 3 Moments" and the merge help ends in
    // "supercut"; with 1 source it ends in "video".
    const std::size_t n = inputs.rangeCount;
    const MomentBarButton play{"Play Selected", true,
                               "Play the selected Moments in displayed order and loop until stopped",
                               InteractionID::MomentWatch::playSelected, {}};
    const MomentBarButton exportButton{"Export " + std::to_string(n) + (n == 1 ? " Moment" : " Moments"), n > 0, {},
                                       InteractionID::MomentWatch::exportSelected, {}};
    const MomentBarButton merge{
        "Merge\u2026", n > 0 || inputs.selectsDisplayedImage,
        "Review " + std::to_string(n) + " selected Moments, then merge them into one " +
            (inputs.sourceCount == 1 ? "video" : "supercut"),
        "moments.compileSelection", {}};
    const MomentBarButton options{{}, true, "Export options", {}, "Export Options"};
    bar.full = {play, exportButton, merge, options};
    // Copied from the full button so that both layouts share the enabled flag and the identifier;
    // just the title differs.
    MomentBarButton compactExport = exportButton;
    compactExport.title = "Export";
    bar.compact = {play, compactExport, merge, options};
    if (inputs.showsExportResult) {
        // A count of 0 leaves the saved-files line out, but the note is still passed on.
        if (inputs.lastOutputCount > 0) bar.savedFileCount = inputs.lastOutputCount;
        bar.note = inputs.lastNote;
    }
    return bar;
}

WatchExportArguments watchExportArguments(const ClipExportOptions& options, Qt::KeyboardModifiers atClick) {
    // The values are matched to the struct's fields by position. Several neighbours are bools, so
    // reordering the fields would compile and silently swap their meanings.
    return {options.mode, options.writesSidecar, options.stripsIdentifyingMetadata,
            atClick.testFlag(Qt::AltModifier), 0};
}

// forceAsk is not carried into the options; a caller that needs it has to read it from these
// arguments.
ClipExportOptions WatchExportArguments::options() const {
    ClipExportOptions out;
    out.mode = mode;
    out.paddingSeconds = paddingSeconds;
    out.writesSidecar = writesSidecar;
    out.stripsIdentifyingMetadata = stripsIdentifyingMetadata;
    return out;
}

}  // namespace tovrin
