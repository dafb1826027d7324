// One QApplication for the Moment Watch widget tests, with the fixed font and locale.
#include "tests/support/private_pulseaudio.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/widget_harness.h"

#include <QApplication>

// The sound server first: Qt Multimedia looks for audio devices once.
TOVRIN_PRIVATE_PULSEAUDIO_ENVIRONMENT()
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_momentwatch_ui_tests")
TOVRIN_FIXED_LOOK_TEST_ENVIRONMENT()
