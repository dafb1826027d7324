/*
 * Turns a preview into integer tick ranges that the decoder can look up by time.
 * PreviewPlaybackPlan::make rounds each segment to ticks, fits its picture to the canvas, and lays
 * the segments out as windows that follow one another from 0 to the duration, with gaps filled in.
 * The picture instructions are built separately and keep the segments' own ranges, while the
 * windows are trimmed where segments overlap or pass the end.
 */
#include "Tovrin/mergerender/preview/preview_timeline.h"

#include "Tovrin/mergerender/merge_render_errors.h"

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

// Halves away from zero.
double nearest(double x) {
    return std::round(x);
}

// Black and silence between the segments.
PreviewPlaybackPlan::Window gapWindow(std::int64_t start, std::int64_t end) {
    PreviewPlaybackPlan::Window gap;
    gap.start = start;
    gap.end = end;
    return gap;
}

}  // namespace

std::int64_t PreviewTime::ticks(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * double(kTimescale)));
}

// Order matters: moving by 10 and then scaling by 2 gives tx = 20, while scaling first gives 10.
PreviewAffine PreviewAffine::then(const PreviewAffine& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c, c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx,
            tx * n.b + ty * n.d + n.ty};
}

// All four corners are needed because a turn can swap or negate the sides.
PreviewRect PreviewRect::applying(const PreviewAffine& t) const {
    const double xs[] = {x, x + width};
    const double ys[] = {y, y + height};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double px : xs)
        for (double py : ys) {
            const double qx = t.a * px + t.c * py + t.tx;
            const double qy = t.b * px + t.d * py + t.ty;
            minX = std::min(minX, qx);
            maxX = std::max(maxX, qx);
            minY = std::min(minY, qy);
            maxY = std::max(maxY, qy);
        }
    return {minX, minY, maxX - minX, maxY - minY};
}

PreviewFit PreviewFit::make(DisplaySize naturalSize, const PreviewAffine& preferred, DisplaySize canvas) {
    const PreviewRect box = PreviewRect{0, 0, naturalSize.width, naturalSize.height}.applying(preferred);
    PreviewRect fitted;
    if (box.width > 0 && box.height > 0) {
        // The smaller ratio keeps the whole picture inside. A 1920 × 1080 picture turned upright
        // is 1080 × 1920; on a 1920 × 1080 canvas s = 0.5625, giving 608 × 1080 at x = 656.
        const double s = std::min(canvas.width / box.width, canvas.height / box.height);
        fitted.width = nearest(box.width * s);
        fitted.height = nearest(box.height * s);
        fitted.x = nearest((canvas.width - fitted.width) * 0.5);
        fitted.y = nearest((canvas.height - fitted.height) * 0.5);
    }
    // Taken from the rounded width, so the drawn width matches the rectangle and the height may
    // differ by a fraction of a pixel. A source without size gives 0, and the divisor is never
    // below 1.
    const double k = fitted.width / (box.width > 1 ? box.width : 1);
    const auto transform = preferred.then(PreviewAffine::translation(-box.x, -box.y))
                               .then(PreviewAffine::scale(k, k))
                               .then(PreviewAffine::translation(fitted.x, fitted.y));
    return {transform, fitted, k};
}

void appendGapInstruction(std::int64_t from, std::int64_t to, std::vector<PreviewInstruction>& into) {
    into.push_back({from, to - from, std::nullopt, {}});
}

// Segments at [0, 600) and [900, 1500) with end 1800 gain gaps at [600, 900) and [1500, 1800).
std::vector<PreviewInstruction> previewVideoInstructions(const std::vector<PreviewInstruction>& segments,
                                                         std::int64_t end) {
    std::vector<PreviewInstruction> result;
    std::int64_t cursor = 0;
    for (const auto& instruction : segments) {
        if (instruction.start > cursor) appendGapInstruction(cursor, instruction.start, result);
        result.push_back(instruction);
        cursor = instruction.end();
    }
    if (end > cursor) appendGapInstruction(cursor, end, result);
    return result;
}

