#pragma once
// The error behind a destination that could not be resolved, as the failure
// records of the exports take it: what the rule store threw, else the
// failure's own message.

#include "Tovrin/outputs/destination/output_destination_service.h"

#include <exception>
#include <stdexcept>

namespace tovrin::detail {

inline std::exception_ptr outputDestinationError(const OutputDestinationFailure& failure) {
    if (const auto* thrown = std::get_if<std::exception_ptr>(&failure.reason)) return *thrown;
    return std::make_exception_ptr(std::runtime_error(failure.message()));
}

}  // namespace tovrin::detail
