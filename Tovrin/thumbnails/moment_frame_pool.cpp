/*
 * Runs frame decodes on a limited number of slots and lets requests with the same key share one.
 * The tables have no lock: they are read and changed in jobs on m_executor, which must run one at
 * a time, while decodes run on m_decodes and post their endings back. A request joins or creates
 * an in-flight entry, the entry's ticket gets a slot or queues for one, and finish answers every
 * waiter once. Stop callbacks may fire on other threads, so they only post.
 */
#include "Tovrin/thumbnails/moment_frame_pool.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace tovrin {

using StopCallback = std::stop_callback<std::function<void()>>;

// A decode's place in the slot queue.
// A decode's place in the slot queue; it keeps its decode alive until the
// slot is answered (the decode's ending breaks the cycle).
struct MomentFramePool::Ticket {
    std::shared_ptr<InFlight> entry;
    bool granted = false;
    bool cancelled = false;
    // True exactly while the ticket is in slotQueue, which tells cancelSlot whether there is
    // anything to take out.
    bool queued = false;
};

// One decode and everyone waiting for it. Seconds, size and generator come from the first request;
// later ones with the same key take its result.
struct MomentFramePool::InFlight {
    struct Waiter {
        Completion completion;
        bool joined = false;
        std::unique_ptr<StopCallback> onStop;  // posts the waiter's cancellation to the pool
    };

    std::string key;
    std::shared_ptr<MomentFrameGenerating> generator;
    double seconds = 0;
    QSizeF size;
    // Falls with each cancellation, though the waiter stays in the list. If one of two waiters
    // cancels, the decode goes on and both completions are called.
    int waiterCount = 0;
    std::vector<Waiter> waiters;
    std::stop_source decodeStop;             // requested when nobody waits any more
    std::shared_ptr<Ticket> ticket;
    std::unique_ptr<StopCallback> onDecodeStop;  // takes the ticket out of the queue
    bool finished = false;
};

struct MomentFramePool::Tables {
    std::unordered_map<std::string, std::shared_ptr<MomentFrameGenerating>> generators;
    std::vector<std::string> generatorOrder;  // least recently used first
    std::unordered_map<std::string, std::shared_ptr<InFlight>> inFlight;
    // Slots in use, including one just handed from an ended decode to a queued ticket.
    int activeDecodes = 0;
    std::vector<std::shared_ptr<Ticket>> slotQueue;  // in arrival order
    int coalescedCount = 0;
    int peakActiveDecodes = 0;
    int decodesStarted = 0;
    bool shuttingDown = false;
};

MomentFramePool::MomentFramePool(GeneratorFactory makeGenerator)
    : m_makeGenerator(std::move(makeGenerator)),
      m_tables(std::make_unique<Tables>()),
      m_executor("moment-frame-pool"),
      m_decodes(std::make_unique<TaskLauncher>(kMaxConcurrent)) {}

MomentFramePool::~MomentFramePool() {
    m_executor.post([this] {
        m_tables->shuttingDown = true;
        std::vector<std::shared_ptr<InFlight>> entries;
        for (const auto& [key, entry] : m_tables->inFlight) entries.push_back(entry);
        for (const auto& entry : entries) entry->decodeStop.request_stop();
        // Copied because cancelSlot erases from the queue during the loop.
        const auto queued = m_tables->slotQueue;
        for (const auto& ticket : queued) cancelSlot(ticket);
    });
    // Lets requests posted earlier finish with m_decodes before it is destroyed.
    m_executor.drain();
    // Joins the running decodes, whose endings post to the executor.
    m_decodes.reset();
    // Runs the endings posted by the joined decodes, which answer their waiters.
    m_executor.drain();
    m_executor.submit([this] {
        // Answers whatever is still in flight with nothing, so no waiter is left out. The table is
        // emptied first because finish erases from it.
        auto left = std::exchange(m_tables->inFlight, {});
        for (auto& [key, entry] : left) finish(entry, std::nullopt);
    }).wait();
}

void MomentFramePool::frame(std::filesystem::path file, std::string key, double seconds, QSizeF size,
                            std::stop_token stop, Completion completion) {
    // The completion is copied into the job, not moved, so it can still be called here when the
    // executor refuses the job. It then runs on the caller's thread.
    const bool posted = m_executor.post([this, file = std::move(file), key = std::move(key), seconds, size, stop,
                                         completion]() mutable {
        request(std::move(file), std::move(key), seconds, size, std::move(stop), std::move(completion));
    });
    if (!posted && completion) completion({});
}

