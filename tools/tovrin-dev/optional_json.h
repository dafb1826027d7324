#pragma once
// An optional value as JSON: the value itself, or null when absent.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>

namespace tovrin::dev {

template <typename T>
Json optionalJson(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace tovrin::dev
