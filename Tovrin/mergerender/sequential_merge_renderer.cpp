/*
 * Renders a list of timed windows and stills into one output file on the calling thread. The
 * request is checked first: decideTracks() probes the sources and picks the output tracks, and
 * placements are taken from the request or laid out from the durations. Then one loop pulls
 * pictures from a video stream and chunks from an audio stream and hands them to the writer,
 * holding back whichever track is too far ahead. An exception inside the loop or while finishing
 * cancels both streams and the writer, then travels on to the caller.
 */
#include "Tovrin/mergerender/sequential_merge_renderer.h"

#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/mergerender/composition_image_source.h"
#include "Tovrin/mergerender/composition_source_preparation.h"
#include "Tovrin/mergerender/detail/render_streams.h"
#include "Tovrin/mergerender/frame_fit.h"
#include "Tovrin/mergerender/media_writer.h"
#include "Tovrin/mergerender/merge_render_diagnostics.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/merge_source_summaries.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tovrin {

using Composition = MediaComposition;
using Stage = SequentialMergeRenderer::Diagnostics::Stage;
using Clock = SequentialMergeRenderer::Diagnostics::Clock;

namespace {

// 2^63, exactly representable as a double. Values must be strictly below it to be cast to int64_t.
constexpr double kInt64Limit = 9223372036854775808.0;
// How far one track may run ahead of the other before it waits its turn,
// as the platform writer's readiness would make it; keeps the muxer's
// interleaving queue short.
constexpr double kInterleaveSeconds = 0.5;

[[noreturn]] void throwSessionUnavailable() {
    throw ClipExportFailure(ClipExportError::sessionUnavailable());
}

bool fitsInteger(double side) {
    return std::isfinite(side) && std::fabs(side) < kInt64Limit;
}

struct Tracks {
    bool video = false;
    bool audio = false;
};

// Steps 2 and 3: every distinct source once, then the tracks of the output.
Tracks decideTracks(const SequentialMergeRenderer::Request& request, std::stop_token stop) {
    bool anyPicture = false;
    bool anyAudio = false;
    std::set<std::string> probed;
    for (const auto& entry : request.entries) {
        // Windows cut from one file share a standardized path, so that file is probed once however
        // many entries use it.
        if (!probed.insert(standardizedPath(entry.mediaURL)).second) continue;
        checkCancellation(stop);
        if (entry.range) {
            const MergeSourceSummary summary = MergeSourceSummaries::shared().summary(entry.mediaURL);
            // For sound-only output each timed source needs sound of its own; in the other modes a
            // silent source is accepted and merely leaves anyAudio as it was.
            if (request.outputMedia == Composition::OutputMedia::audio && !summary.hasAudio)
                throw ClipExportFailure(ClipExportError::noAudio(clipExportFileName(entry.mediaURL)));
            anyPicture = anyPicture || summary.hasVideo;
            anyAudio = anyAudio || summary.hasAudio;
        } else {
            if (request.outputMedia == Composition::OutputMedia::audio)
                throw CompositionValidationFailure(Composition::ValidationError::imagesNeedVideo);
            // The size is discarded; the call is a check that the still can be read before any
            // output is started.
            stillImagePixelSize(entry.mediaURL);
            anyPicture = true;
        }
    }
    Tracks tracks;
    switch (request.outputMedia) {
    case Composition::OutputMedia::audio:
        if (!anyAudio) throwSessionUnavailable();
        tracks.audio = true;
        break;
    case Composition::OutputMedia::video:
        // A picture track is written even if no source has a picture, while the sound track still
        // depends on some source having sound.
        tracks = {true, anyAudio};
        break;
    case Composition::OutputMedia::automatic:
        // One picture among the sources is enough for a video track; sound alone gives a
        // sound-only file.
        if (anyPicture)
            tracks = {true, anyAudio};
        else if (anyAudio)
            tracks.audio = true;
        else
            throwSessionUnavailable();
        break;
    }
    // Applies to sound-only output too, because render() converts both canvas sides to pixels
    // whatever the tracks are.
    if (!fitsInteger(request.canvas.width) || !fitsInteger(request.canvas.height)) throwSessionUnavailable();
    if (tracks.video && (request.canvas.width < 2 || request.canvas.height < 2)) throwSessionUnavailable();
    return tracks;
}

// Turns positions in the output into fractions for the callback. It keeps a reference to the
// callback, so the request must outlive it.
class Progress {
public:
    Progress(const std::function<void(double)>& callback, const std::vector<Composition::FramePlacement>& placements)
        : m_callback(callback) {
        // The end of the last placement is the length of the whole output. Without placements the
        // totals stay 0, and the max(1, ...) below avoids dividing by zero.
        if (!placements.empty()) {
            m_totalFrames = placements.back().firstFrame + placements.back().frameCount;
            m_totalSamples = placements.back().firstSample + placements.back().sampleCount;
        }
    }
    // Counts the frame just written: frame 44 of 90 reports 45/90 = 0.5, and frame 89 would give
    // 1.0 but is capped at 0.99.
    void frameWritten(std::int64_t frameNumber) const {
        report(static_cast<double>(frameNumber + 1) / static_cast<double>(std::max<std::int64_t>(1, m_totalFrames)));
    }
    // Measures from the start of the chunk, so a chunk starting at 45,056 of 48,000 samples
    // reports about 0.94.
    void chunkWritten(std::int64_t firstSample) const {
        report(static_cast<double>(firstSample) / static_cast<double>(std::max<std::int64_t>(1, m_totalSamples)));
    }
    void completed() const {
        if (m_callback) m_callback(1.0);
    }
    std::int64_t totalFrames() const { return m_totalFrames; }

private:
    void report(double value) const {
        if (m_callback) m_callback(std::min(value, 0.99));
    }
    const std::function<void(double)>& m_callback;
    std::int64_t m_totalFrames = 0;
    std::int64_t m_totalSamples = 0;
};

}  // namespace

