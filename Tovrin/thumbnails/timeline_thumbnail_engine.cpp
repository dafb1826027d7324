/*
 * Answers hover requests for single frames and, between them, fills the disk cache with the rest
 * of the timeline. The public methods hand their work to one serial executor, and Core's state,
 * apart from two atomic counts, is touched there, so it has no locks. A hover goes from thumbnail
 * through the disk to the gate and a decode; a warming run goes through warmStep and decodeChunk
 * to finishRun. Both decode through race, whose answers come back to the executor. Sessions are
 * replaced, not emptied: late callbacks still hold the old one and check isCurrent before they
 * touch shared results.
 */
#include "Tovrin/thumbnails/timeline_thumbnail_engine.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/thumbnails/timeline_decode_gate.h"
#include "Tovrin/thumbnails/timeline_thumbnail_disk_cache.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <vector>

namespace tovrin {
namespace {

const Logger& timelineLog() {
    static const Logger log(kAppLogSubsystem, "TimelineThumbnails");
    return log;
}
const Signposter& timelineSignposts() {
    static const Signposter signposts(kAppLogSubsystem, "TimelineThumbnails");
    return signposts;
}

}  // namespace

// Held by shared pointer because timers and decoders answer from their own threads and may outlast
// the engine; they keep it weakly, so a late answer finds nothing and is dropped.
struct TimelineThumbnailEngine::Core : std::enable_shared_from_this<Core> {
    // One warming run: its cancellation and its place in the order.
    struct WarmingRun {
        std::stop_source cancel;
        std::vector<std::int64_t> order;
        // Counts the buckets of order already taken. It steps past a chunk before that chunk is
        // decoded, so a run does not go back to a failed bucket.
        std::size_t offset = 0;
        bool completed = true;
        WarmingReport report;
    };

    struct Session {
        std::string id;
        std::filesystem::path url;
        std::optional<std::string> fingerprint;
        std::shared_ptr<TimelineFrameDecoding> foreground;
        std::shared_ptr<TimelineFrameDecoding> background;
        TimelineDecodeGate gate;
        double duration = 0;
        double trackWidth = 0;
        std::int64_t bucketCount = 0;
        // Set from the start of a run until finishRun, and a cancelled run stays here until then.
        // This keeps a session to one run at a time.
        std::shared_ptr<WarmingRun> backgroundTask;
        // The bucket count the last full run covered. While it equals bucketCount no run starts;
        // prepare and pauseEnded empty it to ask for another.
        std::optional<std::int64_t> completedBackgroundBucketCount;
        // A run that reached its end with failures may be tried once more
        // after the next pause ends.
        bool retryPending = false;
        bool retried = false;
        struct Hover {
            std::stop_source cancel;
            std::vector<Answer> answers;
        };
        std::map<std::string, std::shared_ptr<Hover>> inFlight;
    };

    // A decode raced against its limit; whichever comes first settles it.
    struct Race {
        bool settled = false;
        std::stop_source stop;       // the decoder's
        std::stop_source timerStop;  // drops the limit's timer
    };

    explicit Core(Options o)
        : options(std::move(o)),
          clock(options.clock ? options.clock : makeSteadyTimelineDelayTimer()),
          disk(options.disableDiskCache ? std::nullopt
                                        : TimelineThumbnailDiskCache::makeCacheDirectory(options.cachesFolder)) {}

    Options options;
    std::shared_ptr<DelayTimer> clock;
    TimelineThumbnailDiskCache disk;
    SerialExecutor executor{"timeline-thumbnails"};
    std::shared_ptr<Session> session;
    bool warmingAllowed = true;
    bool pressureBlocked = false;
    std::stop_source pressureResume;
    Statistics counters;
    bool closed = false;
    std::atomic<std::uint64_t> posted{0};
    std::atomic<std::uint64_t> ran{0};  // the engine is gone: nothing more runs, nobody more is answered

