// The fixture driver's script and last check, with and without a handler, and
// the UI-testing service on it; the vetting of an offered update and the
// mapping of driver errors, as tables.
#include "Tovrin/settings/fixture_update_driver.h"
#include "Tovrin/settings/update_vetting.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace tovrin {
namespace {

TEST(FixtureUpdateDriver, ReplaysItsScriptOneStatusACheck) {
    int minute = 0;
    const QDateTime base(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
    FixtureUpdateDriver driver(fixtureUpdateScript(std::string(kOfflineUpdateScenario)),
                               [&] { return base.addSecs(60 * minute++); });
    EXPECT_FALSE(driver.lastCheck());
    EXPECT_TRUE(driver.canCheckNow());
    EXPECT_NO_THROW(driver.start());
    // Without a handler the date still moves and the script is kept.
    driver.checkForUpdates();
    EXPECT_EQ(driver.lastCheck(), base);
    EXPECT_EQ(driver.remainingOutcomes(), 2u);

    std::vector<UpdateStatus> reported;
    driver.setStatusDidChange([&](const UpdateStatus& status) { reported.push_back(status); });
    for (int check = 0; check < 3; ++check) driver.checkForUpdates();
    EXPECT_EQ(reported, (std::vector<UpdateStatus>{UpdateStatus::failed(UpdateFailure::network), UpdateStatus::noUpdate,
                                                   UpdateStatus::noUpdate}))
        << "noUpdate once the script is used up";
    EXPECT_EQ(driver.lastCheck(), base.addSecs(180));
    driver.setAutomaticallyChecks(true);
    EXPECT_TRUE(driver.automaticallyChecks());

    EXPECT_EQ(fixtureUpdateScript(std::nullopt), std::vector<UpdateStatus>{UpdateStatus::noUpdate});
    EXPECT_EQ(fixtureUpdateScript(std::string("online")), std::vector<UpdateStatus>{UpdateStatus::noUpdate});
}

TEST(FixtureUpdateDriver, TheUITestingServiceChecksWithoutConsentOrReports) {
    const auto service = makeFixtureUpdateService(std::string(kOfflineUpdateScenario));
    const auto key = QByteArray::fromBase64Encoding(QByteArray::fromStdString(service->configuration()->publicKey),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_EQ(key.decoded.size(), 32) << "a key of the right form";
    EXPECT_NE(makeFixtureUpdateService(std::nullopt)->configuration()->publicKey, service->configuration()->publicKey)
        << "made at run time";
    service->resumeScheduledChecks();
    EXPECT_FALSE(service->started()) << "no consent";
    service->checkForUpdates();
    EXPECT_EQ(service->status(), UpdateStatus::failed(UpdateFailure::network));
    ASSERT_TRUE(service->lastCheck());
    service->checkForUpdates();
    EXPECT_EQ(service->status(), UpdateStatus::noUpdate);
}

TEST(UpdateVetting, TheOfferedUpdateMustPassEveryRule) {
    const UpdateVettingRules rules{"downloads.tovrin.test", "tovrin.test", ".dmg"};
    const OfferedUpdate base{"https://downloads.tovrin.test/releases/1.2.0/Tovrin-1.2.0.dmg", "1.2.0", "120", "119",
                             std::nullopt};
    struct Row {
        const char* name;
        std::function<void(OfferedUpdate&)> edit;
        std::optional<int> broken;
    };
    const auto download = [](const char* url) { return [=](OfferedUpdate& u) { u.downloadURL = url; }; };
    const auto notes = [](const char* url) { return [=](OfferedUpdate& u) { u.releaseNotesURL = url; }; };
    const std::vector<Row> rows{
        {"the base", [](OfferedUpdate&) {}, std::nullopt},
        {"1.0.0 with a higher build", [](OfferedUpdate& u) { u.displayVersion = "1.0.0"; }, std::nullopt},
        {"notes on the web host", notes("https://tovrin.test/releases/1.2.0"), std::nullopt},
        {"the host in capitals", download("https://DOWNLOADS.tovrin.test/releases/Tovrin.dmg"), std::nullopt},
        {"no download address", [](OfferedUpdate& u) { u.downloadURL.reset(); }, 1},
        {"not a URL", download("https://downloads.tovrin.test:x/releases/a.dmg"), 1},
        {"http", download("http://downloads.tovrin.test/releases/Tovrin.dmg"), 2},
        {"another host", download("https://tovrin.test/releases/Tovrin.dmg"), 2},
        {"a port, even 443", download("https://downloads.tovrin.test:443/releases/Tovrin.dmg"), 2},
        {"a user", download("https://me@downloads.tovrin.test/releases/Tovrin.dmg"), 2},
        {"a password", download("https://me:pw@downloads.tovrin.test/releases/Tovrin.dmg"), 2},
        {"a query", download("https://downloads.tovrin.test/releases/Tovrin.dmg?x=1"), 2},
        {"an empty query", download("https://downloads.tovrin.test/releases/Tovrin.dmg?"), 2},
        {"a fragment", download("https://downloads.tovrin.test/releases/Tovrin.dmg#a"), 2},
        {"outside releases", download("https://downloads.tovrin.test/beta/Tovrin.dmg"), 3},
        {"another package", download("https://downloads.tovrin.test/releases/Tovrin.zip"), 3},
        {"a space", download("https://downloads.tovrin.test/releases/Tovrin%201.dmg"), 3},
        {"releases alone", download("https://downloads.tovrin.test/releases/.dmg"), 3},
        {"two dots after releases", download("https://downloads.tovrin.test/releases/../secret/Tovrin.dmg"), 4},
        {"one dot", download("https://downloads.tovrin.test/releases/./Tovrin.dmg"), 4},
        // QUrl decodes escaped unreserved characters: the decoded segments still catch it.
        {"an escaped dot segment", download("https://downloads.tovrin.test/releases/%2E%2E/Tovrin.dmg"), 4},
        {"a leading zero in the version", [](OfferedUpdate& u) { u.displayVersion = "1.02.0"; }, 5},
        {"two components", [](OfferedUpdate& u) { u.displayVersion = "1.2"; }, 5},
        {"a trailing line break", [](OfferedUpdate& u) { u.displayVersion = "1.2.0\n"; }, 5},
        {"a leading zero in the build", [](OfferedUpdate& u) { u.buildVersion = "0120"; }, 5},
        {"the same build", [](OfferedUpdate& u) { u.buildVersion = "119"; }, 6},
        {"an older build", [](OfferedUpdate& u) { u.buildVersion = "99"; }, 6},
        {"no running build", [](OfferedUpdate& u) { u.runningBuildVersion = ""; }, 6},
        {"a running build that is no number", [](OfferedUpdate& u) { u.runningBuildVersion = "1.0"; }, 6},
        {"a build beyond any number", [](OfferedUpdate& u) { u.buildVersion = "99999999999999999999999"; }, 6},
        {"notes over http", notes("http://tovrin.test/releases/1.2.0"), 7},
        {"notes on another host", notes("https://elsewhere.test/notes"), 7},
        {"notes with a port", notes("https://tovrin.test:8443/notes"), 7},
        {"notes with a query", notes("https://tovrin.test/notes?v=1"), 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OfferedUpdate update = base;
        row.edit(update);
        EXPECT_EQ(firstBrokenVettingRule(update, rules), row.broken);
        EXPECT_EQ(passesVetting(update, rules), !row.broken);
    }
    EXPECT_EQ(firstBrokenVettingRule(base, {"", "tovrin.test", ".dmg"}), 2) << "an unset download host matches nothing";
    OfferedUpdate noHost = base;
    noHost.downloadURL = "https:///releases/Tovrin.dmg";
    EXPECT_TRUE(firstBrokenVettingRule(noHost, {"", "", ".dmg"})) << "nor does a missing host";
}

TEST(UpdateErrorMapping, ErrorsMapToStatuses) {
    const std::vector<std::pair<UpdateError, UpdateStatus>> rows{
        {UpdateError::of(UpdateFailure::verification), UpdateStatus::failed(UpdateFailure::verification)},
        {UpdateError::of(UpdateFailure::configuration), UpdateStatus::failed(UpdateFailure::configuration)},
        {UpdateError(UpdateError::kFailureDomain, 99, "?"), UpdateStatus::failed(UpdateFailure::unexpected)},
        {UpdateError::network(UpdateError::kNetworkCancelledCode), UpdateStatus::cancelled},
        {UpdateError::network(1), UpdateStatus::failed(UpdateFailure::network)},
        {UpdateError::network(3), UpdateStatus::failed(UpdateFailure::network)},
        {UpdateError::consentRequired(), UpdateStatus::failed(UpdateFailure::unexpected)},
        {UpdateError("org.example.updater", 1001, "?"), UpdateStatus::failed(UpdateFailure::unexpected)},
    };
    for (const auto& [error, status] : rows) {
        SCOPED_TRACE(error.domain() + " " + std::to_string(error.code()));
        EXPECT_EQ(updateStatusForError(error), status);
    }
    EXPECT_STREQ(UpdateError::consentRequired().what(), "Scheduled checks require your update-check consent.");
    EXPECT_EQ(UpdateError::consentRequired().domain(), "com.tovrin.mac.updates");
}

}  // namespace
}  // namespace tovrin
