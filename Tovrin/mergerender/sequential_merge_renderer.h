#pragma once
// Writes one movie (H.264 and AAC) or one sound-only file from windows of
// media files and still images played one after another. Every window
// contributes exactly the frames (30 per second) and sample frames (48,000
// per second) of its placement, so picture and sound never drift apart: a
// source shorter than its window repeats its last frame and pads with
// silence; a file without video gives black frames, one without sound
// gives silence. Everything is decoded, fitted to one canvas and encoded.
//
//   SequentialMergeRenderer::Request request;
//   request.entries = {{"/m/a.mov", ClipRange{2, 5}, 3}, {"/m/p.jpg", std::nullopt, 4}};
//   request.fileType = MediaFileType::mp4;
//   request.outputPath = "/out/.tovrin-partial-merge.mp4";
//   request.canvas = {1920, 1080};
//   SequentialMergeRenderer::render(request, stop);   // the caller removes the file when this throws
//
// render() runs on the calling thread (it blocks until the file is written);
// its blocking reads go through the shared "media" blocking work.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/merge_source_summary.h"
#include "Tovrin/mergerender/media_file_type.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

struct SequentialMergeRenderer {
    static constexpr std::int64_t kFramesPerSecond = 30;
    static constexpr std::int64_t kSamplesPerSecond = 48000;
    static constexpr int kChannels = 2;
    // Sound is read and written in chunks of at most this many sample frames.
    static constexpr int kChunkFrames = 4096;

    // One output window.
    struct Entry {
        std::string mediaURL;
        // Seconds in the source; absent for a still image.
        std::optional<ClipRange> range;
        // Seconds in the output: max(0, upper − lower) for a timed window.
        double duration = 0;

        Entry() = default;
        Entry(std::string mediaURL, std::optional<ClipRange> range, double duration)
            : mediaURL(std::move(mediaURL)), range(range), duration(duration) {}
        // The window of one placement of a schedule. Throws
        // CompositionValidationFailure missingSource (no source with the
        // placement's id) or invalidImages (a range-less placement on a
        // source that is not an image).
        Entry(const MediaComposition::Placement& placement, const std::vector<MediaComposition::Source>& sources);

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    class Diagnostics;  // merge_render_diagnostics.h

    // Runs a blocking read on a worker and waits for it; throws what the body
    // throws, or CancellationError.
    using BlockingRun = std::function<void(std::stop_token, const std::function<void()>&)>;

    struct Request {
        std::vector<Entry> entries;
        MediaComposition::OutputMedia outputMedia = MediaComposition::OutputMedia::automatic;
        MediaFileType fileType = MediaFileType::mp4;
        // Created by the render; an existing file is never overwritten.
        std::string outputPath;
        // One per entry; absent: laid end to end from the entries' durations.
        std::optional<std::vector<MediaComposition::FramePlacement>> placements;
        Diagnostics* diagnostics = nullptr;
        // Windows of one file share its opened file and its decoded still.
        bool reusesSourceAssets = true;
        DisplaySize canvas{1920, 1080};
        // Called on the rendering thread with 0…0.99 as frames (or, without
        // picture, sound chunks) are written, then 1.0 once the file is complete.
        std::function<void(double)> progress;
        // Where reads block; empty: BlockingFrameworkWork::media().
        BlockingRun blockingRun;
    };

    // Renders the request into its output file. Throws, in the order the
    // checks run: CancellationError; ClipExportFailure sessionUnavailable (no
    // entries, no track to write, a canvas under 2 × 2 or with an odd side
    // for a picture, placements that do not match the entries), noAudio (a
    // sound-only merge of a file without sound), imageUnreadable,
    // unsupportedContainer (the file type cannot hold the tracks; before the
    // file exists); CompositionImageSource::Failure multipleImages;
    // CompositionValidationFailure imagesNeedVideo (a still in a sound-only
    // merge); MediaReadError and MediaWriteError. A failure once writing has
    // begun closes the sources and abandons the file without finishing it.
    static void render(const Request& request, std::stop_token stop);

    // W × H × 30 × 0.1 bits per second, at least 1,000,000.
    static std::int64_t videoBitRate(std::int64_t width, std::int64_t height);

    // The EXIF orientation (1-8) of a track's transform (a, b, c, d): the
    // angle atan2(b, a) rounded to degrees, mirrored when a·d < b·c.
    static int orientation(double a, double b, double c, double d);
};

}  // namespace tovrin
