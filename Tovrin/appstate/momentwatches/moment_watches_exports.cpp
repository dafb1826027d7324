// A watch's selected Moments turned into the inputs of the playlist, of the
// clip export and of the merge review, once the selection proves usable that
// way and its sources reachable. Reachability is what the watch's last
// evaluation found; no file is probed here.
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <algorithm>

namespace tovrin {

namespace {

// The kind is worked out from the path, with no further type information passed in.
MediaKind kindOfMoment(const std::string& mediaPath) { return classifyMediaKind(mediaPath, std::nullopt, false).kind; }

// An exact comparison: an interval of 5 to 5 seconds is a point in time with nothing to play,
// while even a very short one counts as a clip.
bool isZeroLength(const MomentMatch& match) { return match.interval.startSeconds() == match.interval.endSeconds(); }

ClipRange clipRange(const MomentInterval& interval) { return {interval.startSeconds(), interval.endSeconds()}; }

// The order of one source's Moments: start, end, then the sorted segment
// indices of their evidence (a proper prefix first).
std::vector<std::int64_t> segmentKey(const MomentMatch& match) {
    std::vector<std::int64_t> key;
    key.reserve(match.evidence.size());
    for (const MomentEvidence& evidence : match.evidence) key.push_back(evidence.segmentIndex);
    std::sort(key.begin(), key.end());
    return key;
}

}  // namespace

// One unusable Moment rejects the whole selection. Time-based media needs an interval with some
// length, and anything else must be an image: a video at 5 to 9 seconds passes, one at 5 to 5
// fails, and an image passes whatever its interval. An empty selection also returns true, so
// callers have to check for emptiness themselves.
bool MomentWatchesState::isMomentSelectionActionable(const std::vector<MomentMatch>& matches,
                                                     const std::unordered_set<MomentMatchID>& selected) {
    for (const MomentMatch& match : matches) {
        if (!selected.contains(match.id())) continue;
        const MediaKind kind = kindOfMoment(match.mediaPath);
        if (isTimeBased(kind) ? isZeroLength(match) : kind != MediaKind::image) return false;
    }
    return true;
}

// Without a selection set every Moment of the group is taken; with one, only its members are. The
// result is nullopt when nothing is kept, when the source is not time-based, or when a kept Moment
// has zero length, so a returned value holds at least one range.
std::optional<SourceClipRanges> MomentWatchesState::sourceClipRanges(
    const MomentWatchSourceGroup& group, const std::optional<std::unordered_set<MomentMatchID>>& selected) {
    // Keeps the segment key beside its match, so the key is built once and not in every
    // comparison. The pointer refers into the caller's group, which outlives this local list.
    struct Keyed {
        const MomentMatch* match;
        std::vector<std::int64_t> segments;
    };
    std::vector<Keyed> kept;
    for (const MomentMatch& match : group.matches)
        if (!selected || selected->contains(match.id())) kept.push_back({&match, segmentKey(match)});
    if (kept.empty() || !isTimeBased(kindOfMoment(group.mediaPath))) return std::nullopt;
    if (std::any_of(kept.begin(), kept.end(), [](const Keyed& keyed) { return isZeroLength(*keyed.match); }))
        return std::nullopt;
    // Intervals 10–20, 5–8 and 10–12 come out as 5–8, 10–12, 10–20. Moments equal in all three
    // respects keep their incoming order.
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        const MomentInterval& x = a.match->interval;
        const MomentInterval& y = b.match->interval;
        if (x.startSeconds() != y.startSeconds()) return x.startSeconds() < y.startSeconds();
        if (x.endSeconds() != y.endSeconds()) return x.endSeconds() < y.endSeconds();
        return a.segments < b.segments;
    });
    SourceClipRanges ranges{group.mediaPath, {}};
    // Ranges are neither merged nor deduplicated: overlapping Moments remain separate clips.
    for (const Keyed& keyed : kept) ranges.ranges.push_back(clipRange(keyed.match->interval));
    return ranges;
}

