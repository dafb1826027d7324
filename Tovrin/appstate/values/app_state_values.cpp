// The values' few functions: a load outcome's name, the empty removal
// eligibility, the help pages' addresses from the build's configuration and
// a click's selection gesture.
#include "Tovrin/appstate/values/app_state_values.h"

namespace tovrin {

const char* rawValue(FolderLoadOutcome outcome) {
    switch (outcome) {
    case FolderLoadOutcome::loaded: return "loaded";
    case FolderLoadOutcome::unavailable: return "unavailable";
    case FolderLoadOutcome::failed: return "failed";
    case FolderLoadOutcome::superseded: return "superseded";
    }
    return "superseded";
}

const BrowserTagRemovalEligibility& BrowserTagRemovalEligibility::empty() {
    static const BrowserTagRemovalEligibility none;
    return none;
}

WebPageAddresses WebPageAddresses::fromBuildInfo(const std::optional<BuildInfo>& buildInfo) {
    if (!buildInfo) return {};
    return {buildInfo->string("supportPageURL").value_or(""), buildInfo->string("privacyPageURL").value_or("")};
}

StickySelectionReducer::Gesture selectionGesture(Qt::KeyboardModifiers modifiers) {
    using Gesture = StickySelectionReducer::Gesture;
    if (modifiers.testFlag(Qt::ControlModifier)) return Gesture::toggle;
    if (modifiers.testFlag(Qt::ShiftModifier)) return Gesture::extend;
    return Gesture::plain;
}

}  // namespace tovrin
