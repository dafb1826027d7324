#pragma once
// The state of the builder's live preview: a result, a failure with its
// message, "the engine cannot answer now", waiting for a draft that forms a
// definition, or loading.
//
//   auto state = MomentWatchBuilderPreviewState::value(preview);
//   if (state.kind == MomentWatchBuilderPreviewState::Kind::failed) show(state.message);
//
// Plain values; any thread.

#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string>

namespace tovrin {

struct MomentWatchBuilderPreviewState {
    enum class Kind { value = 1, failed, unavailable, waiting, loading };
    Kind kind = Kind::waiting;
    std::optional<MomentWatchPreview> preview;  // value only
    std::string message;                        // failed only

    // The message of failed: "The Moment Watch preview could not be
    // refreshed." + "\n\nCode: TVR-WAT-0003".
    static constexpr const char* kFailedMessage = "The Moment Watch preview could not be refreshed.";

    static MomentWatchBuilderPreviewState value(MomentWatchPreview preview) {
        return {Kind::value, std::move(preview), {}};
    }
    static MomentWatchBuilderPreviewState failed(std::string message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    static MomentWatchBuilderPreviewState unavailable() { return {Kind::unavailable, std::nullopt, {}}; }
    static MomentWatchBuilderPreviewState waiting() { return {Kind::waiting, std::nullopt, {}}; }
    static MomentWatchBuilderPreviewState loading() { return {Kind::loading, std::nullopt, {}}; }

    friend bool operator==(const MomentWatchBuilderPreviewState&, const MomentWatchBuilderPreviewState&) = default;
};

// "value", "failed", "unavailable", "waiting", "loading".
const char* momentWatchBuilderPreviewStateKindName(MomentWatchBuilderPreviewState::Kind kind);

// {"kind"} plus "message" for failed and, for value, "summary"
// {rawSegmentCount, momentCount, fileCount}, "coverage" and "sample" (each
// Moment's mediaPath, startSeconds and endSeconds).
Json encodeMomentWatchBuilderPreviewState(const MomentWatchBuilderPreviewState& state);

}  // namespace tovrin
