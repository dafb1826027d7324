#pragma once
// A composition validated and timed: how it is produced, the resolved media
// decisions, the container, the policies that apply and where every
// occurrence falls on the output timeline (pictures at 30 frames and sound
// at 48,000 samples per second). The same computation is the validation:
// a composition that cannot be produced gives the first reason, in step
// order, with its message for the user.
//
//   auto result = composition.schedule();
//   if (auto* failure = std::get_if<MediaComposition::ScheduleFailure>(&result)) show(failure->message());
//   const auto& schedule = std::get<MediaComposition::Schedule>(result);
//   auto frames = schedule.framePlacements();   // nullopt only for times beyond 64-bit frames
//
// Pure functions of the value; any thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/pictured_merge_schedule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

struct MediaComposition::Placement {
    Uuid occurrenceID;
    Uuid sourceID;
    // The range read from the source, unrounded; absent for a still.
    std::optional<ClipRange> sourceRange;
    double offset = 0;  // seconds on the output timeline
    double duration = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

struct MediaComposition::FramePlacement {
    std::int64_t firstFrame = 0;
    std::int64_t frameCount = 0;
    std::int64_t firstSample = 0;
    std::int64_t sampleCount = 0;

    // The durations laid end to end: frames ⌈S × rate − 10⁻⁹⌉ and samples
    // round(S × rate) of the running sum S; a duration not above 0 gives
    // empty counts and does not move what follows. nullopt when a value does
    // not fit a signed 64-bit integer.
    static std::optional<std::vector<FramePlacement>> placements(const std::vector<double>& durations,
                                                                 std::int64_t frameRate, double sampleRate);

    friend bool operator==(const FramePlacement&, const FramePlacement&) = default;
};

struct MediaComposition::Schedule {
    static constexpr std::int64_t kFramesPerSecond = 30;
    static constexpr double kSamplesPerSecond = 48000;

    Strategy strategy = Strategy::sequential;
    MediaPolicy mediaPolicy;
    ClipExportMode mode = ClipExportMode::webPlayback;
    std::optional<Container> container;  // absent for separate outputs
    TranscriptPolicy transcriptPolicy = TranscriptPolicy::none;
    ChapterPolicy chapterPolicy = ChapterPolicy::none;
    bool requiresSidecarWrite = false;
    // One per sequence occurrence, in output order.
    std::vector<Placement> placements;
    std::vector<Placement> imagePlacements;
    std::optional<PicturedMergeSchedule> picturedSchedule;
    double duration = 0;  // seconds

    // The container decided for rendering, hasVideo telling whether the file
    // to be written has video: sequential gives mp4 or m4a, pictured mp4.
    Schedule resolvingContainer(bool hasVideo) const;
    // One per placement: one timeline, or each alone for separate outputs.
    std::optional<std::vector<FramePlacement>> framePlacements() const;

    friend bool operator==(const Schedule&, const Schedule&) = default;
};

// A validation error, or a probed source that lacks the tracks the output
// needs (noMedia or noAudio, with the file name).
struct MediaComposition::ScheduleFailure {
    std::variant<ValidationError, ClipExportError> reason;

    // The case: "invalidRange", "noAudio" ...
    std::string caseName() const;
    std::string message() const;

    friend bool operator==(const ScheduleFailure&, const ScheduleFailure&) = default;
};

inline constexpr json::EnumNames<MediaComposition::ValidationError, 7> kCompositionValidationErrorNames{{
    {MediaComposition::ValidationError::empty, "empty"},
    {MediaComposition::ValidationError::missingSource, "missingSource"},
    {MediaComposition::ValidationError::invalidRange, "invalidRange"},
    {MediaComposition::ValidationError::unsupportedSource, "unsupportedSource"},
    {MediaComposition::ValidationError::invalidImages, "invalidImages"},
    {MediaComposition::ValidationError::soundtrackNeedsMedia, "soundtrackNeedsMedia"},
    {MediaComposition::ValidationError::imagesNeedVideo, "imagesNeedVideo"},
}};

}  // namespace tovrin
