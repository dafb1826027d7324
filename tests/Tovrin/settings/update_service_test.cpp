// The update service's status machine over a scripted driver: no driver
// without a configuration, start errors and the retry, a driver that cannot
// check, finished after each status, failures reported once per entry,
// scheduled checks with and without consent, the handler after the service.
#include "Tovrin/settings/update_service.h"

#include "tests/support/scripted_update_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tovrin {
namespace {

using test::ScriptedUpdateDriver;

struct Harness {
    explicit Harness(bool configured = true, bool consent = false)
        : service(configured ? std::optional(UpdateConfiguration{QUrl("https://updates.tovrin.test/appcast.xml"),
                                                                 "KYhLZGgflrpdAYfel03VJVqRkJ4OiceLlc2VCuOAqKE="})
                             : std::nullopt,
                  [this] {
                      ++made;
                      auto next = std::make_unique<ScriptedUpdateDriver>();
                      next->startErrors = startErrors;
                      next->outcomes = outcomes;
                      next->canCheck = canCheck;
                      driver = next.get();
                      return next;
                  },
                  [consent] { return consent; },
                  [this](const TovrinFailure& failure) { codes.push_back(rawValue(failure.code)); }) {
        QObject::connect(&service, &UpdateService::changed, [this] { ++changes; });
    }

