/*
 * Writes an MP4 that shows still images over the sound of a list of media windows.
 * exportPicturedMerge checks the inputs, lays each window on a sample timeline and settles the
 * canvas before it creates the writer. A single loop then feeds both tracks in turn:
 * renderPicturedFrame fits an image on black, Bt709Converter turns it into a video frame, and the
 * soundtrack supplies chunks of samples. A frame is drawn again only when the scheduled image
 * changes. Once the loop has begun, any failure or cancellation closes the soundtrack and cancels
 * the writer before it is passed on.
 */
#include "Tovrin/mergerender/pictured_merge_writer.h"

#include "Tovrin/composition/media_time.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/mergerender/composition_image_source.h"
#include "Tovrin/mergerender/composition_source_preparation.h"
#include "Tovrin/mergerender/detail/pictured_soundtrack.h"
#include "Tovrin/mergerender/detail/vips_support.h"
#include "Tovrin/mergerender/frame_fit.h"
#include "Tovrin/mergerender/media_writer.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

extern "C" {
#include <libswscale/swscale.h>
}

// GLib names a field after Qt's signals keyword (Qt's headers may come first).
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovrin {

using Composition = MediaComposition;
using Writer = PicturedMergeWriter;

namespace {

constexpr int kMaxCanvasSide = 32768;
constexpr std::int64_t kSamplesPerFrame = Writer::kSamplesPerSecond / Writer::kFramesPerSecond;
// Whole samples in one 1/600 s tick, by integer division: the sample rate must be a multiple of
// the timescale, or every converted time would lose a fraction. A rate of 48000 would give 80.
constexpr std::int64_t kSamplesPerTick = Writer::kSamplesPerSecond / MediaTime::kTimescale;
// How far one track may run ahead of the other before it waits its turn,
// as the platform writer's readiness would make it; keeps the muxer's
// interleaving queue short.
constexpr std::int64_t kLeadSamples = Writer::kSamplesPerSecond / 2;

[[noreturn]] void sessionUnavailable() {
    throw ClipExportFailure(ClipExportError::sessionUnavailable());
}

int canvasSide(double side) {
    if (!std::isfinite(side)) sessionUnavailable();
    // Fractions are cut off, not rounded: 1080.9 becomes 1080, and 0.9 becomes 0 and is refused.
    // NaN and infinity are turned away above, since converting them to int is undefined.
    const double whole = std::trunc(side);
    if (whole < 1 || whole > kMaxCanvasSide) sessionUnavailable();
    return static_cast<int>(whole);
}

// Seconds on the 1/600 s grid, or sessionUnavailable when they cannot be.
std::int64_t ticks(double seconds) {
    const auto time = MediaTime::fromSeconds(seconds);
    // The bounds leave room for the callers to multiply a tick count by kSamplesPerTick without
    // overflowing 64 bits. 1.5 seconds comes back as 900.
    if (!time || time->value > INT64_MAX / kSamplesPerTick || time->value < INT64_MIN / kSamplesPerTick) sessionUnavailable();
    return time->value;
}

// BT.709 4:2:0 in MPEG range from the sRGB canvas, into frames of their own.
class Bt709Converter {
public:
    Bt709Converter(int width, int height) : m_width(width), m_height(height) {
        // Input and output sizes are equal, so the context converts colour and thins out chroma
        // but never scales the picture.
        m_context = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        if (!m_context) throw MediaWriteError("the picture converter could not be set up");
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // The 1 marks the source as full range and the first 0 the output as MPEG range. The
        // second 0 leaves brightness alone, and 1 << 16 is 1.0 in 16.16 fixed point for contrast
        // and saturation.
        sws_setColorspaceDetails(m_context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    ~Bt709Converter() { sws_freeContext(m_context); }
    Bt709Converter(const Bt709Converter&) = delete;
    Bt709Converter& operator=(const Bt709Converter&) = delete;

    // A new frame each time: the encoder may still hold the previous one.
    SharedFrame convert(const PicturedFrameBuffer& buffer) {
        AVFrame* frame = av_frame_alloc();
        SharedFrame shared = shareFrame(frame);
        if (!frame) throw MediaWriteError("out of memory for a picture");
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = m_width;
        frame->height = m_height;
        if (av_frame_get_buffer(frame, 0) < 0) throw MediaWriteError("out of memory for a picture");
        const std::uint8_t* source[1] = {buffer.bgra.data()};
        const int stride[1] = {buffer.bytesPerRow()};
        sws_scale(m_context, source, stride, 0, m_height, frame->data, frame->linesize);
        tagOutputColour(*frame);
        return shared;
    }

private:
    int m_width;
    int m_height;
    SwsContext* m_context = nullptr;
};

void progressTo(const std::function<void(double)>& progress, double value) {
    if (progress) progress(value);
}

}  // namespace

PicturedFramePlacement picturedFramePlacement(int imageWidth, int imageHeight, int canvasWidth, int canvasHeight) {
    if (imageWidth < 1 || imageHeight < 1 || canvasWidth < 1 || canvasHeight < 1) return {};
    const double w = imageWidth;
    const double h = imageHeight;
    // The smaller ratio fits the whole image inside the canvas, enlarging small ones too. For 4000
    // × 3000 on 1920 × 1080 the ratios are 0.36 and 0.48, so 0.36 gives 1440 × 1080, placed at x =
    // 240, y = 0.
    const double s = std::min(static_cast<double>(canvasHeight) / h, static_cast<double>(canvasWidth) / w);
    PicturedFramePlacement placement;
    // The lower bound keeps very thin images visible: 10000 × 1 on 100 × 100 scales to a height of
    // 0.01, which rounds to 0 and is raised to 1. The upper bound keeps the drawing loop inside
    // the canvas.
    placement.width = std::clamp(static_cast<int>(std::round(s * w)), 1, canvasWidth);
    placement.height = std::clamp(static_cast<int>(std::round(s * h)), 1, canvasHeight);
    placement.x = static_cast<int>(std::round((canvasWidth - placement.width) * 0.5));
    placement.y = static_cast<int>(std::round((canvasHeight - placement.height) * 0.5));
    return placement;
}

PicturedFrameBuffer renderPicturedFrame(const std::optional<std::string>& imageURL, double width, double height) {
    const int canvasWidth = canvasSide(width);
    const int canvasHeight = canvasSide(height);
    std::optional<StillImage> still;
    if (imageURL) still = CompositionImageSource::image(*imageURL, width, height);

    PicturedFrameBuffer buffer;
    buffer.width = canvasWidth;
    buffer.height = canvasHeight;
    // The cast comes first so that the product is computed in size_t: at the largest canvas, 32768
    // × 32768 × 4 is 2^32 bytes, too much for an int. Zeroed colour with the alpha set below makes
    // opaque black.
    buffer.bgra.assign(static_cast<size_t>(canvasWidth) * canvasHeight * 4, 0);
    for (size_t alpha = 3; alpha < buffer.bgra.size(); alpha += 4) buffer.bgra[alpha] = 255;
    if (!still || still->width < 1 || still->height < 1) return buffer;

    const PicturedFramePlacement placement = picturedFramePlacement(still->width, still->height, canvasWidth, canvasHeight);
    std::vector<std::uint8_t> drawn;
    if (placement.width == still->width && placement.height == still->height) {
        drawn = std::move(still->rgb);
    } else {
        detail::initialiseVips();
        try {
            // libvips reads still->rgb in place and computes lazily, so those bytes must stay
            // alive and unchanged until write_to_memory has run.
            const vips::VImage image = vips::VImage::new_from_memory(still->rgb.data(), still->rgb.size(), still->width,
                                                                     still->height, 3, VIPS_FORMAT_UCHAR);
            vips::VImage resized = image.resize(
                static_cast<double>(placement.width) / still->width,
                vips::VImage::option()
                    ->set("vscale", static_cast<double>(placement.height) / still->height)
                    ->set("kernel", VIPS_KERNEL_LANCZOS3));
            // The scale's rounding may leave a pixel more or less than asked for.
            if (resized.width() != placement.width || resized.height() != placement.height)
                resized = resized.embed(0, 0, placement.width, placement.height,
                                        vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
            if (resized.format() != VIPS_FORMAT_UCHAR) resized = resized.cast(VIPS_FORMAT_UCHAR);
            size_t size = 0;
            void* pixels = resized.write_to_memory(&size);
            // The drawing loop below reads exactly three bytes for each placed pixel, so any other
            // size, for instance from a different band count, is refused before copying.
            if (!pixels || size != static_cast<size_t>(placement.width) * placement.height * 3) {
                g_free(pixels);
                sessionUnavailable();
            }
            drawn.assign(static_cast<const std::uint8_t*>(pixels), static_cast<const std::uint8_t*>(pixels) + size);
            g_free(pixels);
        } catch (const vips::VError&) {
            detail::clearVipsErrors();
            // imageURL holds a value here, because without one there is no still and the function
            // has already returned the black canvas.
            throw ClipExportFailure(ClipExportError::imageUnreadable(clipExportFileName(*imageURL)));
        }
    }
    for (int y = 0; y < placement.height; ++y) {
        const std::uint8_t* from = drawn.data() + static_cast<size_t>(y) * placement.width * 3;
        // Start of the row in the canvas, four bytes a pixel: with x = 240 and y = 0 the first row
        // begins at byte 960. Red and blue change places, and the fourth byte keeps its 255.
        std::uint8_t* to = buffer.bgra.data() + (static_cast<size_t>(y + placement.y) * canvasWidth + placement.x) * 4;
        for (int x = 0; x < placement.width; ++x, from += 3, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return buffer;
}

Writer::Result exportPicturedMerge(const std::vector<SupercutWindow>& windows, const std::vector<std::string>& images,
                                   const Composition::Schedule& schedule, const std::string& outputPath,
                                   const std::function<void(double)>& progress, std::stop_token stop,
                                   const Writer::Options& options) {
    // 1: preconditions.
    checkCancellation(stop);
    // The loop below reads placements[k] for every window, so the two lists must be equally long.
    if (!schedule.picturedSchedule || schedule.placements.size() != windows.size() || images.empty()) sessionUnavailable();
    const PicturedMergeSchedule& pictured = *schedule.picturedSchedule;

    // 2: every window's file has sound; each is laid at its placement's offset.
    std::vector<detail::PicturedSoundtrack::Window> laid;
    laid.reserve(windows.size());
    std::vector<std::string> keptFiles;  // the first two distinct files stay open for the pump
    for (std::size_t k = 0; k < windows.size(); ++k) {
        checkCancellation(stop);
        const SupercutWindow& window = windows[k];
        detail::PicturedSoundtrack::Window entry;
        entry.path = window.mediaURL;
        const std::string key = standardizedPath(window.mediaURL);
        // Neighbouring windows of one file share its open asset. For files A, A, B, C, the second
        // window reuses A's asset and B stays open too, while C is opened only to confirm it has
        // sound and its entry keeps a null asset.
        if (k > 0 && laid.back().asset && standardizedPath(laid.back().path) == key) {
            entry.asset = laid.back().asset;
        } else {
            auto asset = MediaSourceAsset::open(window.mediaURL);
            if (asset->audioStream() < 0) throw ClipExportFailure(ClipExportError::noAudio(clipExportFileName(window.mediaURL)));
            const bool kept = std::find(keptFiles.begin(), keptFiles.end(), key) != keptFiles.end();
            if (kept || keptFiles.size() < 2) {
                if (!kept) keptFiles.push_back(key);
                entry.asset = std::move(asset);
            }
        }
        const std::int64_t start = ticks(window.range.start);
        const std::int64_t end = ticks(window.range.end);
        const std::int64_t offset = ticks(schedule.placements[k].offset);
        // Rebuilt from the ticks so that the range and the sample count describe the same stretch.
        // A window from 1.5 to 4 s becomes ticks 900 to 2400, hence 1500 × kSamplesPerTick
        // samples.
        entry.range = {static_cast<double>(start) / MediaTime::kTimescale, static_cast<double>(end) / MediaTime::kTimescale};
        entry.startSample = offset * kSamplesPerTick;
        // A window that ends before it starts counts as empty instead of giving a negative length.
        entry.sampleCount = std::max<std::int64_t>(0, end - start) * kSamplesPerTick;
        laid.push_back(std::move(entry));
    }
    const std::int64_t endSample = ticks(schedule.duration) * kSamplesPerTick;

    // 3: frames.
    const std::int64_t frameCount = pictured.frameCount;
    if (frameCount < 1) sessionUnavailable();

    // 4: every image is one still with an upright size.
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    sizes.reserve(images.size());
    // Reads every image's size before the writer exists, so an error raised here ends the call
    // before any output is begun.
    for (const auto& image : images) sizes.push_back(stillImagePixelSize(image));

    // 5: the canvas.
    const DisplaySize canvas = picturedCanvasSize(schedule.mediaPolicy.canvas, sizes);
    // Fractions are dropped before the evenness test: a width of 1081.6 becomes 1081 and is
    // refused, not rounded up to 1082.
    const int width = canvasSide(canvas.width);
    const int height = canvasSide(canvas.height);
    if (width % 2 || height % 2) sessionUnavailable();  // 4:2:0 needs even sides

    // 6-7: the sound reader, then the writer; MPEG-4 whatever the extension.
    detail::PicturedSoundtrack soundtrack(std::move(laid), endSample);
    MediaWriter::check(MediaFileType::mp4, true, true);
    MediaWriter writer(outputPath, MediaFileType::mp4, {MediaWriter::VideoSettings{width, height, Writer::kVideoBitRate}, true});

    Writer::BlockingRun run = options.blockingRun;
    if (!run)
        run = [](std::stop_token token, const std::function<void()>& body) { BlockingFrameworkWork::media().run(std::move(token), body); };

    Writer::Result result{frameCount, 0, width, height};
    // 8-9: the pump, a picture step then a sound step each round.
    try {
        Bt709Converter converter(width, height);
        SharedFrame current;
        std::optional<std::size_t> currentImage;  // what the current frame shows; nullopt: black
        std::int64_t i = 0;
        bool pictureDone = false;
        bool soundDone = false;
        while (!pictureDone || !soundDone) {
            checkCancellation(stop);
            // Read before next() is called, because it is also the start position given to
            // appendAudio for the chunk fetched in this round.
            const std::int64_t soundAt = soundtrack.position();
            // Each track waits while it is more than half a second ahead of the other. They can't
            // both wait: if the picture is too far ahead, the sound is behind it and its own test
            // below passes. Once one track is done, the other runs on without a limit.
            if (!pictureDone && (soundDone || i * kSamplesPerFrame <= soundAt + kLeadSamples)) {
                const std::optional<std::size_t> shown = pictured.imageIndex(i);
                // The test for a missing frame matters when the schedule opens on black: shown and
                // currentImage are then both empty and would compare equal with nothing drawn yet.
                // Indices 0, 0, 1, 0 draw three times, as only the latest frame is kept.
                if (!current || shown != currentImage) {
                    // The index refers to the schedule's own image list; the images argument
                    // serves only for the sizes behind the canvas.
                    const PicturedFrameBuffer buffer =
                        renderPicturedFrame(shown ? std::optional(pictured.images[*shown]) : std::nullopt, width, height);
                    current = converter.convert(buffer);
                    currentImage = shown;
                    ++result.renderedBuffers;
                }
                // The writer sends its own reference: the frame is never written to again.
                writer.appendVideo(*current, i);
                ++i;
                // Called after the increment, so it receives the number of frames written so far,
                // starting at 1.
                if (options.frameWritten) options.frameWritten(i);
                if (i % Writer::kFramesPerSecond == 0) progressTo(progress, static_cast<double>(i) / static_cast<double>(frameCount));
                if (i >= frameCount) {
                    pictureDone = true;
                    current.reset();
                }
            }
            if (!soundDone && (pictureDone || soundAt <= i * kSamplesPerFrame + kLeadSamples)) {
                std::vector<std::int16_t> chunk;
                // The chunk is filled by reference, so run must have finished with the body before
                // it returns; the next line reads the result.
                run(stop, [&] { chunk = soundtrack.next(Writer::kChunkFrames); });
                // An empty chunk is the end of the sound, not a pause in it.
                if (chunk.empty()) {
                    soundDone = true;
                } else {
                    // The chunk holds interleaved samples, so its size is divided by the channel
                    // count to give the length in sample frames.
                    writer.appendAudio(chunk.data(), static_cast<int>(chunk.size() / MergeAudioSource::kChannels), soundAt);
                }
            }
        }
        // 10: the picture lasts its frames, the sound ends at the end time.
        writer.finish();
    } catch (...) {
        // Also reached when finish() fails or checkCancellation throws. The original exception
        // goes on to the caller unchanged.
        soundtrack.close();
        writer.cancel();
        throw;
    }
    soundtrack.close();
    // Reported only after finish() has succeeded. The loop may already have given 1.0 for the last
    // frame, so a listener can receive that value twice.
    progressTo(progress, 1.0);
    return result;
}

}  // namespace tovrin
