// The page's widgets need one QApplication for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_settings_ui_tests")
