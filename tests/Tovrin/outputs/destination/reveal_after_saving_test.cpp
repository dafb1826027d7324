// The reveal-after-saving setting as the user defaults' INI file keeps it.
#include "Tovrin/outputs/destination/output_destination_service.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Loads the reveal setting from an INI file into one service, once per case, and checks the
// resulting value. Because the service lives through the whole test, the change signals add up
// over the cases and their order matters.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_outputnaming_tests")

namespace tovrin {
namespace {

TEST(RevealAfterSaving, ReadsTheStoredBooleanAndSignalsOnlyChanges) {
    test::TempFolder tmp;
    TaskLauncher launcher(1);
    // No settings are passed here, so the service starts at false, and that is the value the first
    // case is compared with.
    OutputDestinationService outputs(launcher, [] { return nullptr; });
    QSignalSpy changes(&outputs, &OutputDestinationService::revealAfterSavingChanged);
    EXPECT_FALSE(outputs.revealAfterSaving());

    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        bool expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"true", QVariant(true), true},
        {"the text true, as INI reads it back", QVariant(QStringLiteral("true")), true},
        {"false", QVariant(false), false},
        {"not a boolean", QVariant(QStringLiteral("yes")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings defaults(QString::fromStdString((tmp / "com.tovrin.mac.conf").string()), QSettings::IniFormat);
        defaults.clear();
        if (c.stored) defaults.setValue(OutputDestinationService::kRevealAfterSavingKey, *c.stored);
        defaults.sync();
        // A second object does the reading, so the service is handed the stored value through the
        // file's settings and not through the object that wrote it.
        QSettings reread(QString::fromStdString((tmp / "com.tovrin.mac.conf").string()), QSettings::IniFormat);
        outputs.loadRevealAfterSaving(reread);
        EXPECT_EQ(outputs.revealAfterSaving(), c.expected);
    }
    // false -> true -> false: two changes; the repeated values none.
    EXPECT_EQ(changes.count(), 2);
}

}  // namespace
}  // namespace tovrin
