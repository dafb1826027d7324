#include "Tovrin/playback/player_item_diagnostics.h"

#include "Tovrin/core/failure_reporter.h"

namespace tovrin {

PlayerItemDiagnostics::PlayerItemDiagnostics(PlaybackFailureDiagnostic::Context context,
                                             std::function<void(const PlaybackFailureDiagnostic&)> onFailure)
    : m_context(context), m_onFailure(std::move(onFailure)) {}

PlayerItemDiagnostics::~PlayerItemDiagnostics() {
    stopObserving();
}

void PlayerItemDiagnostics::observe(PlayerItem* item) {
    stopObserving();
    if (!item) return;
    m_observedItem = item;
    m_didReportCurrentItem = false;
    QPointer<PlayerItem> watched(item);
    // Queued: the report always runs on this object's (the main) thread.
    m_failureConnection = connect(
        item, &PlayerItem::playbackFailed, this,
        [this, watched](const QString& domain, qint64 code) { itemFailed(watched.data(), domain, code); },
        Qt::QueuedConnection);
}

void PlayerItemDiagnostics::stopObserving() {
    if (m_failureConnection) disconnect(m_failureConnection);
    m_failureConnection = {};
    m_observedItem = nullptr;
    m_didReportCurrentItem = false;
}

void PlayerItemDiagnostics::itemFailed(PlayerItem* item, const QString& domain, qint64 code) {
    if (!item || item != m_observedItem || m_didReportCurrentItem) return;
    m_didReportCurrentItem = true;
    const PlaybackFailureDiagnostic diagnostic{m_context, domain.isEmpty() ? kDefaultDomain : domain.toStdString(), code};
    reportFailure(diagnostic.failure(), TovrinErrorArea::media);
    if (m_onFailure) m_onFailure(diagnostic);
}

}  // namespace tovrin