    // Runs work on the executor while the core lives.
    void post(std::function<void(Core&)> work) {
        // Counted before it is queued, and in ran only after it has run. Work that posts more work
        // therefore raises posted first, and drain cannot see equal counts while something waits.
        posted.fetch_add(1);
        executor.post([weak = weak_from_this(), work = std::move(work)] {
            if (const auto core = weak.lock()) {
                if (!core->closed) work(*core);
                core->ran.fetch_add(1);
            }
        });
    }
    static void postTo(const std::weak_ptr<Core>& weak, std::function<void(Core&)> work) {
        if (const auto core = weak.lock()) core->post(std::move(work));
    }

    bool isCurrent(const Session& s) const { return session && session->id == s.id; }

    std::string keyOf(const Session& s, std::int64_t index, std::int64_t count) const {
        return TimelineThumbnailDiskCache::cacheKey(s.fingerprint, s.id, s.duration, index, count);
    }

    // Decodes times on decoder within limit; settle runs on the executor once.
    void race(const std::shared_ptr<TimelineFrameDecoding>& decoder, std::vector<double> times, std::stop_token cancel,
              std::chrono::milliseconds limit, std::function<void(Core&, std::vector<TimelineDecodedFrame>)> settle) {
        auto state = std::make_shared<Race>();
        // Passes the caller's cancellation on to the decoder, at once if it was requested before.
        // It does not settle the race: that still waits for the decoder's answer or the limit.
        // finish owns the link, so it lasts as long as the decoder holds its completion.
        auto link = std::make_shared<std::stop_callback<std::function<void()>>>(
            cancel, std::function<void()>([stop = state->stop]() mutable { stop.request_stop(); }));
        const std::weak_ptr<Core> weak = weak_from_this();
        // The timer holds the race weakly: a timer stopped early lingers in
        // the clock until its deadline and must not keep the session alive.
        using Finish = std::function<void(Core&, std::vector<TimelineDecodedFrame>, bool)>;
        auto finish = std::make_shared<Finish>([state, link, settle](Core& core, std::vector<TimelineDecodedFrame> frames,
                                                                     bool timedOut) {
            // Both outcomes arrive on the executor, so a plain flag is enough. After a timeout the
            // decoder's late answer ends here and its frames are dropped.
            if (state->settled) return;
            state->settled = true;
            state->timerStop.request_stop();
            if (timedOut) {
                state->stop.request_stop();  // the decoder ends by itself
                ++core.counters.decodeTimeouts;
            }
            settle(core, std::move(frames));
        });
        // The timeout's answer has the decoder's shape, one entry per time with a null frame, so
        // settle needs no second path. It is built before times is moved away below.
        std::vector<TimelineDecodedFrame> none;
        for (const double t : times) none.push_back({t, {}});
        clock->sleep(limit, state->timerStop.get_token(), [weak, racing = std::weak_ptr<Finish>(finish), none] {
            if (const auto f = racing.lock()) postTo(weak, [f, none](Core& core) { (*f)(core, none, true); });
        });
        decoder->decode(std::move(times), state->stop.get_token(), [weak, finish](std::vector<TimelineDecodedFrame> frames) {
            postTo(weak, [finish, frames = std::move(frames)](Core& core) mutable { (*finish)(core, std::move(frames), false); });
        });
    }

    // --- sessions