// Checks the selection across all groups before building anything, so an unusable Moment in one
// group empties the result for the others too. Groups keep their order, and those without a
// selected time-based Moment, such as image groups, are left out.
std::vector<SourceClipRanges> MomentWatchesState::playableSourceRanges(
    const std::vector<MomentWatchSourceGroup>& groups, const std::unordered_set<MomentMatchID>& selected) {
    if (groups.empty()) return {};
    std::vector<MomentMatch> all;
    for (const MomentWatchSourceGroup& group : groups)
        all.insert(all.end(), group.matches.begin(), group.matches.end());
    if (!isMomentSelectionActionable(all, selected)) return {};
    std::vector<SourceClipRanges> sources;
    for (const MomentWatchSourceGroup& group : groups)
        if (auto ranges = sourceClipRanges(group, selected)) sources.push_back(std::move(*ranges));
    return sources;
}

// Works from the flat match list instead of groups. Sources appear in the order of their first
// selected Moment, and their ranges follow the order of the matches without being sorted.
std::vector<SourceClipRanges> MomentWatchesState::exportSourceRanges(
    const std::vector<MomentMatch>& matches, const std::unordered_set<MomentMatchID>& selected) {
    if (!isMomentSelectionActionable(matches, selected)) return {};
    std::vector<SourceClipRanges> sources;
    for (const MomentMatch& match : matches) {
        // Selected images pass the check above but have no range to cut, so they are skipped here.
        // A selection of images alone therefore gives an empty list.
        if (!selected.contains(match.id()) || !isTimeBased(kindOfMoment(match.mediaPath)) || isZeroLength(match))
            continue;
        auto source = std::find_if(sources.begin(), sources.end(),
                                   [&](const SourceClipRanges& s) { return s.mediaURL == match.mediaPath; });
        // insert returns an iterator to the new element, so the range below is added to the right
        // source even if the vector has reallocated.
        if (source == sources.end()) source = sources.insert(sources.end(), SourceClipRanges{match.mediaPath, {}});
        source->ranges.push_back(clipRange(match.interval));
    }
    return sources;
}

std::vector<MomentWatchesState::URL> MomentWatchesState::selectedImageURLs(
    const std::vector<MomentWatchSourceGroup>& groups, const std::unordered_set<MomentMatchID>& selected) {
    std::vector<URL> images;
    for (const MomentWatchSourceGroup& group : groups) {
        for (const MomentMatch& match : group.matches) {
            if (!selected.contains(match.id()) || kindOfMoment(match.mediaPath) != MediaKind::image) continue;
            const URL url(match.mediaPath);
            // Several Moments of one image give a single entry, at the place of the first.
            if (std::find(images.begin(), images.end(), url) == images.end()) images.push_back(url);
        }
    }
    return images;
}

std::optional<std::string> MomentWatchesState::shownMomentWatchQuery() const {
    const MomentWatchLiveState* live = currentMomentWatchState();
    if (!live) return std::nullopt;
    return live->definition.rule().query();
}

void MomentWatchesState::exportWatchMoments(const ClipExportOptions& options, bool forceAsk) {
    const MomentWatchLiveState* live = currentMomentWatchState();
    if (!live) return;
    // Only the selection: there is no fallback to every match.
    const std::vector<SourceClipRanges> sources = exportSourceRanges(live->matches, m_selectedMomentIDs.get());
    // An empty list covers no selection, an unusable selection and one made of images only; each
    // ends quietly without reaching the service.
    if (sources.empty()) return;
    // The service shows its own progress, notes and failures.
    m_merge.exportCalls().exportSelections(*m_services.clipExports, sources, options, forceAsk,
                                           shownMomentWatchQuery());
}

// Without a live state there is nothing to say that a source is missing, so it counts as
// reachable.
bool MomentWatchesState::isMomentSourceReachable(const std::string& mediaPath) const {
    const MomentWatchLiveState* live = currentMomentWatchState();
    return !live || !live->unreachableMediaPaths.contains(mediaPath);
}

