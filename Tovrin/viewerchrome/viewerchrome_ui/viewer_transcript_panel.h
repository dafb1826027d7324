#pragma once
// The transcript beside a media viewer: one transcript sidebar fed from the
// viewer (its file, playhead, duration, playback callbacks) and from the
// application state, through the same wiring as the gallery's video. The
// panel's close hides the transcript through the state's one persisted
// setting; where it sits (docked or floating) is the viewer's business.
//
//   auto* panel = new ViewerTranscriptPanel(state, interaction, viewer);
//   panel->setOnSeek([player](double s) { player->setPosition(qint64(s * 1000)); });
//   panel->setMediaURL(file);
//   panel->setDuration(seconds);
//   panel->setCurrentTime(position);   // on every position change: moves the mark only
//
// GUI thread.

#include "Tovrin/transcriptviews/transcript_sidebar_wiring.h"
#include "Tovrin/viewerchrome/transcript_sidebar_actions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class AppStateAreas;
class FocusedValues;
class TranscriptPanelInteraction;
class TranscriptSidebarView;

inline constexpr char kViewerTranscriptPanelID[] = "viewer.transcript-panel";

class ViewerTranscriptPanel final : public QWidget {
    Q_OBJECT
public:
    // interaction is the viewer's and must outlive the panel; actions: none
    // makes the state's own.
    ViewerTranscriptPanel(AppStateAreas& state, TranscriptPanelInteraction& interaction, QWidget* parent = nullptr,
                          std::unique_ptr<TranscriptSidebarActions> actions = nullptr);
    ~ViewerTranscriptPanel() override;

    void setMediaURL(const std::optional<std::filesystem::path>& url);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setFloating(bool floating);
    void setPlayingMoments(bool playing);
    void setExternalScrollRequest(std::optional<TranscriptScrollRequest> request);
    void setOnSeek(std::function<void(double seconds)> onSeek);
    void setOnSearchMatches(std::function<void(const std::vector<TranscriptMatchMark>&)> callback);
    void setOnSelectionSpans(std::function<void(const std::vector<ClipSelectionSpan>&)> callback);
    void setOnPlayMoments(std::function<void(const std::vector<ClipRange>&)> callback);
    void setOnStopMoments(std::function<void()> callback);
    // The application's focused values: the menu bar's Find, Next and Previous
    // Match and tag commands reach the panel while its list has the focus.
    void setFocusedValues(FocusedValues* focused);

    TranscriptSidebarView* sidebar() const { return m_sidebar; }

private:
    // Builds the sidebar's inputs afresh from the feed and the state.
    void rebuild();

    AppStateAreas& m_state;
    std::unique_ptr<TranscriptSidebarActions> m_actions;
    TranscriptSidebarFeed m_feed;
    TranscriptSidebarView* m_sidebar;
};

}  // namespace tovrin
