/*
 * Collects what the viewer reports in one feed and turns it, together with the application state
 * and the actions, into the sidebar's full set of parameters. Nearly every setter stores its value
 * and calls rebuild(), as do the watched changes in search, tags, locations and transcription. The
 * playhead is the exception: it goes straight to the sidebar, so playback does not rebuild the
 * parameters on each position change.
 */
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/transcript_sidebar_actions.h"

#include <QVBoxLayout>

namespace tovrin {

ViewerTranscriptPanel::ViewerTranscriptPanel(AppStateAreas& state, TranscriptPanelInteraction& interaction, QWidget* parent,
                                             std::unique_ptr<TranscriptSidebarActions> actions)
    : QWidget(parent),
      m_state(state),
      m_actions(actions ? std::move(actions) : std::make_unique<AppStateTranscriptSidebarActions>(state)),
      m_sidebar(new TranscriptSidebarView(this)) {
    setAutomationIdentifier(this, kViewerTranscriptPanelID);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sidebar);
    // Kept as a plain pointer and set before the first rebuild(), which hands the feed on.
    m_feed.interaction = &interaction;

    // What the sidebar reads of the state: rebuilt when any of it changes.
    connect(&m_state.search(), &ObservableObject::changed, this, [this](PropertyId id) {
        // Other search properties are ignored, so unrelated search activity does not rebuild the
        // sidebar.
        switch (id) {
        case SearchProperty::tagMatchTranscriptPath:
        case SearchProperty::tagMatchTranscriptRows: rebuild(); break;
        default: break;
        }
    });
    connect(&m_state.tags(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == TagsProperty::viewerTagRanges || id == TagsProperty::viewerTagRangesURL) rebuild();
    });
    connect(&m_state.locations(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == LocationsProperty::currentFolder) rebuild();
    });
    connect(&m_state.services().transcription(), &TranscriptionCoordinator::enabledDirectoriesChanged, this, [this] { rebuild(); });
    // Gives the sidebar its parameters from the present state before the viewer has set a file or
    // duration.
    rebuild();
}

ViewerTranscriptPanel::~ViewerTranscriptPanel() = default;

void ViewerTranscriptPanel::setMediaURL(const std::optional<std::filesystem::path>& url) {
    if (url == m_feed.mediaURL) return;
    m_feed.mediaURL = url;
    rebuild();
}

void ViewerTranscriptPanel::setCurrentTime(double seconds) {
    // Stored as well as forwarded, so that a later rebuild() works from the latest position and
    // not an old one.
    m_feed.currentTime = seconds;
    m_sidebar->setCurrentTime(seconds);
}

void ViewerTranscriptPanel::setDuration(double seconds) {
    if (seconds == m_feed.duration) return;
    m_feed.duration = seconds;
    rebuild();
}

void ViewerTranscriptPanel::setFloating(bool floating) {
    if (floating == m_feed.isFloating) return;
    m_feed.isFloating = floating;
    rebuild();
}

void ViewerTranscriptPanel::setPlayingMoments(bool playing) {
    if (playing == m_feed.isPlayingMoments) return;
    m_feed.isPlayingMoments = playing;
    rebuild();
}

void ViewerTranscriptPanel::setExternalScrollRequest(std::optional<TranscriptScrollRequest> request) {
    // Not compared with the previous request, so asking for the same scroll twice rebuilds twice.
    m_feed.externalScrollRequest = request;
    rebuild();
}

void ViewerTranscriptPanel::setOnSeek(std::function<void(double seconds)> onSeek) {
    // Functions cannot be compared with each other, so this and the other callback setters rebuild
    // on every call, even for the same callback.
    m_feed.onSeek = std::move(onSeek);
    rebuild();
}

void ViewerTranscriptPanel::setOnSearchMatches(std::function<void(const std::vector<TranscriptMatchMark>&)> callback) {
    m_feed.onSearchMatches = std::move(callback);
    rebuild();
}

void ViewerTranscriptPanel::setOnSelectionSpans(std::function<void(const std::vector<ClipSelectionSpan>&)> callback) {
    m_feed.onSelectionSpans = std::move(callback);
    rebuild();
}

void ViewerTranscriptPanel::setOnPlayMoments(std::function<void(const std::vector<ClipRange>&)> callback) {
    m_feed.onPlayMoments = std::move(callback);
    rebuild();
}

void ViewerTranscriptPanel::setOnStopMoments(std::function<void()> callback) {
    m_feed.onStopMoments = std::move(callback);
    rebuild();
}

void ViewerTranscriptPanel::setFocusedValues(FocusedValues* focused) {
    // Compares the pointer only; the panel does not own the object. Null is accepted and replaces
    // the earlier one.
    if (focused == m_feed.focusedValues) return;
    m_feed.focusedValues = focused;
    rebuild();
}

void ViewerTranscriptPanel::rebuild() {
    // The whole set is replaced each time, so a new feed field needs no update path of its own
    // here.
    m_sidebar->setParameters(transcriptSidebarParameters(m_state, *m_actions, m_feed));
}

}  // namespace tovrin
