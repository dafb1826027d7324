#pragma once
// The update driver of automated window tests: it replays a short script of
// statuses, one a check, without any network; afterwards every check answers
// noUpdate. And the update service the confined UI-testing launch builds on
// it (TOVRIN_UI_TEST_UPDATE_SCENARIO "offline": a network failure, then no
// update).
//
//   FixtureUpdateDriver driver({UpdateStatus::failed(UpdateFailure::network)});
//   driver.checkForUpdates();          // lastCheck now; reports failed(network) when a handler is set
//
// Main thread only.

#include "Tovrin/settings/update_service.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr const char* kUITestUpdateScenarioVariable = "TOVRIN_UI_TEST_UPDATE_SCENARIO";
inline constexpr const char* kOfflineUpdateScenario = "offline";

class FixtureUpdateDriver final : public UpdateDriving {
public:
    using Clock = std::function<QDateTime()>;

    explicit FixtureUpdateDriver(std::vector<UpdateStatus> outcomes, Clock now = {});

    bool automaticallyChecks() const override { return m_automaticallyChecks; }
    void setAutomaticallyChecks(bool checks) override { m_automaticallyChecks = checks; }
    bool canCheckNow() const override { return true; }
    std::optional<QDateTime> lastCheck() const override { return m_lastCheck; }
    void start() override {}
    // The date always; the next outcome only when a handler listens.
    void checkForUpdates() override;

    std::size_t remainingOutcomes() const { return m_outcomes.size(); }

private:
    bool m_automaticallyChecks = false;
    std::optional<QDateTime> m_lastCheck;
    std::deque<UpdateStatus> m_outcomes;
    Clock m_now;
};

// [failed(network), noUpdate] for the offline scenario, else [noUpdate].
std::vector<UpdateStatus> fixtureUpdateScript(const std::optional<std::string>& scenario);
// The production feed address and a key of 32 random bytes made now.
UpdateConfiguration fixtureUpdateConfiguration();
// On a fixture driver with the scenario's script; no consent, and failures
// go nowhere.
std::shared_ptr<UpdateService> makeFixtureUpdateService(const std::optional<std::string>& scenario);

}  // namespace tovrin
