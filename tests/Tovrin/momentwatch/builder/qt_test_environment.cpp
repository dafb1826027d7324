// The model's folder test answers through the event loop: one for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_momentwatchbuilder_tests")
