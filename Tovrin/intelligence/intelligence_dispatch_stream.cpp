/*
 * Consumers sleep on one condition variable until push() adds an id or close() sets the flag, both
 * under the same mutex. Closing wins over buffered ids: close() empties the buffer, so ids not yet
 * taken are dropped instead of drained.
 */
#include "Tovrin/intelligence/intelligence_dispatch_stream.h"

namespace tovrin {

IntelligenceDispatchStream::IntelligenceDispatchStream(std::function<void()> onClose) : m_onClose(std::move(onClose)) {}

IntelligenceDispatchStream::~IntelligenceDispatchStream() { close(); }

std::optional<std::string> IntelligenceDispatchStream::next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || !m_buffer.empty(); });
    if (m_closed) return std::nullopt;
    auto id = std::move(m_buffer.front());
    m_buffer.pop_front();
    return id;
}

std::optional<std::string> IntelligenceDispatchStream::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [&] { return m_closed || !m_buffer.empty(); })) return std::nullopt;
    if (m_closed) return std::nullopt;
    auto id = std::move(m_buffer.front());
    m_buffer.pop_front();
    return id;
}

std::optional<std::string> IntelligenceDispatchStream::tryNext() {
    std::lock_guard lock(m_mutex);
    if (m_closed || m_buffer.empty()) return std::nullopt;
    auto id = std::move(m_buffer.front());
    m_buffer.pop_front();
    return id;
}

void IntelligenceDispatchStream::close() {
    std::function<void()> onClose;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        m_buffer.clear();
        // Taken under the lock but called after it is released, so the callback may call
        // isClosed() or push() on this stream without deadlocking. A second close() returns at the
        // flag above and never reaches the callback.
        onClose = std::move(m_onClose);
    }
    m_changed.notify_all();
    if (onClose) onClose();
}

bool IntelligenceDispatchStream::isClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void IntelligenceDispatchStream::push(const std::string& capabilityID) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_buffer.push_back(capabilityID);
    }
    m_changed.notify_one();
}

}  // namespace tovrin
