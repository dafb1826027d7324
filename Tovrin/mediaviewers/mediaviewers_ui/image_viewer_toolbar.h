#pragma once
// The image viewer's controls: the toolbar row in four variants offered
// widest first (full, medium with the zoom slider, medium without it,
// compact with the More Actions menu), and the play-mode controls floating
// over the picture (the bar at the bottom, the exit and trash group at the
// top trailing corner; the back button is the shared immersive one). None
// keeps state: setState shows the model's values in every variant.
//
//   auto* toolbar = new ImageViewerToolbar(actions);
//   toolbar->setState(imageToolbarState(facts));
//
// Main thread only.

#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_decisions.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QSlider;
class QToolButton;
class QVariantAnimation;

namespace tovrin {

class FirstFittingRow;
class ViewerNavigationButtons;
class ViewerSymbolButton;
class ViewerTrashButton;

struct ImageViewerControlActions {
    std::function<void()> back, previous, next, fit, actualSize, zoomIn, zoomOut;
    std::function<void(double scale)> setZoomScale;
    std::function<void()> rotateLeft, rotateRight, resetRotation, togglePlayMode, exitPlayMode, moveToTrash;
    std::function<void(bool hovering)> hover;  // play-mode controls only
};

// The help as this desktop shows it: "Zoom In (Ctrl+= or =)", "Exit Play Mode (F or Esc)".
QString imageShortcutHelpText(const ImageShortcutHelp& help);

// What every variant and the play-mode controls share, updated together.
class ImageViewerControlSet {
public:
    std::vector<QWidget*> rotate;  // buttons
    std::vector<QAction*> rotateActions;
    std::vector<QWidget*> reset;
    std::vector<QAction*> resetActions;
    std::vector<QWidget*> playMode;
    std::vector<ViewerTrashButton*> trash;
    std::vector<QSlider*> sliders;
    std::vector<QLabel*> zoomReadouts;
    std::vector<QLabel*> rotationReadouts;
    std::vector<ViewerNavigationButtons*> navigation;
    std::vector<QLabel*> accessibleRotationReadouts;  // the full toolbar's
    void apply(const ImageToolbarState& state);
};

class ImageViewerToolbar final : public QWidget {
    Q_OBJECT
public:
    enum Variant { full = 0, mediumWithSlider, medium, compact };
    static constexpr int kDividerHeight = 20;

    explicit ImageViewerToolbar(ImageViewerControlActions actions, QWidget* parent = nullptr);

    void setState(const ImageToolbarState& state);
    const ImageToolbarState& state() const { return m_state; }
    FirstFittingRow* row() const { return m_row; }
    // The variant shown; -1 before the first layout.
    int currentVariant() const;
    QWidget* variant(Variant which) const;
    static const char* variantName(int variant);  // "full", "medium-slider", "medium", "compact"

private:
    QWidget* makeVariant(Variant which);

    ImageViewerControlActions m_actions;
    ImageViewerControlSet m_controls;
    ImageToolbarState m_state;
    FirstFittingRow* m_row = nullptr;
};

// The play-mode controls: the bottom bar and the top trailing group,
// children of the surface they float over, kept in place as it resizes.
class ImagePlayModeControls final : public QObject {
    Q_OBJECT
public:
    ImagePlayModeControls(QWidget* surface, ImageViewerControlActions actions);

    void setState(const ImageToolbarState& state);
    // Fades in or out over 0.2 s (ease in and out), at once when not animated.
    void setShown(bool shown, bool animated = false);
    bool isShown() const { return m_shown; }
    // Another floating control that comes and goes with these (the back button).
    void addFloating(QWidget* widget);
    QWidget* bar() const { return m_bar; }
    QWidget* exitGroup() const { return m_exitGroup; }
    ViewerSymbolButton* fitToggle() const { return m_fitToggle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_surface;
    ImageViewerControlActions m_actions;
    ImageViewerControlSet m_controls;
    QWidget* m_bar = nullptr;
    QWidget* m_exitGroup = nullptr;
    ViewerSymbolButton* m_fitToggle = nullptr;
    bool m_showsActualSize = true;
    bool m_shown = true;
    std::vector<QWidget*> m_floating;
    QVariantAnimation* m_fade = nullptr;
};

}  // namespace tovrin
