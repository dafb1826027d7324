// One application object for the whole binary: Qt then owns the main
// thread's data from the first test on, and nothing a test makes first (the
// type database's files, the catalogue's workers) is left to a lazily made one.
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_files_tests")
