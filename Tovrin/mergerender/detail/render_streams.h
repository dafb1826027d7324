#pragma once
// The two producers behind a sequential render: the video stream turns the
// windows into one fitted picture per output frame, the audio stream into
// chunks of 16-bit stereo at 48 kHz. Each opens a window's source when it
// reaches it and closes it after the window's last frame or sample; the
// source assets let consecutive windows of one file share its opened file
// and its decoded still.

#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/mergerender/detail/frame_source.h"
#include "Tovrin/mergerender/merge_audio_source.h"
#include "Tovrin/mergerender/sequential_merge_renderer.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::detail {

using Entry = SequentialMergeRenderer::Entry;
using FramePlacement = MediaComposition::FramePlacement;

class SourceAssets {
public:
    using AssetOpener = std::function<std::shared_ptr<MediaSourceAsset>(const std::string& path)>;
    using StillDecoder = std::function<StillImage(const std::string& path, DisplaySize canvas)>;
    static constexpr std::size_t kKept = 2;

    // Without reuse every call opens or decodes afresh; with it the two most
    // recently used files (and stills) are kept, keyed by standardised path.
    explicit SourceAssets(bool reuse, AssetOpener opener = MediaSourceAsset::open, StillDecoder decoder = decodeStill);

    // Throws MediaReadError.
    std::shared_ptr<MediaSourceAsset> asset(const Entry& entry);
    // The still decoded for the canvas, fitted when first drawn. Throws
    // ClipExportFailure imageUnreadable or CompositionImageSource::Failure.
    std::shared_ptr<CanvasImage> stillImage(const Entry& entry, DisplaySize canvas);

    static StillImage decodeStill(const std::string& path, DisplaySize canvas);

private:
    template <typename T, typename Make>
    T recall(std::vector<std::pair<std::string, T>>& recent, const std::string& path, Make make);

    bool m_reuse;
    AssetOpener m_opener;
    StillDecoder m_decoder;
    std::vector<std::pair<std::string, std::shared_ptr<MediaSourceAsset>>> m_recent;  // oldest first
    std::vector<std::pair<std::string, std::shared_ptr<CanvasImage>>> m_recentImages;
};

// Where each pass's timings go.
struct StreamContext {
    SourceAssets* assets = nullptr;
    SequentialMergeRenderer::Diagnostics* diagnostics = nullptr;
    const SequentialMergeRenderer::BlockingRun* run = nullptr;
    DisplaySize canvas;
};

// What both passes share: the windows in order, the open source of the
// current one, and the move to the next window this pass has something of
// (frames for the picture, sample frames for the sound).
template <typename Source>
class WindowPass {
public:
    bool done() const { return m_windowIndex >= m_windows.size(); }
    std::int64_t windowIndex() const { return static_cast<std::int64_t>(m_windowIndex); }
    // Closes the window's source, if one is open.
    void cancelSource() {
        if (m_source) m_source->close();
        m_source.reset();
    }

protected:
    WindowPass(std::vector<Entry> windows, std::vector<FramePlacement> placements, StreamContext context, bool video)
        : m_windows(std::move(windows)), m_placements(std::move(placements)), m_context(context), m_video(video) {
        m_windowIndex = firstNonEmpty(0);
    }
    ~WindowPass() { cancelSource(); }
    WindowPass(const WindowPass&) = delete;
    WindowPass& operator=(const WindowPass&) = delete;

    void nextWindow() {
        cancelSource();
        m_sourceOpened = false;
        m_windowIndex = firstNonEmpty(m_windowIndex + 1);
    }

    std::vector<Entry> m_windows;
    std::vector<FramePlacement> m_placements;
    StreamContext m_context;
    std::size_t m_windowIndex = 0;
    std::unique_ptr<Source> m_source;
    bool m_sourceOpened = false;

private:
    // The first window at or after index whose count is not zero.
    std::size_t firstNonEmpty(std::size_t index) const {
        while (index < m_placements.size() &&
               (m_video ? m_placements[index].frameCount : m_placements[index].sampleCount) <= 0)
            ++index;
        return index;
    }

    bool m_video;
};

class VideoStream : public WindowPass<FrameSource> {
public:
    VideoStream(std::vector<Entry> windows, std::vector<FramePlacement> placements, StreamContext context)
        : WindowPass(std::move(windows), std::move(placements), context, true) {}

    // The next output frame: its image (none: black) and frame number.
    // Called only while not done.
    std::pair<std::shared_ptr<CanvasImage>, std::int64_t> next(std::stop_token stop);

private:
    std::int64_t m_frameInWindow = 0;
    std::shared_ptr<CanvasImage> m_still;
};

class AudioStream : public WindowPass<MergeAudioSource> {
public:
    AudioStream(std::vector<Entry> windows, std::vector<FramePlacement> placements, StreamContext context)
        : WindowPass(std::move(windows), std::move(placements), context, false) {}

    // The next chunk of at most kChunkFrames sample frames, interleaved
    // stereo, and its first output sample frame. Called only while not done.
    std::pair<std::vector<std::int16_t>, std::int64_t> next(std::stop_token stop);

private:
    std::int64_t m_samplesInWindow = 0;
};

}  // namespace tovrin::detail
