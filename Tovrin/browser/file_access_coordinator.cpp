/*
 * Turns requests to read a file into at most one joinable backend read per path, and remembers the
 * last observed state of each path. A request probes the file first: it is either answered at once
 * through a queued call or joined to a preparation, which waits for a slot, reads, records the new
 * state and then answers its waiters. The bookkeeping has no lock and belongs to the coordinator's
 * thread; backend results and cancellations reach it by being posted there. Destruction closes
 * that route first, then drops whoever is still waiting.
 */
#include "Tovrin/browser/file_access_coordinator.h"

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/standardized_path.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <set>

namespace tovrin {

namespace {

constexpr const char* kPrepareInterval = "PrepareFileAccess";

using FailureKind = FileAvailabilityFailureReason::Kind;

// Ends a cancelled task. A waiter that cancelled for itself receives FileAccessCancelled instead.
FileAccessError cancelledError(const std::filesystem::path& url) {
    return {FileAvailabilityFailureReason::of(FailureKind::cancelled), url};
}

}  // namespace

namespace detail {

// Posts work to the coordinator's thread while the coordinator lives; once it
// is gone, posted work is dropped. Any thread.
class FileAccessMainThreadHop {
public:
    using CancelHandler = std::function<void(const std::shared_ptr<FileAccessWaiter>&)>;

    FileAccessMainThreadHop(QObject* target, CancelHandler onCancel)
        : m_target(target), m_onCancel(std::move(onCancel)) {}

    // The lock is held while the call is queued, so close() cannot return while another thread is
    // still using the target pointer. Queued delivery also means that work never runs inside the
    // call that posts it.
    void post(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        if (m_target) QMetaObject::invokeMethod(m_target, std::move(work), Qt::QueuedConnection);
    }

    // A posted call runs only while the target lives, so the handler's
    // captures are still valid then.
    void postCancel(std::shared_ptr<FileAccessWaiter> waiter) {
        post([this, waiter = std::move(waiter)] { m_onCancel(waiter); });
    }

    void close() {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_target;  // guarded by m_mutex
    // Captures the coordinator's Impl, so it may run only from posted work.
    const CancelHandler m_onCancel;
};

struct FileAccessPreparation;

// One caller's place in the queue, shared by the request handle and the coordinator. The handle
// may outlive the coordinator, because cancelling touches only the flag and the hop.
struct FileAccessWaiter {
    std::shared_ptr<FileAccessMainThreadHop> hop;
    // Atomic because cancel() sets it on the calling thread while finish reads it on the main
    // thread.
    std::atomic<bool> cancelled{false};
    // Main thread only from here on.
    FileAccessCoordinator::Completion completion;
    // Weak because the preparation already owns its waiters; a strong pointer back would keep both
    // alive in a cycle.
    std::weak_ptr<FileAccessPreparation> preparation;  // absent for an answer known at once
    std::optional<FileAccessOutcome> decided;          // that answer
    bool finished = false;
};

// One backend read and the callers sharing it. It stays alive through the posted calls and the
// backend's completion even after inFlight has dropped it.
struct FileAccessPreparation {
    std::string key;
    std::filesystem::path url;
    // Callers still interested, which can be fewer than waiters.size(): a cancelled caller lowers
    // the count but stays in the list to be answered. With two callers and one cancelled, the
    // count is 1 and the list holds 2.
    std::int64_t waiterCount = 0;
    std::vector<std::shared_ptr<FileAccessWaiter>> waiters;
    std::stop_source stop;  // the preparation task's own cancellation
    SignpostIntervalState interval;
    // Set once the slot is taken, so that finish gives it back exactly once.
    bool holdsSlot = false;
    bool finished = false;
};

}  // namespace detail

using detail::FileAccessPreparation;
using detail::FileAccessWaiter;

void FileAccessRequest::cancel() const {
    // The exchange lets only the first cancel of a waiter through. Without it, one of two callers
    // cancelling twice would bring the count from 2 to 0 and stop the other caller's read.
    for (const auto& waiter : m_waiters)
        if (!waiter->cancelled.exchange(true)) waiter->hop->postCancel(waiter);
}

// A readable URL has nothing to report and gives an empty text.
std::string fileAccessOutcomeText(const FileAccessOutcome& outcome) {
    struct Text {
        std::string operator()(const std::filesystem::path&) const { return {}; }
        std::string operator()(const FileAccessError& error) const { return error.errorDescription(); }
        std::string operator()(const CloudPlaceholder::UnavailableError& error) const { return error.description(); }
        std::string operator()(const FileAccessCancelled& cancelled) const { return cancelled.description(); }
    };
    return std::visit(Text{}, outcome);
}

struct FileAccessCoordinator::Impl {
    using Preparation = std::shared_ptr<FileAccessPreparation>;
    using Waiter = std::shared_ptr<FileAccessWaiter>;
    // What the preparation task ends with: the URL to read or the error.
    using TaskResult = std::variant<std::filesystem::path, FileAccessError>;