void MomentFramePool::request(std::filesystem::path file, std::string key, double seconds, QSizeF size,
                              std::stop_token stop, Completion completion) {
    Tables& t = *m_tables;
    if (stop.stop_requested() || t.shuttingDown) {
        completion({});
        return;
    }
    std::shared_ptr<InFlight> entry;
    bool joined = false;
    if (const auto it = t.inFlight.find(key); it != t.inFlight.end()) {
        entry = it->second;
        ++t.coalescedCount;
        joined = true;
    } else {
        entry = std::make_shared<InFlight>();
        entry->key = key;
        entry->seconds = seconds;
        entry->size = size;
        // Entered before the decode starts, because finish may run inside startDecode and has to
        // find the entry to remove it.
        t.inFlight.emplace(key, entry);
        entry->generator = generator(file);
        startDecode(entry);
        // The entry had no waiters yet when it finished, so this caller is answered directly.
        if (entry->finished) {  // refused at once (no generator)
            completion({});
            return;
        }
    }
    // Adding the waiter after the start loses nothing: the decode's ending is a later job on this
    // same executor.
    ++entry->waiterCount;
    InFlight::Waiter waiter;
    waiter.completion = std::move(completion);
    waiter.joined = joined;
    // Weak, because the entry owns the callback and a strong pointer would keep both alive.
    const std::weak_ptr<InFlight> weak = entry;
    entry->waiters.push_back(std::move(waiter));
    // Registered last: a stop already requested runs the callback now, which only posts.
    entry->waiters.back().onStop = std::make_unique<StopCallback>(stop, std::function<void()>([this, weak] {
        m_executor.post([this, weak] {
            if (auto alive = weak.lock()) cancelWaiter(alive);
        });
    }));
}

std::shared_ptr<MomentFrameGenerating> MomentFramePool::generator(const std::filesystem::path& file) {
    Tables& t = *m_tables;
    const std::string path = file.string();
    if (const auto it = t.generators.find(path); it != t.generators.end()) {
        // Moves the path to the back, since the front is dropped first.
        if (const auto at = std::find(t.generatorOrder.begin(), t.generatorOrder.end(), path); at != t.generatorOrder.end()) {
            t.generatorOrder.erase(at);
            t.generatorOrder.push_back(path);
        }
        return it->second;
    }
    auto made = m_makeGenerator ? m_makeGenerator(file) : nullptr;
    t.generators[path] = made;
    t.generatorOrder.push_back(path);
    // A dropped generator survives while an entry in flight still holds it.
    while (t.generatorOrder.size() > std::size_t(kGeneratorLimit)) {
        t.generators.erase(t.generatorOrder.front());
        t.generatorOrder.erase(t.generatorOrder.begin());
    }
    return made;
}

void MomentFramePool::startDecode(const std::shared_ptr<InFlight>& entry) {
    if (!entry->generator) {
        finish(entry, std::nullopt);
        return;
    }
    auto ticket = std::make_shared<Ticket>();
    ticket->entry = entry;
    entry->ticket = ticket;
    // Covers a decode abandoned while queued: its ticket leaves the queue without waiting for a
    // slot.
    entry->onDecodeStop = std::make_unique<StopCallback>(
        entry->decodeStop.get_token(), std::function<void()>([this, weakTicket = std::weak_ptr<Ticket>(ticket)] {
            m_executor.post([this, weakTicket] {
                if (auto alive = weakTicket.lock()) cancelSlot(alive);
            });
        }));
    acquireSlot(ticket);
}

void MomentFramePool::acquireSlot(const std::shared_ptr<Ticket>& ticket) {
    Tables& t = *m_tables;
    const auto entry = ticket->entry;
    if (!entry) return;
    if (ticket->cancelled) return slotAnswered(entry, false);
    // With a limit of 3, the first three tickets start at once and the fourth queues.
    if (t.activeDecodes < kMaxConcurrent) {
        ++t.activeDecodes;
        t.peakActiveDecodes = std::max(t.peakActiveDecodes, t.activeDecodes);
        ticket->granted = true;
        return slotAnswered(entry, true);
    }
    ticket->queued = true;
    t.slotQueue.push_back(ticket);
}

// A slot is handed over without changing the count, which falls only when nobody is queued. With 3
// active and A then B queued, B starts, the count stays 3 and A waits on.
void MomentFramePool::releaseSlot() {
    Tables& t = *m_tables;
    if (t.slotQueue.empty()) {
        --t.activeDecodes;
        return;
    }
    // The newest waiter first: the tile that asked last is the one most
    // likely still on screen.
    const std::shared_ptr<Ticket> next = t.slotQueue.back();
    t.slotQueue.pop_back();
    next->queued = false;
    next->granted = true;
    if (const auto entry = next->entry)
        slotAnswered(entry, true);
    else
        releaseSlot();
}

