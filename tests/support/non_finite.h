#pragma once
// The two values tests feed where a finite number is required.
#include <limits>

namespace tovrin::test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace tovrin::test
