#pragma once
// The audio viewer model's player, opener and progress timer as a script
// drives them: opens wait until the script answers them (oldest first),
// players keep a position the script moves and log every call, the timer
// fires only when told. An end can be sent from the current player or from
// the one it replaced, as a callback queued before the swap would arrive.
//
//   test::ScriptedAudioBench bench;
//   AudioViewerState audio(bench.services());
//   audio.load(url);
//   bench.completeOpen(60);     // installs a 60 s player
//   bench.advance(1.5);         // the playing player moves on
//   bench.fireTimer();          // one progress tick, when the timer runs
//
// Main thread only.

#include "Tovrin/mediaviewers/audio_viewer_state.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin::test {

class ScriptedAudioBench;

class ScriptedAudioPlayer final : public AudioPlayer {
public:
    ScriptedAudioPlayer(ScriptedAudioBench& bench, std::string name, double duration)
        : m_bench(bench), m_name(std::move(name)), m_duration(duration) {}
    ~ScriptedAudioPlayer() override;

    double duration() const override { return m_duration; }
    double currentTime() const override { return m_time; }
    void setCurrentTime(double seconds) override {
        log("setCurrentTime " + number(seconds));
        m_time = seconds;
    }
    bool isPlaying() const override { return m_playing; }
    void play() override {
        log("play");
        m_playing = true;
    }
    void pause() override {
        log("pause");
        m_playing = false;
    }
    void stop() override {
        log("stop");
        m_playing = false;
    }
    void setRate(float rate) override {
        log("setRate " + number(rate));
        m_rate = rate;
    }
    void setVolume(float volume) override {
        log("setVolume " + number(volume));
        m_volume = volume;
    }
    void setFinishedHandler(std::function<void(AudioPlayer*)> handler) override {
        if (handler) m_queuedHandler = handler;
        m_handler = std::move(handler);
    }
    bool hasSoundOutput() const override { return m_soundOutput; }
    void setSoundOutputHandler(std::function<void(AudioPlayer*)> handler) override {
        if (handler) m_queuedSoundHandler = handler;
        m_soundHandler = std::move(handler);
    }

    // Plays on by seconds, stopping at the end (no end is reported: finish() does).
    void advance(double seconds) {
        if (!m_playing) return;
        m_time += seconds * m_rate;
        if (m_duration > 0 && m_time >= m_duration) {
            m_time = m_duration;
            m_playing = false;
        }
    }
    void moveTo(double seconds) { m_time = seconds; }
    // A length the player learns once it has opened (a stream's, read late).
    void setDuration(double seconds) { m_duration = seconds; }
    // A sound device gone or come, told through the handler installed now.
    void setSoundOutput(bool has) {
        m_soundOutput = has;
        if (m_soundHandler) m_soundHandler(this);
    }
    // The end, through the handler installed now.
    void finish() {
        m_playing = false;
        m_time = m_duration;
        if (m_handler) m_handler(this);
    }

    const std::string& name() const { return m_name; }
    float rate() const { return m_rate; }
    float volume() const { return m_volume; }

    static std::string number(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }

private:
    friend class ScriptedAudioBench;
    void log(const std::string& call);

    ScriptedAudioBench& m_bench;
    std::string m_name;
    double m_duration;
    double m_time = 0;
    bool m_playing = false;
    float m_rate = 1;
    float m_volume = 1;
    std::function<void(AudioPlayer*)> m_handler;
    // The last handler it was given: what a callback queued before the
    // model replaced this player still calls.
    std::function<void(AudioPlayer*)> m_queuedHandler;
    bool m_soundOutput = true;
    std::function<void(AudioPlayer*)> m_soundHandler;
    std::function<void(AudioPlayer*)> m_queuedSoundHandler;
};

class ScriptedAudioTimer final : public AudioProgressTimer {
public:
    explicit ScriptedAudioTimer(ScriptedAudioBench& bench) : m_bench(bench) {}
    void start(double intervalSeconds, std::function<void()> tick) override;
    void stop() override;
    bool isActive() const override { return static_cast<bool>(m_tick); }
    void fire() {
        if (auto tick = m_tick) tick();
    }

private:
    ScriptedAudioBench& m_bench;
    std::function<void()> m_tick;
};

