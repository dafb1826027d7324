/*
 * Sets up the tags area over the areas and services it is given, ties its property ids to those of
 * the folder tags model, and reports refused undo and redo steps. A refusal travels from the tag
 * controller's signal to tagHistoryStepRefused, which sends the text to one place, the open sheet
 * or the tagHistoryFailure property. The constructor makes that connection, so the tag controller
 * must exist before this object.
 */
#include "Tovrin/appstate/tags/tags_state.h"

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

namespace tovrin {

// The folder tags' ids are the tags area's own: tools print them.
static_assert(PropertyId(FolderTagsProperty::folderTags) == TagsProperty::folderTags);
static_assert(PropertyId(FolderTagsProperty::folderTagSummaries) == TagsProperty::folderTagSummaries);
static_assert(PropertyId(FolderTagsProperty::browserTagFilter) == TagsProperty::browserTagFilter);
static_assert(PropertyId(FolderTagsProperty::browserTagMomentsSavedSearch) == TagsProperty::browserTagMomentsSavedSearch);

TagsState::TagsState(DesktopState& desktop, FolderTagsModel& folderTags, LocationsState& locations, MergeState& merge,
                     MomentWatchesState& watches, ViewersState& viewers, Services services, Links links,
                     QObject* parent)
    : TagsModel(parent),
      m_desktop(desktop),
      m_folderTagsModel(folderTags),
      m_locations(locations),
      m_merge(merge),
      m_watches(watches),
      m_viewers(viewers),
      m_services(std::move(services)),
      m_links(std::move(links)) {
    connect(m_services.userTags, &UserTagController::historyStepRefused, this,
            [this](bool redo) { tagHistoryStepRefused(redo); });
}

TagsState::~TagsState() { cancelTagWork(); }

// On a source without a stop state request_stop does nothing, so this may run before any work has
// begun, and again from the destructor.
void TagsState::cancelTagWork() {
    m_taggedFolderNavigationTask.request_stop();
    m_folderTagsTask.request_stop();
}

std::string TagsState::tagHistoryFailureText(const std::string& message) {
    return message + "\n\nCode: " + rawValue(TovrinErrorCode::operationFailed);
}

// Said where the user acted: on the open tag sheet's line (it holds the
// window's keyboard), else in the window's alert.
void TagsState::tagHistoryStepRefused(bool redo) {
    // The stale-history message stands in when the controller holds no error text.
    UserTagController& tags = userTags();
    const std::string text =
        tagHistoryFailureText(tags.errorMessage().value_or(UserTagController::kHistoryStaleMessage));
    if (tags.isPresented()) {
        tags.sheet().setErrorMessage(text);
        return;
    }
    setTagHistoryFailure(TagHistoryFailure{redo, text});
}

}  // namespace tovrin