    FileAccessCoordinator* owner;
    std::shared_ptr<FileAccessBackend> backend;
    // With a limit below 1 no preparation gets a slot, so none starts reading.
    std::int64_t maxConcurrentRetrievals;
    Signposter signposter;
    std::shared_ptr<detail::FileAccessMainThreadHop> hop;

    // Keyed by pathKey, as is inFlight, so both must be searched with the standardised path and
    // not the raw one.
    std::map<std::string, FileAvailabilityObservation> observationsByPath;
    std::uint64_t stateRevision = 0;
    // The preparations a new caller may still join. One that lost its last caller leaves this map
    // at once but stays in unfinished until its read ends.
    std::map<std::string, Preparation> inFlight;
    std::int64_t activeRetrievalCount = 0;
    std::deque<std::function<void()>> pendingSlotWaiters;
    // Every task not yet finished (also those no caller waits for any more)
    // and every caller not yet answered, so destruction can end them.
    std::set<Preparation> unfinished;
    std::set<Waiter> unanswered;

    Impl(FileAccessCoordinator* owner, std::shared_ptr<FileAccessBackend> backend, std::int64_t limit,
         Signposter signposter)
        : owner(owner), backend(std::move(backend)), maxConcurrentRetrievals(limit),
          signposter(std::move(signposter)),
          hop(std::make_shared<detail::FileAccessMainThreadHop>(
              owner, [this](const Waiter& waiter) { cancelWaiter(waiter); })) {}

    // The count rises before the signal, so a slot that reads stateRevision() already sees the new
    // number.
    void changed() {
        ++stateRevision;
        emit owner->observationsChanged(stateRevision);
    }

    void record(const FileAvailabilityState& state, const std::string& key,
                const std::optional<FileRevision>& revision) {
        // An unchanged observation keeps its earlier time and emits nothing, so repeated probes do
        // not wake observers. The same state under a different revision does count as a change.
        const auto it = observationsByPath.find(key);
        if (it != observationsByPath.end() && it->second.state == state && it->second.revision == revision) return;
        const auto now = std::chrono::system_clock::now();
        observationsByPath.insert_or_assign(key, FileAvailabilityObservation{state, now, revision});
        changed();
    }

    // After a cancellation the stored state would still say retrieving, so the backend is asked
    // what the file is now.
    void recordProbe(const FileAccessPreparation& preparation) {
        record(backend->availability(preparation.url), preparation.key, std::nullopt);
    }

    Waiter makeWaiter(Completion completion) {
        auto waiter = std::make_shared<FileAccessWaiter>();
        waiter->hop = hop;
        waiter->completion = std::move(completion);
        unanswered.insert(waiter);
        return waiter;
    }

    // The waiter is marked, removed and emptied before its completion runs, so a completion that
    // calls back into the coordinator cannot cause a second answer.
    void answer(const Waiter& waiter, const FileAccessOutcome& outcome) {
        if (waiter->finished) return;
        waiter->finished = true;
        unanswered.erase(waiter);
        auto completion = std::move(waiter->completion);
        if (completion) completion(outcome);
    }