// Reports the failure to the watch area and also puts its description in the desktop's last error
// message.
void MomentWatchesState::reportMomentWatchSourceUnavailable(const char* title, const char* message,
                                                            const char* recovery) {
    const TovrinFailure failure(TovrinErrorCode::watchSourceUnavailable, TovrinOperationID::watchQuery,
                                {title, message, recovery});
    reportFailure(failure, TovrinErrorArea::watch);
    m_desktop.setLastErrorMessage(failure.errorDescription());
}

void MomentWatchesState::mergeMomentSource(const MomentWatchSourceGroup& group, const ClipExportOptions& options,
                                           bool forceAsk) {
    // Checked before the ranges, so an unreachable source gets its message even when it has
    // nothing to merge.
    if (!isMomentSourceReachable(group.mediaPath)) {
        reportMomentWatchSourceUnavailable("Moment Watch Source Unavailable", "The source media is unavailable.",
                                           "Reconnect its volume and refresh this Moment Watch.");
        return;
    }
    // No selection is passed: the whole group is merged, whichever of its rows are selected.
    const std::optional<SourceClipRanges> ranges = sourceClipRanges(group, std::nullopt);
    if (!ranges) return;
    m_merge.reviewMergedExport(
        ClipExportRequest{group.mediaPath, ranges->ranges, true, options, forceAsk, shownMomentWatchQuery()});
}

void MomentWatchesState::mergeWatchMoments(const std::vector<MomentWatchSourceGroup>& groups,
                                           const ClipExportOptions& options, bool forceAsk) {
    const std::unordered_set<MomentMatchID>& selected = m_selectedMomentIDs.get();
    // Points into the caller's groups, which must stay unchanged until this call ends.
    std::vector<const MomentMatch*> chosen;
    for (const MomentWatchSourceGroup& group : groups)
        for (const MomentMatch& match : group.matches)
            if (selected.contains(match.id())) chosen.push_back(&match);
    if (chosen.empty()) return;
    // The same test as isMomentSelectionActionable, repeated here so that a refusal comes with a
    // message. Once it has passed, an empty range list below can only mean that the selection
    // holds no time-based Moment.
    for (const MomentMatch* match : chosen) {
        const MediaKind kind = kindOfMoment(match->mediaPath);
        if (isTimeBased(kind) ? isZeroLength(*match) : kind != MediaKind::image) {
            m_desktop.setLastErrorMessage(std::string(kUnmergeableMomentsMessage));
            return;
        }
    }

    const std::vector<SourceClipRanges> ranges = playableSourceRanges(groups, selected);
    std::vector<std::string> images;
    for (const URL& image : selectedImageURLs(groups, selected)) images.push_back(image.string());
    // A whole-file tag's Moment also stands for its whole file.
    std::vector<SupercutWindow> wholeFiles;
    // Images are left out because they already travel in the images list.
    for (const MomentMatch* match : chosen)
        if (match->taggedExtent && match->taggedExtent->isWholeFile() &&
            kindOfMoment(match->mediaPath) != MediaKind::image)
            wholeFiles.push_back({match->mediaPath, clipRange(match->interval)});
    // Lists every group's source, including those with nothing selected, to give
    // mergeSelectionInputs the order shown.
    std::vector<std::string> order;
    for (const MomentWatchSourceGroup& group : groups) order.push_back(group.mediaPath);
    const std::vector<MediaComposition::Input> inputs = mergeSelectionInputs(ranges, images, order, wholeFiles);
    if (inputs.empty()) return;

    // Runs on the finished inputs, so a source that contributes nothing cannot block the merge. A
    // single unreachable input stops all of it, and no shorter merge is offered.
    if (const MomentWatchLiveState* live = currentMomentWatchState()) {
        for (const MediaComposition::Input& input : inputs) {
            if (!live->unreachableMediaPaths.contains(input.url())) continue;
            reportMomentWatchSourceUnavailable("Moment Watch Sources Unavailable",
                                               "One or more selected source files are unavailable.",
                                               "Reconnect them and refresh this Moment Watch.");
            return;
        }
    }
    m_merge.presentMergeReview(
        PendingMergeReview(inputs, options, shownMomentWatchQuery(), forceAsk, classifySupercutIntent(inputs)));
}

}  // namespace tovrin
