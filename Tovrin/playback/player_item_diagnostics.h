#pragma once
// Watches one playing item at a time and reports its first failure: through
// the failure reporter, then to the owner's handler. Later failures of the
// same item are not reported again; a new observe() starts afresh.
//
//   PlayerItemDiagnostics diagnostics(PlaybackFailureDiagnostic::Context::mergeReview,
//                                     [this](const PlaybackFailureDiagnostic& d) { handle(d); });
//   diagnostics.observe(item);     // item: a PlayerItem
//   diagnostics.stopObserving();
//
// Main thread; the handler runs there.

#include "Tovrin/playback/playback_failure_diagnostic.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tovrin {

// Something that plays and can fail while doing so. An empty domain means
// the player gave no error of its own.
class PlayerItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void playbackFailed(const QString& errorDomain, qint64 errorCode);
};

class PlayerItemDiagnostics : public QObject {
    Q_OBJECT
public:
    // The domain reported when an item fails without an error of its own.
    static constexpr const char* kDefaultDomain = "QtMultimedia";

    PlayerItemDiagnostics(PlaybackFailureDiagnostic::Context context,
                          std::function<void(const PlaybackFailureDiagnostic&)> onFailure);
    ~PlayerItemDiagnostics() override;

    // Stops observing whatever was observed, then observes item (none: nothing).
    void observe(PlayerItem* item);
    // Harmless when nothing is observed.
    void stopObserving();

    PlayerItem* observedItem() const { return m_observedItem; }
    bool didReportCurrentItem() const { return m_didReportCurrentItem; }

private:
    void itemFailed(PlayerItem* item, const QString& domain, qint64 code);

    PlaybackFailureDiagnostic::Context m_context;
    std::function<void(const PlaybackFailureDiagnostic&)> m_onFailure;
    QPointer<PlayerItem> m_observedItem;
    QMetaObject::Connection m_failureConnection;
    bool m_didReportCurrentItem = false;
};

}  // namespace tovrin
