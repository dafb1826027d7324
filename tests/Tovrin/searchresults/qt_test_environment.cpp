// One QApplication for the query field widget tests, with the fixed font and locale.
#include "tests/support/qt_test_environment.h"
#include "tests/support/widget_harness.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_query_field_widget_tests")
TOVRIN_FIXED_LOOK_TEST_ENVIRONMENT()
