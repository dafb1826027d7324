#include "Tovrin/core/launch_performance.h"

namespace tovrin {

const Signposter& LaunchPerformance::signposter() {
    static const Signposter launch("com.tovrin.mac", "LaunchPerformance");
    return launch;
}

}  // namespace tovrin
