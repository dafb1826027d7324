// The card and lane widgets need one QApplication for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_clipexport_ui_tests")
