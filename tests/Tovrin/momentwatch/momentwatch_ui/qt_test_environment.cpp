// One QApplication for the Moment Watch widget tests, with the fixed font and locale.
#include "tests/support/private_pulseaudio.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/widget_harness.h"

#include <QApplication>

// The sound server first: Qt Multimedia looks for audio devices once.
TOVRIN_PRIVATE_PULSEAUDIO_ENVIRONMENT()
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_momentwatch_ui_tests")

namespace {

class FixedLook final : public ::testing::Environment {
public:
    void SetUp() override { tovrin::test::useFixedFontAndLocale(); }
};

// Registered after the application's environment, so it runs after it.
const auto* const kFixedLook = ::testing::AddGlobalTestEnvironment(new FixedLook);

}  // namespace
