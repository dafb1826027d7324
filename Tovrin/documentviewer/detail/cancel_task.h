#pragma once
// Stops a timer task started with a stop_source; nothing for a source that never started one.

#include <stop_token>

namespace tovrin::detail {

inline void cancelTask(std::stop_source& task) {
    if (task.stop_possible()) task.request_stop();
}

}  // namespace tovrin::detail
