/*
 * Runs a preview by letting the sound output set the time and having pictures follow it. The
 * output pulls samples from the decoder through SoundDevice, while step() turns the output's
 * elapsed time into a position, presents the picture due there and reports the time. seek() brings
 * decoder, device, output and base time to the same point, and both the constructor and a replay
 * after the end go through it. m_ended freezes the time at the end until the next seek, and
 * m_failed bars further play for good.
 */
#include "Tovrin/compositionpreview/preview_playback.h"

#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/preview/preview_decoder.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovrin {

// The decoder's sound as the output pulls it; silence while the decoder is
// behind, nothing after the end.
class PreviewPlayback::SoundDevice final : public QIODevice {
public:
    explicit SoundDevice(PreviewDecoder& decoder) : m_decoder(decoder) { open(QIODevice::ReadOnly); }
    // Must match the position the decoder was sent to, as remaining() counts from here to the
    // decoder's last sample.
    void reset(std::int64_t firstSample) { m_position = firstSample; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return remaining() * PreviewSoundOutput::kBytesPerFrame + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const std::int64_t frames = std::min<std::int64_t>(maxSize / PreviewSoundOutput::kBytesPerFrame, remaining());
        if (frames <= 0) return 0;
        m_decoder.readSoundOrSilence(reinterpret_cast<std::int16_t*>(data), std::size_t(frames));
        // Silence counts as played too, so a slow decoder does not shift the end of the sound.
        m_position += frames;
        return frames * PreviewSoundOutput::kBytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::int64_t remaining() const { return std::max<std::int64_t>(0, m_decoder.sampleCount() - m_position); }

    PreviewDecoder& m_decoder;
    std::int64_t m_position = 0;
};

bool PreviewPlayback::hasSound(const PreviewPlaybackPlan& plan) {
    return std::any_of(plan.windows.begin(), plan.windows.end(), [](const auto& w) { return w.hasAudio; });
}

PreviewPlayback::PreviewPlayback(PreviewPlaybackPlan plan, std::unique_ptr<PreviewSoundOutput> output,
                                 SequentialMergeRenderer::BlockingRun run)
    : m_decoder(std::make_unique<PreviewDecoder>(std::move(plan), std::move(run))), m_output(std::move(output)) {
    m_device = std::make_unique<SoundDevice>(*m_decoder);
    connect(m_output.get(), &PreviewSoundOutput::failed, this, [this](int error) { fail("QtMultimedia", error); });
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &PreviewPlayback::step);
    // Sends the decoder to 0 and leaves the output suspended, since m_playing is still false.
    seek(0);
    m_timer.start();
}

PreviewPlayback::~PreviewPlayback() {
    m_timer.stop();
    // m_device is destroyed before m_output, so the output has to let go of it here.
    m_output->stop();
}

const PreviewPlaybackPlan& PreviewPlayback::plan() const {
    return m_decoder->plan();
}

double PreviewPlayback::duration() const {
    return PreviewTime::seconds(m_decoder->plan().duration);
}

double PreviewPlayback::currentSeconds() const {
    if (m_ended >= 0) return m_ended;
    // Elapsed time restarts at each seek: after seek(4) and 1,500,000 microseconds the time is
    // 5.5, or 5 if the preview lasts 5 seconds.
    return std::min(duration(), m_base + double(m_output->elapsedMicroseconds()) / 1e6);
}

void PreviewPlayback::setVideoSink(QVideoSink* sink) {
    m_sink = sink;
    // Forgotten so that the next step offers the current picture to the new sink, even while
    // paused.
    m_presentedFrame.reset();
}

void PreviewPlayback::setSteppedByTimer(bool stepped) {
    if (stepped)
        m_timer.start();
    else
        m_timer.stop();
}

void PreviewPlayback::play() {
    if (m_playing || m_failed) return;
    if (m_ended >= 0) seek(0);
    m_playing = true;
    m_output->resume();
    emit playingChanged(true);
}

void PreviewPlayback::pause() {
    if (!m_playing) return;
    m_output->suspend();
    m_playing = false;
    emit playingChanged(false);
}

