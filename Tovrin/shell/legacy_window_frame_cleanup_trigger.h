#pragma once
// Removes the primary window's legacy autosaved frames from the preferences
// once per process, off the main thread, after the window first shows; when
// keys were removed, the window's own frame is saved again under its
// autosave name.
//
//   scheduleLegacyWindowFrameCleanup({window, [&] { return name; }, [&](const std::string& n) { save(n); }});
//
// Later calls do nothing. Main thread only; the cleanup runs on the
// trigger's task launcher and the re-save back on the main thread.

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

namespace tovrin {

class LegacyWindowFrameCleanupTrigger final : public QObject {
    Q_OBJECT
public:
    // Removes the legacy keys; answers how many went. Any thread.
    using Cleanup = std::function<int()>;

    // What the trigger needs of the window; nothing is saved once it is gone.
    struct Window {
        QPointer<QObject> window;
        std::function<std::string()> frameAutosaveName;
        std::function<void(const std::string& name)> saveFrameUsingName;
    };

    // cleanupLegacyWindowFrames over this user's preferences of the application.
    static Cleanup productionCleanup();
    // The process's one trigger, over the production cleanup.
    static LegacyWindowFrameCleanupTrigger& process();

    explicit LegacyWindowFrameCleanupTrigger(Cleanup cleanup, QObject* parent = nullptr);
    ~LegacyWindowFrameCleanupTrigger() override;

    // The first call starts the cleanup and answers true; every later one
    // answers false and does nothing.
    bool schedule(Window window);
    bool hasScheduled() const { return m_scheduled; }
    // Scheduled and not yet finished.
    bool isRunning() const { return m_scheduled && !m_finished; }

signals:
    // On the main thread, after any re-save.
    void finished(int removedKeys);

private:
    Cleanup m_cleanup;
    bool m_scheduled = false;
    bool m_finished = false;
    TaskLauncher m_launcher{1};  // joined before this object goes
};

// The process trigger's schedule().
void scheduleLegacyWindowFrameCleanup(LegacyWindowFrameCleanupTrigger::Window window);

}  // namespace tovrin
