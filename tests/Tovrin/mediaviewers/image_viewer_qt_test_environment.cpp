// Image readers, the painter of the fixtures and the posted results of the
// decode need one application object for the whole binary.
#include "tests/support/qt_test_environment.h"

#include <QGuiApplication>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_image_viewer_tests")
