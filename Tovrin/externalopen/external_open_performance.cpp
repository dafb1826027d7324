#include "Tovrin/externalopen/external_open_performance.h"

namespace tovrin {

const Signposter& ExternalOpenPerformance::signposter() {
    // Holds no state of its own beyond its names; the process's trace sink decides.
    static const Signposter instance("com.tovrin.mac", kCategory);
    return instance;
}

SignpostIntervalState ExternalOpenPerformance::beginInterval(std::string_view name) {
    return signposter().beginInterval(name);
}

void ExternalOpenPerformance::endInterval(std::string_view name, SignpostIntervalState& state) {
    signposter().endInterval(name, state);
}

}  // namespace tovrin
