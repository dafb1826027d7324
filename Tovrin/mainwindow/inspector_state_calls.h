#pragma once
// What the inspector's tag section asks of the state about tags and the
// playhead, in one place.
//
// Main thread only.

#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"
#include "Tovrin/tags/user_tag_selection.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace tovrin {

class AppStateAreas;

// The files (or Moments) tag commands act on now.
std::vector<UserTagSelection> inspectorTagSelections(AppStateAreas& state);
// The playhead of the audio or video viewer while it shows that file.
std::optional<double> inspectorPlayhead(const AppStateAreas& state, const std::filesystem::path& url);
// The Moment picked in the tag editor, or none.
void storeInspectorMoment(AppStateAreas& state, const std::optional<UserTagEditorView::PickedMoment>& moment);
// Opens the tag sheet for the selections (nothing while the controller is busy).
void presentInspectorTagSheet(AppStateAreas& state, const std::vector<UserTagSelection>& selections);

}  // namespace tovrin
