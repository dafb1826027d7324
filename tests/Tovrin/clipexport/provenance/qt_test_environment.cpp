// The queued completions of the asynchronous load need one event loop.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_clipprovenance_tests")
