// The state the operations run on needs one QCoreApplication for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_menucommands_tests")
