// The application delegate over a scripted timeline, and the About and
// update views for ui shot.
//
//   tovrin-dev shell delegate-replay --script FILE.json
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/settings/fixture_update_driver.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/uikit.h"
#include "tests/support/fake_update_service.h"

#include <fstream>
#include <iterator>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Replays a JSON timeline through the application delegate and prints the outcome, and registers
// the About and update views that the gallery can draw. The command tells three kinds of bad input
// apart, an unreadable file, text that is not JSON and JSON of the wrong shape, and ends each with
// a CommandError of its own wording. The view entries are constants whose lambdas build a widget
// when called. Build values and dates are fixed in them, so the text shown does not change with
// the build or the day.
int delegateReplayCommand(Arguments& a) {
    ensureCoreApplication();
    const std::string file = a.required("script");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw CommandError("cannot read " + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The false turns parse exceptions off: broken JSON comes back as a discarded value, which has
    // to be tested before the script is used.
    const Json script = Json::parse(text, nullptr, false);
    if (script.is_discarded()) throw CommandError(file + " is not JSON");
    try {
        printJson(runAppDelegateReplay(script));
    } catch (const json::DecodingError& error) {
        throw CommandError(std::string("malformed script: ") + error.what());
    }
    return 0;
}

const ViewGalleryEntry kAbout("about", "The About dialog of a build with its number and commit", QSize(360, 220),
                              [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                  const BuildInfo fixture{
                                      Json{{"version", "1.0"}, {"build", "42"}, {"sourceCommit", "0123abcd"}}};
                                  return std::make_unique<AboutTovrinDialog>(fixture);
                              });

// Shared by two entries that differ in one flag, so both start from the same last check and only
// the running check tells them apart.
std::unique_ptr<QWidget> updateSection(ViewFixture& fixture, bool checking) {
    auto service = fixture.share<FakeUpdateService>();
    service->fakeDriver.automatic = true;
    service->fakeDriver.last = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::LocalTime);
    // Must follow the two assignments above, as the service takes its values from the driver at
    // this point.
    service->refreshFromDriver();
    // Comes after the refresh, so that the checking status is laid over the driver's values and
    // not replaced by them.
    if (checking) service->applyStatus(UpdateStatus::checking);
    return std::make_unique<UpdateSettingsSection>(service);
}

const ViewGalleryEntry kUpdates("settings.updates", "The software-update section of a service that checked before",
                                QSize(480, 200), [](ViewFixture& fixture) { return updateSection(fixture, false); });
const ViewGalleryEntry kUpdatesChecking("settings.updates.checking", "The software-update section while it checks",
                                        QSize(480, 220), [](ViewFixture& fixture) { return updateSection(fixture, true); });
const ViewGalleryEntry kUpdatesAbsent("settings.updates.absent", "The software-update section without an update service",
                                      QSize(480, 200), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                          // The section is empty: drawn on a plain page.
                                          auto page = std::make_unique<QWidget>();
                                          // The page is the Qt parent and deletes the section with
                                          // itself, so the bare new needs no other owner.
                                          new UpdateSettingsSection(nullptr, page.get());
                                          return page;
                                      });

// The real service: a build without an update configuration, and the
// automation's fixture driver after one check on a fixed clock.
const ViewGalleryEntry kUpdatesUnavailable(
    "settings.updates.unavailable", "The software-update section of a build without an update configuration",
    QSize(480, 120), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        // With no configuration and a factory that returns a null driver, the section shows what
        // the real service makes of having neither.
        auto service = fixture.share<UpdateService>(std::nullopt, [] { return std::unique_ptr<UpdateDriving>(); },
                                                    [] { return false; }, [](const TovrinFailure&) {});
        return std::make_unique<UpdateSettingsSection>(service);
    });
const ViewGalleryEntry kUpdatesFixture(
    "settings.updates.fixture", "The software-update section on the automation's fixture driver after a check",
    QSize(480, 220), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
        auto service = fixture.share<UpdateService>(
            fixtureUpdateConfiguration(),
            [] {
                return std::make_unique<FixtureUpdateDriver>(fixtureUpdateScript(std::nullopt), [] {
                    return QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::LocalTime);
                });
            },
            [] { return false; }, [](const TovrinFailure&) {});
        // The check is started before the section is built, so the section is made over a service
        // that has already been asked once.
        service->checkForUpdates();
        return std::make_unique<UpdateSettingsSection>(service);
    });

}  // namespace

TOVRIN_DEV_COMMAND("shell delegate-replay",
                   "The application delegate over a scripted timeline on a virtual clock: --script FILE.json; prints "
                   "each delivery, window request and refusal (exit 1 on a malformed script)",
                   {}, delegateReplayCommand);
