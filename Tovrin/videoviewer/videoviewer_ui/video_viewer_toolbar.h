#pragma once
// The video viewer's toolbar: back, previous/next, zooming, "Save Snapshot"
// with its status line, the transcript toggle, play mode and Move to Trash,
// as three complete rows of which the widest that fits shows (wide:
// titles, the zoom slider, percentage and status; medium: symbols only;
// compact: zooming and snapshots in More Actions).
//
//   auto* toolbar = new VideoViewerToolbar(appState, {
//       .saveSnapshot = [&](bool choose) { snapshots.save(choose); },
//       .revealLastSnapshot = [&] { snapshots.revealLastSnapshot(); }});
//
// It keeps no state: every control calls the application state or the
// video model, and texts and enabled states follow them. Main thread only.

#include "Tovrin/videoviewer/video_toolbar_decisions.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace tovrin {

class AppStateAreas;
class FirstFittingRow;
class ViewerBackButton;
class ViewerNavigationButtons;
class ViewerSymbolButton;
class ViewerTranscriptToggleButton;
class ViewerTrashButton;

inline constexpr char kSaveSnapshotTitle[] = "Save Snapshot";
inline constexpr char kSaveSnapshotAsTitle[] = "Save Snapshot As\u2026";
inline constexpr char kSaveSnapshotAccessibleName[] = "Save Video Snapshot";
inline constexpr char kSaveSnapshotHelp[] =
    "Save the current frame to your Output destination (Alt-click to choose where)";
inline constexpr char kShowInFileManagerHelp[] = "Show in File Manager";

// The facts the toolbar reads, from the application state and its video model.
VideoToolbarFacts videoToolbarFacts(AppStateAreas& appState);

class VideoViewerToolbar final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool chooseDestination)> saveSnapshot;
        std::function<void()> revealLastSnapshot;
    };
    // One row's controls; those a row lacks are null.
    struct Row {
        QWidget* widget = nullptr;
        ViewerBackButton* back = nullptr;
        ViewerNavigationButtons* navigation = nullptr;
        ViewerSymbolButton* zoomOut = nullptr;
        ViewerSymbolButton* zoomIn = nullptr;
        ViewerSymbolButton* fit = nullptr;
        ViewerSymbolButton* actualSize = nullptr;
        QSlider* zoomSlider = nullptr;
        QLabel* zoomPercentage = nullptr;
        ViewerSymbolButton* snapshot = nullptr;
        QToolButton* status = nullptr;  // the message, revealing the last file
        QLabel* saving = nullptr;       // "Saving..."
        QToolButton* moreActions = nullptr;
        QMenu* moreMenu = nullptr;
        ViewerTranscriptToggleButton* transcript = nullptr;
        ViewerSymbolButton* playMode = nullptr;
        ViewerTrashButton* trash = nullptr;
    };
    static constexpr int kHeight = 46;
    static constexpr int kStatusMaximumWidth = 220;
    // The slider works in thousandths of the zoom scale.
    static constexpr double kSliderSteps = 1000;

    VideoViewerToolbar(AppStateAreas& appState, Actions actions, QWidget* parent = nullptr);
    ~VideoViewerToolbar() override;

    VideoToolbarRow currentRow() const;
    const Row& row(VideoToolbarRow row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    FirstFittingRow* rows() const { return m_fitting; }
    const VideoToolbarDecisions& decisions() const { return m_decisions; }

    // Reads the state again; runs on every change of the state or the model.
    void refresh();
    // Where the facts come from instead of the state (tools drawing a given state).
    void setFactsSource(std::function<VideoToolbarFacts()> source);

private:
    Row buildRow(VideoToolbarRow which);

    AppStateAreas& m_appState;
    Actions m_actions;
    FirstFittingRow* m_fitting = nullptr;
    std::array<Row, 3> m_rows;
    VideoToolbarDecisions m_decisions;
    std::function<VideoToolbarFacts()> m_factsSource;
    bool m_refreshing = false;
};

}  // namespace tovrin
