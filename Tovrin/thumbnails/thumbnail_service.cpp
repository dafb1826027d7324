/*
 * Answers thumbnail requests from memory where it can, and otherwise runs one shared generation
 * per key and hands its result to the callers waiting on it. A request is registered in the
 * in-flight map first, then its generation runs from the event loop, after taking a slot if the
 * file is a cloud placeholder. It leaves the map by completing, by reaching the time limit, or by
 * expiring after its last waiter left. Work posted or handed to timers holds the service weakly,
 * and steps that act on a map entry first check that it is still the same request.
 */
#include "Tovrin/thumbnails/thumbnail_service.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/thumbnails/thumbnail_file_icon.h"
#include "Tovrin/thumbnails/thumbnail_generators.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <utility>
#include <vector>

namespace tovrin {

using WaiterState = ThumbnailWaiter::State;

// Shared by the caller's handle and, while a generation is awaited, by the request's waiter list.
// Whichever path answers first sets done, and later ones find nothing to do.
struct ThumbnailWaiter::State {
    std::weak_ptr<ThumbnailService*> service;
    ThumbnailRequestKey key;
    std::uint64_t id = 0;
    ThumbnailService::Completion completion;
    ThumbnailService::Partial partial;
    bool done = false;  // resumed (with an image or nothing), or left
    // Posts the cancellation to the main thread when the caller's stop comes.
    std::optional<std::stop_callback<std::function<void()>>> stopCallback;

