// The overlay controller and the diagnostics' signals want one QCoreApplication for the binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_windowchrome_tests")