bool PreviewPlaybackPlan::previewShowsPictures(const CompositionPreview& preview) {
    return !preview.pictured && preview.outputMedia != MediaComposition::OutputMedia::audio;
}

PreviewPlaybackPlan PreviewPlaybackPlan::make(const CompositionPreview& preview,
                                              const std::vector<PreparedPreviewSource>& prepared,
                                              std::optional<std::string> clockURL) {
    PreviewPlaybackPlan plan;
    plan.showsPictures = previewShowsPictures(preview);
    plan.canvas = preview.canvas;
    plan.duration = PreviewTime::ticks(preview.duration);
    if (preview.segments.empty()) {
        if (!clockURL) throw CompositionValidationFailure(MediaComposition::ValidationError::invalidRange);
        plan.clockURL = clockURL;
        // This window has no segment, so the decoder shows black for it, yet hasAudio makes it
        // read the clock file's sound.
        plan.windows.push_back({0, plan.duration, std::nullopt, *clockURL, {0, preview.duration}, true, false});
        return plan;
    }
    std::vector<PreviewInstruction> segmentInstructions;
    std::vector<Window> segmentWindows;
    for (std::size_t i = 0; i < preview.segments.size(); ++i) {
        const auto& segment = preview.segments[i];
        // A segment without a prepared entry counts as having neither sound nor pictures.
        const auto& source = i < prepared.size() ? prepared[i] : PreparedPreviewSource{};
        if (!source.hasAudio && !plan.showsPictures)
            throw CompositionValidationFailure(MediaComposition::ValidationError::soundtrackNeedsMedia);
        // The length is the difference of the rounded ends, not the rounded difference: 0.0008 s
        // to 0.0026 s is ticks 0 to 2, so 2, where rounding 0.0018 s would give 1.
        const std::int64_t start = PreviewTime::ticks(segment.offset);
        const std::int64_t length =
            PreviewTime::ticks(segment.sourceRange.end) - PreviewTime::ticks(segment.sourceRange.start);
        bool pictures = false;
        if (plan.showsPictures && source.hasVideo) {
            const auto fit = PreviewFit::make(source.naturalSize, source.preferredTransform, preview.canvas);
            segmentInstructions.push_back({start, length, i, fit.transform});
            pictures = !fit.fitted.isEmpty();
        }
        segmentWindows.push_back({start, start + length, i, segment.url, segment.sourceRange, source.hasAudio, pictures});
    }
    if (plan.showsPictures && !segmentInstructions.empty())
        plan.instructions = previewVideoInstructions(segmentInstructions, std::max(plan.duration, std::int64_t(0)));
    // Windows over [0, duration): the segments in order, gaps between.
    std::int64_t cursor = 0;
    for (auto window : segmentWindows) {
        // With the cursor at 600, a segment starting at 480 loses 120 ticks, so its file is
        // entered 0.2 s later and sound and picture keep their place in time.
        if (window.start < cursor) {
            // Overlapping segments: the later one enters where the earlier ended.
            window.sourceRange.start += PreviewTime::seconds(cursor - window.start);
            window.start = cursor;
        }
        window.end = std::min(window.end, plan.duration);
        // Tested after both ends are trimmed, which drops a segment wholly covered by earlier ones
        // or starting past the duration.
        if (window.end <= window.start) continue;
        if (window.start > cursor) plan.windows.push_back(gapWindow(cursor, window.start));
        cursor = window.end;
        plan.windows.push_back(std::move(window));
    }
    if (plan.duration > cursor) plan.windows.push_back(gapWindow(cursor, plan.duration));
    return plan;
}

// Taking the first window whose end lies past t is enough because the windows are in order without
// holes. The pointer leads into windows, so callers can derive the index from it, and it lasts
// only while that vector is unchanged.
const PreviewPlaybackPlan::Window* PreviewPlaybackPlan::windowAt(std::int64_t t) const {
    if (windows.empty()) return nullptr;
    for (const auto& window : windows)
        if (t < window.end) return &window;
    return &windows.back();
}

}  // namespace tovrin
