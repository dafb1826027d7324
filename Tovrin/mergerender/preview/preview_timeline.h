#pragma once
// What a preview plays, worked out before any decoding: the picture
// instructions with black gaps, the fit of each source onto the canvas, and
// the playback plan of windows that cover the whole preview (one per
// segment, black and silent gaps between them) from which the engine
// decodes pictures at 30 per second and sound at 48 kHz.
//
//   auto plan = PreviewPlaybackPlan::make(preview, prepared);   // prepared: one per segment
//   plan.windows;       // [0, duration) covered in order
//   plan.instructions;  // empty unless the preview shows pictures
//
// Times are ticks of 1/600 s, as the seconds of the preview are rounded to
// them. Pure; any thread.

#include "Tovrin/composition/composition_preview.h"
#include "Tovrin/composition/merge_source_summary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

namespace PreviewTime {
inline constexpr std::int64_t kTimescale = 600;
// Seconds rounded to the nearest tick.
std::int64_t ticks(double seconds);
inline double seconds(std::int64_t ticks) { return double(ticks) / double(kTimescale); }
}  // namespace PreviewTime

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct PreviewAffine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static PreviewAffine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static PreviewAffine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // This transform, then next.
    PreviewAffine then(const PreviewAffine& next) const;

    friend bool operator==(const PreviewAffine&, const PreviewAffine&) = default;
};

struct PreviewRect {
    double x = 0, y = 0, width = 0, height = 0;

    // The bounding box of the rectangle transformed.
    PreviewRect applying(const PreviewAffine& transform) const;
    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    friend bool operator==(const PreviewRect&, const PreviewRect&) = default;
};

// A source's picture fitted to the canvas: turned by its own transform,
// moved to the origin, scaled by k and placed in the centred rectangle F.
struct PreviewFit {
    PreviewAffine transform;
    PreviewRect fitted;  // F; empty when the source has no size
    double scale = 0;    // k

    // naturalSize is the coded picture size, preferred the track's
    // transform, canvas the render size.
    static PreviewFit make(DisplaySize naturalSize, const PreviewAffine& preferred, DisplaySize canvas);
};

struct PreviewInstruction {
    std::int64_t start = 0;  // ticks
    std::int64_t duration = 0;
    // The segment whose picture shows, fitted; none for a black gap.
    std::optional<std::size_t> segment;
    PreviewAffine transform;

    std::int64_t end() const { return start + duration; }
    friend bool operator==(const PreviewInstruction&, const PreviewInstruction&) = default;
};

// Appends a black instruction for [from, to).
void appendGapInstruction(std::int64_t from, std::int64_t to, std::vector<PreviewInstruction>& into);
// The segment instructions in order with black gaps before, between and
// after them up to end.
std::vector<PreviewInstruction> previewVideoInstructions(const std::vector<PreviewInstruction>& segments,
                                                         std::int64_t end);

// What preparing read of one segment's file: its tracks, picture size and
// display matrix. No media is decoded for it.
struct PreparedPreviewSource {
    bool hasAudio = false;
    bool hasVideo = false;
    DisplaySize naturalSize;
    PreviewAffine preferredTransform;

    friend bool operator==(const PreparedPreviewSource&, const PreparedPreviewSource&) = default;
};

struct PreviewPlaybackPlan {
    struct Window {
        std::int64_t start = 0;  // ticks in the preview
        std::int64_t end = 0;
        // Absent for a gap of black and silence.
        std::optional<std::size_t> segment;
        std::string url;
        ClipRange sourceRange;
        bool hasAudio = false;
        // Whether the window's pictures come from its file (else black).
        bool hasVideo = false;

        friend bool operator==(const Window&, const Window&) = default;
    };

    std::vector<Window> windows;
    // The picture instructions; empty when the preview shows no pictures.
    std::vector<PreviewInstruction> instructions;
    bool showsPictures = false;
    DisplaySize canvas;
    std::int64_t duration = 0;  // ticks
    // The clock file whose silence drives a preview without segments.
    std::optional<std::string> clockURL;

    // prepared holds one entry per segment of the preview. Throws
    // CompositionValidationFailure soundtrackNeedsMedia for a segment
    // without sound in a pictured or sound-only preview, and invalidRange
    // for a preview without segments but no clock.
    static PreviewPlaybackPlan make(const CompositionPreview& preview, const std::vector<PreparedPreviewSource>& prepared,
                                    std::optional<std::string> clockURL = std::nullopt);
    // Whether the preview shows pictures: neither pictured nor sound-only.
    static bool previewShowsPictures(const CompositionPreview& preview);
    // The window holding tick t (the last one for t at or past the end).
    const Window* windowAt(std::int64_t t) const;
};

}  // namespace tovrin
