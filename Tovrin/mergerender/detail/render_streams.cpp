/*
 * Delivers a merge's output piece by piece: one picture per call from the video stream, one chunk
 * of samples per call from the audio stream. Both walk through their windows in order, open a
 * window's source on its first call, and number what they return by the window's placement. Files
 * and decoded stills come from SourceAssets, which can keep recent ones for windows that use the
 * same path again.
 */
#include "Tovrin/mergerender/detail/render_streams.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/mergerender/composition_image_source.h"

#include <algorithm>

namespace tovrin::detail {

using Stage = SequentialMergeRenderer::Diagnostics::Stage;
using Clock = SequentialMergeRenderer::Diagnostics::Clock;

namespace {

std::optional<Clock::time_point> startTiming(const SequentialMergeRenderer::Diagnostics* diagnostics) {
    return diagnostics ? std::optional(Clock::now()) : std::nullopt;
}

}  // namespace

SourceAssets::SourceAssets(bool reuse, AssetOpener opener, StillDecoder decoder)
    : m_reuse(reuse), m_opener(std::move(opener)), m_decoder(std::move(decoder)) {}

StillImage SourceAssets::decodeStill(const std::string& path, DisplaySize canvas) {
    // The decoder bounds the longer side, not the fit: for a 1920x1080 canvas a portrait still may
    // arrive 1920 pixels high, and fitting it to the canvas happens later.
    return CompositionImageSource::image(path, canvas.width, canvas.height);
}

// The list runs from least to most recently used. A hit moves to the back, so asking for A in [A,
// B] leaves [B, A], and B is the next to be evicted. If make throws, the list is unchanged.
template <typename T, typename Make>
T SourceAssets::recall(std::vector<std::pair<std::string, T>>& recent, const std::string& path, Make make) {
    if (!m_reuse) return make();
    const std::string key = standardizedPath(path);
    const auto hit = std::find_if(recent.begin(), recent.end(), [&](const auto& pair) { return pair.first == key; });
    if (hit != recent.end()) {
        std::rotate(hit, hit + 1, recent.end());
        return recent.back().second;
    }
    T made = make();
    if (recent.size() >= kKept) recent.erase(recent.begin());
    recent.emplace_back(key, made);
    return made;
}

std::shared_ptr<MediaSourceAsset> SourceAssets::asset(const Entry& entry) {
    return recall(m_recent, entry.mediaURL, [&] { return m_opener(entry.mediaURL); });
}

// The cached image keeps its fitted frame too, so a repeated still is not scaled again. The key
// holds the path but not the canvas, so with reuse on, one SourceAssets must serve a single canvas
// size. Orientation 1 is passed because the decoded pixels are already upright.
std::shared_ptr<CanvasImage> SourceAssets::stillImage(const Entry& entry, DisplaySize canvas) {
    return recall(m_recentImages, entry.mediaURL, [&] {
        return std::make_shared<CanvasImage>(stillImageFrame(m_decoder(entry.mediaURL, canvas)),
                                             std::make_shared<FrameFitter>(canvas, 1));
    });
}

std::pair<std::shared_ptr<CanvasImage>, std::int64_t> VideoStream::next(std::stop_token stop) {
    const Entry& window = m_windows[m_windowIndex];
    const FramePlacement& placement = m_placements[m_windowIndex];
    if (!m_sourceOpened) {
        m_sourceOpened = true;
        const auto started = startTiming(m_context.diagnostics);
        if (window.range) {
            auto asset = m_context.assets->asset(window);
            // A file without a video stream leaves m_source empty; its frames are still numbered,
            // but come with a null image.
            if (asset->videoStream() >= 0)
                m_source = std::make_unique<FrameSource>(std::move(asset), *window.range, m_context.canvas, m_context.diagnostics,
                                                         windowIndex());
        } else {
            m_still = m_context.assets->stillImage(window, m_context.canvas);
        }
        if (m_context.diagnostics) m_context.diagnostics->record(Stage::open, windowIndex(), started);
    }
    std::shared_ptr<CanvasImage> image = m_still;
    if (m_source) {
        // Time is computed from the frame count instead of being summed up, so rounding does not
        // build up: at 30 frames per second, frame 45 of a window starting at 2.0 is read at 3.5.
        auto shown = m_source->frame(window.range->start + static_cast<double>(m_frameInWindow) / SequentialMergeRenderer::kFramesPerSecond,
                                     *m_context.run, std::move(stop));
        if (!image) image = std::move(shown);
    }
    // Taken before the counter moves on or is reset for the next window. With firstFrame 100 and
    // frameCount 3, the calls return 100, 101 and 102, and the third one advances the window.
    const std::int64_t frameNumber = placement.firstFrame + m_frameInWindow;
    if (++m_frameInWindow >= placement.frameCount) {
        m_still.reset();
        m_frameInWindow = 0;
        nextWindow();
    }
    return {std::move(image), frameNumber};
}

std::pair<std::vector<std::int16_t>, std::int64_t> AudioStream::next(std::stop_token stop) {
    const Entry& window = m_windows[m_windowIndex];
    const FramePlacement& placement = m_placements[m_windowIndex];
    const std::int64_t index = windowIndex();
    if (!m_sourceOpened) {
        m_sourceOpened = true;
        const auto started = startTiming(m_context.diagnostics);
        if (window.range) {
            auto asset = m_context.assets->asset(window);
            if (asset->audioStream() >= 0) m_source = std::make_unique<MergeAudioSource>(std::move(asset), *window.range);
        }
        if (m_context.diagnostics) m_context.diagnostics->record(Stage::audioOpen, index, started);
    }
    const auto started = startTiming(m_context.diagnostics);
    // The last chunk is cut to the window: 10000 samples in chunks of 4096 are requested as 4096,
    // 4096 and 1808 when reads are full.
    const auto frames = static_cast<int>(
        std::min<std::int64_t>(placement.sampleCount - m_samplesInWindow, SequentialMergeRenderer::kChunkFrames));
    std::vector<std::int16_t> samples;
    if (m_source) {
        MergeAudioSource* source = m_source.get();
        (*m_context.run)(std::move(stop), [&] { samples = source->read(frames); });
    }
    if (m_context.diagnostics) m_context.diagnostics->record(Stage::audioRead, index, started);
    // Silence stands in when there is no source or its sound has run out, so the window still
    // fills its planned length. A short but non-empty read is passed on as it is.
    if (samples.empty()) samples.assign(static_cast<size_t>(frames) * SequentialMergeRenderer::kChannels, 0);
    const std::int64_t start = placement.firstSample + m_samplesInWindow;
    // Advances by what was delivered, not by what was asked for, so the chunk after a short read
    // starts right behind it. The vector counts single values, hence the division: 8192 stereo
    // values are 4096 sample frames.
    m_samplesInWindow += static_cast<std::int64_t>(samples.size() / SequentialMergeRenderer::kChannels);
    if (m_samplesInWindow >= placement.sampleCount) {
        m_samplesInWindow = 0;
        nextWindow();
    }
    return {std::move(samples), start};
}

}  // namespace tovrin::detail
