/*
 * Supplies the test program's Qt setup, built around a QGuiApplication.
 */
#include "tests/support/qt_test_environment.h"

#include <QGuiApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_compositionpreview_tests")
