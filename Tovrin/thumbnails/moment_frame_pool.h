#pragma once
// The decodes behind Moment tiles: at most three frames decoded at once (a
// freed slot goes to the newest waiting request), one decode shared by
// identical requests in flight, and the frame generators of the last eight
// files kept between requests, so several Moments of one file share one
// opened file.
//
//   MomentFramePool pool([](const std::filesystem::path& file) { return makeGenerator(file); });
//   pool.frame(file, key, 12.5, QSizeF(180, 120), request.get_token(), [](MomentFramePool::Answer a) { ... });
//   request.request_stop();   // a waiter that goes away; its decode ends when nobody else waits
//
// Its tables live on a serial executor of their own and decodes run on a
// task launcher of three threads; a waiter's stop request only posts to the
// pool. Requests may come from any thread; completions run on the pool's
// thread, exactly once each.

#include "Tovrin/thumbnails/moment_frame_generating.h"

#include "TovrinIntelligenceCore/foundation/serial_executor.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QSizeF>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class MomentFramePool {
public:
    using GeneratorFactory = std::function<std::shared_ptr<MomentFrameGenerating>(const std::filesystem::path&)>;

    struct Answer {
        std::optional<MomentFrameImage> frame;
        bool joined = false;  // the request shared a decode already in flight
    };
    using Completion = std::function<void(Answer)>;

    struct Statistics {
        int activeDecodes = 0;      // slots granted now
        int peakActiveDecodes = 0;  // the most granted at once so far
        int queuedTickets = 0;      // decodes waiting for a slot
        int inFlight = 0;           // keys with a decode that has not finished
        int coalescedCount = 0;     // requests that joined a decode in flight
        int decodesStarted = 0;     // generator calls made
        std::vector<std::string> generatorOrder;  // file paths, least recently used first
        std::vector<std::string> queuedKeys;      // of the waiting decodes, in arrival order
    };

    static constexpr int kMaxConcurrent = 3;
    static constexpr int kGeneratorLimit = 8;

    // makeGenerator is called on the pool's thread; it should only record
    // the file (the generator opens it in its first frame call).
    explicit MomentFramePool(GeneratorFactory makeGenerator);
    // Stops every decode; waiting completions get nothing.
    ~MomentFramePool();
    MomentFramePool(const MomentFramePool&) = delete;
    MomentFramePool& operator=(const MomentFramePool&) = delete;

    // The frame of file at seconds for a tile of size (points), shared with
    // any request of the same key in flight. A request stopped before it
    // reaches the pool gets nothing; one stopped later keeps its place
    // until the decode ends, which it does at once when it was the last
    // waiter. Any thread.
    void frame(std::filesystem::path file, std::string key, double seconds, QSizeF size, std::stop_token stop,
               Completion completion);

    // Forgets every kept generator; decodes in flight finish with theirs.
    // Any thread; runs on the pool.
    void removeAllGenerators();

    // The pool's counters as they are once everything posted before has
    // run. Not from the pool's own thread.
    Statistics statistics() const;

private:
    struct Tables;
    struct InFlight;
    struct Ticket;

    // Each runs on the executor.
    void request(std::filesystem::path file, std::string key, double seconds, QSizeF size, std::stop_token stop,
                 Completion completion);
    std::shared_ptr<MomentFrameGenerating> generator(const std::filesystem::path& file);
    void startDecode(const std::shared_ptr<InFlight>& entry);
    void slotAnswered(const std::shared_ptr<InFlight>& entry, bool granted);
    void acquireSlot(const std::shared_ptr<Ticket>& ticket);
    void releaseSlot();
    void cancelSlot(const std::shared_ptr<Ticket>& ticket);
    void cancelWaiter(const std::shared_ptr<InFlight>& entry);
    void finish(const std::shared_ptr<InFlight>& entry, std::optional<MomentFrameImage> frame);

    GeneratorFactory m_makeGenerator;
    std::unique_ptr<Tables> m_tables;      // touched on the executor only
    mutable SerialExecutor m_executor;
    std::unique_ptr<TaskLauncher> m_decodes;  // ended first in the destructor: decodes post to the executor
};

}  // namespace tovrin
