#pragma once
// The names of the trace events of one phase ('b' begins, 'e' ends, 'i'
// instants) a memory sink recorded, in order.
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <string>
#include <vector>

namespace tovrin::test {

inline std::vector<std::string> traceNames(const MemoryTraceSink& trace, char phase) {
    std::vector<std::string> names;
    for (const auto& event : trace.events())
        if (event.phase == phase) names.push_back(event.name);
    return names;
}

}  // namespace tovrin::test
