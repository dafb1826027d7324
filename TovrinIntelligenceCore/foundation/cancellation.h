#pragma once
// Telling a cancellation apart from a failure in an error a task ended with.

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <exception>

namespace tovrin {

inline bool isCancellationError(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tovrin
