// The library window's title and subtitle, read off the destination.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

namespace tovrin {

std::string AppState::windowTitle() const {
    // A moment watch gives its own name as title. Without a controller or a live state for it, the
    // title falls back to the folder name.
    if (const Uuid* watch = m_libraryDestination.get().momentWatchID()) {
        if (const MomentWatchLiveState* live = m_momentWatches ? m_momentWatches->state(*watch) : nullptr)
            return live->definition.name();
    }
    return FolderPathChain::componentName(m_currentFolder.get());
}

std::optional<std::string> AppState::windowSubtitle() const {
    if (isMomentWatchDestination()) return std::nullopt;
    if (auto parent = currentFolderParentDisplayPath()) return parent;
    const URL folder = m_currentFolder.get().lexically_normal();
    // Only a folder directly under the root gets "/": /media has the parent / and qualifies, while
    // / itself has no relative part and gets no subtitle.
    if (folder.has_relative_path() && folder.parent_path() == folder.root_path()) return std::string("/");
    return std::nullopt;
}

}  // namespace tovrin
