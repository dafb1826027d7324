#pragma once
// One installed preview: plays a playback plan from its decoder, sound to a
// PreviewSoundOutput (whose clock is the playback clock) and pictures as
// QVideoFrames into a QVideoSink, and stops at the preview's end. Whoever
// shows it drives it: play, pause, seek. A 33 ms timer moves it on; each
// step reports the time (ticked) and every picture put into the sink.
//
//   PreviewPlayback playback(plan, PreviewSoundOutput::makeNull(false));
//   playback.setVideoSink(&sink);
//   playback.play();
//
// Main thread. A read or decode failure, or a failed sound device, pauses
// and is announced once as playbackFailed ("FFmpeg" with FFmpeg's code, or
// "QtMultimedia" with the device's error).

#include "Tovrin/compositionpreview/preview_sound_output.h"
#include "Tovrin/mergerender/preview/preview_timeline.h"
#include "Tovrin/mergerender/sequential_merge_renderer.h"
#include "Tovrin/playback/player_item_diagnostics.h"

#include <QPointer>
#include <QTimer>
#include <QVideoSink>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tovrin {

class PreviewDecoder;

class PreviewPlayback : public PlayerItem {
    Q_OBJECT
public:
    static constexpr int kStepMilliseconds = 33;

    PreviewPlayback(PreviewPlaybackPlan plan, std::unique_ptr<PreviewSoundOutput> output,
                    SequentialMergeRenderer::BlockingRun run = {});
    ~PreviewPlayback() override;

    // Whether the plan carries any sound (else the clock is a steady one).
    static bool hasSound(const PreviewPlaybackPlan& plan);

    void setVideoSink(QVideoSink* sink);
    // On by default: the 33 ms timer runs step().
    void setSteppedByTimer(bool stepped);
    void play();
    void pause();
    void seek(double seconds);

    bool isPlaying() const { return m_playing; }
    double currentSeconds() const;
    double duration() const;
    const PreviewPlaybackPlan& plan() const;
    PreviewSoundOutput& soundOutput() { return *m_output; }

    // Waits, at most bound, until the picture and sound due at seconds have
    // been decoded (for a virtual clock that keeps to the decoder); true
    // when they have, or when decoding failed.
    bool waitForDecoding(double seconds, std::chrono::milliseconds bound);

    // What the timer runs: reads the clock, ends at the duration, puts the
    // picture due into the sink and reports the time.
    void step();

signals:
    void ticked(double seconds);
    // A picture went into the sink: the segment it came from, or -1 for black.
    void framePresented(qint64 frame, int segment);
    void playingChanged(bool playing);
    void reachedEnd();

private:
    class SoundDevice;
    void fail(const QString& domain, qint64 code);
    void present(std::int64_t frame);

    std::unique_ptr<PreviewDecoder> m_decoder;
    std::unique_ptr<PreviewSoundOutput> m_output;
    std::unique_ptr<SoundDevice> m_device;
    QPointer<QVideoSink> m_sink;
    QTimer m_timer;
    double m_base = 0;  // seconds at the last seek
    bool m_playing = false;
    bool m_failed = false;
    double m_ended = -1;  // the time held once the end is reached
    std::optional<std::int64_t> m_presentedFrame;
};

}  // namespace tovrin
