#pragma once
// The audio viewer in the library window ("viewer.audio"): a toolbar row
// (back, previous/next, transcript toggle, trash) in three widths, the
// Moment playlist bar, and a card with the file's symbol, name and size, its
// Moments over a timeline slider, skip back / play / skip forward, and a
// controls row ("viewer.transport": speed, volume, "viewer.time") in three
// widths; the transcript panel beside the card while the sidebar shows.
//
//   auto* viewer = new AudioViewerView(appState);
//   viewer->setContentOcclusion(occlusion);
//
// It loads the selected item into the application state's audio model when
// shown and whenever the selection changes (a cloud-only file is left to the
// state's retrieval; a file being retrieved shows the retrieval overlay in
// the card), reports playing and the position back to the state, keeps the
// Moment start mark and the tag ranges with the loaded file, and takes its
// plain keys wherever focus is in its window, except while text is typed.
// A file that cannot be played shows the model's message in place of the
// transport; one that plays silently, for want of a sound device, a quiet
// note under it. Leaving the screen reports no playback and clears the start
// mark. Main thread only.

#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tovrin {

class AppAudioKeyCommands;
class AppStateAreas;
class AudioViewerState;
class ClipSelectionSpanLane;
class ElidingLabel;
class FirstFittingRow;
class MomentPlaylistBar;
class PendingTagRangeBadge;
class Probe;
class TranscriptPanelInteraction;
class ViewerBackButton;
class ViewerCloudRetrievalOverlay;
class ViewerKeyHandling;
class ViewerNavigationButtons;
class ViewerSymbolButton;
class ViewerTagRangeControl;
class ViewerTranscriptPanel;
class ViewerTrashButton;
class ViewerVolumeControl;

inline constexpr char kAudioViewerID[] = "viewer.audio";
// In UI testing: "silent" while the note below the transport shows, else "sound".
inline constexpr char kAudioSoundProbe[] = "viewer.audio.sound";
// The note a player without a sound device gets.
inline constexpr char kAudioSilentNote[] = "No sound output is available, so this plays silently.";

// The panel beside the card: 45 % of the main area, 200 to 300 wide.
double audioTranscriptPanelWidth(double mainAreaWidth);
// The kind's symbol and its colour role's name, as the card's header shows them.
struct AudioKindSymbol {
    const char* symbolName;
    int colorRole;  // TovrinColorRole
};
AudioKindSymbol audioKindSymbol(const FileItem& item);
// The file size in decimal units, else the short format label.
std::string audioDetailLine(const FileItem& item, const std::optional<std::string>& shortFormatLabel);
// "Previous Moment"/"Next Moment" with a playlist, else the search-match
// pair while search results are stepped, else the audio file pair.
std::pair<std::string, std::string> audioNavigationHelp(bool hasMomentPlaylist, bool hasSearchNavigation);
// The slider's upper end: the duration, at least 0.1 s.
double audioSliderMaximum(double duration);

// The least the player column and the panel keep of the view's width when
// panes cover it; what the panes would take beyond that they cover.
inline constexpr int kAudioLeastPlayerWidth = 170;
inline constexpr int kAudioLeastPanelWidth = 200;
// The speed picker of the stacked controls.
inline constexpr int kStackedSpeedWidth = 72;

// The card's margins for the player column's width: 28 around it and 28
// inside while they leave its column `keptContentWidth` (the narrowest
// one-line controls), then narrowing with the column so that the content
// keeps that width, down to 12 and 16. The content's width thus never grows
// as the column narrows, and the controls never come back wider.
struct AudioCardMargins {
    int player = 28;    // around the card
    int cardLeft = 28;  // inside the card, beside its column
    int cardRight = 28;
    int cardVertical = 28;
    friend bool operator==(const AudioCardMargins&, const AudioCardMargins&) = default;
};
AudioCardMargins audioCardMargins(int playerColumnWidth, int keptContentWidth);

// The insets of the content below the toolbar for the panes over it.
struct AudioContentInsets {
    int leading = 0;
    int trailing = 0;
    friend bool operator==(const AudioContentInsets&, const AudioContentInsets&) = default;
};
AudioContentInsets audioContentInsets(int viewWidth, const AppPaneContentOcclusion& occlusion, bool panelShown);

class AudioViewerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 46;
    static constexpr std::array<int, 3> kVolumeWidths{160, 100, 56};
    // Three one-line rows, then the time on a second line, then one line each.
    static constexpr std::size_t kControlsArrangements = 5;

    explicit AudioViewerView(AppStateAreas& appState, QWidget* parent = nullptr);
    ~AudioViewerView() override;

    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);

    // For tests and shots.
    FirstFittingRow* toolbarRows() const { return m_toolbarRows; }
    FirstFittingRow* controlsRows() const { return m_controlsRows; }
    ViewerTranscriptPanel* transcriptPanel() const { return m_panel; }
    ClipSelectionSpanLane* spanLane() const { return m_spanLane; }
    QSlider* timelineSlider() const { return m_slider; }
    QLabel* nameLabel() const;
    QLabel* detailLabel() const { return m_detail; }
    QWidget* header() const { return m_header; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* silentNote() const { return m_silentNote; }
    QWidget* transportRow() const { return m_transport; }
    ViewerCloudRetrievalOverlay* retrievalOverlay() const { return m_retrieval; }
    // Play or Pause, whichever shows.
    QToolButton* playButton() const;
    ViewerKeyHandling* keyHandling() const { return m_keys; }
    // The shown controls row's time readout.
    QLabel* timeReadout() const;
    const std::vector<ClipSelectionSpan>& selectionSpans() const { return m_selectionSpans; }
    void setSelectionSpans(std::vector<ClipSelectionSpan> spans);
    // The card's menu as a right click builds it; the caller owns it.
    QMenu* makeContextMenu();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ToolbarRow {
        QWidget* widget = nullptr;
        ViewerBackButton* back = nullptr;
        ViewerNavigationButtons* navigation = nullptr;
        ViewerTrashButton* trash = nullptr;
    };
    struct ControlsRow {
        QWidget* widget = nullptr;
        QComboBox* speed = nullptr;
        ViewerVolumeControl* volume = nullptr;
        QLabel* time = nullptr;
    };

    // The construction's parts, in their order.
    QWidget* buildToolbar();
    void buildCard();
    void buildPlayerControls(QVBoxLayout* column);
    void buildRetrieval();
    void buildPanes();
    ToolbarRow buildToolbarRow(int which);
    ControlsRow buildControlsRow(int which);
    void scheduleRefresh();
    void modelChanged(int property);
    void loadSelectedItem();
    void loadedURLChanged();
    void refreshLayout();
    bool retrievalShowsFor(const std::optional<FileItem>& item) const;

    AppStateAreas& m_appState;
    std::shared_ptr<AudioViewerState> m_audio;
    std::unique_ptr<TranscriptPanelInteraction> m_interaction;
    std::unique_ptr<AppAudioKeyCommands> m_commands;
    std::vector<ClipSelectionSpan> m_selectionSpans;
    std::optional<std::filesystem::path> m_loadedSelection;
    std::optional<std::filesystem::path> m_lastSelectedID;
    bool m_shown = false;
    bool m_refreshScheduled = false;
    bool m_refreshing = false;

    FirstFittingRow* m_toolbarRows = nullptr;
    std::array<ToolbarRow, 3> m_toolbar{};
    QWidget* m_lower = nullptr;
    MomentPlaylistBar* m_playlist = nullptr;
    QWidget* m_mainArea = nullptr;
    QFrame* m_card = nullptr;
    QStackedWidget* m_cardPages = nullptr;
    QWidget* m_column = nullptr;
    ViewerCloudRetrievalOverlay* m_retrieval = nullptr;
    PendingTagRangeBadge* m_badge = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_symbol = nullptr;
    ElidingLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    ViewerTagRangeControl* m_tagRanges = nullptr;
    ClipSelectionSpanLane* m_spanLane = nullptr;
    QSlider* m_slider = nullptr;
    QWidget* m_transport = nullptr;
    ViewerSymbolButton* m_skipBack = nullptr;
    QStackedWidget* m_playPause = nullptr;
    ViewerSymbolButton* m_play = nullptr;
    ViewerSymbolButton* m_pause = nullptr;
    ViewerSymbolButton* m_skipForward = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_silentNote = nullptr;
    FirstFittingRow* m_controlsRows = nullptr;
    std::array<ControlsRow, kControlsArrangements> m_controls{};
    QWidget* m_playerColumn = nullptr;
    AppPaneContentOcclusion m_occlusion;
    int m_titledTransportWidth = 0;  // the transport's width with its titles
    QFrame* m_panelDivider = nullptr;
    ViewerTranscriptPanel* m_panel = nullptr;
    ViewerKeyHandling* m_keys = nullptr;
    Probe* m_timeProbe = nullptr;
    Probe* m_soundProbe = nullptr;
};

}  // namespace tovrin
