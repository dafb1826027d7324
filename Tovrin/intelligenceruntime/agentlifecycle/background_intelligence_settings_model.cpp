/*
 * Turns the switch into one login-item change at a time and keeps the values the view shows. A
 * request is taken only when the status allows it and nothing is running; the service's future is
 * then watched, and its end leads to a message, a fresh status and the end of the changing state,
 * in that order. The service's error is reduced to failed or not before the message is chosen.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_settings_model.h"

#include <QFutureWatcher>
#include <QPromise>

namespace tovrin {

using Status = BackgroundIntelligenceServiceStatus;
using Outcome = BackgroundIntelligenceServiceOutcome;

std::unique_ptr<BackgroundIntelligenceSettingsModel> BackgroundIntelligenceSettingsModel::make(
    const QStringList& arguments, const std::function<NativeBackgroundIntelligenceService::Installation()>& installation) {
    std::unique_ptr<BackgroundIntelligenceServiceProviding> service;
    if (arguments.contains(QLatin1String(uiTestingArgument)))
        service = std::make_unique<UITestBackgroundIntelligenceService>();
    else
        service = std::make_unique<NativeBackgroundIntelligenceService>(
            installation ? installation() : NativeBackgroundIntelligenceService::Installation::production());
    return std::make_unique<BackgroundIntelligenceSettingsModel>(std::move(service));
}

// m_status is read through m_service, which must therefore stay declared before it; the service
// must not be null.
BackgroundIntelligenceSettingsModel::BackgroundIntelligenceSettingsModel(
    std::unique_ptr<BackgroundIntelligenceServiceProviding> service, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_status(m_service->status()) {}

BackgroundIntelligenceSettingsModel::~BackgroundIntelligenceSettingsModel() = default;

void BackgroundIntelligenceSettingsModel::refreshStatus() { setStatus(m_service->status()); }

QFuture<void> BackgroundIntelligenceSettingsModel::setEnabled(bool enabled) {
    if (m_status == Status::unavailable || m_isChanging) return QtFuture::makeReadyFuture();
    // Raised before the service is called, so a slot that asks for another change in response is
    // turned away.
    setIsChanging(true);
    setOperationMessage(std::nullopt);

    // The watcher is ours: when the model goes first, so do the watcher and
    // the promise, and the caller's future ends cancelled.
    auto* watcher = new QFutureWatcher<Outcome>(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Connected before setFuture, so that even a future that has already finished is reported.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, enabled, done] {
        const QFuture<Outcome> future = watcher->future();
        // A task that never ran (the process ending) gave no outcome: a failure too.
        const bool failed = future.resultCount() == 0 || future.result().has_value();
        watcher->deleteLater();
        // The model is settled before the caller's future finishes, so its continuations see the
        // new status and message.
        finishChange(enabled, failed);
        done->finish();
    });
    watcher->setFuture(enabled ? m_service->registerItem() : m_service->unregisterItem());
    return done->future();
}

void BackgroundIntelligenceSettingsModel::finishChange(bool enabled, bool failed) {
    namespace Messages = BackgroundIntelligenceMessages;
    if (enabled && failed)
        setOperationMessage(QString::fromUtf8(Messages::couldNotTurnOn));
    else if (enabled)
        setOperationMessage(QString::fromUtf8(m_service->status() == Status::requiresApproval ? Messages::needsApproval
                                                                                             : Messages::turnedOn));
    else
        setOperationMessage(QString::fromUtf8(failed ? Messages::couldNotTurnOff : Messages::turnedOff));
    // Read again even after a failure, since a failed change may still have altered the login
    // item.
    setStatus(m_service->status());
    // Comes last, so a view that reacts to the end of the change finds the status and message in
    // place.
    setIsChanging(false);
}

void BackgroundIntelligenceSettingsModel::setStatus(BackgroundIntelligenceServiceStatus status) {
    if (status == m_status) return;
    m_status = status;
    emit statusChanged();
}

void BackgroundIntelligenceSettingsModel::setOperationMessage(std::optional<QString> message) {
    if (message == m_operationMessage) return;
    m_operationMessage = std::move(message);
    emit operationMessageChanged();
}

void BackgroundIntelligenceSettingsModel::setIsChanging(bool changing) {
    if (changing == m_isChanging) return;
    m_isChanging = changing;
    emit isChangingChanged();
}

}  // namespace tovrin
