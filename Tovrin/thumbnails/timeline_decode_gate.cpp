/*
 * Serialises work through one holder: a free gate grants at once, and release passes it to waiting
 * foreground work before background.
 */
#include "Tovrin/thumbnails/timeline_decode_gate.h"

#include <utility>

namespace tovrin {

void TimelineDecodeGate::acquire(bool background, Continuation granted) {
    if (!m_isHeld) {
        m_isHeld = true;
        granted();
        return;
    }
    (background ? m_backgroundWaiters : m_foregroundWaiters).push_back(std::move(granted));
}

void TimelineDecodeGate::release() {
    // The gate stays held through the hand-over.
    for (auto* line : {&m_foregroundWaiters, &m_backgroundWaiters}) {
        if (line->empty()) continue;
        // Taken off the queue first, as next may itself call release.
        Continuation next = std::move(line->front());
        line->pop_front();
        next();
        return;
    }
    m_isHeld = false;
}

}  // namespace tovrin
