// The file manager cases talk over D-Bus and wait on processes, which needs one
// QCoreApplication for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_fileops_tests")