    void prepare(const std::filesystem::path& url, double duration, double trackWidth) {
        // Rejected values leave the current session untouched, which is why thumbnail checks the
        // URL afterwards.
        if (!isPositiveFinite(duration) || !(trackWidth > 0) || !std::isfinite(trackWidth)) return;
        const std::int64_t n = bucketCount(duration, trackWidth);
        if (session && session->url == url) {
            Session& s = *session;
            if (n == s.bucketCount) {
                const double old = s.duration;
                s.duration = duration;
                s.trackWidth = trackWidth;
                // A duration that drifts by up to 0.01 s, such as 60.000 to 60.008, keeps the run
                // going. From 60.0 to 60.5 warming starts over even with the same bucket count,
                // because the duration is part of the keys and bucket times.
                if (std::fabs(old - duration) <= 0.01) {
                    startBackgroundWarmingIfNeeded(session);
                    return;
                }
            } else {
                s.duration = duration;
                s.trackWidth = trackWidth;
                s.bucketCount = n;
            }
            // The cancelled run stays in backgroundTask, so the start below does nothing while it
            // is unfinished; finishRun then starts the new one with the new values.
            if (s.backgroundTask) s.backgroundTask->cancel.request_stop();
            s.completedBackgroundBucketCount.reset();
            s.retryPending = false;
            s.retried = false;
            startBackgroundWarmingIfNeeded(session);
            return;
        }
        closeSession();
        auto s = std::make_shared<Session>();
        s->id = Uuid::random().string();
        s->url = url;
        s->fingerprint = TimelineThumbnailDiskCache::fingerprint(url);
        s->foreground = options.makeDecoder(url);
        s->background = options.makeDecoder(url);
        s->duration = duration;
        s->trackWidth = trackWidth;
        s->bucketCount = n;
        session = s;
        ++counters.sessionsMade;
        startBackgroundWarmingIfNeeded(s);
    }

    // Only asks the work to stop. While the engine lives, hovers under way are still answered,
    // with nothing, when their decode settles or the gate reaches them.
    void closeSession() {
        if (!session) return;
        if (session->backgroundTask) session->backgroundTask->cancel.request_stop();
        for (auto& [key, hover] : session->inFlight) hover->cancel.request_stop();
        session.reset();
    }

    void clearDiskCache() {
        // Closed first, so that a decode still running fails isCurrent and cannot write its frame
        // into the emptied folder.
        closeSession();
        disk.clear();
    }

    // --- hovers

    void thumbnail(const TimelineThumbnailRequest& request, Answer answer) {
        if (CloudPlaceholder::isPlaceholder(request.url)) return answer(std::nullopt);
        prepare(request.url, request.duration, request.trackWidth);
        if (!session || session->url != request.url || request.bucketCount < 1) return answer(std::nullopt);
        const std::shared_ptr<Session> s = session;
        const std::string key = keyOf(*s, request.bucketIndex, request.bucketCount);
        // The same bucket asked for again while its frame is coming shares that decode: three
        // requests give one decode and three answers.
        if (const auto joined = s->inFlight.find(key); joined != s->inFlight.end()) {
            joined->second->answers.push_back(std::move(answer));
            return;
        }
        // The decoder is the hover's.
        if (s->backgroundTask) s->backgroundTask->cancel.request_stop();
        auto hover = std::make_shared<Session::Hover>();
        hover->answers.push_back(std::move(answer));
        // Entered before the work starts, because a disk hit calls the completion inside
        // generateForegroundFrame, and that erases the entry.
        s->inFlight.emplace(key, hover);
        generateForegroundFrame(s, request.bucketIndex, key, request.bucketTime, hover->cancel.get_token(),
                                [s, key, hover](Core& core, std::optional<TimelineThumbnailDelivery> delivery) {
                                    if (core.isCurrent(*s)) {
                                        s->inFlight.erase(key);
                                        core.startBackgroundWarmingIfNeeded(s);
                                    }
                                    for (const Answer& a : hover->answers) a(delivery);
                                });
    }

