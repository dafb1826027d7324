/*
 * Fills one result from one set of facts, field by field, with no state of its own. Where several
 * facts could claim the same text, the first branch that matches wins.
 */
#include "Tovrin/videoviewer/video_toolbar_decisions.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

VideoToolbarDecisions videoToolbarDecisions(const VideoToolbarFacts& facts) {
    VideoToolbarDecisions d;
    d.backTitle = facts.hasReturnEntries ? "Back to Previous File" : "Back to Browser";
    // A moment playlist takes precedence over search navigation when both are present.
    if (facts.hasMomentPlaylist) {
        d.previousTitle = "Previous Moment";
        d.nextTitle = "Next Moment";
    } else if (facts.hasSearchNavigation) {
        d.previousTitle = "Previous search match";
        d.nextTitle = "Next search match";
    } else {
        d.previousTitle = "Previous video";
        d.nextTitle = "Next video";
    }
    // A scale of 0.379 shows as 37%, and one that is not finite as 0%.
    const double percent = std::isfinite(facts.zoomScale) ? std::trunc(facts.zoomScale * 100) : 0;
    d.zoomPercentage = std::to_string(static_cast<long long>(percent)) + "%";
    // A fit scale of 0.04 gives 0.05 to 8, and one of 10 gives 5 to 10, so a positive fit scale up
    // to 16 or beyond stays within the range.
    d.zoomMinimum = std::max(facts.fitScale * 0.5, 0.05);
    d.zoomMaximum = std::max(facts.fitScale, 8.0);
    d.snapshotEnabled = facts.hasLoadedFile && !facts.isSavingSnapshot;
    d.trashEnabled = facts.canMoveToTrash;
    d.playModeEnabled = !facts.isUnavailable;
    // A message outranks saving, so it stays visible while another snapshot is being written.
    if (facts.snapshotStatusMessage) {
        d.status = {VideoSnapshotStatusLine::Kind::message, *facts.snapshotStatusMessage, facts.hasLastSnapshot,
                    facts.lastSnapshotFailed};
    } else if (facts.isSavingSnapshot) {
        d.status = {VideoSnapshotStatusLine::Kind::saving, kVideoSnapshotSavingText, false, false};
    }
    return d;
}

const char* videoToolbarRowName(VideoToolbarRow row) {
    switch (row) {
    case VideoToolbarRow::wide: return "wide";
    case VideoToolbarRow::medium: return "medium";
    case VideoToolbarRow::compact: return "compact";
    }
    return "wide";
}

}  // namespace tovrin
