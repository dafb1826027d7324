/*
 * Gives the tests both ends of the coordinator. Reads on the source come from Property members,
 * except for the skip interval and the video flag, and its commands write those same members back.
 * A test therefore changes a property, lets runPostedEvents deliver the tracking refresh, and then
 * inspects what the system stored in published.
 */
#pragma once
// A player the test drives (observed properties, recorded commands) and a
// Now Playing system that records what it is told, for the coordinator
// and MPRIS tests.

#include "Tovrin/observation/property.h"
#include "Tovrin/playback/now_playing.h"

#include "tests/support/event_wait.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

class FakeNowPlayingSource final : public ObservableObject, public NowPlayingSource {
public:
    enum Key : PropertyId { titleKey = 1, playingKey, timeKey, durationKey, rateKey };

    explicit FakeNowPlayingSource(std::optional<std::string> title = "Interview", double skip = 5, bool video = true)
        : m_skip(skip), m_video(video) {
        m_title.set(std::move(title));
    }

    std::optional<std::string> nowPlayingTitle() const override { return m_title.get(); }
    bool isPlaying() const override { return m_playing.get(); }
    double currentTime() const override { return m_time.get(); }
    double duration() const override { return m_duration.get(); }
    float playbackRate() const override { return m_rate.get(); }
    double skipInterval() const override { return m_skip; }
    // Read from a plain member, so changing m_video notifies nobody, unlike a change to a
    // Property.
    bool isVideo() const override { return m_video; }

    void play() override {
        calls.push_back("play");
        m_playing.set(true);
    }
    void pause() override {
        calls.push_back("pause");
        m_playing.set(false);
    }
    void togglePlayPause() override {
        calls.push_back("toggle");
        m_playing.set(!m_playing.get());
    }
    void seek(double seconds) override {
        // std::to_string prints six decimals, so seek(8) is recorded as "seek 8.000000".
        calls.push_back("seek " + std::to_string(seconds));
        // Stored without clamping: a seek to 63 stays 63 although the default duration is 60.
        m_time.set(seconds);
    }

    Property<std::optional<std::string>> m_title{*this, titleKey};
    Property<bool> m_playing{*this, playingKey, false};
    Property<double> m_time{*this, timeKey, 0.0};
    Property<double> m_duration{*this, durationKey, 60.0};
    Property<float> m_rate{*this, rateKey, 1.0f};
    double m_skip;
    bool m_video;
    std::vector<std::string> calls;
};

class RecordingNowPlayingSystem final : public NowPlayingSystem {
public:
    // An empty optional, which clears the display, is kept as an entry too, so the size counts
    // clears as well as snapshots.
    void publish(const std::optional<NowPlayingSnapshot>& snapshot) override { published.push_back(snapshot); }
    void setCommandHandler(CommandHandler h, double interval) override {
        handler = std::move(h);
        skipInterval = interval;
        ++handlerChanges;
    }

    std::vector<std::optional<NowPlayingSnapshot>> published;
    CommandHandler handler;
    // Negative until the first setCommandHandler call, so it can't pass for a real interval.
    double skipInterval = -1;
    int handlerChanges = 0;
};

// A clock the test moves.
struct ManualClock {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    void advance(double seconds) { now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)); }
    std::function<std::chrono::steady_clock::time_point()> function() {
        // Captures this, so later advances are seen, but the clock must outlive the function and
        // stay in place.
        return [this] { return now; };
    }
};

// Runs the events already posted (and those they post), without waiting.
inline void runPostedEvents() {
    // Returns from a pass once nothing is pending; the repeats give follow-up events their turn.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tovrin::test
