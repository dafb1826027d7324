#pragma once
// Writes a pictured merge: still images shown over a soundtrack, into one
// MPEG-4 movie. Every frame (30 per second) shows the image the pictured
// schedule gives it, upright and fitted inside the canvas on black, or
// black for a gap; the sound is the soundtrack windows, each at its
// placement's offset, decoded to 16-bit stereo at 48 kHz and re-encoded.
//
//   exportPicturedMerge(windows, composition.stillImageURLs(), schedule, "/out/.partial.mp4",
//                       [](double done) { ... }, stop);   // the caller removes the file when this throws
//   PicturedFrameBuffer frame = renderPicturedFrame("/m/IMG_1.jpg", 1080, 1920);
//
// Both run on the calling thread; each sound read goes through the shared
// "media" blocking work.

#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/merge_selection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

// A canvas of 32-bit BGRA pixels (byte order B, G, R, A; opaque), rows packed.
struct PicturedFrameBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;

    int bytesPerRow() const { return width * 4; }
    // The pixel at (x, y) as {B, G, R, A}.
    const std::uint8_t* pixel(int x, int y) const { return bgra.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Where an image of w × h pixels lands on a W × H canvas: s = min(H / h,
// W / w), size round(s·w) × round(s·h), origin round((W − width) / 2),
// round((H − height) / 2), halves away from zero.
struct PicturedFramePlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PicturedFramePlacement&, const PicturedFramePlacement&) = default;
};
PicturedFramePlacement picturedFramePlacement(int imageWidth, int imageHeight, int canvasWidth, int canvasHeight);

struct PicturedMergeWriter {
    static constexpr std::int64_t kFramesPerSecond = 30;
    static constexpr std::int64_t kSamplesPerSecond = 48000;
    static constexpr std::int64_t kVideoBitRate = 8000000;
    // Sound is read and written in chunks of at most this many sample frames.
    static constexpr int kChunkFrames = 4096;

    // Runs a blocking read on a worker and waits for it; throws what the body
    // throws, or CancellationError.
    using BlockingRun = std::function<void(std::stop_token, const std::function<void()>&)>;

    struct Options {
        // Where sound reads block; empty: BlockingFrameworkWork::media().
        BlockingRun blockingRun;
        // Called on the rendering thread after each picture frame is
        // written, with the number written so far.
        std::function<void(std::int64_t)> frameWritten;
    };

    struct Result {
        std::int64_t frameCount = 0;
        // Canvas buffers drawn: one per run of frames showing one image or one gap.
        std::int64_t renderedBuffers = 0;
        int width = 0;
        int height = 0;
    };
};

// Renders the pictured merge into outputPath (always MPEG-4, whatever the
// extension; an existing file is never replaced). windows are the
// soundtrack pieces, one per schedule placement in the same order; images
// are the composition's stills, each checked and measured first. progress
// gets i / frameCount every 30 frames, then 1.0 once the file is complete.
// Throws, in the order the checks run: CancellationError;
// ClipExportFailure sessionUnavailable (no pictured schedule, windows and
// placements of different counts, no images); MediaReadError (a window's
// file is not media), ClipExportFailure noAudio (one without sound);
// sessionUnavailable (no frames); imageUnreadable or
// CompositionImageSource::Failure multipleImages (the first bad image);
// unsupportedContainer; MediaWriteError. Once writing has begun a failure
// or cancellation closes the sound sources and abandons the file without
// its index.
PicturedMergeWriter::Result exportPicturedMerge(const std::vector<SupercutWindow>& windows,
                                                const std::vector<std::string>& images,
                                                const MediaComposition::Schedule& schedule, const std::string& outputPath,
                                                const std::function<void(double)>& progress, std::stop_token stop,
                                                const PicturedMergeWriter::Options& options = {});

// The image (none: nothing) fitted inside a width × height canvas on
// opaque black, drawn once at its fitted size with Lanczos resampling.
// Throws ClipExportFailure imageUnreadable or CompositionImageSource::Failure
// multipleImages from the image, and sessionUnavailable for a canvas side
// that is not finite or, truncated to whole pixels, below 1 or above 32768.
PicturedFrameBuffer renderPicturedFrame(const std::optional<std::string>& imageURL, double width, double height);

}  // namespace tovrin