    // Answers through the queue even though the outcome is known, so the caller holds its request
    // before the completion runs. Cancelling such a request has no effect: it has no preparation,
    // and the decided outcome is still delivered.
    FileAccessRequest answerSoon(Completion completion, FileAccessOutcome outcome) {
        auto waiter = makeWaiter(std::move(completion));
        waiter->decided = std::move(outcome);
        hop->post([this, waiter] { answer(waiter, *waiter->decided); });
        FileAccessRequest request;
        request.m_waiters.push_back(std::move(waiter));
        return request;
    }

    Preparation start(const std::string& key, const std::filesystem::path& url, const FileAvailabilityState& state) {
        auto preparation = std::make_shared<FileAccessPreparation>();
        preparation->key = key;
        preparation->url = url;
        // Registered before record emits its signal, so a slot that asks for the same path joins
        // this preparation instead of starting another.
        inFlight[key] = preparation;
        // A provider the probe already found is kept; otherwise it is derived from the URL.
        std::optional<CloudProviderIdentity> provider;
        if ((state.kind == FileAvailabilityState::Kind::cloudOnly ||
             state.kind == FileAvailabilityState::Kind::retrieving) &&
            state.provider)
            provider = state.provider;
        else
            provider = CloudProviderIdentity::forURL(url);
        record(FileAvailabilityState::retrieving(std::move(provider)), key, std::nullopt);
        preparation->interval = signposter.beginInterval(kPrepareInterval);
        unfinished.insert(preparation);
        // Posted, so prepare can join the first caller before the task looks for a slot or could
        // finish.
        hop->post([this, preparation] { acquireRetrievalSlot([this, preparation] { afterSlot(preparation); }); });
        return preparation;
    }

    // The count and the list grow together here; only cancellation makes them differ.
    FileAccessRequest join(const Preparation& preparation, Completion completion) {
        auto waiter = makeWaiter(std::move(completion));
        waiter->preparation = preparation;
        ++preparation->waiterCount;
        preparation->waiters.push_back(waiter);
        FileAccessRequest request;
        request.m_waiters.push_back(std::move(waiter));
        return request;
    }

    // A resumed waiter checks again rather than being handed the slot, so a
    // newcomer may take it first and the waiter queues again at the end.
    void acquireRetrievalSlot(std::function<void()> proceed) {
        // The closure runs at once when a slot is free and otherwise queues in arrival order. With
        // a limit of 2 and two reads active, a third is queued until one of them finishes.
        if (activeRetrievalCount < maxConcurrentRetrievals) {
            ++activeRetrievalCount;
            proceed();
            return;
        }
        pendingSlotWaiters.push_back(std::move(proceed));
    }

    // Each release wakes at most one queued task, through a posted call, so the next read does not
    // start inside the finish of the previous one.
    void releaseRetrievalSlot() {
        activeRetrievalCount = std::max<std::int64_t>(0, activeRetrievalCount - 1);
        if (pendingSlotWaiters.empty()) return;
        auto next = std::move(pendingSlotWaiters.front());
        pendingSlotWaiters.pop_front();
        hop->post([this, next = std::move(next)]() mutable { acquireRetrievalSlot(std::move(next)); });
    }

    void afterSlot(const Preparation& preparation) {
        preparation->holdsSlot = true;
        // Waiting for a slot is not interrupted; a task cancelled meanwhile
        // ends here without reading.
        if (preparation->stop.stop_requested()) {
            // Replaces the retrieving state before the callers hear of the cancellation.
            recordProbe(*preparation);
            finish(preparation, cancelledError(preparation->url));
            return;
        }
        // The backend may call back on any thread, even before this call returns. The callback
        // therefore touches only its own copy of the hop and uses the Impl pointer solely inside
        // posted work, which is dropped once the coordinator has gone.
        backend->prepareForReading(preparation->url, preparation->stop.get_token(),
                                   [hop = hop, this, preparation](FilePreparationResult result) {
                                       hop->post([this, preparation, result = std::move(result)] {
                                           prepared(preparation, result);
                                       });
                                   });
    }

