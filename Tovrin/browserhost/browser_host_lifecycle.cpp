/*
 * Delays actions while a gate is closed and uses that to run viewport restorations in a few spaced
 * attempts. TrackingGate queues actions and releases each through a zero timer;
 * BrowserHostLifecycle schedules its attempts through such a gate unless given another scheduler.
 * A generation number ties each attempt to its restoration, so raising it makes older pending
 * attempts do nothing.
 */
#include "Tovrin/browserhost/browser_host_lifecycle.h"

#include <QCoreApplication>
#include <QTimer>

namespace tovrin {

TrackingGate::TrackingGate(QObject* parent) : QObject(parent) {}

void TrackingGate::close() { ++m_depth; }

void TrackingGate::open() {
    // A surplus open is ignored; a negative depth would make isOpen() false.
    if (m_depth == 0) return;
    if (--m_depth == 0) flush();
}

void TrackingGate::schedule(std::function<void()> action) {
    if (!action) return;
    m_waiting.push_back(std::move(action));
    if (isOpen()) flush();
}

void TrackingGate::flush() {
    std::vector<std::function<void()>> ready;
    ready.swap(m_waiting);
    // The gate is the timer's context object, so destroying it drops actions not yet run.
    for (auto& action : ready)
        QTimer::singleShot(0, this, [this, action = std::move(action)] {
            // Closed again since: wait for the next opening.
            if (!isOpen())
                m_waiting.push_back(action);
            else
                action();
        });
}

BrowserHostScheduler TrackingGate::scheduler() {
    QPointer<TrackingGate> gate(this);
    return [gate](std::function<void()> action) {
        if (gate) gate->schedule(std::move(action));
    };
}

BrowserHostLifecycle::BrowserHostLifecycle(BrowserHostScheduler scheduler)
    : restoreScheduler(scheduler ? std::move(scheduler) : BrowserHostScheduler(&BrowserHostLifecycle::scheduleOnMainRunLoop)) {}

// After folder A in the browser with token 4, the same folder and token give false, token 5 gives
// true, and token 5 in a viewer gives false.
bool BrowserHostLifecycle::shouldRestore(const URL& folderID, ViewerMode viewerMode, std::int64_t restoreToken) const {
    const bool folderChanged = !lastAppliedFolderID || *lastAppliedFolderID != folderID;
    if (viewerMode != ViewerMode::browser) return folderChanged;
    return folderChanged || lastViewerMode != ViewerMode::browser || !lastRestoreToken || *lastRestoreToken != restoreToken;
}

void BrowserHostLifecycle::noteApplied(const BrowserHostApplyInputs& inputs) {
    lastAppliedFolderID = inputs.folderID;
    lastViewerMode = inputs.viewerMode;
    lastRestoreToken = inputs.restoreToken;
}

// The lifecycle must be owned by a shared_ptr; otherwise weak_from_this() is empty and no attempt
// runs.
void BrowserHostLifecycle::startRestore(Attempt attempt) {
    const std::int64_t generation = ++restoreGeneration;
    std::weak_ptr<BrowserHostLifecycle> self = weak_from_this();
    restoreScheduler([self, generation, attempt = std::move(attempt)] { runRestoreAttempt(self, generation, attempt, 1); });
}

void BrowserHostLifecycle::runRestoreAttempt(std::weak_ptr<BrowserHostLifecycle> lifecycle, std::int64_t generation,
                                             Attempt attempt, int attemptNumber) {
    auto owner = lifecycle.lock();
    if (!owner || owner->restoreGeneration != generation || !attempt) return;
    const bool again = attempt();
    // The generation is compared again because the attempt itself may have started a newer
    // restoration.
    if (!again || attemptNumber >= maximumRestoreAttempts || owner->restoreGeneration != generation) return;
    owner->restoreScheduler([lifecycle, generation, attempt, attemptNumber] {
        runRestoreAttempt(lifecycle, generation, attempt, attemptNumber + 1);
    });
}

TrackingGate& BrowserHostLifecycle::sharedTrackingGate() {
    // The application object owns the gate, so the QPointer clears when that is destroyed and a
    // later call makes a new gate.
    static QPointer<TrackingGate> gate;
    if (!gate) gate = new TrackingGate(QCoreApplication::instance());
    return *gate;
}

void BrowserHostLifecycle::scheduleOnMainRunLoop(std::function<void()> action) {
    sharedTrackingGate().schedule(std::move(action));
}

}  // namespace tovrin