void PreviewPlayback::seek(double seconds) {
    const double target = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration());
    m_base = target;
    m_ended = -1;
    // present() refuses frames at or before the last one shown, so without this a backward seek
    // would keep the old picture.
    m_presentedFrame.reset();
    m_decoder->seek(target);
    m_device->reset(PreviewTime::ticks(target) * PreviewDecoder::kSamplesPerTick);
    // Comes after the decoder and device are positioned, as starting may read from the device at
    // once.
    m_output->start(m_device.get());
    if (!m_playing) m_output->suspend();
}

bool PreviewPlayback::waitForDecoding(double seconds, std::chrono::milliseconds bound) {
    const double t = std::clamp(seconds, 0.0, duration());
    bool done = true;
    if (m_decoder->plan().showsPictures) {
        // The small addend keeps a product such as 28.999999999999996 from falling to frame 28,
        // and the cap keeps the exact end on the last frame.
        const auto frame = std::min<std::int64_t>(std::int64_t(std::floor(t * PreviewDecoder::kFramesPerSecond + 1e-9)),
                                                  std::max<std::int64_t>(0, m_decoder->frameCount() - 1));
        done = m_decoder->waitForPicture(frame, bound);
    }
    const auto sample = std::min(PreviewTime::ticks(t) * PreviewDecoder::kSamplesPerTick, m_decoder->sampleCount());
    done = m_decoder->waitForSound(sample, bound) && done;
    return done || m_decoder->failure();
}

void PreviewPlayback::step() {
    if (auto failure = m_decoder->failure(); failure && !m_failed) {
        qint64 code = 0;
        try {
            std::rethrow_exception(failure);
        } catch (const MediaReadError& e) {
            code = e.code();
        } catch (...) {
        }
        fail("FFmpeg", code);
    }
    double now = currentSeconds();
    // True for one step per arrival at the end, also when a seek lands there while paused; m_ended
    // then blocks it until the next seek.
    const bool ends = m_ended < 0 && now >= duration();
    if (ends) {
        now = duration();
        m_ended = now;
        if (m_playing) {
            m_output->suspend();
            m_playing = false;
            emit playingChanged(false);
        }
    }
    if (m_decoder->plan().showsPictures) {
        const std::int64_t last = std::max<std::int64_t>(0, m_decoder->frameCount() - 1);
        present(std::min<std::int64_t>(std::int64_t(std::floor(now * PreviewDecoder::kFramesPerSecond + 1e-9)), last));
    }
    emit ticked(now);
    if (ends) emit reachedEnd();
}

void PreviewPlayback::present(std::int64_t frame) {
    if (m_presentedFrame == frame) return;
    const auto picture = m_decoder->picture(frame);
    if (!picture || !picture->image || (m_presentedFrame && picture->frame <= *m_presentedFrame)) return;
    m_presentedFrame = picture->frame;
    const AVFrame& image = *picture->image;
    if (m_sink) {
        QVideoFrame out(QVideoFrameFormat(QSize(image.width, image.height), QVideoFrameFormat::Format_YUV420P));
        if (out.map(QVideoFrame::WriteOnly)) {
            for (int plane = 0; plane < 3; ++plane) {
                // Chroma planes of 4:2:0 have half the rows, rounded up: 405 rows of luma go with
                // 203 of chroma.
                const int rows = plane == 0 ? image.height : (image.height + 1) / 2;
                // Row lengths may differ through padding, so the shorter one bounds the copy; the
                // absolute value is taken because FFmpeg allows a negative linesize for bottom-up
                // images.
                const int bytes = std::min(out.bytesPerLine(plane), std::abs(image.linesize[plane]));
                for (int row = 0; row < rows; ++row)
                    std::memcpy(out.bits(plane) + row * out.bytesPerLine(plane),
                                image.data[plane] + row * image.linesize[plane], std::size_t(bytes));
            }
            out.unmap();
        }
        out.setStartTime(picture->frame * 1'000'000 / PreviewDecoder::kFramesPerSecond);
        m_sink->setVideoFrame(out);
    }
    emit framePresented(picture->frame, picture->segment ? int(*picture->segment) : -1);
}

void PreviewPlayback::fail(const QString& domain, qint64 code) {
    if (m_failed) return;
    // Set before pause(), so a playingChanged listener that calls play() is refused.
    m_failed = true;
    pause();
    emit playbackFailed(domain, code);
}

}  // namespace tovrin
