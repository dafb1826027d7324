#pragma once
// Job-completion notifications on the desktop's notification server
// (org.freedesktop.Notifications on the session bus).
//
//   auto poster = std::make_shared<SystemUserNotificationPoster>(QDBusConnection::sessionBus(),
//                                                               [&] { appState.requestJobsPresentation(); });
//   notifier.setPoster(poster);
//
// Every notification carries the "Show Jobs" action ("tovrin.show-jobs", and
// "default" for a click on the notification itself) and the vendor hint
// "x-tovrin-category": "tovrin.job-completion". Choosing either raises the
// main window and then calls showJobs, from the event loop; other actions and
// closing do nothing. A job's later notification replaces its earlier one.
// There is no permission model: requestAuthorization does nothing, and
// without a server Notify fails silently. Main thread only.

#include "Tovrin/jobs/jobs.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QWidget;

namespace tovrin {

class SystemUserNotificationPoster final : public QObject, public UserNotificationPosting {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kDefaultAction = "default";
    static constexpr const char* kCategoryHint = "x-tovrin-category";
    static constexpr int kCallTimeoutMs = 5000;

    // Raises and activates the application's window, with an xdg-activation
    // token when the server sent one (may be empty).
    using Activate = std::function<void(const QString& activationToken)>;

    SystemUserNotificationPoster(QDBusConnection bus, std::function<void()> showJobs, Activate activate = {},
                                 QObject* parent = nullptr);
    ~SystemUserNotificationPoster() override;

    void requestAuthorization() override {}
    void post(const std::string& identifier, const std::string& title, const std::string& body) override;

    // The server's id of the latest notification posted for an identifier.
    std::optional<std::uint32_t> notificationID(const std::string& identifier) const;

    // The production activation: the first visible main window, else the
    // active window, shown, raised and activated.
    static void activateMainWindow(const QString& activationToken);

signals:
    // After a Notify call has its answer (for callers that need to wait).
    void posted(const QString& identifier, bool succeeded);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onActivationToken(uint id, const QString& token);
    void onNotificationClosed(uint id, uint reason);

private:
    bool isOurs(std::uint32_t id) const;

    QDBusConnection m_bus;
    std::function<void()> m_showJobs;
    Activate m_activate;
    // Job UUID text -> the server's id, passed back as replaces_id.
    std::map<std::string, std::uint32_t> m_ids;
    std::map<std::uint32_t, QString> m_tokens;
};

// Whether this application is the active one.
bool isApplicationFrontmost();

}  // namespace tovrin