    void generateForegroundFrame(const std::shared_ptr<Session>& s, std::int64_t index, const std::string& key,
                                 double time, std::stop_token cancel,
                                 std::function<void(Core&, std::optional<TimelineThumbnailDelivery>)> done) {
        if (!isCurrent(*s)) return done(*this, std::nullopt);
        // Tried before the gate, so a stored frame is delivered even while a chunk is being
        // decoded.
        if (std::optional<QImage> stored = disk.load(key)) {
            timelineLog().write(LogLevel::debug, "timeline thumbnail disk hit");
            return done(*this, TimelineThumbnailDelivery{std::move(*stored), index, key,
                                                         TimelineThumbnailDelivery::Source::disk});
        }
        s->gate.acquire(false, [this, s, index, key, time, cancel, done] {
            // The session may have been closed during the wait. The gate has been granted all the
            // same and must be released on this path too, or the waiters behind it would never
            // run.
            if (cancel.stop_requested()) {
                s->gate.release();
                return done(*this, std::nullopt);
            }
            ++counters.foregroundDecodes;
            auto interval = std::make_shared<SignpostIntervalState>(timelineSignposts().beginInterval("Foreground Frame"));
            race(s->foreground, {time}, cancel, options.hoverLimit,
                 [s, index, key, done, interval](Core& core, std::vector<TimelineDecodedFrame> frames) {
                     timelineSignposts().endInterval("Foreground Frame", *interval);
                     s->gate.release();
                     QImage frame = frames.empty() ? QImage() : std::move(frames.front().frame);
                     if (frame.isNull() || !core.isCurrent(*s)) return done(core, std::nullopt);
                     core.disk.store(frame, key);
                     timelineLog().write(LogLevel::debug, "timeline thumbnail generated");
                     done(core, TimelineThumbnailDelivery{std::move(frame), index, key,
                                                          TimelineThumbnailDelivery::Source::decoded});
                 });
        });
    }

    // --- warming

    void startBackgroundWarmingIfNeeded(const std::shared_ptr<Session>& s) {
        if (!warmingAllowed || pressureBlocked || !isCurrent(*s) || s->backgroundTask || s->bucketCount < 1) return;
        if (s->completedBackgroundBucketCount == s->bucketCount) return;
        auto run = std::make_shared<WarmingRun>();
        run->order = warmingOrder(s->bucketCount);
        run->report.bucketCount = s->bucketCount;
        s->backgroundTask = run;
        ++counters.warmingRunsStarted;
        // Posted, not called, so the caller finishes first. A thumbnail request that has just made
        // the session can then cancel this run before its first chunk.
        post([s, run](Core& core) { core.warmStep(s, run); });
    }

    // The end of a pause (permission given back, pressure over): a run that
    // failed buckets gets its one retry.
    void pauseEnded() {
        if (!session) return;
        if (session->retryPending) {
            // retried is set before the run starts, so failing again brings no further retry until
            // prepare clears it. Frames already on disk are skipped, which leaves the retry the
            // missing ones.
            session->retryPending = false;
            session->retried = true;
            session->completedBackgroundBucketCount.reset();
        }
        startBackgroundWarmingIfNeeded(session);
    }

    // Walks the order from offset, passing over chunks already on disk in one go, and stops at the
    // first that needs a decode. decodeChunk posts the next step, so the loop continues across
    // calls.
    void warmStep(const std::shared_ptr<Session>& s, const std::shared_ptr<WarmingRun>& run) {
        if (!isCurrent(*s)) return;  // a replaced session's run leaves everything as it is
        // The count can be read afresh at each step, because prepare cancels the run when it
        // changes and the check below ends the loop before a key is made.
        const std::int64_t n = s->bucketCount;
        while (run->offset < run->order.size()) {
            if (run->cancel.stop_requested() || !warmingAllowed || pressureBlocked) {
                run->completed = false;
                break;
            }
            const std::size_t end = std::min(run->offset + kChunkSize, run->order.size());
            std::vector<std::pair<double, std::string>> pending;
            for (std::size_t i = run->offset; i < end; ++i) {
                const std::int64_t b = run->order[i];
                std::string key = keyOf(*s, b, n);
                if (disk.contains(key)) {
                    ++run->report.skipped;
                    ++counters.warmingSkipped;
                    continue;
                }
                pending.emplace_back(bucketTime(b, n, s->duration), std::move(key));
            }
            run->offset = end;
            if (pending.empty()) continue;
            // decode requires ascending times, whatever order the buckets were taken in; each key
            // travels with its time.
            std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            s->gate.acquire(true, [this, s, run, pending] { decodeChunk(s, run, pending); });
            return;
        }
        finishRun(s, run);
    }