    // Resumes exactly once; callCompletion false drops the completion unrun.
    void resume(std::optional<QImage> image, bool callCompletion = true) {
        if (done) return;
        // Set before the completion runs, so a completion that cancels its own handle does not get
        // called a second time.
        done = true;
        // Moving the callbacks out releases what they captured once the answer is given, even if
        // the caller keeps its handle.
        ThumbnailService::Completion run = std::move(completion);
        completion = nullptr;
        partial = nullptr;
        if (callCompletion && run) run(std::move(image));
    }
};

// The entry of the in-flight map. It owns its task, while the task points back weakly, so the two
// do not keep each other alive.
struct ThumbnailService::InFlightRequest {
    // The service's cache generation when the request started. If the caches are emptied meanwhile
    // the numbers differ, and the results are delivered but not stored.
    std::int64_t cacheGeneration = 0;
    SignpostIntervalState interval;
    std::vector<std::shared_ptr<WaiterState>> waiters;  // in the order they came
    std::shared_ptr<GenerationTask> task;
    // Holds a value only during the grace period, when no waiter is left; stopping it calls off
    // the pending expiry.
    std::optional<std::stop_source> orphanCancellation;
};

// State of one run of the generators. cancelled means its result is no longer wanted, ended means
// its outcome is decided; either one makes later stream events and the time limit do nothing.
struct ThumbnailService::GenerationTask {
    ThumbnailRequestKey key;
    bool cloud = false;
    QSize pointSize;
    std::weak_ptr<InFlightRequest> request;
    bool cancelled = false;
    bool ended = false;
    // True from taking a cloud slot until giving it back, so the different ways to finish release
    // it once between them.
    bool holdsCloudSlot = false;
    std::unique_ptr<ThumbnailRepresentationStream> stream;
    // The newest non-null picture from the stream, rough or final; it decides between a picture
    // and the fallback icon at the end.
    std::optional<QImage> latest;
    std::stop_source timeLimit;
};

namespace {

// The application object outlives the service; what runs there checks that
// its target still exists.
void postToMainThread(std::function<void()> call) {
    // Without an application object there is no event loop to post to, and the call is dropped.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

// A completion posted for a waiter that was answered at once: it may be
// cancelled (or dropped) before the event loop gets to it.
void resumeLater(const std::shared_ptr<WaiterState>& waiter, std::optional<QImage> image) {
    // In this case only the caller's handle owns the state, so dropping the handle before the
    // event loop turns leaves nothing to resume.
    postToMainThread([weak = std::weak_ptr<WaiterState>(waiter), image = std::move(image)]() mutable {
        if (const auto state = weak.lock()) state->resume(std::move(image));
    });
}

}  // namespace

// ThumbnailWaiter

ThumbnailWaiter& ThumbnailWaiter::operator=(ThumbnailWaiter&& other) noexcept {
    if (this != &other) {
        // The wait held so far is given up without calling its completion before the new one is
        // taken over. The self-assignment check keeps a handle from cancelling its own wait.
        leave(false);
        m_state = std::move(other.m_state);
    }
    return *this;
}

ThumbnailWaiter::~ThumbnailWaiter() { leave(false); }

void ThumbnailWaiter::cancel() { leave(true); }

bool ThumbnailWaiter::isWaiting() const { return m_state && !m_state->done; }

void ThumbnailWaiter::leave(bool callCompletion) {
    // A default-constructed or moved-from handle has no state, and an answered one has nothing
    // left to leave.
    if (!m_state || m_state->done) return;
    const std::shared_ptr<State> state = m_state;  // the completion may drop this handle
    // Destroying a stop callback waits for one running on another thread; that one only posts, so
    // the wait is short. A cancellation already posted finds done set.
    state->stopCallback.reset();
    // Leaves the generation before the completion runs, so a completion that asks again sees the
    // current waiter list. If the service is gone, the completion is still called on cancel().
    if (const auto service = state->service.lock()) (*service)->cancelWaiter(*state);
    state->resume(std::nullopt, callCompletion);
}

// ThumbnailService

ThumbnailService::ThumbnailService(Configuration configuration, Representations representations,
                                   FallbackProvider fallbackProvider, std::shared_ptr<ThumbnailTimerSource> timers,
                                   std::shared_ptr<TraceSink> trace)
    : m_configuration(configuration),
      m_cache(kFinalCountLimit, kFinalCostLimit),
      m_representations(representations ? std::move(representations) : Representations(&ThumbnailService::generatedRepresentations)),
      m_fallbackProvider(fallbackProvider ? std::move(fallbackProvider) : FallbackProvider(&ThumbnailService::fileIcon)),
      m_provisional(kProvisionalCountLimit, kProvisionalCostLimit),
      m_timers(timers ? std::move(timers) : makePreciseThumbnailTimerSource()),
      m_signposter(trace ? Signposter("com.tovrin.mac", "ThumbnailPerformance", std::move(trace))
                         : Signposter("com.tovrin.mac", "ThumbnailPerformance")),
      m_self(std::make_shared<ThumbnailService*>(this)) {
    // With a limit of 0 acquireCloudSlot would queue every caller, and no slot would ever be
    // released to wake one.
    m_configuration.maxConcurrentCloudThumbnails = std::max(1, m_configuration.maxConcurrentCloudThumbnails);
}

std::unique_ptr<ThumbnailRepresentationStream> ThumbnailService::generatedRepresentations(const std::filesystem::path& file,
                                                                                         QSize pointSize) {
    // The qualified name selects the free function; unqualified, the call would find this member
    // and recurse.
    return tovrin::generatedRepresentations(file, pointSize);
}

QImage ThumbnailService::fileIcon(const std::filesystem::path& file, QSize pointSize) {
    return thumbnailFileIcon(file, pointSize);
}

ThumbnailService::~ThumbnailService() {
    m_self.reset();  // posted work finds the service gone from here on
    // Waiters are not answered here: their completions stay in the handles' states and run only if
    // cancel() is called later.
    for (auto& [key, request] : m_inFlight) {
        request->orphanCancellation.reset();
        // This may give back a cloud slot and post the next queued call, which finds the service
        // gone and does nothing.
        if (request->task) cancelTask(*request->task);
        m_signposter.endInterval(kIntervalName, request->interval);
    }
}

ThumbnailWaiter ThumbnailService::thumbnail(const FileItem& item, ThumbnailSizeBucket bucket, Completion completion,
                                            Partial partial, std::stop_token stop) {
    auto waiter = std::make_shared<WaiterState>();
    waiter->service = m_self;
    waiter->key = ThumbnailRequestKey::forItem(item, bucket);
    waiter->id = ++m_nextWaiterId;
    waiter->completion = std::move(completion);
    waiter->partial = std::move(partial);

    // Checked before the stop token, so a caller that has already stopped still gets an image that
    // is held.
    if (std::optional<QImage> image = finalImage(waiter->key)) {
        resumeLater(waiter, std::move(image));
        return ThumbnailWaiter(waiter);
    }
    if (stop.stop_requested()) {
        resumeLater(waiter, std::nullopt);
        return ThumbnailWaiter(waiter);
    }
    // Reached only on a cache miss, so cached thumbnails cost no placeholder check.
    const bool cloud = CloudPlaceholder::isPlaceholder(waiter->key.url);
    // The waiter must be in the request's list before the stop callback exists, since cancelWaiter
    // looks for it there.
    joinOrStart(waiter->key, waiter, cloud, thumbnailPointSize(bucket));
    if (stop.stop_possible()) {
        // May run on any thread, at once if the stop came meanwhile: it only
        // posts the cancellation to the main thread.
        waiter->stopCallback.emplace(std::move(stop), std::function<void()>([weak = std::weak_ptr<WaiterState>(waiter)] {
                                         postToMainThread([weak] {
                                             const auto state = weak.lock();
                                             if (!state || state->done) return;
                                             if (const auto service = state->service.lock()) (*service)->cancelWaiter(*state);
                                             state->resume(std::nullopt);
                                         });
                                     }));
    }
    return ThumbnailWaiter(waiter);
}

std::optional<ThumbnailService::Representation> ThumbnailService::cachedThumbnail(const ThumbnailRequestKey& key) {
    // Not a pure lookup: for a dated key finalImage may move an undated entry to the dated name.
    // Final images win over provisional ones, and the exact name over the undated one.
    if (std::optional<QImage> image = finalImage(key)) return Representation{std::move(*image), true};
    if (const QImage* image = m_provisional.find(key.cacheName())) return Representation{*image, false};
    if (key.isDated())
        if (const QImage* image = m_provisional.find(key.undated().cacheName())) return Representation{*image, false};
    return std::nullopt;
}

QImage ThumbnailService::cachedPreview(const FileItem& item) {
    // The larger bucket comes first, so even a provisional gallery preview is chosen over a final
    // grid thumbnail.
    for (const ThumbnailSizeBucket bucket : {ThumbnailSizeBucket::galleryPreview, ThumbnailSizeBucket::grid})
        if (auto cached = cachedThumbnail(ThumbnailRequestKey::forItem(item, bucket))) return std::move(cached->image);
    return {};
}

std::optional<QImage> ThumbnailService::finalImage(const ThumbnailRequestKey& key) {
    std::string name = key.cacheName();
    if (const QImage* image = m_cache.find(name)) return *image;
    if (!key.isDated()) return std::nullopt;
    // take removes the entry, so one undated image serves one dated key. With "/a.jpg|grid|0.0"
    // cached, a request dated 12.5 moves it to "/a.jpg|grid|12.5", and a request with another date
    // then misses.
    std::optional<QImage> undated = m_cache.take(key.undated().cacheName());
    if (!undated) return std::nullopt;
    // Generated for a caller that did not know the date: the first caller
    // that knows it adopts the image.
    m_cache.insert(std::move(name), *undated);
    return undated;
}

void ThumbnailService::removeAllThumbnails() {
    // Marks running generations as outdated: one started at generation 3 finds 4 when it completes
    // and leaves the emptied caches alone.
    ++m_cacheGeneration;
    m_cache.clear();
    m_provisional.clear();
}

void ThumbnailService::storeFinal(const ThumbnailRequestKey& key, QImage image) {
    std::string name = key.cacheName();
    // Otherwise the rough picture would go on taking room in the provisional cache and could
    // reappear once the final one is evicted.
    m_provisional.remove(name);
    m_cache.insert(std::move(name), std::move(image));
}

void ThumbnailService::storeProvisional(const ThumbnailRequestKey& key, QImage image) {
    m_provisional.insert(key.cacheName(), std::move(image));
}

void ThumbnailService::acquireCloudSlot(std::function<void()> acquired) {
    if (m_activeCloudThumbnailCount >= m_configuration.maxConcurrentCloudThumbnails) {
        m_cloudSlotWaiters.push_back(std::move(acquired));
        return;
    }
    // Counted before the callback runs, so a callback that asks for another slot sees this one as
    // taken.
    ++m_activeCloudThumbnailCount;
    acquired();
}

void ThumbnailService::releaseCloudSlot() {
    // The count never drops below zero, even if a slot is released without having been taken.
    m_activeCloudThumbnailCount = std::max<std::int64_t>(0, m_activeCloudThumbnailCount - 1);
    if (m_cloudSlotWaiters.empty()) return;
    std::function<void()> next = std::move(m_cloudSlotWaiters.front());
    m_cloudSlotWaiters.pop_front();
    // Not handed over: the resumed waiter asks again, and may find the slot
    // taken by a newer caller and wait at the end of the line.
    postToMainThread([weak = std::weak_ptr<ThumbnailService*>(m_self), next = std::move(next)]() mutable {
        if (const auto service = weak.lock()) (*service)->acquireCloudSlot(std::move(next));
    });
}

// A dated key also matches a running undated generation, but an undated key does not match a dated
// one. foundUnder reports the key the entry is really stored under, which a later lookup in the
// map needs.
std::shared_ptr<ThumbnailService::InFlightRequest> ThumbnailService::findInFlight(const ThumbnailRequestKey& key,
                                                                                  ThumbnailRequestKey* foundUnder) const {
    if (const auto found = m_inFlight.find(key); found != m_inFlight.end()) {
        if (foundUnder) *foundUnder = key;
        return found->second;
    }
    if (!key.isDated()) return nullptr;
    const ThumbnailRequestKey undated = key.undated();
    if (const auto found = m_inFlight.find(undated); found != m_inFlight.end()) {
        if (foundUnder) *foundUnder = undated;
        return found->second;
    }
    return nullptr;
}

void ThumbnailService::joinOrStart(const ThumbnailRequestKey& key, const std::shared_ptr<WaiterState>& waiter, bool cloud,
                                   QSize pointSize) {
    if (const std::shared_ptr<InFlightRequest> request = findInFlight(key)) {
        // The caller came back within the grace period: the expiry is called off and the running
        // generation continues with this waiter.
        if (request->orphanCancellation) {
            request->orphanCancellation->request_stop();
            request->orphanCancellation.reset();
        }
        request->waiters.push_back(waiter);
        return;
    }
    auto request = std::make_shared<InFlightRequest>();
    request->cacheGeneration = m_cacheGeneration;
    request->interval = m_signposter.beginInterval(kIntervalName);
    request->waiters.push_back(waiter);
    auto task = std::make_shared<GenerationTask>();
    task->key = key;
    task->cloud = cloud;
    task->pointSize = pointSize;
    task->request = request;
    request->task = task;
    // Registered before any work begins, so a second request for the same key in the same turn of
    // the event loop joins this one.
    m_inFlight.emplace(key, request);
    ++m_statistics.generationsStarted;
    // Starting from the event loop keeps callbacks out of thumbnail(), even if the stream delivers
    // as soon as it is started.
    postToMainThread([weak = std::weak_ptr<ThumbnailService*>(m_self), task] {
        if (const auto service = weak.lock()) (*service)->runGeneration(task);
    });
}

void ThumbnailService::runGeneration(const std::shared_ptr<GenerationTask>& task) {
    // The request may have expired between posting and running; no cloud slot is held yet, so
    // there is nothing to give back.
    if (task->cancelled) return;
    if (!task->cloud) {
        generate(task);
        return;
    }
    // A cancelled generation still takes its slot when its turn comes and
    // gives it back at once (generate sees the cancellation).
    acquireCloudSlot([weak = std::weak_ptr<ThumbnailService*>(m_self), task] {
        const auto service = weak.lock();
        if (!service) return;
        // Set before generate, whose early exits rely on it to return the slot.
        task->holdsCloudSlot = true;
        (*service)->generate(task);
    });
}

void ThumbnailService::generate(const std::shared_ptr<GenerationTask>& task) {
    if (task->cancelled) {
        releaseHeldSlot(*task);
        return;
    }
    task->stream = m_representations(task->key.url, task->pointSize);
    // No stream at all is handled like a stream that ended without a picture: the waiters get the
    // fallback icon.
    if (!task->stream) {
        streamEnded(task);
        return;
    }
    const std::weak_ptr<ThumbnailService*> weakService = m_self;
    // The task owns the stream and the stream receives the sink, so a strong task pointer in the
    // sink could keep all three alive in a cycle.
    const std::weak_ptr<GenerationTask> weakTask = task;
    // Runs a step of this generation while both it and the service exist.
    const auto step = [weakService, weakTask](auto action) {
        return [weakService, weakTask, action](auto&&... arguments) {
            const auto service = weakService.lock();
            const auto task = weakTask.lock();
            if (service && task) action(**service, task, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    ThumbnailRepresentationStream::Sink sink;
    sink.element = step([](ThumbnailService& service, const std::shared_ptr<GenerationTask>& task,
                           ThumbnailRepresentation representation) { service.receive(task, std::move(representation)); });
    sink.finished = step([](ThumbnailService& service, const std::shared_ptr<GenerationTask>& task) { service.streamEnded(task); });
    task->stream->start(std::move(sink));
    // From the start, time in a queue included: a waiter never waits longer,
    // even while the generators' threads are held by decodes that do not end.
    m_timers->sleep(m_configuration.generationTimeLimit, task->timeLimit.get_token(),
                    step([](ThumbnailService& service, const std::shared_ptr<GenerationTask>& task) { service.timeLimitReached(task); }));
}

void ThumbnailService::receive(const std::shared_ptr<GenerationTask>& task, ThumbnailRepresentation representation) {
    // A null image leaves latest as it was, so an empty result does not displace an earlier
    // picture.
    if (task->cancelled || task->ended || representation.image.isNull()) return;
    // A final picture is only kept here and reaches the waiters through complete when the stream
    // ends. Delivery comes first because the next line moves the image away.
    if (!representation.isFinal) deliverPartial(*task, representation.image);
    task->latest = std::move(representation.image);
}

void ThumbnailService::streamEnded(const std::shared_ptr<GenerationTask>& task) {
    if (task->cancelled || task->ended) return;
    // Set before complete, whose completions may run arbitrary caller code; a late element or the
    // time limit is then ignored.
    task->ended = true;
    task->timeLimit.request_stop();
    // The last picture counts as generated even if the stream marked it as rough, and is stored as
    // final.
    if (task->latest) {
        complete(*task, task->latest, Ending::generated);
    } else {
        complete(*task, fallbackImage(*task), Ending::fallback);
    }
    // Given back after the waiters are answered; releaseHeldSlot does nothing for files that took
    // no slot.
    releaseHeldSlot(*task);
}

void ThumbnailService::timeLimitReached(const std::shared_ptr<GenerationTask>& task) {
    if (task->cancelled || task->ended) return;
    task->ended = true;
    // The generator is told to stop and ends by itself on its thread.
    if (task->stream) task->stream->cancel();
    // A rough picture that came in time beats the icon; neither is final,
    // so the next request tries again.
    std::optional<QImage> image = task->latest ? task->latest : fallbackImage(*task);
    // With Ending::timedOut the image goes to the provisional cache even if the stream had marked
    // it final.
    complete(*task, std::move(image), Ending::timedOut);
    releaseHeldSlot(*task);
}

std::optional<QImage> ThumbnailService::fallbackImage(const GenerationTask& task) {
    QImage icon = m_fallbackProvider(task.key.url, task.pointSize);
    // A null icon becomes nullopt, so nothing is cached and the waiters are answered with nothing.
    if (icon.isNull()) return std::nullopt;
    return icon;
}

void ThumbnailService::deliverPartial(const GenerationTask& task, const QImage& image) {
    const auto found = m_inFlight.find(task.key);
    // After an expiry a new request can stand under the same key; comparing the request itself
    // keeps an old task from feeding the new one.
    if (found == m_inFlight.end() || found->second != task.request.lock()) return;
    const std::shared_ptr<InFlightRequest> request = found->second;
    if (request->cacheGeneration == m_cacheGeneration) storeProvisional(task.key, image);
    // A partial may cancel other waiters or add new ones: call over a copy.
    const std::vector<std::shared_ptr<WaiterState>> waiters = request->waiters;
    // Checks each waiter again at its turn, because an earlier callback may have cancelled it.
    // Waiters that join during the loop are not in the copy and get the next picture.
    for (const std::shared_ptr<WaiterState>& waiter : waiters)
        if (!waiter->done && waiter->partial) waiter->partial(image);
}

void ThumbnailService::complete(const GenerationTask& task, std::optional<QImage> image, Ending ending) {
    const auto found = m_inFlight.find(task.key);
    if (found == m_inFlight.end() || found->second != task.request.lock()) return;
    const std::shared_ptr<InFlightRequest> request = found->second;
    // Removed before any completion runs, so a completion that asks for the same key gets the
    // cache or a fresh generation, not this finished one.
    m_inFlight.erase(found);
    m_signposter.endInterval(kIntervalName, request->interval);
    const std::shared_ptr<GenerationTask> keepTask = std::move(request->task);
    // The generation finished during the grace period. Its image is still stored below, so a
    // caller returning later finds it without a new run.
    if (request->orphanCancellation) {
        request->orphanCancellation->request_stop();
        request->orphanCancellation.reset();
    }
    switch (ending) {
    case Ending::generated: ++m_statistics.generated; break;
    case Ending::fallback: ++m_statistics.icons; break;
    case Ending::timedOut: ++m_statistics.timedOut; break;
    }
    if (image && request->cacheGeneration == m_cacheGeneration) {
        // An icon, or a rough picture at the limit, is only provisional: the
        // next request generates again while cachedThumbnail shows it.
        if (ending == Ending::generated)
            storeFinal(task.key, *image);
        else
            storeProvisional(task.key, *image);
    }
    const std::vector<std::shared_ptr<WaiterState>> waiters = std::move(request->waiters);
    // Runs after the caches are updated, so a completion that looks up its key sees the new
    // picture. Waiters cancelled by an earlier completion are skipped inside resume.
    for (const std::shared_ptr<WaiterState>& waiter : waiters) {
        waiter->stopCallback.reset();
        waiter->resume(image);
    }
}

void ThumbnailService::cancelTask(GenerationTask& task) {
    // Set before the stream is cancelled, so anything the stream still reports on the way out is
    // ignored.
    task.cancelled = true;
    task.timeLimit.request_stop();
    if (task.stream) {
        task.stream->cancel();
        task.stream.reset();
    }
    releaseHeldSlot(task);
}

void ThumbnailService::releaseHeldSlot(GenerationTask& task) {
    if (!task.holdsCloudSlot) return;
    // Cleared before the release, which makes a second call harmless.
    task.holdsCloudSlot = false;
    releaseCloudSlot();
}

// Takes the waiter out of its request but does not answer it; the callers call resume afterwards.
void ThumbnailService::cancelWaiter(const WaiterState& waiter) {
    ThumbnailRequestKey foundUnder;
    const std::shared_ptr<InFlightRequest> request = findInFlight(waiter.key, &foundUnder);
    if (!request) return;
    const auto mine = std::find_if(request->waiters.begin(), request->waiters.end(),
                                   [&waiter](const std::shared_ptr<WaiterState>& w) { return w.get() == &waiter; });
    if (mine == request->waiters.end()) return;  // answered already, or never registered
    request->waiters.erase(mine);
    // Other callers still wait for this picture, so the generation goes on unchanged.
    if (!request->waiters.empty()) return;
    // The last waiter left: the generation goes on for the grace period, so
    // that a caller coming back (a cell scrolled back into view) joins it.
    if (request->orphanCancellation) request->orphanCancellation->request_stop();
    request->orphanCancellation.emplace();
    // With the default 500 ms, a caller back after 300 ms joins the running generation and stops
    // this timer; if nobody returns, orphanExpiry cancels it at 500 ms.
    m_timers->sleep(m_configuration.orphanGracePeriod, request->orphanCancellation->get_token(),
                    [weakService = std::weak_ptr<ThumbnailService*>(m_self), weakRequest = std::weak_ptr<InFlightRequest>(request),
                     foundUnder] {
                        const auto service = weakService.lock();
                        const auto request = weakRequest.lock();
                        if (service && request) (*service)->orphanExpiry(foundUnder, request);
                    });
}

void ThumbnailService::orphanExpiry(const ThumbnailRequestKey& key, const std::shared_ptr<InFlightRequest>& request) {
    const auto found = m_inFlight.find(key);
    // The request may have completed, been replaced under the same key, or gained a waiter since
    // the timer was set; in each case it must be left alone.
    if (found == m_inFlight.end() || found->second != request || !request->waiters.empty()) return;
    m_inFlight.erase(found);
    m_signposter.endInterval(kIntervalName, request->interval);
    request->orphanCancellation.reset();
    if (request->task) {
        // Stops the generators and frees the cloud slot, if held, for the next queued file. There
        // are no waiters to answer, and nothing more is stored.
        cancelTask(*request->task);
        request->task.reset();
    }
    ++m_statistics.expired;
}

}  // namespace tovrin
