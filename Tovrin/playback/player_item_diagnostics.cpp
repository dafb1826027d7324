/*
 * Turns the failure signals of a player item into a single diagnostic. PlayerItem emits
 * statusChanged or playbackFailed, and both arrive through queued calls at report(), where a flag
 * lets only the first one through. Queued calls can outlast the observation that made them, so
 * each carries a guarded pointer to its item, compared with the current one on arrival.
 */
#include "Tovrin/playback/player_item_diagnostics.h"

#include "Tovrin/core/failure_reporter.h"

#include <QMetaObject>

namespace tovrin {

// Only an item of unknown status becomes ready, so a late ready call cannot undo a failure.
void PlayerItem::markReady() {
    if (m_status != Status::unknown) return;
    m_status = Status::readyToPlay;
    emit statusChanged();
}

// The first failure wins: a second call leaves the stored error alone. Status and error are both
// set before the signal, so a directly connected slot reads a matching pair.
void PlayerItem::markFailed(std::optional<Error> error) {
    if (m_status == Status::failed) return;
    m_status = Status::failed;
    m_error = std::move(error);
    emit statusChanged();
}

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
    const QPointer<PlayerItem> watched(item);
    // Queued: the report always runs on a later turn of this object's (the main) thread.
    m_statusConnection = connect(
        item, &PlayerItem::statusChanged, this, [this, watched] { statusSignal(watched); }, Qt::QueuedConnection);
    m_failureConnection = connect(
        item, &PlayerItem::playbackFailed, this,
        [this, watched](const QString& domain, qint64 code) { failedToPlayToEnd(watched, domain, code); },
        Qt::QueuedConnection);
    // The status as it is now, so that an item that has already failed is reported.
    QMetaObject::invokeMethod(this, [this, watched] { statusSignal(watched); }, Qt::QueuedConnection);
}

void PlayerItemDiagnostics::stopObserving() {
    if (m_statusConnection) disconnect(m_statusConnection);
    if (m_failureConnection) disconnect(m_failureConnection);
    m_statusConnection = {};
    m_failureConnection = {};
    m_observedItem = nullptr;
    m_didReportCurrentItem = false;
}

void PlayerItemDiagnostics::statusSignal(const QPointer<PlayerItem>& item) {
    // The null test comes first because a destroyed item empties both guarded pointers, which
    // would then compare equal.
    if (!item || item != m_observedItem || item->status() != PlayerItem::Status::failed) return;
    report(item->error());
}

void PlayerItemDiagnostics::failedToPlayToEnd(const QPointer<PlayerItem>& item, const QString& domain, qint64 code) {
    if (!item || item != m_observedItem) return;
    // An empty domain drops the code too: ("", 5) reports the item's own error, or the default
    // domain with code 0.
    if (!domain.isEmpty()) return report(PlayerItem::Error{domain, code});
    report(item->error());
}

void PlayerItemDiagnostics::report(const std::optional<PlayerItem::Error>& error) {
    if (m_didReportCurrentItem) return;
    // Set before the handler runs, so that the handler may call observe() and keep the fresh flag.
    m_didReportCurrentItem = true;
    PlaybackFailureDiagnostic diagnostic{m_context, kDefaultDomain, 0};
    if (error && !error->domain.isEmpty()) {
        diagnostic.errorDomain = error->domain.toStdString();
        diagnostic.errorCode = error->code;
    }
    reportFailure(diagnostic.failure(), TovrinErrorArea::media);
    if (m_onFailure) m_onFailure(diagnostic);
}

}  // namespace tovrin
