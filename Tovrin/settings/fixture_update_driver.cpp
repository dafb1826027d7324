/*
 * Hands out scripted update statuses in order, one for each check that has a listener, and falls
 * back to noUpdate once the queue is empty. The factory at the end gives each driver it creates
 * its own copy of the scenario's script.
 */
#include "Tovrin/settings/fixture_update_driver.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace tovrin {

FixtureUpdateDriver::FixtureUpdateDriver(std::vector<UpdateStatus> outcomes, Clock now)
    : m_outcomes(outcomes.begin(), outcomes.end()), m_now(std::move(now)) {}

void FixtureUpdateDriver::checkForUpdates() {
    m_lastCheck = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    // Without a listener the queue is left alone, so a scripted failure still waits for the first
    // check that can report it.
    if (!statusDidChange()) return;
    UpdateStatus next = UpdateStatus::noUpdate;
    if (!m_outcomes.empty()) {
        next = m_outcomes.front();
        // Removed before the report, so a handler that checks again from inside it gets the
        // following outcome.
        m_outcomes.pop_front();
    }
    report(next);
}

std::vector<UpdateStatus> fixtureUpdateScript(const std::optional<std::string>& scenario) {
    if (scenario == kOfflineUpdateScenario) return {UpdateStatus::failed(UpdateFailure::network), UpdateStatus::noUpdate};
    return {UpdateStatus::noUpdate};
}

UpdateConfiguration fixtureUpdateConfiguration() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Eight 32-bit words make 32 bytes, which become 44 base64 characters.
    const QByteArray key(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return UpdateConfiguration{QUrl(QString::fromUtf8(productionUpdateFeedURL())), key.toBase64().toStdString()};
}

std::shared_ptr<UpdateService> makeFixtureUpdateService(const std::optional<std::string>& scenario) {
    return std::make_shared<UpdateService>(
        fixtureUpdateConfiguration(),
        [script = fixtureUpdateScript(scenario)] { return std::make_unique<FixtureUpdateDriver>(script); },
        [] { return false; }, [](const TovrinFailure&) {});
}

}  // namespace tovrin
