#pragma once
// The detail panels of the merge review sheet over their states: the range
// editor, the image display duration editor and the preview with its player
// box, time readout, picture overlay and picture label. Each panel is a card
// the sheet shows over its centre; Return applies and Escape cancels (or
// closes) the panel only, never the sheet. The panels report through their
// states' callbacks and never close themselves.
//
//   auto* range = new MergeRangeEditor(std::make_unique<MergeRangeEditorState>(window, reader, callbacks));
//   overlay->addPane(range, Qt::AlignCenter);
//
// Main thread only.

#include "Tovrin/mergereview/merge_detail_panels.h"
#include "Tovrin/observation/binder.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace tovrin {

class ActivitySpinner;
class CompositionPreviewSurface;
class ElidingLabel;
class MatchFrameThumbnailService;
class MediaMomentThumbnailView;
class Probe;
class ThumbnailService;

namespace MergeDetailIDs {
inline constexpr char rangeStart[] = "merge.range.start";
inline constexpr char rangeEnd[] = "merge.range.end";
inline constexpr char rangeValidation[] = "merge.range.validation";
inline constexpr char rangeApply[] = "merge.range.apply";
inline constexpr char imageDurationSeconds[] = "merge.imageDuration.seconds";
inline constexpr char imageDurationValidation[] = "merge.imageDuration.validation";
inline constexpr char imageDurationApply[] = "merge.imageDuration.apply";
inline constexpr char previewPlayer[] = "merge.preview.player";
inline constexpr char previewTime[] = "merge.preview.time";
inline constexpr char previewImageName[] = "merge.preview.imageName";
inline constexpr char previewDone[] = "merge.preview.done";
inline constexpr char previewPlay[] = "merge.preview.play";
inline constexpr char previewPosition[] = "merge.preview.position";
}  // namespace MergeDetailIDs

class MergeRangeEditor final : public QWidget {
    Q_OBJECT
public:
    explicit MergeRangeEditor(std::unique_ptr<MergeRangeEditorState> state, QWidget* parent = nullptr);
    ~MergeRangeEditor() override;

