#include "Tovrin/appstate/tags/tags_state.h"

namespace tovrin {

TagsState::TagsState(DesktopState& desktop, LocationsState& locations, MergeState& merge, MomentWatchesState& watches,
                     ViewersState& viewers, Services services, Links links, QObject* parent)
    : ObservableObject(parent),
      m_desktop(desktop),
      m_locations(locations),
      m_merge(merge),
      m_watches(watches),
      m_viewers(viewers),
      m_services(std::move(services)),
      m_links(std::move(links)) {}

TagsState::~TagsState() { cancelTagWork(); }

void TagsState::cancelTagWork() {
    m_taggedFolderNavigationTask.request_stop();
    m_folderTagsTask.request_stop();
}

void TagsState::browserTagFilterDidSet(const std::vector<Uuid>& previous) {
    if (previous == m_browserTagFilter.get()) return;
    if (m_links.browserTagFilterDidChange) m_links.browserTagFilterDidChange();
    browserTagFilterDidChange(previous);
}

}  // namespace tovrin