class ScriptedAudioBench final {
public:
    class Opener final : public AudioPlayerOpener {
    public:
        explicit Opener(ScriptedAudioBench& bench) : m_bench(bench) {}
        void open(const QUrl& url, std::optional<double>, Done done) override {
            m_bench.calls.push_back("open " + url.fileName().toStdString());
            m_bench.m_pending.push_back({url, std::move(done)});
        }

    private:
        ScriptedAudioBench& m_bench;
    };

    AudioViewerState::Services services() {
        AudioViewerState::Services s;
        s.opener = m_opener;
        s.makeTimer = [this] {
            auto timer = std::make_unique<ScriptedAudioTimer>(*this);
            m_timer = timer.get();
            return timer;
        };
        s.reportFailure = [this](const TovrinFailure& failure) { reports.push_back(failure); };
        return s;
    }

    std::size_t pendingOpens() const { return m_pending.size(); }
    // Answers the oldest open with a player of that length (with a sound
    // device or without); false when none waits.
    bool completeOpen(double duration, bool soundOutput = true) {
        if (m_pending.empty()) return false;
        auto open = std::move(m_pending.front());
        m_pending.pop_front();
        auto player = std::make_unique<ScriptedAudioPlayer>(*this, open.url.fileName().toStdString(), duration);
        player->m_soundOutput = soundOutput;
        m_live.push_back(player.get());
        open.done({std::move(player), {}});
        return true;
    }
    bool failOpen(std::string domain = "FFmpeg", std::int64_t code = -1094995529) {
        if (m_pending.empty()) return false;
        auto open = std::move(m_pending.front());
        m_pending.pop_front();
        open.done({nullptr, {std::move(domain), code}});
        return true;
    }

    // The newest player still alive (the installed one once stale ones are dropped).
    ScriptedAudioPlayer* lastPlayer() const { return m_live.empty() ? nullptr : m_live.back(); }
    ScriptedAudioTimer* timer() const { return m_timer; }
    bool timerRunning() const { return m_timer && m_timer->isActive(); }
    // One tick, when the timer runs; whether one was delivered.
    bool fireTimer() {
        if (!timerRunning()) return false;
        ++ticksDelivered;
        m_timer->fire();
        return true;
    }
    // An end queued by the last player the model released, delivered now
    // with the handler it had; false when none was released.
    bool finishReleased() {
        if (!m_released.handler) return false;
        m_released.handler(m_released.player);
        return true;
    }
    // A change of sound device the last released player reported as it
    // went, delivered now; false when none was released.
    bool soundOutputChangedReleased() {
        if (!m_released.soundHandler) return false;
        m_released.soundHandler(m_released.player);
        return true;
    }

    std::vector<std::string> calls;
    std::vector<TovrinFailure> reports;
    int timerStarts = 0;
    int timerStops = 0;
    int ticksDelivered = 0;

private:
    friend class ScriptedAudioPlayer;
    friend class ScriptedAudioTimer;
    struct PendingOpen {
        QUrl url;
        AudioPlayerOpener::Done done;
    };
    struct Released {
        AudioPlayer* player = nullptr;  // identity only: never dereferenced
        std::function<void(AudioPlayer*)> handler;
        std::function<void(AudioPlayer*)> soundHandler;
    };

    void retire(ScriptedAudioPlayer* p) {
        std::erase(m_live, p);
        m_released = {p, p->m_queuedHandler, p->m_queuedSoundHandler};
        calls.push_back(p->name() + " released");
    }

    std::shared_ptr<Opener> m_opener = std::make_shared<Opener>(*this);
    std::deque<PendingOpen> m_pending;
    std::vector<ScriptedAudioPlayer*> m_live;
    ScriptedAudioTimer* m_timer = nullptr;
    Released m_released;
};

inline ScriptedAudioPlayer::~ScriptedAudioPlayer() { m_bench.retire(this); }
inline void ScriptedAudioPlayer::log(const std::string& call) { m_bench.calls.push_back(m_name + " " + call); }

inline void ScriptedAudioTimer::start(double intervalSeconds, std::function<void()> tick) {
    ++m_bench.timerStarts;
    m_bench.calls.push_back("timer start " + ScriptedAudioPlayer::number(intervalSeconds));
    m_tick = std::move(tick);
}
inline void ScriptedAudioTimer::stop() {
    if (!m_tick) return;
    ++m_bench.timerStops;
    m_bench.calls.push_back("timer stop");
    m_tick = nullptr;
}

}  // namespace tovrin::test
