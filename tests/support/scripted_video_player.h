#pragma once
// A video player the test drives by hand, and a fake clock for the waits of
// the video viewer model: the player records every call with its arguments
// and delivers item status, ticks, seek completions, asset loads and the end
// of the item only when told; the clock fires the timers it made when it is
// advanced past their delay.
//
//   FakeClock clock;
//   auto player = std::make_unique<ScriptedVideoPlayer>();
//   ScriptedVideoPlayer& p = *player;
//   services.player = std::move(player);
//   services.loadingIndicatorTimer = clock.delays();
//   ... state.load(item); p.makeReady(); p.completeSeeks(true); clock.advance(0.5);
//
// Main thread only. Used by the tests and by tovrin-dev video sim.

#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/mediaviewers/video_player.h"
#include "tests/support/fake_delay_timer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::test {

// One fake clock for every wait of a viewer: the delay timer of its loading
// indicator, the progress store's write timer and the open timeline's clock.
class FakeClock {
public:
    // The store's debounced write as a sleep of the clock's delay timer.
    class WriteTimer final : public VideoPlaybackProgressStore::WriteTimer {
    public:
        explicit WriteTimer(std::shared_ptr<FakeDelayTimer> delays) : m_delays(std::move(delays)) {}
        ~WriteTimer() override { m_wait.request_stop(); }
        void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
            m_wait.request_stop();
            m_wait = std::stop_source();
            m_delays->sleep(delay, m_wait.get_token(), std::move(fire));
        }
        void cancel() override { m_wait.request_stop(); }

    private:
        std::shared_ptr<FakeDelayTimer> m_delays;
        std::stop_source m_wait;
    };

    const std::shared_ptr<FakeDelayTimer>& delays() const { return m_delays; }
    std::unique_ptr<WriteTimer> makeWriteTimer() { return std::make_unique<WriteTimer>(m_delays); }

    // Moves the clock on by whole milliseconds, firing what falls due.
    void advance(double seconds) {
        const auto step = std::chrono::milliseconds(std::llround(seconds * 1000));
        m_now += step;
        m_delays->advance(step);
    }
    std::chrono::nanoseconds now() const { return m_now; }

private:
    std::shared_ptr<FakeDelayTimer> m_delays = std::make_shared<FakeDelayTimer>();
    std::chrono::nanoseconds m_now{0};
};

class ScriptedPlayerItem final : public PlayerItem {
public:
    explicit ScriptedPlayerItem(std::shared_ptr<VideoSourceAsset> asset) : m_asset(std::move(asset)) {}
    const std::shared_ptr<VideoSourceAsset>& asset() const { return m_asset; }
    void ready() { markReady(); }
    void fail(const QString& domain, qint64 code) { markFailed(Error{domain, code}); }
    void failToEnd(const QString& domain, qint64 code) { emit playbackFailed(domain, code); }

private:
    std::shared_ptr<VideoSourceAsset> m_asset;
};

class ScriptedVideoPlayer final : public VideoPlayer {
public:
    ScriptedPlayerItem* setSource(std::shared_ptr<VideoSourceAsset> asset) override {
        call("setSource", asset ? asset->url().string() : "none");
        interruptSeeks();
        m_current = nullptr;
        m_time = 0;
        m_duration = NAN;
        m_presentationSize.reset();
        m_playing = false;
        if (!asset) return nullptr;
        m_items.push_back(std::make_unique<ScriptedPlayerItem>(std::move(asset)));
        m_current = m_items.back().get();
        m_duration = m_nextItemDuration;
        m_presentationSize = m_nextItemPresentationSize;
        return m_current;
    }
    PlayerItem* currentItem() const override { return m_current; }
    ScriptedPlayerItem* scriptedItem() const { return m_current; }

    void play(float rate) override {
        call("play", number(rate));
        m_playing = true;
        emit timeControlChanged(m_current);
    }
    void pause() override {
        call("pause");
        if (std::exchange(m_playing, false)) emit timeControlChanged(m_current);
    }
    void setRate(float rate) override { call("setRate", number(rate)); }
    void seek(double seconds, bool exact, std::function<void(bool)> completion) override {
        call(exact ? "seekExact" : "seek", number(seconds));
        interruptSeeks();
        m_time = seconds;
        if (completion) m_seeks.push_back(std::move(completion));
    }
    void step(int frames) override {
        call("step", std::to_string(frames));
        m_time = std::max(0.0, m_time + frames / 30.0);
    }
    void setVolume(float volume) override { call("setVolume", number(volume)); }
    void setMuted(bool muted) override { call("setMuted", muted ? "true" : "false"); }