// A placement with a range takes its length from that range and ignores placement.duration: 2 to 5
// gives 3 seconds, and a reversed range gives 0. Without a range, the source must be an image and
// placement.duration is used.
SequentialMergeRenderer::Entry::Entry(const Composition::Placement& placement, const std::vector<Composition::Source>& sources) {
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.id == placement.sourceID; });
    if (source == sources.end()) throw CompositionValidationFailure(Composition::ValidationError::missingSource);
    mediaURL = source->url;
    if (placement.sourceRange) {
        range = placement.sourceRange;
        duration = std::max(0.0, placement.sourceRange->end - placement.sourceRange->start);
        return;
    }
    if (source->kind != MediaKind::image) throw CompositionValidationFailure(Composition::ValidationError::invalidImages);
    duration = placement.duration;
}

// 1920 × 1080 gives 6,220,800; 640 × 360 gives 691,200 and is raised to 1,000,000. The products
// are taken in doubles and compared with 2^63 before the cast, so huge sides end at INT64_MAX and
// do not overflow.
std::int64_t SequentialMergeRenderer::videoBitRate(std::int64_t width, std::int64_t height) {
    const double rate = static_cast<double>(width) * static_cast<double>(height) * 30 * 0.1;
    return std::max<std::int64_t>(1000000, rate < kInt64Limit ? static_cast<std::int64_t>(rate) : INT64_MAX);
}

int SequentialMergeRenderer::orientation(double a, double b, double c, double d) {
    const auto angle = static_cast<long>(std::lround(std::atan2(b, a) * 180.0 / M_PI));
    const bool mirrored = a * d < b * c;
    // Adding 360 after the remainder maps negative angles into 0 to 359, so -90 becomes 270. For
    // (0, 1, -1, 0) the angle is 90 and a·d = 0 is not below b·c = -1, giving 6; (-1, 0, 0, 1) is
    // 180 and mirrored, giving 2. Angles other than quarter turns fall to the default.
    switch (((angle % 360) + 360) % 360) {
    case 90: return mirrored ? 5 : 6;
    case 180: return mirrored ? 2 : 3;
    case 270: return mirrored ? 7 : 8;
    default: return mirrored ? 4 : 1;
    }
}

