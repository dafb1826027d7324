// The update section and the About dialog offscreen: the section absent
// without a service, its last-check line only once the service checked, the
// toggle that keeps the service's value when the service cannot start, the
// status message while checking; the About dialog's version line.
#include "Tovrin/shell/shell_ui/about_tovrin_dialog.h"
#include "Tovrin/shell/shell_ui/update_settings_section.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "tests/support/fake_update_service.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>

#include <algorithm>
#include <QLabel>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// With a null service the section must create no child widgets. Hiding them would not be enough,
// since findChildren also returns hidden ones.
TEST(UpdateSettingsSection, AbsentWithoutAService) {
    UpdateSettingsSection section(nullptr);
    EXPECT_TRUE(section.isEmpty());
    EXPECT_FALSE(section.isVisibleTo(nullptr));
    EXPECT_TRUE(section.findChildren<QWidget*>().isEmpty()) << "nothing at all";
}

// Each row makes the same two clicks, first the toggle and then the check button, on a fresh
// service and section, so no state carries over between rows.
TEST(UpdateSettingsSection, FollowsTheService) {
    struct Row {
        const char* name;
        FakeUpdateService::Setup setup;
        bool checked;  // the switch after a click
        QString lastChecked;
        QString status;
    };
    const std::vector<Row> rows{
        // The C locale's abbreviated date and short time.
        {"a working service: checks, records the date, shows checking", {}, true,
         QStringLiteral("Last checked: Dec 1, 2026 09:30:00"), QStringLiteral("Checking for updates…")},
        {"a service that cannot start: the toggle keeps its value, no line", {.canStart = false}, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto service = std::make_shared<FakeUpdateService>(row.setup);
        // The date is set on the fake driver before the section exists, yet the line must still be
        // empty below: a date only counts once a check has run. A fixed local time keeps the
        // expected text independent of the clock.
        service->fakeDriver.checkRecordsDate = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::LocalTime);
        UpdateSettingsSection section(service);
        section.resize(480, 240);
        section.show();
        EXPECT_TRUE(section.lastCheckedText().isEmpty()) << "a service that never checked shows no line";
        // In the second row the switch must still read false after this click, because it shows
        // the service's value and not the click itself.
        test::click(&section, QString::fromUtf8(InteractionID::Settings::automaticUpdateChecks));
        EXPECT_EQ(section.automaticChecksShown(), row.checked);
        test::click(&section, QStringLiteral("settings.updates.check"));
        EXPECT_EQ(section.lastCheckedText(), row.lastChecked);
        // The label is dereferenced in both rows, so it has to exist even when its text is empty.
        EXPECT_EQ(test::find<QLabel>(&section, QStringLiteral("settings.updates.last-checked"))->text(), row.lastChecked);
        EXPECT_EQ(section.statusText(), row.status);
    }
}

// Unlike a null service, a service without configuration still gets a section, reduced to the
// reason why updates are unavailable.
TEST(UpdateSettingsSection, ABuildWithoutConfigurationShowsOnlyItsStatusLine) {
    // The std::nullopt is the absent configuration; the factory next to it yields a null driver.
    const auto service = std::make_shared<UpdateService>(std::nullopt, [] { return std::unique_ptr<UpdateDriving>(); },
                                                         [] { return false; }, [](const TovrinFailure&) {});
    UpdateSettingsSection section(service);
    section.resize(480, 240);
    section.show();
    EXPECT_FALSE(section.controlsShown());
    const auto* status = test::find<QLabel>(&section, QStringLiteral("settings.updates.status"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QString::fromUtf8(message(UpdateFailure::configuration)));
    // The comparison above follows whatever message() returns; this literal pins the wording
    // itself.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Updates are unavailable in this build.")));
    // The controls are built but hidden. isVisible() is also false under a parent that was not
    // shown, so show() has to come first for this to mean anything.
    for (const QString& id : {QStringLiteral("settings.updates.check"),
                             QString::fromUtf8(InteractionID::Settings::automaticUpdateChecks)})
        EXPECT_FALSE(test::find<QWidget>(&section, id)->isVisible()) << id.toStdString();
    // Counting the visible labels also catches a last-checked line or caption left on screen.
    const auto labels = section.findChildren<QLabel*>();
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](QLabel* label) { return label->isVisible(); }), 1)
        << "the status line alone";
}

TEST(AboutTovrinDialog, TheVersionLine) {
    // The commit is trimmed, an unexpanded $(COMMIT) is dropped, and without a build number the
    // parentheses go too. The second literal needs the j delimiter because its text contains )"
    // and would end a plain raw string early.
    const std::vector<std::pair<const char*, QString>> rows{
        {R"({"version":"1.2","build":"42","sourceCommit":"  1a2b3c\n"})", QStringLiteral("Version 1.2 (42 \u00B7 1a2b3c)")},
        {R"j({"version":"1.2","build":"42","sourceCommit":"$(COMMIT)"})j", QStringLiteral("Version 1.2 (42)")},
        {R"({"version":"1.2"})", QStringLiteral("Version 1.2")},
    };
    for (const auto& [file, expected] : rows) {
        SCOPED_TRACE(file);
        AboutTovrinDialog dialog(BuildInfo{Json::parse(file)});
        EXPECT_EQ(dialog.versionText(), expected);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Tovrin"));
    }
}

}  // namespace
}  // namespace tovrin
