/*
 * Hands a one-shot cleanup to a background launcher and brings its answer back, through a queued
 * call, to the thread the trigger lives on. There the window's frame is saved again if keys went,
 * m_finished is set and finished is emitted. schedule() reads and writes its flags without a lock,
 * so it belongs to that same thread.
 */
#include "Tovrin/shell/legacy_window_frame_cleanup_trigger.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"

#include <QMetaObject>

#include <utility>

namespace tovrin {

LegacyWindowFrameCleanupTrigger::Cleanup LegacyWindowFrameCleanupTrigger::productionCleanup() {
    return [] {
        SettingsPreferencesStore store;
        return cleanupLegacyWindowFrames(store, kAppPreferencesDomain);
    };
}

LegacyWindowFrameCleanupTrigger& LegacyWindowFrameCleanupTrigger::process() {
    // Built on the first call, whose thread the QObject then lives on and receives the queued
    // answer in.
    static LegacyWindowFrameCleanupTrigger trigger(productionCleanup());
    return trigger;
}

LegacyWindowFrameCleanupTrigger::LegacyWindowFrameCleanupTrigger(Cleanup cleanup, QObject* parent)
    : QObject(parent), m_cleanup(std::move(cleanup)) {}

LegacyWindowFrameCleanupTrigger::~LegacyWindowFrameCleanupTrigger() = default;

bool LegacyWindowFrameCleanupTrigger::schedule(Window window) {
    if (m_scheduled) return false;
    m_scheduled = true;
    m_launcher.launch("legacy-window-frame-cleanup", [this, window = std::move(window)](std::stop_token) {
        const int removed = m_cleanup ? m_cleanup() : 0;
        // This object outlives the task (its launcher joins first), so it
        // is a safe context for the answer.
        QMetaObject::invokeMethod(
            this,
            [this, window, removed] {
                if (removed > 0 && window.window && window.frameAutosaveName && window.saveFrameUsingName) {
                    const std::string name = window.frameAutosaveName();
                    if (!name.empty()) window.saveFrameUsingName(name);
                }
                // Set before the signal, so a slot that asks isRunning() already gets false.
                m_finished = true;
                emit finished(removed);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void scheduleLegacyWindowFrameCleanup(LegacyWindowFrameCleanupTrigger::Window window) {
    LegacyWindowFrameCleanupTrigger::process().schedule(std::move(window));
}

}  // namespace tovrin
