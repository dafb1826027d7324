/*
 * Turns a window of a video file into the picture due at a given source time. frame() runs read()
 * under the mutex, read() advances the current picture, and nextPicture() pulls decoded frames and
 * trims them to the window. Pictures wait unscaled until render() is called, so skipped ones cost
 * decoding but no fitting. Requests are meant to come in rising time order, as reading does not go
 * back.
 */
#include "Tovrin/mergerender/detail/frame_source.h"

#include "Tovrin/mergerender/merge_render_errors.h"

namespace tovrin::detail {

using Stage = SequentialMergeRenderer::Diagnostics::Stage;

const AVFrame& CanvasImage::render() {
    if (!m_fitted) m_fitted = m_fitter->fit(*m_picture);
    return *m_fitted;
}

FrameSource::FrameSource(std::shared_ptr<MediaSourceAsset> asset, ClipRange window, DisplaySize canvas,
                         SequentialMergeRenderer::Diagnostics* diagnostics, std::int64_t windowIndex)
    : m_time(window), m_diagnostics(diagnostics), m_windowIndex(windowIndex) {
    // The transform and the stream index are read before asset is moved into the decoder.
    const auto [a, b, c, d] = asset->videoTransform();
    m_fitter = std::make_shared<FrameFitter>(canvas, SequentialMergeRenderer::orientation(a, b, c, d));
    const int stream = asset->videoStream();
    m_decoder = std::make_unique<StreamDecoder>(std::move(asset), stream);
    m_decoder->seek(m_time.startSeconds());
}

double FrameSource::seconds(const AVFrame& frame) const {
    return static_cast<double>(StreamDecoder::presentationTime(&frame)) * av_q2d(m_decoder->stream()->time_base);
}

SharedFrame FrameSource::nextPicture() {
    const AVRational timeBase = m_decoder->stream()->time_base;
    // A shared copy of the decoder's frame with a timestamp to go by.
    auto keep = [&](AVFrame* decoded) {
        // The clone holds its own reference to the picture data, so it stays valid when the
        // decoder moves on to its next frame.
        AVFrame* copy = av_frame_clone(decoded);
        if (!copy) throw MediaReadError("out of memory");
        // A frame without a timestamp takes the previous frame's time, or 0 if it is the first.
        if (StreamDecoder::presentationTime(copy) == AV_NOPTS_VALUE) copy->best_effort_timestamp = m_lastTime;
        m_lastTime = StreamDecoder::presentationTime(copy);
        return shareFrame(copy);
    };
    if (!m_started) {
        m_started = true;
        // Seeking can land before the window, so earlier pictures are read and dropped. For a
        // start of 2.00 and pictures at 1.96, 2.00 and 2.04, held goes from 1.96 to 2.00, 2.04
        // becomes the lookahead, and 2.00 is returned.
        SharedFrame held;
        while (AVFrame* decoded = m_decoder->next()) {
            SharedFrame picture = keep(decoded);
            const std::int64_t time = StreamDecoder::presentationTime(picture.get());
            if (!m_time.beforeEnd(time, timeBase)) break;
            if (m_time.atOrBeforeStart(time, timeBase)) {
                held = std::move(picture);
                continue;
            }
            if (!held) return picture;
            m_lookahead = std::move(picture);
            break;
        }
        return held;
    }
    if (m_lookahead) return std::exchange(m_lookahead, nullptr);
    AVFrame* decoded = m_decoder->next();
    if (!decoded) return nullptr;
    SharedFrame picture = keep(decoded);
    if (!m_time.beforeEnd(StreamDecoder::presentationTime(picture.get()), timeBase)) return nullptr;
    return picture;
}

void FrameSource::read(double t) {
    const double limit = t + 0.0005;
    while (!m_finished) {
        if (!m_pending) {
            m_pending = nextPicture();
            if (!m_pending) {
                m_finished = true;
                break;
            }
        }
        // With t = 1.00 the limit is 1.0005: a pending picture at 1.00 becomes current, and one at
        // 1.04 stays pending for a later call. Without a current picture the pending one is taken
        // even if it is late.
        if (m_current && limit < seconds(*m_pending)) break;
        const double shown = seconds(*m_pending);
        m_current = std::make_shared<CanvasImage>(std::exchange(m_pending, nullptr), m_fitter);
        if (limit < shown) break;
    }
}

std::shared_ptr<CanvasImage> FrameSource::frame(double t, const SequentialMergeRenderer::BlockingRun& run, std::stop_token stop) {
    const auto started = m_diagnostics ? std::optional(SequentialMergeRenderer::Diagnostics::Clock::now()) : std::nullopt;
    bool first = false;
    {
        // This lock must end before run is called: the work locks the same non-recursive mutex and
        // would otherwise deadlock.
        std::lock_guard lock(m_mutex);
        first = std::exchange(m_firstRead, false);
    }
    std::shared_ptr<CanvasImage> image;
    try {
        run(std::move(stop), [&] {
            std::lock_guard lock(m_mutex);
            read(t);
            image = m_current;
        });
    } catch (...) {
        if (m_diagnostics) m_diagnostics->record(first ? Stage::decodeToStart : Stage::decodeInRange, m_windowIndex, started);
        throw;
    }
    if (m_diagnostics) m_diagnostics->record(first ? Stage::decodeToStart : Stage::decodeInRange, m_windowIndex, started);
    return image;
}

void FrameSource::close() {
    std::lock_guard lock(m_mutex);
    // Keeps read() away from the decoder released below. The current picture stays, so a later
    // frame() still returns it.
    m_finished = true;
    m_pending.reset();
    m_lookahead.reset();
    m_decoder.reset();
}

}  // namespace tovrin::detail
