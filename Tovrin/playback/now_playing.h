#pragma once
// What Now Playing is made of: the snapshot published to the desktop, the
// commands that come back from its media controls, the player a
// coordinator follows (NowPlayingSource) and the desktop side it publishes
// to (NowPlayingSystem).
//
//   NowPlayingSnapshot s{"Interview.mov", 120, 12.5, 1.0f, true, true};
//   system.publish(s);
//   system.setCommandHandler([](const NowPlayingCommand& c) { return route(c); }, 5);
//
// Plain values; the interfaces are used on the main thread only.

#include <functional>
#include <optional>
#include <string>

namespace tovrin {

struct NowPlayingSnapshot {
    std::string title;
    double duration = 0;  // seconds, finite and not negative
    double elapsed = 0;   // seconds, finite and not negative
    float rate = 0;       // 0 while paused
    bool isPlaying = false;
    bool isVideo = false;

    friend bool operator==(const NowPlayingSnapshot&, const NowPlayingSnapshot&) = default;
};

struct NowPlayingCommand {
    enum class Kind { play = 1, pause, togglePlayPause, skipForward, skipBackward, seek };

    Kind kind = Kind::play;
    double seekTarget = 0;  // seconds; only for seek

    static NowPlayingCommand seek(double seconds) { return {Kind::seek, seconds}; }
    friend bool operator==(const NowPlayingCommand&, const NowPlayingCommand&) = default;
};

// The player a coordinator follows. Title, play state, position, duration
// and rate should be observed properties (Property<T> of an
// ObservableObject): reading them inside a tracking scope is how the
// coordinator learns of their changes. The skip interval and the video
// flag are fixed per player type.
class NowPlayingSource {
public:
    virtual ~NowPlayingSource() = default;

    // Absent when nothing is loaded.
    virtual std::optional<std::string> nowPlayingTitle() const = 0;
    virtual bool isPlaying() const = 0;
    virtual double currentTime() const = 0;  // seconds
    virtual double duration() const = 0;     // seconds
    virtual float playbackRate() const = 0;  // while playing; 1 is normal speed
    virtual double skipInterval() const = 0; // seconds of one skip forward or back
    virtual bool isVideo() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void togglePlayPause() = 0;
    virtual void seek(double seconds) = 0;
};

// The desktop's Now Playing display and media controls.
class NowPlayingSystem {
public:
    // True when the command was handled; false when nothing can act on it.
    using CommandHandler = std::function<bool(const NowPlayingCommand&)>;

    virtual ~NowPlayingSystem() = default;

    // A snapshot replaces what is shown; none clears it.
    virtual void publish(const std::optional<NowPlayingSnapshot>& snapshot) = 0;
    // Replaces every command target; an empty handler removes them all.
    virtual void setCommandHandler(CommandHandler handler, double skipIntervalSeconds) = 0;
};

}  // namespace tovrin
