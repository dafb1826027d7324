#pragma once
// Desktop notifications for transcription jobs that settle while the user
// works in another application.
//
//   JobCompletionNotifier notifier(poster, preferences, [] { return isApplicationFrontmost(); });
//   center.setRecordDidSettle([&](const BackgroundActivityRecord& r) { notifier.handleSettledRecord(r); });
//   notifier.setEnabled(false);   // the settings toggle
//
// The notifier is the policy (preference, frontmost test, which jobs, which
// texts, asking for permission once); a UserNotificationPosting puts the
// notification on screen. Notifications never name files or folders. Main
// thread only.

#include "Tovrin/jobs/background_activity.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace tovrin {

// Where notifications go.
class UserNotificationPosting {
public:
    virtual ~UserNotificationPosting() = default;
    // Asks for permission to show alerts with sound; the answer is not used.
    virtual void requestAuthorization() = 0;
    // Posts one notification now; a later one with the same identifier
    // replaces it. Reports nothing back.
    virtual void post(const std::string& identifier, const std::string& title, const std::string& body) = 0;
};

struct JobCompletionTexts {
    std::string title;
    std::string body;
    friend bool operator==(const JobCompletionTexts&, const JobCompletionTexts&) = default;
};

class JobCompletionNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kEnabledKey = "preferences.notifications.transcriptionJobs.v1";
    static constexpr const char* kAuthorizationRequestedKey = "preferences.notifications.authorizationRequested.v1";
    static constexpr const char* kCategoryIdentifier = "tovrin.job-completion";
    static constexpr const char* kShowJobsActionIdentifier = "tovrin.show-jobs";

    // `defaults` is not owned and must outlive the notifier. Reads the
    // preference (a stored non-boolean counts as enabled); writes nothing.
    JobCompletionNotifier(std::shared_ptr<UserNotificationPosting> poster, QSettings& defaults,
                          std::function<bool()> isAppFrontmost, QObject* parent = nullptr);

    const std::shared_ptr<UserNotificationPosting>& poster() const { return m_poster; }
    void setPoster(std::shared_ptr<UserNotificationPosting> poster) { m_poster = std::move(poster); }

    bool isEnabled() const { return m_isEnabled; }
    // Always writes the preference; switching on with a poster asks for
    // permission the first time only (the flag is written before asking).
    void setEnabled(bool enabled);
    // The first confirmed transcription's question: while enabled and with
    // a poster, the first call writes the flag, then asks the poster; every
    // later call (and any call once the flag is stored) does nothing.
    void requestAuthorizationIfNeeded();

    // Posts for a transcription job that succeeded or failed, unless
    // notifications are off, the application is frontmost or there is no poster.
    void handleSettledRecord(const BackgroundActivityRecord& record);

    // The texts a settled record is notified with, if any.
    static std::optional<JobCompletionTexts> texts(const BackgroundActivityRecord& record);

    // tovrin::storedBoolean (stored_preference.h), kept here for its callers:
    // the texts "true" and "false" count too; anything else is nullopt.
    static std::optional<bool> storedBoolean(const QSettings& defaults, const char* key);

signals:
    void enabledChanged(bool enabled);

private:
    std::shared_ptr<UserNotificationPosting> m_poster;
    QSettings& m_defaults;
    std::function<bool()> m_isAppFrontmost;
    bool m_isEnabled = true;
};

}  // namespace tovrin