    // Translates the backend's result into a recorded state and a task result. The state is
    // recorded before finish, so a completion that looks up the file sees the outcome and not
    // retrieving. A preparation that has already finished ignores a further result.
    void prepared(const Preparation& preparation, const FilePreparationResult& result) {
        if (preparation->finished) return;
        const auto& url = preparation->url;
        if (const auto* readable = std::get_if<std::filesystem::path>(&result)) {
            record(FileAvailabilityState::local(), preparation->key, std::nullopt);
            finish(preparation, *readable);
        } else if (std::holds_alternative<FileAccessCancelled>(result)) {
            recordProbe(*preparation);
            finish(preparation, cancelledError(url));
        } else if (const auto* error = std::get_if<FileAccessError>(&result)) {
            // A cancellation says nothing about the file itself, so it is probed again instead of
            // being stored as unavailable.
            if (error->reason.kind == FailureKind::cancelled)
                recordProbe(*preparation);
            else
                record(FileAvailabilityState::unavailable(error->reason), preparation->key, std::nullopt);
            finish(preparation, *error);
        } else {
            const auto converted = FileAccessError::fromError(std::get<FileAccessSystemError>(result), url);
            record(FileAvailabilityState::unavailable(converted.reason), preparation->key, std::nullopt);
            finish(preparation, converted);
        }
    }

    static FileAccessOutcome outcomeOf(const TaskResult& result) {
        if (const auto* readable = std::get_if<std::filesystem::path>(&result)) return *readable;
        return std::get<FileAccessError>(result);
    }

    // Ends the task: frees its slot and interval, then every waiter leaves
    // before any is answered, so an answer that retries starts afresh.
    void finish(const Preparation& preparation, const TaskResult& result) {
        if (preparation->holdsSlot) {
            preparation->holdsSlot = false;
            releaseRetrievalSlot();
        }
        signposter.endInterval(kPrepareInterval, preparation->interval);
        preparation->finished = true;
        unfinished.erase(preparation);
        // Taken out of the preparation first, so the loop below works on a list that no completion
        // can alter.
        const auto waiters = std::move(preparation->waiters);
        preparation->waiters.clear();
        // Runs once per waiter, including those whose cancellation already lowered the count.
        for (std::size_t i = 0; i < waiters.size(); ++i) leave(preparation);
        const auto outcome = outcomeOf(result);
        // A caller that cancelled hears of its own cancellation even when the read succeeded for
        // the others.
        for (const auto& waiter : waiters)
            answer(waiter, waiter->cancelled ? FileAccessOutcome(FileAccessCancelled{}) : outcome);
    }

    // Compares the preparation as well as the key. After the last caller cancels, a new request
    // may start a second preparation for the same path, and the late end of the first must not
    // remove that entry.
    void forget(const Preparation& preparation) {
        const auto it = inFlight.find(preparation->key);
        if (it != inFlight.end() && it->second == preparation) inFlight.erase(it);
    }

    void leave(const Preparation& preparation) {
        // The count can pass below zero: with two waiters, one of them cancelled, it starts at 1
        // and goes to 0 and then -1. The second forget finds nothing to erase.
        if (--preparation->waiterCount <= 0) forget(preparation);
    }

    // A caller cancelled: the preparation stops only when it was the last
    // one waiting. The caller is still answered when the task finishes.
    void cancelWaiter(const Waiter& waiter) {
        if (waiter->finished) return;
        const auto preparation = waiter->preparation.lock();
        if (!preparation || preparation->finished) return;
        if (--preparation->waiterCount > 0) return;
        // Forgotten before the stop, so a request arriving from now on starts a fresh preparation
        // instead of joining one that is ending.
        forget(preparation);
        preparation->stop.request_stop();
        backend->cancelPreparation(preparation->url);
    }

