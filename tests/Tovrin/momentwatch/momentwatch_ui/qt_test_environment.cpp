// The sheet's widgets need a QApplication: one for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_momentwatch_ui_tests")
