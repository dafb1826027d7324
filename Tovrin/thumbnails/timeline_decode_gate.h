#pragma once
// The turn-taking of one timeline session's two decoders: one decode at a
// time, and whenever the gate is handed on a waiting foreground (hover)
// decode goes before any waiting background (warming) chunk; each line is
// first come, first served. The gate never interrupts its holder.
//
//   gate.acquire(false, [&] { decode(); gate.release(); });  // runs at once when free
//
// A small awaitable queue: acquire takes the continuation that runs once the
// caller holds the gate (inside acquire when free, else inside the release
// that hands it on). Every acquire is followed by exactly one release. Not
// thread-safe: the engine calls it on its own executor only.

#include <deque>
#include <functional>

namespace tovrin {

class TimelineDecodeGate {
public:
    using Continuation = std::function<void()>;

    void acquire(bool background, Continuation granted);
    void release();

    bool isHeld() const { return m_isHeld; }
    std::size_t foregroundWaiting() const { return m_foregroundWaiters.size(); }
    std::size_t backgroundWaiting() const { return m_backgroundWaiters.size(); }

private:
    bool m_isHeld = false;
    std::deque<Continuation> m_foregroundWaiters;
    std::deque<Continuation> m_backgroundWaiters;
};

}  // namespace tovrin
