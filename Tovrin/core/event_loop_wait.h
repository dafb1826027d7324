#pragma once

// One turn of a wait on this thread's event loop: it sleeps until an event
// arrives, or at most `ms` for a condition another thread changes silently.
// processEvents(flags, ms) never sleeps (it drops WaitForMoreEvents), so a
// wait loop over it spins a core for as long as the awaited work runs.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tovrin {

inline void awaitEvents(int ms) {
    if (!QAbstractEventDispatcher::instance()) {
        QCoreApplication::processEvents();  // nothing to sleep on
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace tovrin
