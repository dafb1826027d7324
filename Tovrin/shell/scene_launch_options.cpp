/*
 * Both decisions depend only on the arguments and environment passed in, so equal inputs give
 * equal answers.
 */
#include "Tovrin/shell/scene_launch_options.h"

namespace tovrin {

bool automaticallyPresentsGettingStarted(const QStringList& arguments, const QProcessEnvironment& environment) {
    // Whole arguments are compared, case included: "--demo-studio=1" does not match.
    if (arguments.contains(QStringLiteral("--ui-testing")) || arguments.contains(QStringLiteral("--demo-studio")))
        return false;
    return !environment.contains(QStringLiteral("TOVRIN_TEST_HOSTED"));
}

std::optional<bool> sceneReduceMotionOverride(const QStringList& arguments, const QProcessEnvironment& environment) {
    if (arguments.contains(QStringLiteral("--demo-studio")) &&
        environment.value(QStringLiteral("TOVRIN_DEMO_STUDIO_REDUCE_MOTION")) == QStringLiteral("1"))
        return true;
    // Empty rather than false, so a caller can tell no override from motion forced on.
    return std::nullopt;
}

}  // namespace tovrin
