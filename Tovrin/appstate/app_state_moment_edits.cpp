// Editing the inspector's Moment at the playhead of the viewer that shows
// its file: the position, the File menu's three tests and commands, and the
// selection kept on the edited Moment.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/files/standardized_path.h"

#include <QPointer>

namespace tovrin {

namespace {

using Rules = UserTagController;

bool startRuleHolds(const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
    return Rules::rangeStartingAtPlayhead(moment.range.startSeconds(), moment.range.endSeconds(), position.currentTime)
        .has_value();
}

bool endRuleHolds(const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
    return Rules::rangeEndingAtPlayhead(position.duration, moment.range.startSeconds(), moment.range.endSeconds(),
                                        position.currentTime)
        .has_value();
}

bool splitRuleHolds(const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
    return Rules::splitRanges(moment.range.startSeconds(), moment.range.endSeconds(), position.currentTime).has_value();
}

}  // namespace

std::optional<ViewerPlaybackPosition> AppState::viewerPlaybackPosition(const std::optional<URL>& media) const {
    if (!media) return std::nullopt;
    const std::string path = resolvedPath(*media);
    switch (m_viewerMode.get()) {
    case ViewerMode::video: {
        const auto& video = m_videoViewerState.get();
        if (!video || !video->loadedURL() || resolvedPath(*video->loadedURL()) != path) return std::nullopt;
        return ViewerPlaybackPosition{video->currentTime(), video->duration()};
    }
    case ViewerMode::audio: {
        const auto& audio = m_audioViewerState.get();
        if (!audio || !audio->loadedURL() || !audio->loadedURL()->isLocalFile() ||
            resolvedPath(audio->loadedURL()->toLocalFile().toStdString()) != path)
            return std::nullopt;
        return ViewerPlaybackPosition{audio->currentTime(), audio->duration()};
    }
    default: return std::nullopt;
    }
}

bool AppState::canSetMomentStartToPlayhead() const {
    const auto& moment = m_selectedInspectorMoment.get();
    if (!moment) return false;
    const auto position = viewerPlaybackPosition(moment->url);
    return position && startRuleHolds(*moment, *position);
}

bool AppState::canSetMomentEndToPlayhead() const {
    const auto& moment = m_selectedInspectorMoment.get();
    if (!moment) return false;
    const auto position = viewerPlaybackPosition(moment->url);
    return position && endRuleHolds(*moment, *position);
}

bool AppState::canSplitMomentAtPlayhead() const {
    const auto& moment = m_selectedInspectorMoment.get();
    if (!moment) return false;
    const auto position = viewerPlaybackPosition(moment->url);
    return position && splitRuleHolds(*moment, *position);
}

void AppState::editSelectedMomentAtPlayhead(const MomentEdit& edit) {
    const auto moment = m_selectedInspectorMoment.get();
    if (!moment) return;
    const auto position = viewerPlaybackPosition(moment->url);
    if (!position) return;
    // Moment and position are copies: playback moving on does not change the edit.
    edit(*this, *moment, *position);
}

// Each command checks its rule again at the playhead read as it runs: the
// menu that enabled it may have been built while the playhead was elsewhere.

void AppState::setMomentStartToPlayhead() {
    editSelectedMomentAtPlayhead([](AppState& state, const SelectedInspectorMoment& moment,
                                    const ViewerPlaybackPosition& position) {
        if (!startRuleHolds(moment, position)) return;
        const QPointer<AppState> self(&state);
        state.userTags().trimMomentStart(
            moment.url, {moment.tagID}, moment.range, position.currentTime, [self, moment, position](bool changed) {
                if (!self || !changed) return;
                if (const auto trimmed = Rules::rangeStartingAtPlayhead(
                        moment.range.startSeconds(), moment.range.endSeconds(), position.currentTime))
                    self->setSelectedInspectorMoment(SelectedInspectorMoment{moment.url, moment.tagID, *trimmed});
            });
    });
}

void AppState::setMomentEndToPlayhead() {
    editSelectedMomentAtPlayhead([](AppState& state, const SelectedInspectorMoment& moment,
                                    const ViewerPlaybackPosition& position) {
        if (!endRuleHolds(moment, position)) return;
        const QPointer<AppState> self(&state);
        state.userTags().trimMomentEnd(
            moment.url, {moment.tagID}, moment.range, position.currentTime, position.duration,
            [self, moment, position](bool changed) {
                if (!self || !changed) return;
                if (const auto trimmed = Rules::rangeEndingAtPlayhead(position.duration, moment.range.startSeconds(),
                                                                      moment.range.endSeconds(), position.currentTime))
                    self->setSelectedInspectorMoment(SelectedInspectorMoment{moment.url, moment.tagID, *trimmed});
            });
    });
}

void AppState::splitMomentAtPlayhead() {
    editSelectedMomentAtPlayhead([](AppState& state, const SelectedInspectorMoment& moment,
                                    const ViewerPlaybackPosition& position) {
        if (!splitRuleHolds(moment, position)) return;
        const QPointer<AppState> self(&state);
        state.userTags().splitMomentAtPlayhead(moment.url, {moment.tagID}, moment.range, position.currentTime,
                                               [self](bool changed) {
                                                   // Neither half is the selected Moment.
                                                   if (self && changed) self->setSelectedInspectorMoment(std::nullopt);
                                               });
    });
}

}  // namespace tovrin
