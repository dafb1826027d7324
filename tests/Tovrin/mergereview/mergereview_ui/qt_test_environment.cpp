/*
 * Hands the shared environment macro QApplication, which Qt widgets need.
 */
#include "tests/support/qt_test_environment.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_mergereview_ui_tests")
