/*
 * Hands each sidebar request to an area or service of the application state, keeping nothing but
 * the reference to that state. Showing a tag's Moments and exporting a transcript are queued
 * through afterThisTurn; the other requests call their target before they return. The free
 * functions at the end build tag sheet selections, run a tagged range's menu action through the
 * TranscriptSidebarActions interface, and pick the tag-match rows that belong to one file.
 */
#include "Tovrin/viewerchrome/transcript_sidebar_actions.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/viewerchrome/detail/after_this_turn.h"

namespace tovrin {

void AppStateTranscriptSidebarActions::closeTagSheet() { m_state.services().userTags().setPresented(false); }

void AppStateTranscriptSidebarActions::showMomentsForTag(const Uuid& tagID, const std::filesystem::path& media) {
    // Both arguments are captured by value: they arrive as references, which may be gone by the
    // time the lambda runs.
    detail::afterThisTurn(m_state.tags(), [tagID, media](TagsState& tags) { tags.showMomentsForTag(tagID, media); });
}

void AppStateTranscriptSidebarActions::seekMedia(const std::filesystem::path& media, double seconds) {
    m_state.tags().seekMedia(media, seconds);
}

void AppStateTranscriptSidebarActions::exportTagRanges(const std::filesystem::path& media,
                                                       const std::vector<MomentInterval>& ranges) {
    m_state.tags().exportTagRanges(media, ranges);
}

void AppStateTranscriptSidebarActions::mergeTagRanges(const std::filesystem::path& media,
                                                      const std::vector<MomentInterval>& ranges) {
    m_state.tags().mergeTagRanges(media, ranges);
}

void AppStateTranscriptSidebarActions::presentTagSheet(std::vector<UserTagSelection> selections) {
    m_state.services().userTags().presentSheet(std::move(selections), std::nullopt);
}

void AppStateTranscriptSidebarActions::exportTranscript(const std::filesystem::path& media,
                                                        TranscriptExportFormat format,
                                                        const std::optional<std::string>& query) {
    // The query is copied as an optional, so a missing query reaches the export as missing and not
    // as empty text.
    detail::afterThisTurn(m_state.intelligence(), [media, format, query](IntelligenceState& intelligence) {
        intelligence.exportTranscript(media, format, query);
    });
}

void AppStateTranscriptSidebarActions::transcribeItem(const FileItem& item) {
    m_state.intelligence().transcribeItems({item});
}

void AppStateTranscriptSidebarActions::requestMerge(const ClipExportRequest& request) {
    m_state.merge().reviewMergedExport(request);
}

void AppStateTranscriptSidebarActions::hideTranscriptSidebar() {
    m_state.window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::hidden);
}

std::vector<UserTagSelection> transcriptTagSheetSelections(const std::filesystem::path& media,
                                                           const std::vector<MomentInterval>& intervals) {
    std::vector<UserTagSelection> selections;
    selections.reserve(intervals.size());
    // Intervals are neither sorted nor joined: 0-5 and 3-8 seconds give two selections with the
    // same media path, and no intervals give an empty vector.
    for (const MomentInterval& interval : intervals) selections.push_back({media, UserTagExtent::range(interval)});
    return selections;
}

void performTranscriptRangeAction(TranscriptSidebarActions& actions, const TaggedRangeAction& action,
                                  const std::filesystem::path& media, const std::vector<MomentInterval>& intervals) {
    // Runs before the action is looked at, so the sheet closes even when the action then does
    // nothing, as with showMoments without a tag.
    actions.closeTagSheet();
    switch (action.kind) {
    case TaggedRangeAction::Kind::showMoments:
        if (action.tagID) actions.showMomentsForTag(*action.tagID, media);
        return;
    case TaggedRangeAction::Kind::play:
        // The viewer seeks to a time; the range's end is not passed on.
        if (!intervals.empty()) actions.seekMedia(media, intervals.front().startSeconds());
        return;
    // Unlike play, export and merge pass the list on even when it is empty.
    case TaggedRangeAction::Kind::export_: actions.exportTagRanges(media, intervals); return;
    case TaggedRangeAction::Kind::merge: actions.mergeTagRanges(media, intervals); return;
    }
}

std::vector<UserTagTranscriptDecoration> transcriptTagMatchRows(const AppStateAreas& state,
                                                                const std::optional<std::filesystem::path>& media) {
    const std::optional<std::string> path = media ? std::optional(media->string()) : std::nullopt;
    // Two missing paths compare equal and a missing one differs from any present one, so rows
    // loaded for a file are not returned while no file is given. The paths are compared as
    // written, without resolving links or relative parts.
    if (state.search().tagMatchTranscriptPath() != path) return {};
    return state.search().tagMatchTranscriptRows();
}

}  // namespace tovrin
