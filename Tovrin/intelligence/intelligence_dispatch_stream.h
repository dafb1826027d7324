#pragma once
// One consumer's stream of the capability ids the scheduler dispatches.
//
//   auto stream = scheduler.dispatchSignals();
//   while (auto id = stream->next()) QMetaObject::invokeMethod(owner, [=] { workers.dispatch(*id); });
//
// Unbounded and in order: every grant made while the stream is open reaches
// it. Closing it (or destroying it) ends next() and tells the scheduler to
// forget the stream. Thread-safe: the scheduler pushes from its executor, any
// thread consumes or closes.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tovrin {

class IntelligenceDispatchStream {
public:
    explicit IntelligenceDispatchStream(std::function<void()> onClose);
    ~IntelligenceDispatchStream();
    IntelligenceDispatchStream(const IntelligenceDispatchStream&) = delete;
    IntelligenceDispatchStream& operator=(const IntelligenceDispatchStream&) = delete;

    // Waits for the next id; nothing once closed.
    std::optional<std::string> next();
    // Like next(), giving up after timeout.
    std::optional<std::string> next(std::chrono::milliseconds timeout);
    // The next id if one is buffered; never waits.
    std::optional<std::string> tryNext();
    // Ends the stream; the close callback runs once, on the calling thread.
    void close();
    bool isClosed() const;

    // The scheduler's sending end; ignored once closed.
    void push(const std::string& capabilityID);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_buffer;  // guarded by m_mutex
    bool m_closed = false;             // guarded by m_mutex
    std::function<void()> m_onClose;   // taken once by close()
};

}  // namespace tovrin
