// The model's continuations want one QCoreApplication for the binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_transcriptionsettings_tests")
