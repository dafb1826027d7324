#pragma once
// Watches one playing item at a time and reports its first failure: through
// the failure reporter, then to the owner's handler. Both the item's status
// turning failed (an item already failed when it is observed included) and
// a failure while it plays lead to one report; later failures of the same
// item are not reported again; a new observe() starts afresh.
//
//   PlayerItemDiagnostics diagnostics(PlaybackFailureDiagnostic::Context::mergeReview,
//                                     [this](const PlaybackFailureDiagnostic& d) { handle(d); });
//   diagnostics.observe(item);     // item: a PlayerItem
//   diagnostics.stopObserving();
//
// Each signal is handled on a later turn of the main thread, after checking
// that its item is still the one observed. Main thread; the handler runs there.

#include "Tovrin/playback/playback_failure_diagnostic.h"
#include "Tovrin/playback/player_item.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tovrin {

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

    PlaybackFailureDiagnostic::Context context() const { return m_context; }
    PlayerItem* observedItem() const { return m_observedItem; }
    bool didReportCurrentItem() const { return m_didReportCurrentItem; }

private:
    void statusSignal(const QPointer<PlayerItem>& item);
    void failedToPlayToEnd(const QPointer<PlayerItem>& item, const QString& domain, qint64 code);
    void report(const std::optional<PlayerItem::Error>& error);

    PlaybackFailureDiagnostic::Context m_context;
    std::function<void(const PlaybackFailureDiagnostic&)> m_onFailure;
    QPointer<PlayerItem> m_observedItem;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_failureConnection;
    bool m_didReportCurrentItem = false;
};

}  // namespace tovrin
