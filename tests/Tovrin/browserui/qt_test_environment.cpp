// The browser widgets' test binaries need one QApplication each.
#include "tests/support/qt_test_environment.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_browserui_widget_tests")