void SequentialMergeRenderer::render(const Request& request, std::stop_token stop) {
    checkCancellation(stop);
    if (request.entries.empty()) throwSessionUnavailable();
    const Tracks tracks = decideTracks(request, stop);

    // Relies on decideTracks() having refused sides that are not finite or do not fit an integer.
    const int width = canvasPixels(request.canvas.width);
    const int height = canvasPixels(request.canvas.height);
    MediaWriter::Settings settings;
    if (tracks.video) {
        // 4:2:0 pictures need even sides.
        if (width % 2 || height % 2) throwSessionUnavailable();
        settings.video = MediaWriter::VideoSettings{width, height, videoBitRate(width, height)};
    }
    settings.audio = tracks.audio;
    MediaWriter::check(request.fileType, tracks.video, tracks.audio);

    std::vector<Composition::FramePlacement> placements;
    if (request.placements) {
        placements = *request.placements;
    } else {
        std::vector<double> durations;
        for (const auto& entry : request.entries) durations.push_back(entry.duration);
        auto laid = Composition::FramePlacement::placements(durations, kFramesPerSecond, static_cast<double>(kSamplesPerSecond));
        if (!laid) throwSessionUnavailable();
        placements = std::move(*laid);
    }
    // Placements supplied by the caller may have any count, so this is checked before the writer
    // and the streams are built.
    if (placements.size() != request.entries.size()) throwSessionUnavailable();

    MediaWriter writer(request.outputPath, request.fileType, settings);

    BlockingRun run = request.blockingRun;
    if (!run)
        run = [](std::stop_token token, const std::function<void()>& body) { BlockingFrameworkWork::media().run(std::move(token), body); };
    detail::SourceAssets assets(request.reusesSourceAssets);
    // Holds pointers to assets and run, so both are declared before the streams and outlive them.
    const detail::StreamContext context{&assets, request.diagnostics, &run, request.canvas};
    // A track that is not wanted gets empty lists, so its stream has nothing to deliver and the
    // loop serves the other one.
    detail::VideoStream video(tracks.video ? request.entries : std::vector<Entry>{},
                              tracks.video ? placements : std::vector<Composition::FramePlacement>{}, context);
    detail::AudioStream audio(tracks.audio ? request.entries : std::vector<Entry>{},
                              tracks.audio ? placements : std::vector<Composition::FramePlacement>{}, context);
    const Progress progress(request.progress, placements);
    Diagnostics* diagnostics = request.diagnostics;
    // Reads the clock only when there are diagnostics to record into.
    auto timing = [&] { return diagnostics ? std::optional(Clock::now()) : std::nullopt; };

    try {
        SharedFrame black;
        std::int64_t nextFrame = 0;
        std::int64_t nextSample = 0;
        // Each pass writes a frame, a chunk or both. With both tracks unfinished, they cannot each
        // be more than 0.5 s ahead of the other, so the loop cannot stall. Example: with frame 16
        // next (0.533 s) and no sound written, video waits; after one 4,096-frame chunk sound is
        // at 0.085 s, and 0.533 is within 0.585, so video goes on.
        while (!video.done() || !audio.done()) {
            checkCancellation(stop);
            const double videoTime = static_cast<double>(nextFrame) / kFramesPerSecond;
            const double audioTime = static_cast<double>(nextSample) / kSamplesPerSecond;
            if (!video.done() && (audio.done() || videoTime <= audioTime + kInterleaveSeconds)) {
                // Read before next(), which may move on to another window; the timings belong to
                // the window that supplied this frame.
                const std::int64_t window = video.windowIndex();
                auto [image, frameNumber] = video.next(stop);
                const auto fitStarted = timing();
                const AVFrame* picture = nullptr;
                if (image) {
                    // picture points into image, which has to stay alive until appendVideo() below
                    // has returned.
                    picture = &image->render();
                } else {
                    // Made on first need and then reused for later frames without a picture.
                    if (!black) black = makeBlackFrame(width, height);
                    picture = black.get();
                }
                if (diagnostics) diagnostics->record(Stage::fit, window, fitStarted);
                const auto encodeStarted = timing();
                writer.appendVideo(*picture, frameNumber);
                if (diagnostics) diagnostics->record(Stage::encodeSubmit, window, encodeStarted);
                nextFrame = frameNumber + 1;
                progress.frameWritten(frameNumber);
            }
            if (!audio.done() && (video.done() || audioTime <= videoTime + kInterleaveSeconds)) {
                const std::int64_t window = audio.windowIndex();
                auto [samples, firstSample] = audio.next(stop);
                const auto submitStarted = timing();
                const int frames = static_cast<int>(samples.size() / kChannels);
                writer.appendAudio(samples.data(), frames, firstSample);
                if (diagnostics) diagnostics->record(Stage::audioSubmit, window, submitStarted);
                nextSample = firstSample + frames;
                // With a picture track the frames alone drive progress; reporting both would make
                // the value jump back and forth between two positions.
                if (!tracks.video) progress.chunkWritten(firstSample);
            }
        }
        const auto finishStarted = timing();
        // Kept inside the try, so a failure to finish also cancels the writer.
        writer.finish();
        if (diagnostics) diagnostics->record(Stage::finish, -1, finishStarted);
    } catch (...) {
        video.cancelSource();
        audio.cancelSource();
        writer.cancel();
        throw;
    }
    // Reached only after finish() has returned, so 1.0 is not reported for an abandoned file.
    progress.completed();
}

}  // namespace tovrin
