#include "Tovrin/mainwindow/inspector_state_calls.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include <system_error>

namespace tovrin {

namespace {

std::string resolved(const std::filesystem::path& path) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return (error ? path : canonical).string();
}

}  // namespace

std::vector<UserTagSelection> inspectorTagSelections(AppState& state) {
    std::vector<UserTagSelection> selections;
    if (state.viewerMode() != ViewerMode::browser) {
        const auto item = state.selectedItem();
        if (item && !item->isDirectory) selections.push_back({item->url, UserTagExtent::wholeFile()});
        return selections;
    }
    if (state.isMomentWatchDestination()) {
        const MomentWatchLiveState* live = state.currentMomentWatchState();
        if (!live) return selections;
        for (const MomentMatch& match : live->matches)
            if (state.selectedMomentIDs().contains(match.id()))
                selections.push_back({match.mediaPath, match.taggedExtent.value_or(UserTagExtent::range(match.interval))});
        return selections;
    }
    std::vector<FileItem> items = state.selectedItems();
    if (items.empty())
        if (auto item = state.selectedItem()) items.push_back(*item);
    for (const FileItem& item : items)
        if (!item.isDirectory) selections.push_back({item.url, UserTagExtent::wholeFile()});
    return selections;
}

std::optional<double> inspectorPlayhead(const AppState& state, const std::filesystem::path& url) {
    const std::string path = resolved(url);
    if (state.viewerMode() == ViewerMode::video) {
        const auto& video = state.videoViewerState();
        if (video && video->loadedURL() && resolved(*video->loadedURL()) == path) return video->currentTime();
    } else if (state.viewerMode() == ViewerMode::audio) {
        const auto& audio = state.audioViewerState();
        if (audio && audio->loadedURL() && resolved(audio->loadedURL()->toLocalFile().toStdString()) == path)
            return audio->currentTime();
    }
    return std::nullopt;
}

void storeInspectorMoment(AppState& state, const std::optional<UserTagEditorView::PickedMoment>& moment) {
    if (!moment) return state.setSelectedInspectorMoment(std::nullopt);
    SelectedInspectorMoment selected;
    selected.url = moment->url;
    selected.tagID = moment->tagID;
    selected.interval = moment->range;
    state.setSelectedInspectorMoment(selected);
}

void presentInspectorTagSheet(AppState& state, const std::vector<UserTagSelection>& selections) {
    if (selections.empty() || state.userTags().isBusy()) return;
    state.userTags().setPresented(true);
}

}  // namespace tovrin
