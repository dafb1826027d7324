#pragma once
// An update service and driver for tests and the view gallery: a service
// that can or cannot start, with or without a driver, whose driver can or
// cannot check; each check and setting change is counted. The service's own
// operations (check, switch, status) are the real ones.
//
//   auto service = std::make_shared<FakeUpdateService>(FakeUpdateService::Setup{.canStart = false});
//   checkForUpdatesNow(service.get());      // nothing: service->fakeDriver.checks == 0

#include "Tovrin/settings/update_service.h"

#include <memory>

namespace tovrin {

class FakeUpdateDriver final : public UpdateDriving {
public:
    bool canCheck = true;
    bool automatic = false;
    std::optional<QDateTime> last;
    // When checking, the driver records a check at this date.
    std::optional<QDateTime> checkRecordsDate;
    int checks = 0;
    int settingWrites = 0;

    bool canCheckNow() const override { return canCheck; }
    void start() override {}
    void checkForUpdates() override {
        ++checks;
        if (checkRecordsDate) last = checkRecordsDate;
    }
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool checks) override {
        ++settingWrites;
        automatic = checks;
    }
    std::optional<QDateTime> lastCheck() const override { return last; }
};

class FakeUpdateService final : public UpdateService {
public:
    struct Setup {
        bool canStart = true;
        bool hasDriver = true;
    };

    FakeUpdateService() : FakeUpdateService(Setup{}) {}
    explicit FakeUpdateService(Setup setup)
        : UpdateService(UpdateConfiguration{QUrl("https://updates.invalid/feed.xml"), {}}, {}, [] { return false; }, {}),
          m_setup(setup) {}

    bool start() override {
        ++starts;
        return m_setup.canStart;
    }
    UpdateDriving* driver() const override { return m_setup.hasDriver && m_setup.canStart ? &fakeDriver : nullptr; }

    mutable FakeUpdateDriver fakeDriver;
    int starts = 0;

private:
    Setup m_setup;
};

}  // namespace tovrin
