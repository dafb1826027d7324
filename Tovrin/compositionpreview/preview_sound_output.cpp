/*
 * Provides the clock a preview plays by, either from the default audio device or from an output
 * that reads the sound and discards it. Both count their elapsed time from start() and hold it
 * while suspended, which lets a player add it to the position it last sought. NullOutput measures
 * time with a steady timer, or through advance() when virtual, and drain() reads as much sound as
 * that time calls for.
 */
#include "Tovrin/compositionpreview/preview_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>

#include <vector>

namespace tovrin {
namespace {

QAudioFormat previewFormat() {
    QAudioFormat format;
    format.setSampleRate(PreviewSoundOutput::kSampleRate);
    format.setChannelCount(PreviewSoundOutput::kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

class DeviceOutput final : public PreviewSoundOutput {
public:
    DeviceOutput() : m_sink(QMediaDevices::defaultAudioOutput(), previewFormat()) {
        connect(&m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            // An ordinary stop() ends in the same state, so the error tells a failure apart.
            if (state == QAudio::StoppedState && m_sink.error() != QAudio::NoError) emit failed(int(m_sink.error()));
        });
    }
    void start(QIODevice* source) override {
        // Stopped first so that a second start(), as on a seek, begins anew with the processed
        // time back at 0.
        m_sink.stop();
        m_sink.start(source);
    }
    void suspend() override { m_sink.suspend(); }
    void resume() override { m_sink.resume(); }
    void stop() override { m_sink.stop(); }
    std::int64_t elapsedMicroseconds() const override { return m_sink.processedUSecs(); }

private:
    QAudioSink m_sink;
};

// Takes the sound as the clock moves, so that the source is read the way
// a device would read it.
class NullOutput final : public PreviewSoundOutput {
public:
    explicit NullOutput(bool virtualClock) : m_virtual(virtualClock) {
        m_pump.setInterval(10);
        connect(&m_pump, &QTimer::timeout, this, [this] { drain(); });
    }
    void start(QIODevice* source) override {
        m_source = source;
        m_before = 0;
        m_virtualTime = 0;
        m_taken = 0;
        m_running = true;
        m_steady.restart();
        if (!m_virtual) m_pump.start();
    }
    void suspend() override {
        if (!m_running) return;
        // This and the next line must run while m_running is still true: after that
        // elapsedMicroseconds() leaves out the stretch since the last resume.
        drain();
        m_before = elapsedMicroseconds();
        m_running = false;
        m_pump.stop();
    }
    void resume() override {
        if (m_running || !m_source) return;
        m_running = true;
        m_steady.restart();
        if (!m_virtual) m_pump.start();
    }
    void stop() override {
        m_pump.stop();
        m_running = false;
        m_source = nullptr;
    }
    std::int64_t elapsedMicroseconds() const override {
        if (m_virtual) return m_virtualTime;
        // A run of 300 ms, a pause and a run of 200 ms give 300,000 + 200,000 microseconds.
        return m_before + (m_running ? m_steady.nsecsElapsed() / 1000 : 0);
    }
    // A suspended virtual clock accepts the call but does not move; false means the clock runs on
    // real time.
    bool advance(std::int64_t microseconds) override {
        if (!m_virtual) return false;
        if (m_running) {
            m_virtualTime += microseconds;
            drain();
        }
        return true;
    }

private:
    void drain() {
        if (!m_source) return;
        // Divided before the bytes are multiplied in, so the result is whole frames: at a rate of
        // 48,000, 10,030 microseconds would give 481 frames.
        const std::int64_t due = elapsedMicroseconds() * kSampleRate / 1'000'000 * kBytesPerFrame;
        std::vector<char> scratch;
        while (m_taken < due) {
            scratch.resize(std::size_t(std::min<std::int64_t>(due - m_taken, 64 * 1024)));
            const qint64 got = m_source->read(scratch.data(), qint64(scratch.size()));
            // m_taken keeps its value, so the next drain asks for the shortfall again.
            if (got <= 0) break;
            m_taken += got;
        }
    }

    bool m_virtual;
    QIODevice* m_source = nullptr;
    QTimer m_pump;
    QElapsedTimer m_steady;
    std::int64_t m_before = 0;
    std::int64_t m_virtualTime = 0;
    std::int64_t m_taken = 0;
    bool m_running = false;
};

}  // namespace

bool PreviewSoundOutput::advance(std::int64_t) {
    return false;
}

std::unique_ptr<PreviewSoundOutput> PreviewSoundOutput::makeDevice() {
    return std::make_unique<DeviceOutput>();
}

std::unique_ptr<PreviewSoundOutput> PreviewSoundOutput::makeDefault(bool hasSound) {
    if (hasSound && !QMediaDevices::audioOutputs().isEmpty()) return makeDevice();
    return makeNull(false);
}

std::unique_ptr<PreviewSoundOutput> PreviewSoundOutput::makeNull(bool virtualClock) {
    return std::make_unique<NullOutput>(virtualClock);
}

}  // namespace tovrin
