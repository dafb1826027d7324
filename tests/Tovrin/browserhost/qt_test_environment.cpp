// Timers and the state need one QCoreApplication for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_browserhost_tests")
