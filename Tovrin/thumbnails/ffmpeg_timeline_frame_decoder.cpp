// The timeline's frame decoder on Visual Search's opened-video decode, and
// the steady timer of the engine's waits.

#include "Tovrin/thumbnails/timeline_frame_decoding.h"

#include "Tovrin/thumbnails/timeline_thumbnail_disk_cache.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tovrin {
namespace {

// Decodes lists of times on a launcher thread, with an opening that carries over from one list to
// the next.
class FfmpegTimelineFrameDecoder final : public TimelineFrameDecoding {
public:
    explicit FfmpegTimelineFrameDecoder(std::filesystem::path file) : m_file(std::move(file)) {}

    void decode(std::vector<double> times, std::stop_token stop, Completion done) override {
        // One thread per role; a decode cut short by its limit ends by itself
        // (the stop reaches FFmpeg's interrupt callback) before the next starts.
        m_thread.launch("timeline-frames", [this, times = std::move(times), stop, done = std::move(done)](
                                               std::stop_token closing) {
            // Joins the caller's stop and the launcher's closing into one token. It is declared
            // before both callbacks because they refer to it and must be destroyed first.
            std::stop_source either;
            const std::stop_callback byCaller(stop, [&either] { either.request_stop(); });
            const std::stop_callback byClosing(closing, [&either] { either.request_stop(); });
            done(run(times, either.get_token()));
        });
    }

private:
    // Returns one result for each time, in the given order. A failed time, or one reached after a
    // stop, keeps its place with an empty frame.
    std::vector<TimelineDecodedFrame> run(const std::vector<double>& times, const std::stop_token& stop) {
        const QSize maximum(TimelineThumbnailDiskCache::kMaximumFrameWidth, 1 << 14);  // the height follows
        std::vector<TimelineDecodedFrame> frames;
        for (const double at : times) {
            TimelineDecodedFrame result{at, {}};
            if (!stop.stop_requested()) {
                try {
                    if (!m_opened) m_opened = FfmpegOpenedVideoFile::open(m_file, stop);
                    result.frame = m_opened->frame(at > 0 ? at : 0, maximum, stop).image;
                } catch (...) {
                    // For times 1, 2, 3 with a failure at 2, the second result is empty and 3 is
                    // decoded from a new opening.
                    m_opened.reset();  // it may be left anywhere: opened again for the next
                }
            }
            frames.push_back(std::move(result));
        }
        return frames;
    }

    std::filesystem::path m_file;
    std::unique_ptr<FfmpegOpenedVideoFile> m_opened;  // on the decoding thread only
    // Declared last, so it is destroyed first, while the path and the opening its task uses still
    // exist.
    TaskLauncher m_thread{1};
};

// Runs delayed callbacks on one thread, from a map sorted by due time.
class SteadyDelayTimer final : public DelayTimer {
public:
    SteadyDelayTimer() : m_thread([this] { loop(); }) {}
    ~SteadyDelayTimer() override {
        {
            // Set under the mutex, so the loop cannot miss it between testing the flag and
            // starting to wait.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // Callbacks not yet due are dropped without being fired.
        m_thread.join();
    }

    // A stop does not wake the timer; it is checked when the delay ends, and the callback is then
    // skipped. Equal due times fire in the order they were added.
    void sleep(std::chrono::milliseconds delay, std::stop_token stop, std::function<void()> fire) override {
        {
            std::lock_guard lock(m_mutex);
            m_timers.emplace(std::chrono::steady_clock::now() + delay, Timer{std::move(stop), std::move(fire)});
        }
        // Wakes the loop to look at the earliest timer again: a 50 ms delay may arrive while it
        // waits for a 500 ms one.
        m_wake.notify_all();
    }

private:
    struct Timer {
        std::stop_token stop;
        std::function<void()> fire;
    };

    void loop() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_timers.empty()) {
                // Both waits return to the loop's head, so a spurious wake-up only repeats the
                // checks.
                m_wake.wait(lock);
                continue;
            }
            const auto due = m_timers.begin()->first;
            if (std::chrono::steady_clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            {
                // Moved out and erased before unlocking, because other threads may change the map
                // during the callback. The callback itself may call sleep without deadlock.
                Timer timer = std::move(m_timers.begin()->second);
                m_timers.erase(m_timers.begin());
                // Fired and let go unlocked: what it holds may take a while to go.
                lock.unlock();
                if (!timer.stop.stop_requested()) timer.fire();
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, Timer> m_timers;
    bool m_stopping = false;
    // Declared last, since the loop starts at once and uses the members above.
    std::thread m_thread;
};

}  // namespace

std::shared_ptr<DelayTimer> makeSteadyTimelineDelayTimer() {
    // All callers share this one timer and its thread.
    static const auto timer = std::make_shared<SteadyDelayTimer>();
    return timer;
}

std::shared_ptr<TimelineFrameDecoding> makeFfmpegTimelineFrameDecoder(const std::filesystem::path& file) {
    return std::make_shared<FfmpegTimelineFrameDecoder>(file);
}

}  // namespace tovrin
