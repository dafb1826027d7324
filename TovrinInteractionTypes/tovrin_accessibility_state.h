#pragma once
// The accessibility value of a selectable row (search results use it).

#include <string>

namespace tovrin::TovrinAccessibilityState {

// "Selected, Focused", "Selected", "Focused", or "" when neither flag is set.
// Pure; any thread.
std::string value(bool isSelected, bool isFocused);

}  // namespace tovrin::TovrinAccessibilityState