    MergeRangeEditorState& state() const { return *m_state; }
    QLineEdit* startField() const { return m_start; }
    QLineEdit* endField() const { return m_end; }
    QLabel* statusLine() const { return m_status; }
    QLabel* validationLine() const { return m_validation; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::unique_ptr<MergeRangeEditorState> m_state;
    Binder m_binder;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_validation = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

class MergeImageDurationEditor final : public QWidget {
    Q_OBJECT
public:
    explicit MergeImageDurationEditor(std::unique_ptr<MergeImageDurationEditorState> state, QWidget* parent = nullptr);
    ~MergeImageDurationEditor() override;

    MergeImageDurationEditorState& state() const { return *m_state; }
    QLineEdit* field() const { return m_field; }
    QLabel* rejectionLine() const { return m_rejected; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::unique_ptr<MergeImageDurationEditorState> m_state;
    Binder m_binder;
    QLineEdit* m_field = nullptr;
    QLabel* m_rejected = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

// Where the preview's stills come from; either may be null (no picture).
struct MergePreviewThumbnails {
    MatchFrameThumbnailService* frames = nullptr;
    ThumbnailService* files = nullptr;
};

// "00:01 / 00:05" in tabular digits, following the player's seconds.
class MergePreviewTime final : public QWidget {
    Q_OBJECT
public:
    explicit MergePreviewTime(const MergePreviewSheetState& state, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_label;
    Binder m_binder;
};

// What stands where no video plays: black, with the still over it in the
// canvas's aspect; playerSize is the box's. Lets every mouse event through
// to the player below.
class MergePreviewPicture final : public QWidget {
    Q_OBJECT
public:
    MergePreviewPicture(const MergePreviewSheetState& state, MergePreviewThumbnails thumbnails, QSize playerSize,
                        QWidget* parent = nullptr);
    const MergePreviewOverlay& shown() const { return m_shown; }
    // The still's rectangle inside the overlay (empty without one).
    QRect imageRect() const;
    // The still's view, null until a still was shown.
    MediaMomentThumbnailView* imageView() const { return m_image; }
    // The player's box less its controls.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    const MergePreviewSheetState& m_state;
    MergePreviewThumbnails m_thumbnails;
    QSize m_playerSize;
    MergePreviewOverlay m_shown;
    MediaMomentThumbnailView* m_image = nullptr;
    Binder m_binder;
};

// The name of what is on screen: the still's file name, "Video" or "Black".
class MergePreviewPictureLabel final : public QWidget {
    Q_OBJECT
public:
    explicit MergePreviewPictureLabel(const MergePreviewSheetState& state, QWidget* parent = nullptr);
    QString text() const;

private:
    ElidingLabel* m_label;
    Binder m_binder;
};

// Probes: "merge.preview" reads "preparing", "playing", "paused", "failed"
// or "idle"; "merge.preview.seconds" the whole seconds played;
// "merge.preview.shown" what the picture label names ("none" for a preview
// without picture); "merge.preview.layout" where the play button, the position slider and the
// picture stand in the window ("merge.preview.play=x,y,w,h;…").
class MergePreviewSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kStateProbe[] = "merge.preview";
    static constexpr char kSecondsProbe[] = "merge.preview.seconds";
    static constexpr char kLayoutProbe[] = "merge.preview.layout";
    static constexpr char kShownProbe[] = "merge.preview.shown";
    static constexpr char kPictureArea[] = "merge.preview.picture";

    // The panel owns the player; leaving the panel stops it.
    MergePreviewSheet(CompositionPreview preview, std::unique_ptr<CompositionPreviewPlayer> player,
                      MergePreviewBox box, MergePreviewThumbnails thumbnails, std::function<void()> onClose,
                      QWidget* parent = nullptr);
    ~MergePreviewSheet() override;

    MergePreviewSheetState& state() const { return *m_state; }
    CompositionPreviewPlayer& player() const { return *m_player; }
    QWidget* playerBox() const { return m_box; }
    MergePreviewPicture* picture() const { return m_picture; }
    MergePreviewTime* time() const { return m_time; }
    MergePreviewPictureLabel* pictureLabel() const { return m_label; }
    QLabel* errorLine() const { return m_error; }
    QWidget* preparingIndicator() const { return m_preparing; }
    QPushButton* doneButton() const { return m_done; }
    QToolButton* playButton() const { return m_play; }
    QSlider* positionSlider() const { return m_position; }
    CompositionPreviewSurface* surface() const { return m_surface; }
    QWidget* controls() const { return m_controls; }
    Probe* stateProbe() const { return m_stateProbe; }

protected:
    // Shown: the player prepares and plays; hidden: it stops.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void followPlayback();
    void publishLayout();

    std::unique_ptr<CompositionPreviewPlayer> m_player;
    std::unique_ptr<MergePreviewSheetState> m_state;
    std::function<void()> m_onClose;
    Binder m_binder;
    QWidget* m_box = nullptr;
    CompositionPreviewSurface* m_surface = nullptr;
    MergePreviewPicture* m_picture = nullptr;
    QWidget* m_controls = nullptr;
    QToolButton* m_play = nullptr;
    QSlider* m_position = nullptr;
    QWidget* m_preparing = nullptr;
    ActivitySpinner* m_spinner = nullptr;
    QLabel* m_error = nullptr;
    MergePreviewTime* m_time = nullptr;
    MergePreviewPictureLabel* m_label = nullptr;
    QPushButton* m_done = nullptr;
    Probe* m_stateProbe = nullptr;
    Probe* m_secondsProbe = nullptr;
    Probe* m_layoutProbe = nullptr;
    Probe* m_shownProbe = nullptr;
    QMetaObject::Connection m_playingConnection;
    QPointer<PreviewPlayback> m_followed;
};

}  // namespace tovrin
