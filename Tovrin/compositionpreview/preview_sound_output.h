#pragma once
// Where a preview's sound goes, and the clock playback keeps to: the sound
// device through QAudioSink (48 kHz, 16-bit stereo; its processed time is
// the clock), or a null output that takes the sound at the pace of a steady
// clock, or of a virtual one that moves only when told (for tests and for
// machines without a sound device).
//
//   auto output = PreviewSoundOutput::makeDevice();    // or makeNull(true) for a virtual clock
//   output->start(&source);  ...  output->elapsedMicroseconds();
//
// Main thread.

#include <QIODevice>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace tovrin {

class PreviewSoundOutput : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kBytesPerFrame = kChannels * 2;

    // The default sound device.
    static std::unique_ptr<PreviewSoundOutput> makeDevice();
    // The sound device for a preview with sound while the system has one,
    // else a steady null output: without a device a QAudioSink never takes
    // the sound, and its clock would hold the preview at 0.
    static std::unique_ptr<PreviewSoundOutput> makeDefault(bool hasSound);
    // No device: the sound is read and dropped at the clock's pace.
    static std::unique_ptr<PreviewSoundOutput> makeNull(bool virtualClock);

    // Starts (or restarts) pulling from source, the clock at 0.
    virtual void start(QIODevice* source) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // Time played since start(), not counting suspensions.
    virtual std::int64_t elapsedMicroseconds() const = 0;
    // Moves a virtual clock on (and takes that much sound); false for
    // outputs with a clock of their own.
    virtual bool advance(std::int64_t microseconds);

signals:
    // The device stopped with an error (QAudio::Error's value).
    void failed(int error);
};

}  // namespace tovrin