    void decodeChunk(const std::shared_ptr<Session>& s, const std::shared_ptr<WarmingRun>& run,
                     const std::vector<std::pair<double, std::string>>& pending) {
        if (run->cancel.stop_requested()) {
            // A cancelled run that gets the gate leaves at once.
            s->gate.release();
            run->completed = false;
            if (isCurrent(*s)) finishRun(s, run);
            return;
        }
        ++counters.backgroundChunks;
        auto interval = std::make_shared<SignpostIntervalState>(timelineSignposts().beginInterval("Background Chunk"));
        std::vector<double> times;
        for (const auto& p : pending) times.push_back(p.first);
        // The limit covers the whole chunk, so it grows with the frames asked for: three pending
        // frames get three times chunkFrameLimit.
        const auto limit = options.chunkFrameLimit * std::int64_t(times.size());
        race(s->background, times, run->cancel.get_token(), limit,
             [s, run, pending, interval](Core& core, std::vector<TimelineDecodedFrame> frames) {
                 timelineSignposts().endInterval("Background Chunk", *interval);
                 // Given back before any return below; a hover that waited starts here, ahead of
                 // the next chunk.
                 s->gate.release();
                 if (!core.isCurrent(*s)) return;  // collected frames are dropped
                 // A cancelled chunk stores nothing, even frames that arrived in time; a later run
                 // decodes them again if they are still missing.
                 if (run->cancel.stop_requested()) {
                     run->completed = false;
                     return core.finishRun(s, run);
                 }
                 // Frames are matched by the exact time that was asked for, so the decoder has to
                 // hand it back unchanged. The flags let two buckets with an equal time, say 2.5
                 // twice, each take a frame of their own.
                 std::vector<bool> used(pending.size(), false);
                 int stored = 0;
                 for (TimelineDecodedFrame& f : frames) {
                     if (f.frame.isNull()) continue;
                     for (std::size_t i = 0; i < pending.size(); ++i) {
                         if (used[i] || pending[i].first != f.requestedSeconds) continue;
                         used[i] = true;
                         core.disk.store(f.frame, pending[i].second);
                         ++stored;
                         break;
                     }
                 }
                 run->report.stored += stored;
                 // What did not come counts as failed: 8 pending and 5 frames give 3, and a
                 // timeout fails all 8.
                 run->report.failed += int(pending.size()) - stored;
                 core.counters.warmingStored += stored;
                 core.counters.warmingFailed += int(pending.size()) - stored;
                 // Lets waiting work (a hover) run before the next chunk.
                 core.post([s, run](Core& c) { c.warmStep(s, run); });
             });
    }

    void finishRun(const std::shared_ptr<Session>& s, const std::shared_ptr<WarmingRun>& run) {
        if (!isCurrent(*s) || s->backgroundTask != run) return;
        s->backgroundTask.reset();
        run->report.completed = run->completed;
        if (options.warmingEnded) options.warmingEnded(run->report);
        // Trimmed at the end of each run, cancelled ones included; stores in between can take the
        // folder over the limit for a while.
        disk.trim();
        if (run->completed) {
            // Reaching the end with failed buckets counts as done for now;
            // those buckets get one more run after the next pause.
            s->completedBackgroundBucketCount = s->bucketCount;
            if (run->report.failed > 0 && disk.folder() && !s->retried) s->retryPending = true;
        } else {
            // A run cut short by a hover or a new size goes again from the first bucket, skipping
            // what is stored. While a pause holds, this does nothing and pauseEnded starts it
            // later.
            startBackgroundWarmingIfNeeded(s);
        }
    }

    void setWarmingAllowed(bool allowed) {
        const bool was = warmingAllowed;
        warmingAllowed = allowed;
        if (!session) return;
        if (allowed) {
            // Only the step from forbidden to allowed ends a pause and may spend the retry; a
            // repeated true merely makes sure a run is going if one is needed.
            if (!was) return pauseEnded();
            startBackgroundWarmingIfNeeded(session);
        } else if (session->backgroundTask) {
            session->backgroundTask->cancel.request_stop();
        }
    }

