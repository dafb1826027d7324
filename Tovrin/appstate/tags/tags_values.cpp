// The empty removal eligibility.
#include "Tovrin/appstate/tags/tags_values.h"

namespace tovrin {

const BrowserTagRemovalEligibility& BrowserTagRemovalEligibility::empty() {
    static const BrowserTagRemovalEligibility none;
    return none;
}

}  // namespace tovrin
