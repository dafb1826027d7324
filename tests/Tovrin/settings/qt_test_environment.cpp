// The panel's widgets want one QApplication for the binary.
#include "tests/support/qt_test_environment.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_settings_tests")
