/*
 * Hands the shared environment macro QCoreApplication, Qt's application object without a GUI.
 */
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_mergereview_tests")
