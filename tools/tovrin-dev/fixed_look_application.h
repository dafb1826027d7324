#pragma once
// The widgets application of the commands that draw views: Fusion with the
// view gallery's fixed font and palette, so their pictures do not depend on
// the desktop. The caller picks the platform first; the application lives as
// long as the returned object.

#include "Tovrin/uikit/view_gallery.h"

#include <QApplication>
#include <QStyleFactory>

#include <memory>

namespace tovrin::dev {

inline std::unique_ptr<QApplication> makeFixedLookApplication() {
    static int argc = 1;
    static char program[] = "tovrin-dev";
    static char* argv[] = {program, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    applyFixedLook();
    return app;
}

}  // namespace tovrin::dev
