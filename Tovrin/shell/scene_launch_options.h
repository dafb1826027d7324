#pragma once
// What the launch arguments and environment decide about the scenes: whether
// Getting Started may open by itself, and the demo mode's reduce-motion
// override that the library, settings and help contents apply.
//
//   const QStringList arguments = QCoreApplication::arguments();
//   const auto environment = QProcessEnvironment::systemEnvironment();
//   new TovrinDesignRootModifier(window, &source, {}, sceneReduceMotionOverride(arguments, environment));
//
// Pure; any thread.

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace tovrin {

// True for a normal launch: false with "--ui-testing" or "--demo-studio"
// among the arguments, or when the environment holds TOVRIN_TEST_HOSTED
// (the process hosts a test run, whatever its value).
bool automaticallyPresentsGettingStarted(const QStringList& arguments, const QProcessEnvironment& environment);

// True with "--demo-studio" and TOVRIN_DEMO_STUDIO_REDUCE_MOTION exactly
// "1"; otherwise no override, and the desktop's setting holds.
std::optional<bool> sceneReduceMotionOverride(const QStringList& arguments, const QProcessEnvironment& environment);

}  // namespace tovrin
