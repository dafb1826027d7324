#pragma once
// What the application state wakes after Visual Search was changed for a
// folder or a monitored folder was reconnected: the library observation's
// roots read again, then the image embedding worker restarted (one runs) or
// started. By default the state's own observation and service; tests and
// tools install a recorder (SearchState::setFolderIntelligenceWakeCalls).
//
// Main thread only, like the state.

#include <QFuture>

namespace tovrin {

class FolderIntelligenceWakeCalls {
public:
    virtual ~FolderIntelligenceWakeCalls() = default;
    // IntelligenceLibraryObservation::reloadRoots; finished at once without
    // an observation. Its failure is reported by the state.
    virtual QFuture<void> reloadObservedRoots() = 0;
    // The image embedding service's deferral cleared, then its running
    // worker asked to restart, else a worker started; nothing without the
    // service.
    virtual void wakeImageEmbeddings() = 0;
};

}  // namespace tovrin