    double currentTime() const override { return m_current ? m_time : NAN; }
    double itemDuration() const override { return m_current ? m_duration : NAN; }
    std::optional<PixelSize> itemPresentationSize() const override {
        return m_current ? m_presentationSize : std::nullopt;
    }
    bool isTimeControlPlaying() const override { return m_current && m_playing; }

    void loadDuration(const std::shared_ptr<VideoSourceAsset>&, std::function<void(std::optional<double>)> done) override {
        call("loadDuration");
        m_durationLoads.push_back(std::move(done));
    }
    void loadVideoTrack(const std::shared_ptr<VideoSourceAsset>&,
                        std::function<void(std::optional<VideoTrackGeometry>)> done) override {
        call("loadVideoTrack");
        m_trackLoads.push_back(std::move(done));
    }

    // What the next item knows when it is made.
    void setNextItemFacts(double duration, std::optional<PixelSize> presentationSize) {
        m_nextItemDuration = duration;
        m_nextItemPresentationSize = presentationSize;
    }
    // The current item learns its duration (NAN: unknown).
    void setItemDuration(double seconds) { m_duration = seconds; }

    void makeReady() {
        if (m_current) m_current->ready();
    }
    void fail(const QString& domain, qint64 code) {
        if (m_current) m_current->fail(domain, code);
    }
    void failToEnd(const QString& domain, qint64 code) {
        if (m_current) m_current->failToEnd(domain, code);
    }
    void deliverTick(double seconds) {
        if (!m_current) return;
        m_time = seconds;
        emit tick(m_current, seconds);
    }
    void end() {
        if (!m_current) return;
        m_playing = false;
        emit timeControlChanged(m_current);
        emit itemEnded(m_current);
    }
    // Completes the oldest waiting seek.
    bool completeSeek(bool finished) {
        if (m_seeks.empty()) return false;
        auto completion = std::move(m_seeks.front());
        m_seeks.pop_front();
        completion(finished);
        return true;
    }
    // Completes every waiting duration load (none: the load failed).
    void completeDurationLoads(std::optional<double> seconds) {
        for (auto& done : std::exchange(m_durationLoads, {})) done(seconds);
    }
    void completeTrackLoads(std::optional<VideoTrackGeometry> track) {
        for (auto& done : std::exchange(m_trackLoads, {})) done(track);
    }

    void completeOldestTrackLoad(std::optional<VideoTrackGeometry> track) {
        if (m_trackLoads.empty()) return;
        auto done = std::move(m_trackLoads.front());
        m_trackLoads.erase(m_trackLoads.begin());
        done(track);
    }

    std::size_t waitingSeeks() const { return m_seeks.size(); }
    std::size_t waitingDurationLoads() const { return m_durationLoads.size(); }
    std::size_t waitingTrackLoads() const { return m_trackLoads.size(); }

    // Every call so far as "name" or "name(argument)".
    const std::vector<std::string>& calls() const { return m_calls; }
    std::vector<std::string> takeCalls() { return std::exchange(m_calls, {}); }

private:
    static std::string number(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    void call(const std::string& name, const std::string& argument = {}) {
        m_calls.push_back(argument.empty() ? name : name + "(" + argument + ")");
    }
    // A seek under way is interrupted by a later one, as the real players do.
    void interruptSeeks() {
        for (auto& completion : std::exchange(m_seeks, {})) completion(false);
    }

    std::vector<std::unique_ptr<ScriptedPlayerItem>> m_items;  // kept, so late signals of old items stay safe
    ScriptedPlayerItem* m_current = nullptr;
    double m_time = 0;
    double m_duration = NAN;
    std::optional<PixelSize> m_presentationSize;
    double m_nextItemDuration = NAN;
    std::optional<PixelSize> m_nextItemPresentationSize;
    bool m_playing = false;
    std::deque<std::function<void(bool)>> m_seeks;
    std::vector<std::function<void(std::optional<double>)>> m_durationLoads;
    std::vector<std::function<void(std::optional<VideoTrackGeometry>)>> m_trackLoads;
    std::vector<std::string> m_calls;
};

// Runs what the model queued for later on this thread.
inline void settle() {
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, 0);
}

}  // namespace tovrin::test
