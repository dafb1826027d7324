#include "Tovrin/core/app_startup_failure_kind.h"

namespace tovrin {

std::string_view rawValue(AppStartupFailureKind kind) {
    return json::enumRaw(kind, kAppStartupFailureKindNames);
}

std::optional<AppStartupFailureKind> appStartupFailureKindFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kAppStartupFailureKindNames);
}

}  // namespace tovrin
