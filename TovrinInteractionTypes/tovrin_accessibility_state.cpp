/*
 * Joins the selected and focused flags into one text, selection first.
 */
#include "TovrinInteractionTypes/tovrin_accessibility_state.h"

namespace tovrin::TovrinAccessibilityState {

std::string value(bool isSelected, bool isFocused) {
    std::string out;
    if (isSelected) out = "Selected";
    // The separator depends on what is already written, so focus alone gets no leading comma.
    if (isFocused) out += out.empty() ? "Focused" : ", Focused";
    return out;
}

}  // namespace tovrin::TovrinAccessibilityState
