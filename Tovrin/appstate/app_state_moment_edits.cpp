// Editing the inspector's Moment at the playhead of the viewer that shows
// its file: the position, the File menu's three tests and commands, and the
// selection kept on the edited Moment.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/files/standardized_path.h"

#include <QPointer>

namespace tovrin {

namespace {

using Rules = UserTagController;

// The menu test and the command both go through this predicate, so an enabled item and the edit it
// starts follow the same rule. Only the existence of a resulting range counts here; the range
// itself is computed again when the selection is moved.
bool startRuleHolds(const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
    return Rules::rangeStartingAtPlayhead(moment.range.startSeconds(), moment.range.endSeconds(), position.currentTime)
        .has_value();
}

bool endRuleHolds(const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
    // Unlike the start and split rules, this one also takes the media duration, and takes it as
    // the first argument.
    return Rules::rangeEndingAtPlayhead(position.duration, moment.range.startSeconds(), moment.range.endSeconds(),
                                        position.currentTime)
        .has_value();
}

bool splitRuleHolds(const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
    return Rules::rangesSplitAtPlayhead(moment.range.startSeconds(), moment.range.endSeconds(), position.currentTime).has_value();
}

}  // namespace

// Gives a position only if the viewer of the current mode has this very file loaded. With the
// video viewer showing a.mp4 and the Moment in b.mp4 the result is none, and so it is in any mode
// other than video or audio. The menu tests and the edits both depend on that none to refuse a
// playhead that belongs to another file.
std::optional<ViewerPlaybackPosition> AppState::viewerPlaybackPosition(const std::optional<URL>& media) const {
    if (!media) return std::nullopt;
    const std::string path = resolvedPath(*media);
    switch (viewerMode()) {
    case ViewerMode::video: {
        const auto& video = viewers().videoViewerState();
        // The order of the tests matters: the viewer and its URL may both be absent, and each is
        // dereferenced only after its own check.
        if (!video || !video->loadedURL() || resolvedPath(*video->loadedURL()) != path) return std::nullopt;
        return ViewerPlaybackPosition{video->currentTime(), video->duration()};
    }
    case ViewerMode::audio: {
        const auto& audio = viewers().audioViewerState();
        // The audio viewer holds a QUrl, not a path like the video viewer. A URL that is not a
        // local file has no path to compare, so it is turned away before the conversion.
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
    // The position is tested first because the rule dereferences it; no matching viewer means the
    // command is disabled.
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
    // Taken by value, unlike in the tests above: the edit may end up replacing the selected
    // Moment, and a reference would then change while the edit is still using it.
    const auto moment = m_selectedInspectorMoment.get();
    if (!moment) return;
    const auto position = viewerPlaybackPosition(moment->url);
    // Returning here leaves the edit uncalled, and editAtPlayhead notices that through its own
    // flag.
    if (!position) return;
    // Moment and position are copies: playback moving on does not change the edit.
    edit(*this, *moment, *position);
}

namespace {

using EditDone = UserTagController::EditDone;
// The controller's edit of the Moment at the position.
using StartEdit = std::function<void(UserTagController& tags, const SelectedInspectorMoment& moment,
                                     const ViewerPlaybackPosition& position, EditDone done)>;
// The inspector's selection after a change: none keeps it, a none inside clears it.
using NextSelection = std::function<std::optional<std::optional<SelectedInspectorMoment>>(
    const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position)>;
using RuleHolds = bool (*)(const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position);

// The rule is checked again at the playhead read as the command runs: the
// menu that enabled it may have been built while the playhead was elsewhere.
void editAtPlayhead(AppState& state, RuleHolds holds, StartEdit start, NextSelection next, std::function<void()> done) {
    // Captured by reference, which works because editSelectedMomentAtPlayhead calls the edit
    // before it returns or not at all. It stays false when there is no Moment, no position or the
    // rule fails.
    bool started = false;
    state.editSelectedMomentAtPlayhead([&](AppState& edited, const SelectedInspectorMoment& moment,
                                           const ViewerPlaybackPosition& position) {
        if (!holds(moment, position)) return;
        started = true;
        // The completion may run after the state has been destroyed; the selection is then left
        // alone, but the caller is still told.
        const QPointer<AppState> self(&edited);
        // Moment and position are captured by value since the references point to locals of
        // editSelectedMomentAtPlayhead, which may be gone when the controller finishes.
        start(edited.userTags(), moment, position, [self, moment, position, next, done](bool changed) {
            if (self && changed)
                if (const auto selection = next(moment, position)) self->setSelectedInspectorMoment(*selection);
            // Runs after the selection is updated, so the caller already sees the new one, and
            // runs for an unchanged result too.
            if (done) done();
        });
    });
    // Covers the paths where the controller was never asked, so a caller waiting on the callback
    // is not left hanging.
    if (!started && done) done();
}

// The Moment with its range moved, or none (kept) when the rule gives none.
std::optional<std::optional<SelectedInspectorMoment>> movedTo(const SelectedInspectorMoment& moment,
                                                              const std::optional<MomentInterval>& range) {
    // This none is the outer one, which leaves the selection as it is.
    if (!range) return std::nullopt;
    return std::optional<SelectedInspectorMoment>(SelectedInspectorMoment{moment.url, moment.tagID, *range});
}

}  // namespace

void AppState::setMomentStartToPlayhead(std::function<void()> done) {
    editAtPlayhead(
        *this, &startRuleHolds,
        [](UserTagController& tags, const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position,
           EditDone edited) {
            tags.trimMomentStart(moment.url, {moment.tagID}, moment.range, position.currentTime, std::move(edited));
        },
        [](const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
            // The new range comes from the same rule and the same captured position that the edit
            // was given, not from the playhead at completion time, which may have moved on.
            return movedTo(moment, Rules::rangeStartingAtPlayhead(moment.range.startSeconds(),
                                                                  moment.range.endSeconds(), position.currentTime));
        },
        std::move(done));
}

void AppState::setMomentEndToPlayhead(std::function<void()> done) {
    editAtPlayhead(
        *this, &endRuleHolds,
        [](UserTagController& tags, const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position,
           EditDone edited) {
            tags.trimMomentEnd(moment.url, {moment.tagID}, moment.range, position.currentTime, position.duration,
                               std::move(edited));
        },
        [](const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position) {
            return movedTo(moment, Rules::rangeEndingAtPlayhead(position.duration, moment.range.startSeconds(),
                                                                moment.range.endSeconds(), position.currentTime));
        },
        std::move(done));
}

void AppState::splitMomentAtPlayhead(std::function<void()> done) {
    editAtPlayhead(
        *this, &splitRuleHolds,
        [](UserTagController& tags, const SelectedInspectorMoment& moment, const ViewerPlaybackPosition& position,
           EditDone edited) {
            tags.splitMomentAtPlayhead(moment.url, {moment.tagID}, moment.range, position.currentTime,
                                       std::move(edited));
        },
        // Neither half is the selected Moment.
        [](const SelectedInspectorMoment&, const ViewerPlaybackPosition&) {
            // The outer optional is filled and the inner one empty, which clears the selection. A
            // plain std::nullopt would make the outer one empty and keep the old Moment selected.
            return std::optional<std::optional<SelectedInspectorMoment>>(std::optional<SelectedInspectorMoment>());
        },
        std::move(done));
}

}  // namespace tovrin
