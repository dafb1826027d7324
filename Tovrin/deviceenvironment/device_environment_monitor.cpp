/*
 * Fans each posted device event out to the hub's subscribers and offers them as blocking streams.
 * post() runs the handlers on the caller's thread; a HubStream's handler merely pushes into that
 * stream's own queue, from which next() takes events on the consumer's thread. stop() ends a
 * stream for good and wakes its waiters. The silent monitor's streams deliver nothing but block
 * and stop in the same way.
 */
#include "Tovrin/deviceenvironment/device_environment_monitor.h"

#include <condition_variable>
#include <deque>
#include <vector>

namespace tovrin {

Json toJson(const DeviceEnvironmentEvent& event) {
    Json out = {{"event", json::enumRaw(event.kind(), kDeviceEnvironmentEventKindNames)}};
    if (const auto& volume = event.volume()) {
        // Volume events carry both keys, with null for an unknown value; other kinds leave the
        // keys out.
        out["mountPath"] = volume->mountPath ? Json(*volume->mountPath) : Json(nullptr);
        out["volumeIdentifier"] = volume->volumeIdentifier ? Json(*volume->volumeIdentifier) : Json(nullptr);
    }
    if (auto level = event.memoryPressureLevel()) out["level"] = json::enumRaw(*level, kDeviceMemoryPressureNames);
    return out;
}

DeviceEnvironmentHub::Token DeviceEnvironmentHub::subscribe(Handler handler) {
    std::lock_guard lock(m_mutex);
    // Each subscription takes the next number, so a token kept after unsubscribing does not match
    // a later handler.
    const Token token = m_nextToken++;
    m_handlers.emplace(token, std::make_shared<const Handler>(std::move(handler)));
    return token;
}

void DeviceEnvironmentHub::unsubscribe(Token token) {
    // Must be declared before the guard: locals are destroyed in reverse, so the mutex is released
    // first. A handler whose destruction calls back into the hub would otherwise lock it twice. An
    // unknown token changes nothing.
    std::shared_ptr<const Handler> removed;  // destroyed outside the lock
    std::lock_guard lock(m_mutex);
    if (auto it = m_handlers.find(token); it != m_handlers.end()) {
        removed = std::move(it->second);
        m_handlers.erase(it);
    }
}

// Handlers are copied under the lock and called without it, so they may subscribe, unsubscribe or
// post themselves. The shared pointers keep a handler alive during the call, and one unsubscribed
// after the copy can still run for this event.
void DeviceEnvironmentHub::post(const DeviceEnvironmentEvent& event) {
    std::vector<std::shared_ptr<const Handler>> handlers;
    {
        std::lock_guard lock(m_mutex);
        handlers.reserve(m_handlers.size());
        for (const auto& [token, handler] : m_handlers) handlers.push_back(handler);
    }
    for (const auto& handler : handlers) (*handler)(event);
}

std::size_t DeviceEnvironmentHub::subscriberCount() const {
    std::lock_guard lock(m_mutex);
    return m_handlers.size();
}

namespace {

// The queue one stream's subscription pushes into; shared with the hub's handler.
struct StreamQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<DeviceEnvironmentEvent> events;  // guarded by mutex
    bool stopped = false;                        // guarded by mutex

    void push(const DeviceEnvironmentEvent& event) {
        {
            std::lock_guard lock(mutex);
            // A post already under way may arrive after stop(); its event is dropped.
            if (stopped) return;
            events.push_back(event);
        }
        ready.notify_one();
    }
};

class HubStream final : public DeviceEnvironmentEventStream {
public:
    explicit HubStream(std::shared_ptr<DeviceEnvironmentHub> hub) : m_hub(std::move(hub)), m_queue(std::make_shared<StreamQueue>()) {
        // The handler holds a weak pointer and not the stream itself, so a late call after the
        // stream is destroyed finds no queue and does nothing.
        std::weak_ptr<StreamQueue> weak = m_queue;
        m_token = m_hub->subscribe([weak](const DeviceEnvironmentEvent& event) {
            if (auto queue = weak.lock()) queue->push(event);
        });
    }
    ~HubStream() override { stop(); }

    std::optional<DeviceEnvironmentEvent> next() override {
        std::unique_lock lock(m_queue->mutex);
        // The condition is checked before sleeping and after each wake-up, so events queued
        // earlier return at once and spurious wake-ups are ignored.
        m_queue->ready.wait(lock, [&] { return m_queue->stopped || !m_queue->events.empty(); });
        return takeLocked();
    }

    std::optional<DeviceEnvironmentEvent> next(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(m_queue->mutex);
        // Nothing means either timed out or stopped. A zero timeout simply polls the queue.
        m_queue->ready.wait_for(lock, timeout, [&] { return m_queue->stopped || !m_queue->events.empty(); });
        return takeLocked();
    }

    // Discards unread events. Swapping the token out under the lock means only one call
    // unsubscribes, so an explicit stop() followed by the destructor's is harmless.
    void stop() override {
        std::optional<DeviceEnvironmentHub::Token> token;
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->stopped = true;
            m_queue->events.clear();
            token.swap(m_token);
        }
        m_queue->ready.notify_all();
        // Outside the lock, so a handler running on another thread cannot deadlock with us.
        if (token) m_hub->unsubscribe(*token);
    }

private:
    // The caller must hold the queue's mutex. After a wait without timeout, an empty result can
    // only mean stopped.
    std::optional<DeviceEnvironmentEvent> takeLocked() {
        if (m_queue->stopped || m_queue->events.empty()) return std::nullopt;
        auto event = std::move(m_queue->events.front());
        m_queue->events.pop_front();
        return event;
    }

    std::shared_ptr<DeviceEnvironmentHub> m_hub;
    std::shared_ptr<StreamQueue> m_queue;
    std::optional<DeviceEnvironmentHub::Token> m_token;  // guarded by m_queue->mutex
};

class SilentStream final : public DeviceEnvironmentEventStream {
public:
    std::optional<DeviceEnvironmentEvent> next() override {
        std::unique_lock lock(m_mutex);
        // With no events to wait for, this blocks until another thread calls stop().
        m_ready.wait(lock, [&] { return m_stopped; });
        return std::nullopt;
    }
    std::optional<DeviceEnvironmentEvent> next(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(m_mutex);
        // Waits out the whole timeout unless stopped, so a polling loop keeps its pace instead of
        // spinning.
        m_ready.wait_for(lock, timeout, [&] { return m_stopped; });
        return std::nullopt;
    }
    void stop() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_stopped = false;  // guarded by m_mutex
};

}  // namespace

DeviceEnvironmentMonitor::DeviceEnvironmentMonitor(std::shared_ptr<DeviceEnvironmentHub> hub) : m_hub(std::move(hub)) {}

// Each call subscribes a separate queue at once, so streams do not take events from each other,
// and events posted before the first next() are kept.
std::unique_ptr<DeviceEnvironmentEventStream> DeviceEnvironmentMonitor::events() { return std::make_unique<HubStream>(m_hub); }

std::unique_ptr<DeviceEnvironmentEventStream> SilentDeviceEnvironmentMonitor::events() { return std::make_unique<SilentStream>(); }

}  // namespace tovrin
