#pragma once
// The source commit the running build was made from, as build-info.json
// records it.
//
//   auto commit = bundleSourceCommit(currentBuildInfo());

#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <optional>
#include <string>

namespace tovrin {

// The trimmed "sourceCommit" string when it is neither blank nor an
// unexpanded build setting ("$(...)", or a CMake "@...@"); nothing
// otherwise. Cannot fail.
std::optional<std::string> bundleSourceCommit(const std::optional<BuildInfo>& buildInfo);

}  // namespace tovrin
