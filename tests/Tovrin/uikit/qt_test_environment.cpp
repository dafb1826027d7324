// One QApplication for the whole binary, with the fixed font and locale.
#include "tests/support/qt_test_environment.h"
#include "tests/support/widget_harness.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_uikit_tests")
TOVRIN_FIXED_LOOK_TEST_ENVIRONMENT()
