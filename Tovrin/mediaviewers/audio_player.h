#pragma once
// The player of one audio file as the audio viewer model drives it, the
// opener that makes one for a file, and the repeating timer the model reads
// the position by. The Qt Multimedia adapter (qt_multimedia_audio_player.h),
// the held player below and the tests' scripted fakes implement them;
// times are seconds.
//
//   opener.open(url, item.durationSeconds, [](AudioPlayerOpenResult r) { ... });
//   player->setFinishedHandler([](AudioPlayer* who) { ... });   // who: the player that ended
//
// Main thread only; callbacks arrive on the main thread, possibly before
// open() returns.

#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Known once the player exists; finite and not negative.
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Silences the player for good; called before it is released, since a
    // backend player can keep sounding until it is destroyed.
    virtual void stop() = 0;
    virtual void setRate(float rate) = 0;
    virtual void setVolume(float volume) = 0;
    // Run once each time the player plays to its end, with itself.
    virtual void setFinishedHandler(std::function<void(AudioPlayer*)> handler) = 0;
    // Whether it sounds through a device; without one it plays silently at
    // the same pace. Players that never sound have nothing to tell.
    virtual bool hasSoundOutput() const { return true; }
    // Run with itself each time hasSoundOutput() changes.
    virtual void setSoundOutputHandler(std::function<void(AudioPlayer*)>) {}
};

struct AudioPlayerError {
    std::string domain;
    std::int64_t code = 0;
};

// A player, or why none could be made.
struct AudioPlayerOpenResult {
    std::unique_ptr<AudioPlayer> player;
    AudioPlayerError error;
};

class AudioPlayerOpener {
public:
    using Done = std::function<void(AudioPlayerOpenResult)>;
    virtual ~AudioPlayerOpener() = default;
    // done runs once on the main thread, unless the opener is destroyed
    // first. durationHint is what the listing knows, if anything.
    virtual void open(const QUrl& url, std::optional<double> durationHint, Done done) = 0;
};

// Starts ticking every interval while started; stop() ends it.
class AudioProgressTimer {
public:
    virtual ~AudioProgressTimer() = default;
    virtual void start(double intervalSeconds, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// A QTimer on the main thread's event loop.
std::unique_ptr<AudioProgressTimer> makeQtAudioProgressTimer();

// Players that keep a position and a play state without sounding, made at
// once with the listing's length (0 when it is unknown). The model uses
// them when it is given no opener (the automation runs, state tests).
std::shared_ptr<AudioPlayerOpener> makeHeldAudioPlayerOpener();

}  // namespace tovrin
