/*
 * Turns a preview state into JSON: the kind's name comes first, then the message or the preview's
 * figures where the state has them.
 */
#include "Tovrin/momentwatch/builder/moment_watch_builder_preview_state.h"

#include "Tovrin/momentinterval/moment_interval.h"

namespace tovrin {

const char* momentWatchBuilderPreviewStateKindName(MomentWatchBuilderPreviewState::Kind kind) {
    using Kind = MomentWatchBuilderPreviewState::Kind;
    switch (kind) {
    case Kind::value: return "value";
    case Kind::failed: return "failed";
    case Kind::unavailable: return "unavailable";
    case Kind::waiting: return "waiting";
    case Kind::loading: return "loading";
    }
    // Reached by a value outside the enum, such as 0, since the enumerators start at 1.
    return "waiting";
}

Json encodeMomentWatchBuilderPreviewState(const MomentWatchBuilderPreviewState& state) {
    Json out{{"kind", momentWatchBuilderPreviewStateKindName(state.kind)}};
    if (state.kind == MomentWatchBuilderPreviewState::Kind::failed) out["message"] = state.message;
    // Tests the preview itself, not the kind, so the dereference below holds for a state put
    // together by hand.
    if (!state.preview) return out;
    const MomentWatchPreview& preview = *state.preview;
    out["summary"] = Json{{"rawSegmentCount", preview.summary.rawSegmentCount},
                          {"momentCount", preview.summary.momentCount},
                          {"fileCount", preview.summary.fileCount}};
    out["coverage"] = encodeMomentWatchCoverage(preview.coverage);
    // Starts as an array so that an empty sample is written as [] and not null.
    Json sample = Json::array();
    for (const MomentMatch& match : preview.sample)
        sample.push_back(Json{{"mediaPath", match.mediaPath}, {"interval", encodeMomentInterval(match.interval)}});
    out["sample"] = std::move(sample);
    return out;
}

}  // namespace tovrin
