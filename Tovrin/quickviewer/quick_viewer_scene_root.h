#pragma once
// What connects one quick viewer window to the router: the window claims
// the request it was opened for, builds its session, registers as the host
// later requests are absorbed into, and gives all of it back when it goes.
// The window widget calls claim() on its first show and release() on close
// and again on destruction (the second finds nothing to do).
//
//   QuickViewerSceneRoot root(environment, requestID);
//   if (root.claim()) showWindowView(*root.session());
//   root.release();   // host gone, session closed and destroyed, claim released
//
// The router's host entry and the playback closure hold the session weakly,
// so a closed window leaves no live session behind. Main thread only.

#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/externalopen/quick_viewer_history.h"
#include "Tovrin/quickviewer/quick_viewer_session.h"

#include <QObject>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class QuickViewerSceneRoot final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        ExternalOpenRouter* router = nullptr;  // outlives every window
        std::shared_ptr<QuickViewerHistory> history;
        // The session's services (its own viewers among them), made once per claim.
        std::function<QuickViewerServices()> makeServices;
        // The application's recents and playback bookkeeping; each holds the
        // application weakly and does nothing once it is gone.
        std::function<void(const std::filesystem::path& url)> noteRecentLocation;
        std::function<void(bool isPlaying, const QUuid& sourceID)> updatePlaybackActivity;
    };

    QuickViewerSceneRoot(Environment environment, std::optional<QUuid> requestID, QObject* parent = nullptr);
    ~QuickViewerSceneRoot() override;

    const std::optional<QUuid>& requestID() const { return m_requestID; }
    const QUuid& claimOwnerID() const { return m_claimOwnerID; }
    QuickViewerSession* session() const { return m_session.get(); }
    // True once a claim has built a session (it stays true after release).
    bool didClaim() const { return m_didClaim; }

    // Claims the request and builds the session; false when there is no
    // request id, the router no longer knows it, another owner holds it or
    // it is settled otherwise. At most one session in the root's life.
    bool claim();
    // Unregisters the host, closes and destroys the session and releases
    // the claim; harmless to repeat.
    void release();

signals:
    void sessionChanged();

private:
    Environment m_environment;
    std::optional<QUuid> m_requestID;
    QUuid m_claimOwnerID = QUuid::createUuid();
    std::unique_ptr<QuickViewerSession> m_session;
    bool m_didClaim = false;
};

}  // namespace tovrin
