/*
 * Asks the desktop's file manager over D-Bus to show a list of local files, and reports the
 * outcome through a completion. The list is checked first, and one bad entry refuses the whole
 * request before anything is sent. Refusals carry their own domain with the kind as code, while a
 * failed call carries the D-Bus error's name and type.
 */
#include "Tovrin/appstate/finder_action_service.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

namespace tovrin {

FinderActionError FinderActionError::refusal(Kind kind) {
    return FinderActionError{kind, "FinderActionError", static_cast<std::int64_t>(kind)};
}

FileManagerFinderActionService::FileManagerFinderActionService(QDBusConnection bus) : m_bus(std::move(bus)) {}

void FileManagerFinderActionService::reveal(const std::vector<QUrl>& urls, Completion done) {
    // Answers always arrive from the event loop, refusals included, so callers
    // never see their completion run inside their own call.
    auto later = [done](std::optional<FinderActionError> error) {
        QTimer::singleShot(0, [done, error] { done(error); });
    };
    if (urls.empty()) return later(FinderActionError::refusal(FinderActionError::Kind::noItems));
    QStringList uris;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) return later(FinderActionError::refusal(FinderActionError::Kind::notFileURL));
        if (!QFileInfo::exists(url.toLocalFile()))
            return later(FinderActionError::refusal(FinderActionError::Kind::unavailable));
        // The encoded form is plain ASCII, so spaces and non-Latin names survive the trip as
        // percent escapes.
        uris << QString::fromUtf8(url.toEncoded());
    }
    if (!m_bus.isConnected()) {
        FinderActionError error = FinderActionError::refusal(FinderActionError::Kind::couldNotOpen);
        return later(error);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs));
    // The handler captures only done and has no context object, so it can run after this service
    // is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [done](QDBusPendingCallWatcher* finished) {
        // The watcher has no parent and must delete itself; deferring that keeps it readable for
        // the reply below.
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (!reply.isError()) return done(std::nullopt);
        FinderActionError error;
        error.kind = FinderActionError::Kind::couldNotOpen;
        error.domain = reply.error().name().toStdString();
        error.code = static_cast<std::int64_t>(reply.error().type());
        done(error);
    });
}

}  // namespace tovrin
