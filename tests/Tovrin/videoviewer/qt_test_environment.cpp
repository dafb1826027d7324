// The viewer states are QObjects with timers; one QCoreApplication for the binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_videoviewer_tests")
