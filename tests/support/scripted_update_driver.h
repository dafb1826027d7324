#pragma once
// An update driver whose start fails as scripted and whose check can be
// refused, for the service's tests and `tovrin-dev updates run`: each start
// throws the next of startErrors until none remain; a check records its date
// and reports the next outcome (noUpdate once they are used up); reportNow
// plays the driver's own reports (finished at the end of a cycle, say).
//
//   auto driver = std::make_unique<ScriptedUpdateDriver>();
//   driver->startErrors.push_back(UpdateError::network(3));
//   driver->canCheck = false;

#include "Tovrin/settings/update_service.h"

#include <deque>

namespace tovrin::test {

class ScriptedUpdateDriver final : public UpdateDriving {
public:
    std::deque<UpdateError> startErrors;
    std::deque<UpdateStatus> outcomes;
    bool canCheck = true;
    bool automatic = false;
    QDateTime checkDate = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
    std::optional<QDateTime> last;
    int starts = 0;
    int checks = 0;

    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool checks) override { automatic = checks; }
    bool canCheckNow() const override { return canCheck; }
    std::optional<QDateTime> lastCheck() const override { return last; }
    void start() override {
        ++starts;
        if (startErrors.empty()) return;
        const UpdateError error = startErrors.front();
        startErrors.pop_front();
        throw error;
    }
    void checkForUpdates() override {
        ++checks;
        last = checkDate;
        if (outcomes.empty()) return report(UpdateStatus::noUpdate);
        const UpdateStatus next = outcomes.front();
        outcomes.pop_front();
        report(next);
    }
    void reportNow(const UpdateStatus& status) const { report(status); }
};

}  // namespace tovrin::test
