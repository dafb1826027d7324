#pragma once
// A short piece of a merge as a timeline of its own that starts at zero:
// one occurrence as it will appear in the output, or the join after it with
// some seconds on either side. Which stretches of which files play when,
// which stills show when, how long the piece is and the output's shape.
//
//   auto built = CompositionPreview::build(composition, occurrence.id, true, 2);
//   const auto& preview = std::get<CompositionPreview>(built);
//   preview.imageURL(1.5);      // the still showing 1.5 s in, if any
//   preview.showsVideo(1.5);    // whether a video picture shows then
//
// Built from the composition and its schedule without touching a file.
// Pure; any thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/merge_source_summary.h"
#include "Tovrin/files/media_kind.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

struct CompositionPreview {
    struct Segment {
        std::string url;
        MediaKind kind = MediaKind::other;  // the source's effective kind
        ClipRange sourceRange;              // seconds of the source file
        double offset = 0;                  // seconds within the preview
        double duration = 0;

        friend bool operator==(const Segment&, const Segment&) = default;
    };

    struct ImageSpan {
        std::string url;
        double offset = 0;
        double duration = 0;

        friend bool operator==(const ImageSpan&, const ImageSpan&) = default;
    };

    // New for every preview built: two previews of one window are distinct.
    Uuid id;
    // In the order of the schedule's placements; spans are [offset, offset + duration).
    std::vector<Segment> segments;
    // In the order of the schedule's image placements.
    std::vector<ImageSpan> images;
    double duration = 0;
    bool pictured = false;
    MediaComposition::OutputMedia outputMedia = MediaComposition::OutputMedia::video;
    DisplaySize canvas;

    // The window of one occurrence (join false) or of the join after it,
    // padding seconds on either side. Fails with the schedule's own failure,
    // missingSource for an unknown occurrence or a padding that is not a
    // finite number above 0, and invalidRange when the window is empty or
    // the occurrence has no placement or no join partner.
    static std::variant<CompositionPreview, MediaComposition::ScheduleFailure> build(
        const MediaComposition& composition, const Uuid& occurrenceID, bool join, double padding);

    // The still showing at t: the latest span in the list holding t.
    std::optional<std::string> imageURL(double t) const;
    // Whether a video picture shows at t: only for video output that is not
    // pictured, over a video segment.
    bool showsVideo(double t) const;

    friend bool operator==(const CompositionPreview&, const CompositionPreview&) = default;
};

}  // namespace tovrin
