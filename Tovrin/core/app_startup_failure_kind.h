#pragma once
// Why the application could not start: the kind the composition root reports
// and the recovery view is chosen by. Coded by raw string (the case name).
//
//   auto kind = appStartupFailureKindFromRaw("corruptLibrary");   // corruptLibrary
//   rawValue(AppStartupFailureKind::unavailableStorage);          // "unavailableStorage"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string_view>

namespace tovrin {

enum class AppStartupFailureKind {
    corruptLibrary = 1,
    unavailableStorage,
    incompatibleLibrary,
    ownershipUnavailable,
    invalidConfiguration,
    unknown,
};

inline constexpr json::EnumNames<AppStartupFailureKind, 6> kAppStartupFailureKindNames{{
    {AppStartupFailureKind::corruptLibrary, "corruptLibrary"},
    {AppStartupFailureKind::unavailableStorage, "unavailableStorage"},
    {AppStartupFailureKind::incompatibleLibrary, "incompatibleLibrary"},
    {AppStartupFailureKind::ownershipUnavailable, "ownershipUnavailable"},
    {AppStartupFailureKind::invalidConfiguration, "invalidConfiguration"},
    {AppStartupFailureKind::unknown, "unknown"},
}};

// Pure; any thread.
std::string_view rawValue(AppStartupFailureKind kind);
std::optional<AppStartupFailureKind> appStartupFailureKindFromRaw(std::string_view raw);

}  // namespace tovrin