void MomentFramePool::cancelSlot(const std::shared_ptr<Ticket>& ticket) {
    Tables& t = *m_tables;
    ticket->cancelled = true;
    if (!ticket->queued) return;  // a granted ticket's decode releases its slot itself
    std::erase(t.slotQueue, ticket);
    ticket->queued = false;
    if (const auto entry = ticket->entry) slotAnswered(entry, false);
}

// When granted is true the slot is already counted, so each path from here has to release it
// exactly once.
void MomentFramePool::slotAnswered(const std::shared_ptr<InFlight>& entry, bool granted) {
    if (!granted) return finish(entry, std::nullopt);
    Tables& t = *m_tables;
    if (entry->decodeStop.stop_requested() || t.shuttingDown) {
        releaseSlot();
        return finish(entry, std::nullopt);
    }
    ++t.decodesStarted;
    // The task holds the entry, so the generator and stop source outlive a cleared table or
    // waiters that have gone.
    m_decodes->launch("moment-frame", [this, entry](std::stop_token poolStop) {
        const std::stop_callback onShutdown(poolStop, [&entry] { entry->decodeStop.request_stop(); });
        std::optional<MomentFrameImage> frame;
        try {
            frame = entry->generator->frame(entry->seconds, entry->size, entry->decodeStop.get_token());
        } catch (...) {
            frame.reset();  // generators answer nothing for every failure
        }
        // A stop can arrive after the frame was made; such a decode still ends with nothing.
        if (entry->decodeStop.stop_requested()) frame.reset();
        m_executor.post([this, entry, frame = std::move(frame)]() mutable {
            // The slot passes on before the completions run, so the next decode does not wait for
            // them.
            releaseSlot();
            finish(entry, std::move(frame));
        });
    });
}

void MomentFramePool::cancelWaiter(const std::shared_ptr<InFlight>& entry) {
    if (entry->finished) return;
    if (--entry->waiterCount > 0) return;
    entry->decodeStop.request_stop();
    Tables& t = *m_tables;
    // Removed at once, so a new request for this key starts a fresh decode and does not join the
    // stopped one.
    if (const auto it = t.inFlight.find(entry->key); it != t.inFlight.end() && it->second == entry) t.inFlight.erase(it);
}

void MomentFramePool::finish(const std::shared_ptr<InFlight>& entry, std::optional<MomentFrameImage> frame) {
    // Shutdown, cancellation and a decode's ending can each arrive here; only the first counts.
    if (entry->finished) return;
    entry->finished = true;
    Tables& t = *m_tables;
    // The entry is compared as well as the key: after a cancellation, a newer decode may be
    // registered under the same key and must stay.
    if (const auto it = t.inFlight.find(entry->key); it != t.inFlight.end() && it->second == entry) t.inFlight.erase(it);
    auto waiters = std::exchange(entry->waiters, {});
    entry->onDecodeStop.reset();
    // Breaks the cycle in which entry and ticket own each other; without this neither would be
    // freed.
    if (entry->ticket) entry->ticket->entry.reset();
    entry->ticket.reset();
    for (auto& waiter : waiters) {
        // Destroying a stop callback waits for one running on another thread, which is brief
        // because it only posts.
        waiter.onStop.reset();
        if (waiter.completion) waiter.completion({frame, waiter.joined});
    }
}

void MomentFramePool::removeAllGenerators() {
    m_executor.post([this] {
        m_tables->generators.clear();
        m_tables->generatorOrder.clear();
    });
}

// Runs as a job and blocks until it is done, so all the figures belong to the same moment.
MomentFramePool::Statistics MomentFramePool::statistics() const {
    return m_executor
        .submit([this] {
            const Tables& t = *m_tables;
            Statistics s;
            s.activeDecodes = t.activeDecodes;
            s.peakActiveDecodes = t.peakActiveDecodes;
            s.queuedTickets = int(t.slotQueue.size());
            s.inFlight = int(t.inFlight.size());
            s.coalescedCount = t.coalescedCount;
            s.decodesStarted = t.decodesStarted;
            s.generatorOrder = t.generatorOrder;
            // Keys come in arrival order, so the last one listed is the next to get a slot.
            for (const auto& ticket : t.slotQueue)
                if (ticket->entry) s.queuedKeys.push_back(ticket->entry->key);
            return s;
        })
        .get();
}

}  // namespace tovrin
