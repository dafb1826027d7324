/*
 * Sends job notifications over D-Bus and turns clicks on them into raising the main window and
 * showing the jobs. Each post is an asynchronous Notify call whose answer stores the server's id
 * under the job's identifier; that map supplies the id to replace next time and filters incoming
 * signals. An activation token is held by notification id until an action uses it or the
 * notification closes. The outcome of a post is reported through posted.
 */
#include "Tovrin/jobsui/system_user_notification_poster.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

namespace tovrin {

bool isApplicationFrontmost() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

SystemUserNotificationPoster::SystemUserNotificationPoster(QDBusConnection bus, std::function<void()> showJobs,
                                                           Activate activate, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_showJobs(std::move(showJobs)),
      m_activate(activate ? std::move(activate) : Activate(&SystemUserNotificationPoster::activateMainWindow)) {
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString iface = QString::fromLatin1(kInterface);
    // These connections name their slots as text, so the slot signatures must match the D-Bus
    // argument types, here uint and QString, or nothing is delivered.
    m_bus.connect(service, path, iface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, iface, QStringLiteral("ActivationToken"), this,
                  SLOT(onActivationToken(uint, QString)));
    m_bus.connect(service, path, iface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

SystemUserNotificationPoster::~SystemUserNotificationPoster() {
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString iface = QString::fromLatin1(kInterface);
    m_bus.disconnect(service, path, iface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.disconnect(service, path, iface, QStringLiteral("ActivationToken"), this,
                     SLOT(onActivationToken(uint, QString)));
    m_bus.disconnect(service, path, iface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
}

void SystemUserNotificationPoster::post(const std::string& identifier, const std::string& title,
                                        const std::string& body) {
    const QString key = QString::fromStdString(identifier);
    if (!m_bus.isConnected()) {
        // Reported from the event loop, as a real reply would be, so posted does not fire inside
        // post() and a caller may still connect after calling it.
        QTimer::singleShot(0, this, [this, key] { emit posted(key, false); });
        return;
    }
    const auto known = m_ids.find(identifier);
    // Zero asks the server for a new notification. If the answer to a job's first post was 7, its
    // next post sends 7 and takes that one's place.
    const std::uint32_t replaces = known == m_ids.end() ? 0U : known->second;
    const QString showJobs = tr("Show Jobs");
    // Keys and labels alternate, so two actions need four strings.
    const QStringList actions{QString::fromLatin1(kDefaultAction), showJobs,
                              QString::fromLatin1(JobCompletionNotifier::kShowJobsActionIdentifier), showJobs};
    QVariantMap hints;
    hints.insert(QString::fromLatin1(kCategoryHint), QString::fromLatin1(JobCompletionNotifier::kCategoryIdentifier));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The argument types and their order form the call's D-Bus signature, hence the casts; the
    // final -1 leaves the display time to the server.
    call << QStringLiteral("Tovrin") << static_cast<uint>(replaces) << QString() << QString::fromStdString(title)
         << QString::fromStdString(body) << actions << hints << static_cast<int>(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier, key](QDBusPendingCallWatcher* done) {
        // Deletion is deferred because the watcher is still emitting this signal.
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        // No server, or one that refuses: the notification is simply not shown.
        if (reply.isError()) {
            emit posted(key, false);
            return;
        }
        // The id is stored before posted is emitted, so a connected slot can already find it with
        // notificationID.
        m_ids[identifier] = reply.value();
        emit posted(key, true);
    });
}

std::optional<std::uint32_t> SystemUserNotificationPoster::notificationID(const std::string& identifier) const {
    const auto it = m_ids.find(identifier);
    if (it == m_ids.end()) return std::nullopt;
    return it->second;
}

// Signals about other applications' notifications can arrive too, so the token and action handlers
// ask this first.
bool SystemUserNotificationPoster::isOurs(std::uint32_t id) const {
    for (const auto& [identifier, known] : m_ids)
        if (known == id) return true;
    return false;
}

void SystemUserNotificationPoster::onActivationToken(uint id, const QString& token) {
    if (isOurs(id)) m_tokens[id] = token;
}

void SystemUserNotificationPoster::onActionInvoked(uint id, const QString& actionKey) {
    if (!isOurs(id)) return;
    if (actionKey != QLatin1String(kDefaultAction) &&
        actionKey != QLatin1String(JobCompletionNotifier::kShowJobsActionIdentifier))
        return;
    // Stays empty when no token came; otherwise the token is taken out of the map and used once.
    QString token;
    if (auto it = m_tokens.find(id); it != m_tokens.end()) {
        token = it->second;
        m_tokens.erase(it);
    }
    QPointer<SystemUserNotificationPoster> self(this);
    // Runs after the D-Bus slot has returned, and activates the window before showing the jobs.
    QTimer::singleShot(0, this, [self, token] {
        if (!self) return;
        if (self->m_activate) self->m_activate(token);
        if (self->m_showJobs) self->m_showJobs();
    });
}

// Only the token is dropped. The id stays in m_ids, so a later post for the same job still passes
// it.
void SystemUserNotificationPoster::onNotificationClosed(uint id, uint) { m_tokens.erase(id); }

void SystemUserNotificationPoster::activateMainWindow(const QString& activationToken) {
    QWidget* target = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible()) {
            target = window;
            break;
        }
    }
    if (!target) target = QApplication::activeWindow();
    if (!target) return;
    // Qt's Wayland plugin hands this token to xdg-activation when it activates.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    // A token has to be in the environment before activateWindow() below. A minimized window needs
    // showNormal(), because show() alone does not undo the minimized state.
    if (target->isMinimized()) target->showNormal();
    target->show();
    target->raise();
    target->activateWindow();
}

}  // namespace tovrin
