#pragma once
// The video viewer's transport card ("viewer.transport"): the timeline
// (transcript match dots, selected spans, the scrubber with its hover
// preview) over the controls (skip back and forward by 5 s, play or pause,
// speed, volume, the time). The controls are four complete rows offered
// widest first: titles go, then the speed picker becomes a menu, then the
// time moves beside the timeline, then the volume slider narrows. The time
// shows exactly once at any width. The play-mode bar form keeps the timeline
// and one reduced row: play or pause, volume, speed menu, the owner's
// accessories (the zoom buttons), the time.
//
//   VideoTransportCard card(viewState);
//   card.setActions({.seek = [&](double s) { video.seek(s); }, ...});
//   card.setOverlayController(&overlay);   // a scrub in play mode keeps the controls shown
//   card.setValues(videoTransportValues(video));
//
// The view state decides; the card measures, draws and forwards. Main
// thread only.

#include "Tovrin/shell/command_shortcut_policy.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tovrin {

class ClipSelectionSpanLane;
class FirstFittingRow;
class ImmersiveOverlayController;
class TimelineHoverBubble;
class TagsModel;
class TimelineScrubber;
class TranscriptMatchLane;
class UserTagController;
class VideoViewerState;
class VideoViewerViewState;
class ViewerTagRangeControl;
class ViewerVolumeControl;

// What the card reads of the video model.
struct VideoTransportValues {
    std::optional<std::filesystem::path> loadedURL;
    double currentTime = 0;
    double duration = 0;
    bool isPlaying = false;
    // Off while the file shows as unavailable: Play is disabled.
    bool canPlay = true;
    bool isAwaitingReadiness = false;
    bool isImmersive = false;
    float playbackRate = 1;
    float volume = 1;
    bool isMuted = false;
    friend bool operator==(const VideoTransportValues&, const VideoTransportValues&) = default;
};
VideoTransportValues videoTransportValues(const VideoViewerState& video);

// What the card's controls call on the video model.
struct VideoTransportActions {
    std::function<void(double)> seek;
    std::function<void()> togglePlayback;
    std::function<void(float)> setPlaybackRate;
    std::function<void(float)> setVolume;
    std::function<void(bool)> setMuted;
};
VideoTransportActions videoTransportActions(VideoViewerState& video);

// "Title (shortcut)" with the shortcut as the table's row is shown on Linux.
QString shortcutHelpText(const QString& title, const CommandShortcutPolicy::Shortcut& shortcut);

struct VideoTransportHelpTexts {
    QString skipBack;
    QString playPause;
    QString skipForward;
};
VideoTransportHelpTexts videoTransportHelpTexts(bool isPlaying);

class VideoTransportCard final : public QWidget {
    Q_OBJECT
public:
    // One complete controls row.
    struct Row {
        QWidget* widget = nullptr;
        QToolButton* skipBack = nullptr;
        QToolButton* playPause = nullptr;
        QToolButton* skipForward = nullptr;
        QComboBox* speedPicker = nullptr;   // row 1
        QToolButton* speedMenu = nullptr;   // rows 2 to 4
        ViewerVolumeControl* volume = nullptr;
        QLabel* readout = nullptr;          // rows 1 and 2
    };

    enum class Form { card, playModeBar };

    explicit VideoTransportCard(VideoViewerViewState& state, QWidget* parent = nullptr)
        : VideoTransportCard(state, Form::card, parent) {}
    VideoTransportCard(VideoViewerViewState& state, Form form, QWidget* parent = nullptr);
    ~VideoTransportCard() override;

    void setValues(const VideoTransportValues& values);
    const VideoTransportValues& values() const { return m_values; }
    void setActions(VideoTransportActions actions) { m_actions = std::move(actions); }
    void setOverlayController(ImmersiveOverlayController* overlay);
    // The Moment bands of the loaded file above the timeline, from the
    // application state; seeks go through the card's seek.
    void showTagRanges(TagsModel& tags, UserTagController& userTags);
    ViewerTagRangeControl* tagRangeControl() const { return m_tagRanges; }

    Form form() const { return m_form; }
    // The play-mode row's widgets between the speed menu and the time; none in the card.
    void addControlsAccessory(QWidget* accessory);

    // 1 to 4 in the card, the row shown now; 1 in the play-mode bar.
    int currentRow() const;
    int rowCount() const { return int(m_rows.size()); }
    const Row& row(int number) const { return m_rows.at(std::size_t(number - 1)); }
    // Null in the play-mode bar.
    FirstFittingRow* controls() const { return m_controls; }
    TimelineScrubber* scrubber() const { return m_scrubber; }
    TranscriptMatchLane* matchLane() const { return m_matchLane; }
    ClipSelectionSpanLane* spanLane() const { return m_spanLane; }
    QLabel* timelineReadout() const { return m_timelineReadout; }
    // Null until the pointer first hovers the scrubber.
    TimelineHoverBubble* hoverBubble() const { return m_bubble.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Row makeRow(int index);
    Row makePlayModeRow();
    QToolButton* makePlayPause(bool showsTitle, QWidget* parent);
    QToolButton* makeSpeedMenu(QWidget* parent);
    ViewerVolumeControl* makeVolume(int sliderWidth, QWidget* parent);
    void refresh();
    void refreshBubble();
    void measureScrubber();
    void watchAncestors();

    VideoViewerViewState& m_state;
    Form m_form;
    VideoTransportValues m_values;
    VideoTransportActions m_actions;
    QPointer<ImmersiveOverlayController> m_overlay;
    QVBoxLayout* m_column = nullptr;
    ViewerTagRangeControl* m_tagRanges = nullptr;
    TranscriptMatchLane* m_matchLane = nullptr;
    ClipSelectionSpanLane* m_spanLane = nullptr;
    TimelineScrubber* m_scrubber = nullptr;
    QLabel* m_timelineReadout = nullptr;
    FirstFittingRow* m_controls = nullptr;
    std::vector<Row> m_rows;
    QHBoxLayout* m_accessories = nullptr;
    QPointer<TimelineHoverBubble> m_bubble;
    std::vector<QPointer<QObject>> m_watched;
};

}  // namespace tovrin
