/*
 * Forwards the inspector's tag requests to the tags state and the tag controller, so that its
 * widgets needn't know which of them answers.
 */
#include "Tovrin/mainwindow/inspector_state_calls.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

namespace tovrin {

std::vector<UserTagSelection> inspectorTagSelections(AppStateAreas& state) {
    return state.tags().currentTagSelections();
}

std::optional<double> inspectorPlayhead(const AppStateAreas& state, const std::filesystem::path& url) {
    const auto position = state.tags().viewerPlaybackPosition(url);
    // Without a playback position for this file the answer is none, which differs from a playhead
    // at 0.
    return position ? std::optional(position->currentTime) : std::nullopt;
}

void storeInspectorMoment(AppStateAreas& state, const std::optional<UserTagEditorView::PickedMoment>& moment) {
    // No pick is stored too: it clears the Moment selected earlier.
    if (!moment) return state.tags().setSelectedInspectorMoment(std::nullopt);
    state.tags().setSelectedInspectorMoment(SelectedInspectorMoment{moment->url, moment->tagID, moment->range});
}

void presentInspectorTagSheet(AppStateAreas& state, const std::vector<UserTagSelection>& selections) {
    state.services().userTags().presentSheet(selections, std::nullopt);
}

}  // namespace tovrin
