#include "tests/support/private_pulseaudio.h"
#include "tests/support/qt_test_environment.h"

#include <QGuiApplication>

// The sound server first: Qt Multimedia looks for audio devices once.
TOVRIN_PRIVATE_PULSEAUDIO_ENVIRONMENT()
TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_video_playback_media_tests")
