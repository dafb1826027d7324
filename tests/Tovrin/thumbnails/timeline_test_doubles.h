#pragma once
// Doubles of the timeline engine's seams: decoders whose decodes the test
// answers by hand (or never), and a clock the test moves.

#include "Tovrin/thumbnails/timeline_frame_decoding.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace tovrin::test {

struct ScriptedDecode {
    std::filesystem::path file;
    std::vector<double> times;
    std::stop_token stop;
    TimelineFrameDecoding::Completion done;
    bool answered = false;

    // Every time gets a frame of width (0: none).
    void answer(int width = 320) {
        std::vector<TimelineDecodedFrame> frames;
        for (const double t : times) {
            QImage frame;
            if (width > 0) {
                frame = QImage(width, width * 9 / 16, QImage::Format_RGB888);
                frame.fill(Qt::darkCyan);
            }
            frames.push_back({t, frame});
        }
        answered = true;
        done(std::move(frames));
    }
};

class ScriptedDecoders {
public:
    TimelineDecoderFactory factory() {
        return [this](const std::filesystem::path& file) { return std::make_shared<Decoder>(this, file); };
    }
    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_decodes.size();
    }
    std::shared_ptr<ScriptedDecode> at(std::size_t i) const {
        std::lock_guard lock(m_mutex);
        return m_decodes.at(i);
    }
    std::shared_ptr<ScriptedDecode> last() const {
        std::lock_guard lock(m_mutex);
        return m_decodes.back();
    }
    // Answers every decode not answered yet, with frames, until none is left.
    int answerAll(int width = 320) {
        int answered = 0;
        for (std::size_t i = 0; i < count(); ++i) {
            auto d = at(i);
            if (!d->answered) {
                d->answer(width);
                ++answered;
            }
        }
        return answered;
    }

private:
    class Decoder final : public TimelineFrameDecoding {
    public:
        Decoder(ScriptedDecoders* owner, std::filesystem::path file) : m_owner(owner), m_file(std::move(file)) {}
        void decode(std::vector<double> times, std::stop_token stop, Completion done) override {
            auto d = std::make_shared<ScriptedDecode>();
            d->file = m_file;
            d->times = std::move(times);
            d->stop = std::move(stop);
            d->done = std::move(done);
            std::lock_guard lock(m_owner->m_mutex);
            m_owner->m_decodes.push_back(d);
        }

    private:
        ScriptedDecoders* m_owner;
        std::filesystem::path m_file;
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<ScriptedDecode>> m_decodes;
};

class FakeEngineClock final : public TimelineEngineClock {
public:
    void after(std::chrono::milliseconds delay, std::stop_token stop, std::function<void()> fire) override {
        std::lock_guard lock(m_mutex);
        m_timers.push_back({m_now + delay, std::move(stop), std::move(fire)});
    }
    // Moves the clock on, firing what falls due in deadline order.
    void advance(std::chrono::milliseconds by) {
        std::unique_lock lock(m_mutex);
        const auto until = m_now + by;
        for (;;) {
            auto due = std::min_element(m_timers.begin(), m_timers.end(),
                                        [](const Timer& a, const Timer& b) { return a.deadline < b.deadline; });
            if (due == m_timers.end() || due->deadline > until) break;
            Timer timer = std::move(*due);
            m_timers.erase(due);
            m_now = timer.deadline;
            if (timer.stop.stop_requested()) continue;
            lock.unlock();
            timer.fire();
            lock.lock();
        }
        m_now = until;
    }

private:
    struct Timer {
        std::chrono::milliseconds deadline;
        std::stop_token stop;
        std::function<void()> fire;
    };
    std::mutex m_mutex;
    std::chrono::milliseconds m_now{0};
    std::vector<Timer> m_timers;
};

}  // namespace tovrin::test