    // Nobody is answered: a completion may hold objects that go with the
    // coordinator. Completions are released, reads are asked to stop.
    void endAll() {
        // Closed first: a stop request can make the backend complete at once, and that result must
        // be dropped while the loops below walk these sets.
        hop->close();
        for (const auto& preparation : unfinished) {
            preparation->stop.request_stop();
            signposter.endInterval(kPrepareInterval, preparation->interval);
            preparation->finished = true;
            preparation->waiters.clear();
        }
        for (const auto& waiter : unanswered) {
            waiter->finished = true;
            waiter->completion = nullptr;
        }
        unfinished.clear();
        unanswered.clear();
        inFlight.clear();
        pendingSlotWaiters.clear();
    }
};

FileAccessCoordinator::FileAccessCoordinator(std::shared_ptr<FileAccessBackend> backend,
                                             std::int64_t maxConcurrentRetrievals, QObject* parent)
    : FileAccessCoordinator(std::move(backend), maxConcurrentRetrievals, Signposter("com.tovrin.mac", "FileAccess"),
                            parent) {}

FileAccessCoordinator::FileAccessCoordinator(std::shared_ptr<FileAccessBackend> backend,
                                             std::int64_t maxConcurrentRetrievals, Signposter signposter,
                                             QObject* parent)
    : QObject(parent),
      m_impl(std::make_unique<Impl>(this, std::move(backend), maxConcurrentRetrievals, std::move(signposter))) {}

// Runs in the destructor body, while both Impl and the QObject base still exist.
FileAccessCoordinator::~FileAccessCoordinator() { m_impl->endAll(); }

// Paths that standardise to the same text share one observation and one read.
std::string FileAccessCoordinator::pathKey(const std::filesystem::path& url) { return standardizedPath(url.string()); }

// While a read is in flight, the stored retrieving state is returned without a probe, so a look at
// the file does not overwrite it. Otherwise the backend is asked and its answer is recorded with
// the given revision.
FileAvailabilityState FileAccessCoordinator::currentAvailability(const std::filesystem::path& url,
                                                                 const std::optional<FileRevision>& revision) {
    auto& d = *m_impl;
    const auto key = pathKey(url);
    if (d.inFlight.contains(key)) {
        const auto it = d.observationsByPath.find(key);
        if (it != d.observationsByPath.end() && it->second.state.isRetrieving()) return it->second.state;
    }
    auto state = d.backend->availability(url);
    d.record(state, key, revision);
    return state;
}

// Reads the last record without asking the backend; nullopt means that nothing is recorded for the
// path.
std::optional<FileAvailabilityState> FileAccessCoordinator::observedState(const std::filesystem::path& url) const {
    const auto it = m_impl->observationsByPath.find(pathKey(url));
    if (it == m_impl->observationsByPath.end()) return std::nullopt;
    return it->second.state;
}

void FileAccessCoordinator::invalidateObservation(const std::filesystem::path& url,
                                                  const std::optional<FileRevision>& revision) {
    auto& d = *m_impl;
    const auto key = pathKey(url);
    const auto it = d.observationsByPath.find(key);
    // An observation made for this same revision is still valid and stays. Without a revision it
    // is dropped in either case.
    if (revision && it != d.observationsByPath.end() && it->second.revision == revision) return;
    if (it != d.observationsByPath.end()) d.observationsByPath.erase(it);
    // Announced even when there was nothing to erase.
    d.changed();
}

// The kind only decides whether a file that is not local may be fetched: yes for video and audio,
// no for the others.
FileAccessRequest FileAccessCoordinator::prepareAccess(const std::filesystem::path& url, MediaKind kind,
                                                       Completion completion) {
    return prepare(url, isTimeBased(kind), std::move(completion));
}

FileAccessRequest FileAccessCoordinator::prepareAccessRetrieving(const std::filesystem::path& url,
                                                                 Completion completion) {
    return prepare(url, true, std::move(completion));
}

// Probes, answers at once where no read is needed, and otherwise joins or starts a preparation. An
// unavailable state must carry a reason, since it is dereferenced here.
FileAccessRequest FileAccessCoordinator::prepare(const std::filesystem::path& url, bool retrieves,
                                                 Completion completion) {
    using StateKind = FileAvailabilityState::Kind;
    auto& d = *m_impl;
    const auto key = pathKey(url);
    const auto state = currentAvailability(url);
    if (state.kind == StateKind::local) return d.answerSoon(std::move(completion), url);

    // Without retrieval the answer follows from the probe alone: an error for an unavailable or
    // cloud-only file, and the URL itself for the remaining states, including one that another
    // caller is retrieving.
    if (!retrieves) {
        switch (state.kind) {
        case StateKind::unavailable:
            return d.answerSoon(std::move(completion), FileAccessError{*state.reason, url});
        case StateKind::cloudOnly: return d.answerSoon(std::move(completion), CloudPlaceholder::UnavailableError{});
        default: return d.answerSoon(std::move(completion), url);
        }
    }
    // A missing file is refused at once; other recorded failures are tried again through the
    // backend.
    if (state.kind == StateKind::unavailable && state.reason->kind == FailureKind::missing)
        return d.answerSoon(std::move(completion), FileAccessError{*state.reason, url});

    // Looked up only after currentAvailability, whose signal may have led a slot to start this
    // very preparation.
    auto it = d.inFlight.find(key);
    const auto preparation = it != d.inFlight.end() ? it->second : d.start(key, url, state);
    return d.join(preparation, std::move(completion));
}

// Each URL gets its own request, and the last answer to arrive delivers the whole map. Answers
// come through the queue, so the batch cannot complete while the loop is still adding requests.
FileAccessRequest FileAccessCoordinator::prepareAccessForAll(const std::vector<std::filesystem::path>& urls,
                                                             MediaKind kind, BatchCompletion completion) {
    struct Batch {
        Outcomes outcomes;
        std::size_t remaining = 0;
        BatchCompletion completion;
    };
    auto batch = std::make_shared<Batch>();
    batch->remaining = urls.size();
    batch->completion = std::move(completion);
    if (urls.empty()) {
        // An empty batch also answers later and not inside this call; the returned request has
        // nothing to cancel.
        m_impl->hop->post([batch] { batch->completion({}); });
        return {};
    }
    FileAccessRequest all;
    for (const auto& url : urls) {
        auto one = prepareAccess(url, kind, [batch, url](const FileAccessOutcome& outcome) {
            // A URL listed twice is counted twice but fills one entry, so the map can be smaller
            // than the list.
            batch->outcomes.insert_or_assign(url, outcome);
            if (--batch->remaining == 0) batch->completion(batch->outcomes);
        });
        // Collecting the waiters in one request makes a single cancel() reach each file.
        all.m_waiters.insert(all.m_waiters.end(), one.m_waiters.begin(), one.m_waiters.end());
    }
    return all;
}

// Refers to the live map, which later probes and preparations change.
const std::map<std::string, FileAvailabilityObservation>& FileAccessCoordinator::observationsByPath() const {
    return m_impl->observationsByPath;
}

std::uint64_t FileAccessCoordinator::stateRevision() const { return m_impl->stateRevision; }

std::int64_t FileAccessCoordinator::maxConcurrentRetrievals() const { return m_impl->maxConcurrentRetrievals; }

// A cancelled read still counts here until its task finishes and gives the slot back.
std::int64_t FileAccessCoordinator::activeRetrievalCount() const { return m_impl->activeRetrievalCount; }

std::size_t FileAccessCoordinator::pendingSlotWaiterCount() const { return m_impl->pendingSlotWaiters.size(); }

// Gives nullopt as soon as the last caller has cancelled, though the read itself may still be
// ending.
std::optional<std::int64_t> FileAccessCoordinator::inFlightWaiterCount(const std::filesystem::path& url) const {
    const auto it = m_impl->inFlight.find(pathKey(url));
    if (it == m_impl->inFlight.end()) return std::nullopt;
    return it->second->waiterCount;
}

}  // namespace tovrin
