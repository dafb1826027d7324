// The binder and keyed tasks need one event loop for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_observation_tests")
