#pragma once
// One stream of device events per consumer.
//
//   DeviceEnvironmentHub hub;                 // the Linux sources post into it
//   DeviceEnvironmentMonitor monitor(hub);
//   auto stream = monitor.events();
//   while (auto event = stream->next()) route(*event);   // blocks; nothing after stop()
//
// Each events() call subscribes afresh; a stream buffers without bound, so a
// slow consumer loses nothing, and stopping it removes its subscription.

#include "Tovrin/deviceenvironment/device_environment_event.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tovrin {

// Fans posted events out to its subscribers. Handlers run on the posting
// thread, outside the hub's lock. Thread-safe.
class DeviceEnvironmentHub {
public:
    using Handler = std::function<void(const DeviceEnvironmentEvent&)>;
    using Token = std::uint64_t;

    Token subscribe(Handler handler);
    // Removing an unknown or already removed token does nothing.
    void unsubscribe(Token token);
    void post(const DeviceEnvironmentEvent& event);
    std::size_t subscriberCount() const;

private:
    mutable std::mutex m_mutex;
    Token m_nextToken = 1;                        // guarded by m_mutex
    std::map<Token, std::shared_ptr<const Handler>> m_handlers;  // guarded by m_mutex
};

// A single consumer's stream. Thread-safe: any thread may push or stop.
class DeviceEnvironmentEventStream {
public:
    virtual ~DeviceEnvironmentEventStream() = default;
    // Waits for the next event; nothing once stopped (buffered events are dropped).
    virtual std::optional<DeviceEnvironmentEvent> next() = 0;
    // Like next() but gives up after timeoutMs.
    virtual std::optional<DeviceEnvironmentEvent> next(std::chrono::milliseconds timeout) = 0;
    // Ends the stream and removes its registrations; safe to call again.
    virtual void stop() = 0;
};

class DeviceEnvironmentMonitoring {
public:
    virtual ~DeviceEnvironmentMonitoring() = default;
    // A new, independent stream, registered before this returns.
    virtual std::unique_ptr<DeviceEnvironmentEventStream> events() = 0;
};

// The production monitor over a hub of Linux sources. Keeps no state about its streams.
class DeviceEnvironmentMonitor final : public DeviceEnvironmentMonitoring {
public:
    explicit DeviceEnvironmentMonitor(std::shared_ptr<DeviceEnvironmentHub> hub);
    std::unique_ptr<DeviceEnvironmentEventStream> events() override;

private:
    std::shared_ptr<DeviceEnvironmentHub> m_hub;
};

// A monitor whose streams never deliver (automation mode and tests).
class SilentDeviceEnvironmentMonitor final : public DeviceEnvironmentMonitoring {
public:
    std::unique_ptr<DeviceEnvironmentEventStream> events() override;
};

}  // namespace tovrin
