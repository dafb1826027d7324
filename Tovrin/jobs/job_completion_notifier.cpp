/*
 * Decides whether a settled job deserves a desktop notification and hands the text to a poster.
 * The enabled flag is read from the settings once, then kept in memory and written through by
 * setEnabled. A second stored flag remembers that permission was asked for, so the question is not
 * repeated after a restart.
 */
#include "Tovrin/jobs/job_completion_notifier.h"

#include "Tovrin/core/stored_preference.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace tovrin {

JobCompletionNotifier::JobCompletionNotifier(std::shared_ptr<UserNotificationPosting> poster, QSettings& defaults,
                                             std::function<bool()> isAppFrontmost, QObject* parent)
    : QObject(parent), m_poster(std::move(poster)), m_defaults(defaults), m_isAppFrontmost(std::move(isAppFrontmost)) {
    m_isEnabled = storedBoolean(m_defaults, kEnabledKey).value_or(true);
}

std::optional<bool> JobCompletionNotifier::storedBoolean(const QSettings& defaults, const char* key) {
    // Qualified, because the bare name would find this member and call itself.
    return tovrin::storedBoolean(defaults, key);
}

void JobCompletionNotifier::setEnabled(bool enabled) {
    const bool changed = enabled != m_isEnabled;
    m_isEnabled = enabled;
    // Written even when the value is unchanged, so a choice equal to the default is stored too;
    // only the signal depends on a real change.
    m_defaults.setValue(QString::fromLatin1(kEnabledKey), enabled);
    m_defaults.sync();
    requestAuthorizationIfNeeded();
    if (changed) emit enabledChanged(enabled);
}

void JobCompletionNotifier::requestAuthorizationIfNeeded() {
    // Without a poster nothing is marked as asked, so the question is still open when one is set
    // later.
    if (!m_isEnabled || !m_poster || storedBoolean(m_defaults, kAuthorizationRequestedKey).value_or(false)) return;
    // Written before asking, so a question that never returns is not asked again.
    m_defaults.setValue(QString::fromLatin1(kAuthorizationRequestedKey), true);
    m_defaults.sync();
    m_poster->requestAuthorization();
}

std::optional<JobCompletionTexts> JobCompletionNotifier::texts(const BackgroundActivityRecord& record) {
    if (record.kind != BackgroundActivityKind::transcription) return std::nullopt;
    switch (record.state) {
    case BackgroundActivityState::succeeded:
        return JobCompletionTexts{tr("Transcription Finished").toStdString(),
                                  tr("A transcription job is complete. Open Jobs in Tovrin for details.").toStdString()};
    case BackgroundActivityState::failed:
        return JobCompletionTexts{
            tr("Transcription Needs Attention").toStdString(),
            tr("A transcription job finished with problems. Open Jobs in Tovrin for details.").toStdString()};
    // Other states, such as interrupted, give no text and so no notification.
    default:
        return std::nullopt;
    }
}

void JobCompletionNotifier::handleSettledRecord(const BackgroundActivityRecord& record) {
    if (!m_isEnabled) return;
    if (m_isAppFrontmost && m_isAppFrontmost()) return;
    const auto chosen = texts(record);
    if (!chosen || !m_poster) return;
    // The job's id is the identifier, so a second notification for the same job replaces the
    // first.
    m_poster->post(record.id.string(), chosen->title, chosen->body);
}

}  // namespace tovrin
