/*
 * Turns one open request into a running session and later takes it apart in reverse order. claim()
 * asks the router for the request under this object's own owner id, builds and loads the session,
 * then registers a handler that feeds later requests into it. release() undoes this: handler
 * first, then session, then claim. The same owner id must go to each router call, as it ties them
 * together.
 */
#include "Tovrin/quickviewer/quick_viewer_scene_root.h"

#include <QPointer>

namespace tovrin {

QuickViewerSceneRoot::QuickViewerSceneRoot(Environment environment, std::optional<QUuid> requestID, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_requestID(std::move(requestID)) {}

QuickViewerSceneRoot::~QuickViewerSceneRoot() { release(); }

bool QuickViewerSceneRoot::claim() {
    if (m_didClaim || !m_requestID || !m_environment.router) return false;
    ExternalOpenRouter& router = *m_environment.router;
    const std::optional<ExternalOpenRequest> request = router.claim(*m_requestID, m_claimOwnerID);
    if (!request) {
        // A presented record nobody will claim is dropped, not kept for the run.
        router.reportFailedOpen(*m_requestID);
        return false;
    }
    auto session = std::make_unique<QuickViewerSession>(
        *request, m_environment.history, m_environment.makeServices ? m_environment.makeServices() : QuickViewerServices{});
    if (const auto item = session->selectedItem(); item && m_environment.noteRecentLocation)
        m_environment.noteRecentLocation(item->url);
    // The closure copies the callback and the id, so it does not refer back to this object. It is
    // set before loadSelected() so that a change during loading can already be reported.
    if (m_environment.updatePlaybackActivity)
        session->playbackActivityChanged = [update = m_environment.updatePlaybackActivity,
                                            id = *m_requestID](bool playing) { update(playing, id); };
    if (!session->isClosed()) session->loadSelected();
    m_session = std::move(session);
    m_didClaim = true;
    emit sessionChanged();
    QPointer<QuickViewerSession> weak(m_session.get());
    router.registerQuickViewerHost(m_claimOwnerID, *m_requestID,
                                   [weak, note = m_environment.noteRecentLocation](const ExternalOpenRequest& more) {
                                       if (!weak) return;
                                       weak->absorb(more);
                                       // absorb() runs viewer code and may notify observers, so
                                       // the session is checked again before use.
                                       if (!weak) return;
                                       if (const auto item = weak->selectedItem(); item && note) note(item->url);
                                   });
    return true;
}

void QuickViewerSceneRoot::release() {
    // Unregistering first keeps new requests from reaching a session that is closing.
    if (m_environment.router) m_environment.router->unregisterQuickViewerHost(m_claimOwnerID);
    if (m_session) {
        m_session->close();
        // Reset before the signal, so slots that call session() already get null.
        m_session.reset();
        emit sessionChanged();
    }
    if (m_requestID && m_environment.router) m_environment.router->release(*m_requestID, m_claimOwnerID);
}

}  // namespace tovrin
