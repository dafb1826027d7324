#pragma once
// The pictures of one timed window of a file and the image the output shows
// at each of its source times.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/mergerender/detail/stream_decoder.h"
#include "Tovrin/mergerender/detail/window_time.h"
#include "Tovrin/mergerender/frame_fit.h"
#include "Tovrin/mergerender/merge_render_diagnostics.h"
#include "Tovrin/mergerender/sequential_merge_renderer.h"

#include <memory>
#include <mutex>
#include <stop_token>

namespace tovrin::detail {

// A picture as the streams hand it on: decoded, fitted only when first drawn
// (and then kept), so that pictures decoded on the way to a window's start,
// or passed over, are never scaled.
class CanvasImage {
public:
    CanvasImage(SharedFrame picture, std::shared_ptr<FrameFitter> fitter)
        : m_picture(std::move(picture)), m_fitter(std::move(fitter)) {}
    // The fitted frame. Throws MediaWriteError.
    const AVFrame& render();

private:
    SharedFrame m_picture;
    std::shared_ptr<FrameFitter> m_fitter;
    SharedFrame m_fitted;
};

class FrameSource {
public:
    // Opens the asset's video track for window, turned by its transform.
    // Throws MediaReadError.
    FrameSource(std::shared_ptr<MediaSourceAsset> asset, ClipRange window, DisplaySize canvas,
                SequentialMergeRenderer::Diagnostics* diagnostics, std::int64_t windowIndex);

    // The image shown at source time t: a picture stays until the next one's
    // time is reached (within half a millisecond); the first is whatever the
    // window's reading delivers first; after the last, the last repeats.
    // None before anything was decoded. The read runs through run.
    std::shared_ptr<CanvasImage> frame(double t, const SequentialMergeRenderer::BlockingRun& run, std::stop_token stop);

    // Stops reading and lets go of the file; waits for a read in progress.
    void close();

private:
    // What reading the window delivers, one picture at a time: from the last
    // picture at or before its start (or the first picture) to the last one
    // before its end. None at the end.
    SharedFrame nextPicture();
    double seconds(const AVFrame& frame) const;
    void read(double t);

    std::mutex m_mutex;
    // Everything below is guarded by m_mutex.
    std::unique_ptr<StreamDecoder> m_decoder;
    WindowTime m_time;
    std::shared_ptr<FrameFitter> m_fitter;
    SequentialMergeRenderer::Diagnostics* m_diagnostics;
    std::int64_t m_windowIndex;
    bool m_firstRead = true;
    std::shared_ptr<CanvasImage> m_current;
    SharedFrame m_pending;
    bool m_finished = false;
    bool m_started = false;
    SharedFrame m_lookahead;
    std::int64_t m_lastTime = 0;
};

}  // namespace tovrin::detail