    std::deque<UpdateError> startErrors;
    std::deque<UpdateStatus> outcomes;
    bool canCheck = true;
    ScriptedUpdateDriver* driver = nullptr;
    int made = 0;
    int changes = 0;
    std::vector<std::string> codes;
    UpdateService service;
};

TEST(UpdateService, WithoutAConfigurationNothingEverMakesADriver) {
    Harness h(false, true);
    EXPECT_EQ(h.service.status(), UpdateStatus::failed(UpdateFailure::configuration));
    h.service.checkForUpdates();
    h.service.setAutomaticallyChecks(true);
    h.service.resumeScheduledChecks();
    EXPECT_FALSE(h.service.start());
    EXPECT_EQ(h.made, 0);
    EXPECT_EQ(h.service.status(), UpdateStatus::failed(UpdateFailure::configuration));
    EXPECT_EQ(h.service.statusMessage(),
              "Updates are unavailable in this build. Install new versions of Tovrin through your system\u2019s package "
              "manager, or build the latest source.");
    EXPECT_FALSE(h.service.automaticallyChecks());
    EXPECT_FALSE(h.service.lastCheck());
    EXPECT_TRUE(h.codes.empty()) << "the status was failed(configuration) from the start";
    EXPECT_EQ(h.changes, 0);
}

TEST(UpdateService, TheFirstCheckMakesAndStartsTheDriverOnce) {
    Harness h;
    h.outcomes = {UpdateStatus::checking};
    EXPECT_EQ(h.service.status(), UpdateStatus::idle);
    EXPECT_FALSE(h.service.statusMessage());
    h.service.checkForUpdates();
    ASSERT_EQ(h.made, 1);
    EXPECT_TRUE(h.service.started());
    EXPECT_EQ(h.service.status(), UpdateStatus::checking);
    EXPECT_EQ(h.service.statusMessage(), "Checking for updates\u2026");
    EXPECT_EQ(h.service.lastCheck(), h.driver->checkDate) << "read again after the check";
    h.service.checkForUpdates();
    EXPECT_EQ(h.made, 1);
    EXPECT_EQ(h.driver->starts, 1) << "started once";
    EXPECT_EQ(h.driver->checks, 2);
}

TEST(UpdateService, AStartErrorBecomesItsStatusAndTheNextCallTriesAgain) {
    struct Row {
        const char* name;
        UpdateError error;
        UpdateStatus status;
        std::vector<std::string> codes;
    };
    const std::vector<Row> rows{
        {"offline", UpdateError::network(3), UpdateStatus::failed(UpdateFailure::network), {"TVR-APP-0004"}},
        {"cancelled loading", UpdateError::network(UpdateError::kNetworkCancelledCode), UpdateStatus::cancelled, {}},
        {"a refused update", UpdateError::of(UpdateFailure::verification), UpdateStatus::failed(UpdateFailure::verification),
         {"TVR-APP-0005"}},
        {"installation", UpdateError::of(UpdateFailure::installation), UpdateStatus::failed(UpdateFailure::installation),
         {"TVR-APP-0006"}},
        {"another domain", UpdateError("org.example", 7, "?"), UpdateStatus::failed(UpdateFailure::unexpected),
         {"TVR-APP-0004"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        h.startErrors = {row.error};
        h.service.checkForUpdates();
        EXPECT_FALSE(h.service.started());
        EXPECT_EQ(h.service.status(), row.status);
        EXPECT_EQ(h.codes, row.codes);
        EXPECT_EQ(h.driver->checks, 0);
        h.service.checkForUpdates();
        EXPECT_EQ(h.made, 1);
        EXPECT_EQ(h.driver->starts, 2) << "tried again";
        EXPECT_TRUE(h.service.started());
        EXPECT_EQ(h.service.status(), UpdateStatus::noUpdate);
    }
    Harness twice;
    twice.startErrors = {UpdateError::network(3), UpdateError::network(3)};
    twice.service.checkForUpdates();
    twice.service.checkForUpdates();
    EXPECT_EQ(twice.codes, std::vector<std::string>{"TVR-APP-0004"}) << "the same failed status again reports nothing";
}

TEST(UpdateService, ADriverThatCannotCheckChangesNothing) {
    Harness h;
    h.canCheck = false;
    h.service.checkForUpdates();
    EXPECT_TRUE(h.service.started());
    EXPECT_EQ(h.service.status(), UpdateStatus::idle);
    EXPECT_EQ(h.driver->checks, 0);
    EXPECT_FALSE(h.service.lastCheck());
}

TEST(UpdateService, FinishedKeepsWhatTheUserMustSee) {
    const std::vector<std::pair<UpdateStatus, UpdateStatus>> rows{
        {UpdateStatus::failed(UpdateFailure::network), UpdateStatus::failed(UpdateFailure::network)},
        {UpdateStatus::installing, UpdateStatus::installing},
        {UpdateStatus::relaunching, UpdateStatus::relaunching},
        {UpdateStatus::noUpdate, UpdateStatus::noUpdate},
        {UpdateStatus::cancelled, UpdateStatus::cancelled},
        {UpdateStatus::checking, UpdateStatus::finished},
        {UpdateStatus::available, UpdateStatus::finished},
        {UpdateStatus::downloading, UpdateStatus::finished},
        {UpdateStatus::readyToInstall, UpdateStatus::finished},
        {UpdateStatus::finished, UpdateStatus::finished},
    };
    for (const auto& [before, after] : rows) {
        SCOPED_TRACE(before.name());
        Harness h;
        h.outcomes = {before};
        h.service.checkForUpdates();
        ASSERT_EQ(h.service.status(), before);
        h.driver->reportNow(UpdateStatus::finished);
        EXPECT_EQ(h.service.status(), after);
    }
    Harness idle;
    idle.canCheck = false;
    idle.service.start();
    idle.driver->reportNow(UpdateStatus::finished);
    EXPECT_EQ(idle.service.status(), UpdateStatus::finished);
    EXPECT_EQ(idle.service.statusMessage(), "The update check finished.");
}

TEST(UpdateService, AFailureIsReportedOncePerEntry) {
    Harness h;
    h.service.start();
    const auto verification = UpdateStatus::failed(UpdateFailure::verification);
    const auto network = UpdateStatus::failed(UpdateFailure::network);
    for (const UpdateStatus& status : {verification, verification, UpdateStatus::finished, verification, network,
                                       verification, UpdateStatus::checking, verification})
        h.driver->reportNow(status);
    EXPECT_EQ(h.codes, (std::vector<std::string>{"TVR-APP-0005", "TVR-APP-0004", "TVR-APP-0005", "TVR-APP-0005"}))
        << "repeats and a kept finished report nothing; another failure or another status between reports again";
}

TEST(UpdateService, ScheduledChecksResumeOnlyWithConsent) {
    Harness without;
    without.service.resumeScheduledChecks();
    EXPECT_EQ(without.made, 0);
    EXPECT_FALSE(without.service.automaticallyChecks());
    EXPECT_FALSE(without.service.lastCheck());

    Harness with(true, true);
    with.service.resumeScheduledChecks();
    ASSERT_EQ(with.made, 1);
    EXPECT_TRUE(with.service.started());
    with.driver->automatic = true;
    with.driver->last = QDateTime(QDate(2026, 11, 30), QTime(8, 0), Qt::UTC);
    with.service.resumeScheduledChecks();
    EXPECT_TRUE(with.service.automaticallyChecks()) << "mirrors refreshed in every case";
    EXPECT_EQ(with.service.lastCheck(), with.driver->last);
    EXPECT_EQ(with.driver->starts, 1);
}

TEST(UpdateService, TheSwitchWritesTheDriverOnlyWhenStarted) {
    Harness h;
    h.startErrors = {UpdateError::network(3)};
    h.service.setAutomaticallyChecks(true);
    EXPECT_FALSE(h.service.automaticallyChecks()) << "the old mirror value";
    EXPECT_FALSE(h.driver->automatic);
    h.service.setAutomaticallyChecks(true);
    EXPECT_TRUE(h.driver->automatic);
    EXPECT_TRUE(h.service.automaticallyChecks());
    const int changes = h.changes;
    h.service.refreshFromDriver();
    h.service.applyStatus(h.service.status());
    EXPECT_EQ(h.changes, changes) << "equal values publish nothing";
}

TEST(UpdateService, TheHandlerDoesNothingOnceTheServiceIsGone) {
    auto driver = std::make_unique<ScriptedUpdateDriver>();
    ScriptedUpdateDriver* raw = driver.get();
    UpdateDriving::StatusHandler handler;
    {
        UpdateService service(UpdateConfiguration{QUrl("https://updates.tovrin.test/appcast.xml"), "k"},
                              [&driver] { return std::move(driver); }, {}, {});
        ASSERT_TRUE(service.start());
        handler = raw->statusDidChange();
        ASSERT_TRUE(handler);
    }
    handler(UpdateStatus::noUpdate);  // holds the service weakly: no use after free
}

TEST(UpdateService, TheApplicationsServiceOfABuildWithoutUpdateKeys) {
    for (const std::optional<BuildInfo>& info : {std::optional<BuildInfo>(), std::optional(BuildInfo{Json{{"build", "7"}}})}) {
        const auto service = makeApplicationUpdateService(info, nullptr);
        EXPECT_FALSE(service->configuration());
        EXPECT_EQ(service->status(), UpdateStatus::failed(UpdateFailure::configuration));
        EXPECT_FALSE(service->start());
        EXPECT_EQ(service->driver(), nullptr);
    }
}

TEST(UpdateStatus, MessagesAndNames) {
    const std::vector<std::tuple<UpdateStatus, const char*, std::optional<std::string>>> rows{
        {UpdateStatus::idle, "idle", std::nullopt},
        {UpdateStatus::available, "available", "An update is available. Review it in the update window."},
        {UpdateStatus::downloading, "downloading", "Downloading the update\u2026"},
        {UpdateStatus::readyToInstall, "readyToInstall", "The update is ready. Review the installation prompt to continue."},
        {UpdateStatus::installing, "installing", "Installing the update\u2026"},
        {UpdateStatus::relaunching, "relaunching", "Tovrin is restarting to finish the update."},
        {UpdateStatus::cancelled, "cancelled", "The update was cancelled. You can check again."},
        {UpdateStatus::failed(UpdateFailure::network), "failed:network",
         "The update service could not be reached. Check your connection and try again."},
        {UpdateStatus::failed(UpdateFailure::verification), "failed:verification",
         "This update could not be verified for Tovrin. It will not be installed. Contact support."},
        {UpdateStatus::failed(UpdateFailure::installation), "failed:installation",
         "The update could not finish installing. Open Tovrin and try again, or contact support."},
        {UpdateStatus::failed(UpdateFailure::unexpected), "failed:unexpected",
         "The update check could not finish. Try again or contact support."},
    };
    for (const auto& [status, name, message] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(status.name(), name);
        EXPECT_EQ(UpdateStatus::fromName(name), status);
        EXPECT_EQ(status.message(), message);
    }
    EXPECT_NE(UpdateStatus::failed(UpdateFailure::network), UpdateStatus::failed(UpdateFailure::unexpected));
    for (const char* bad : {"failed", "failed:", "failed:offline", "Idle", ""}) EXPECT_FALSE(UpdateStatus::fromName(bad)) << bad;
}

TEST(UpdateStatus, TheFailureRecord) {
    const std::vector<std::pair<UpdateFailure, const char*>> rows{
        {UpdateFailure::configuration, "TVR-APP-0004"}, {UpdateFailure::network, "TVR-APP-0004"},
        {UpdateFailure::unexpected, "TVR-APP-0004"},    {UpdateFailure::verification, "TVR-APP-0005"},
        {UpdateFailure::installation, "TVR-APP-0006"},
    };
    for (const auto& [failure, code] : rows) {
        SCOPED_TRACE(rawValue(failure));
        const TovrinFailure record = updateFailureRecord(failure);
        EXPECT_STREQ(rawValue(record.code), code);
        EXPECT_EQ(record.operation, TovrinOperationID::appUpdate);
        EXPECT_EQ(record.presentation.title, "Update Unavailable");
        EXPECT_EQ(record.presentation.message, message(failure));
        EXPECT_FALSE(record.presentation.recoverySuggestion);
        EXPECT_TRUE(record.diagnosticContext.isEmpty());
        EXPECT_EQ(record.severity, catalogEntry(record.code).severity);
        EXPECT_EQ(area(record.code), TovrinErrorArea::app);
        EXPECT_EQ(updateFailureFromRaw(rawValue(failure)), failure);
    }
    EXPECT_NE(updateFailureRecord(UpdateFailure::network).correlationID,
              updateFailureRecord(UpdateFailure::network).correlationID);
}

}  // namespace
}  // namespace tovrin