    void pauseForMemoryPressure() {
        pressureBlocked = true;
        // A new signal restarts the wait: with a 30 s pause, signals at 0 s and 20 s resume
        // warming at 50 s, because the first timer's token is stopped.
        pressureResume.request_stop();
        pressureResume = std::stop_source();
        if (session && session->backgroundTask) session->backgroundTask->cancel.request_stop();
        const std::weak_ptr<Core> weak = weak_from_this();
        const std::stop_token token = pressureResume.get_token();
        clock->sleep(options.pressurePause, token, [weak, token] {
            postTo(weak, [token](Core& core) {
                // The timer may have fired and queued this just before a newer pause stopped its
                // token; without this second look the old timer would end the new pause.
                if (token.stop_requested()) return;
                core.pressureBlocked = false;
                core.pauseEnded();
            });
        });
    }

    Statistics statistics() const {
        Statistics st = counters;
        st.hasSession = bool(session);
        if (session) {
            st.bucketCount = session->bucketCount;
            st.duration = session->duration;
            st.warming = bool(session->backgroundTask);
            st.completedBucketCount = session->completedBackgroundBucketCount;
            st.inFlight = int(session->inFlight.size());
        }
        st.pressureBlocked = pressureBlocked;
        st.warmingAllowed = warmingAllowed;
        st.cacheDirectory = disk.folder();
        return st;
    }
};

TimelineThumbnailEngine::TimelineThumbnailEngine() : TimelineThumbnailEngine(Options{}) {}

TimelineThumbnailEngine::TimelineThumbnailEngine(Options options) : m_core(std::make_shared<Core>(std::move(options))) {}

TimelineThumbnailEngine::~TimelineThumbnailEngine() {
    // From another thread, this waits until the session is closed, so no answer starts afterwards.
    // When the last owner lets go inside an answer, this already is the executor's thread, and
    // waiting for itself would never end.
    if (!m_core->executor.isCurrent()) {
        m_core->executor.submit([core = m_core.get()] {
            core->closeSession();
            core->pressureResume.request_stop();
            core->closed = true;
        }).wait();
    }
}

void TimelineThumbnailEngine::prepare(std::filesystem::path url, double duration, double trackWidth) {
    m_core->post([url = std::move(url), duration, trackWidth](Core& c) { c.prepare(url, duration, trackWidth); });
}

void TimelineThumbnailEngine::setWarmingAllowed(bool allowed) {
    m_core->post([allowed](Core& c) { c.setWarmingAllowed(allowed); });
}

void TimelineThumbnailEngine::pauseForMemoryPressure() {
    m_core->post([](Core& c) { c.pauseForMemoryPressure(); });
}

// The answer is called on the executor's thread, so a slow one holds up hovers and warming alike.
void TimelineThumbnailEngine::thumbnail(TimelineThumbnailRequest request, Answer answer) {
    m_core->post([request = std::move(request), answer = std::move(answer)](Core& c) mutable {
        c.thumbnail(request, std::move(answer));
    });
}

void TimelineThumbnailEngine::closeSession() {
    m_core->post([](Core& c) { c.closeSession(); });
}

void TimelineThumbnailEngine::clearDiskCache() {
    m_core->post([](Core& c) { c.clearDiskCache(); });
}

std::optional<std::string> TimelineThumbnailEngine::cacheKey(std::int64_t bucketIndex, std::int64_t bucketCount) const {
    return m_core->executor
        .submit([core = m_core.get(), bucketIndex, bucketCount]() -> std::optional<std::string> {
            if (!core->session) return std::nullopt;
            return core->keyOf(*core->session, bucketIndex, bucketCount);
        })
        .get();
}

TimelineThumbnailEngine::Statistics TimelineThumbnailEngine::statistics() const {
    return m_core->executor.submit([core = m_core.get()] { return core->statistics(); }).get();
}

// Covers posted work only: a decode or timer still under way is not waited for until its answer
// has been posted.
void TimelineThumbnailEngine::drain() const {
    // Work posts more work; wait until none is left.
    do {
        m_core->executor.drain();
    } while (m_core->ran.load() != m_core->posted.load());
}

}  // namespace tovrin
