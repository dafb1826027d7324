#pragma once
// The image viewer's single-key commands, decided without widgets: previous
// and next image, Move to Trash, zoom (arrows only in play mode), fit,
// actual size, quarter turns ("r" clockwise, "R" back) and play mode. Keys
// with Ctrl, Alt or Meta held pass so the menus keep them; the characters
// are the typed text, so Shift turns "r" into "R". Delete moves to Trash;
// Backspace and Shift+Delete pass.
//
//   VideoKeyPress press{Qt::Key_R, "R", {.shift = true}};
//   bool consumed = handleImageViewerKey(press, commands);   // rotates by -90
//
// Main thread only; every action runs before the call returns.

#include "Tovrin/videoviewer/videoviewer_control/video_viewer_key_map.h"

#include <QPointer>

#include <cstdint>
#include <memory>

namespace tovrin {

class AppStateAreas;
class ImageViewerState;
class ImmersiveOverlayController;

// What the key map reads and calls: the application state and the image
// model in the viewer, recording fakes in tests.
class ImageKeyCommands : public ViewerKeyRowCommands {
public:
    // The image viewer has play mode.
    bool isImmersive() const override = 0;
    void pinOverlayForFocus() override = 0;
    void zoomIn() override = 0;
    void zoomOut() override = 0;
    void zoomToFit() override = 0;
    void zoomToActualSize() override = 0;
    // A quarter turn with the last viewport the model was given.
    virtual void rotate(std::int64_t degrees) = 0;
    virtual void toggleImmersive() = 0;
};

// True when the press was handled (consumed), false to let it pass.
bool handleImageViewerKey(const VideoKeyPress& press, ImageKeyCommands& commands);

// The real commands over the application state. The model is re-read from
// the state on every call, so a replaced model gets the keys.
class AppImageKeyCommands final : public ImageKeyCommands {
public:
    // lastViewport: the last viewport with both sides above 0 the view gave the model.
    AppImageKeyCommands(AppStateAreas& appState, ImmersiveOverlayController* overlay, std::function<QSizeF()> lastViewport);

    bool isImmersive() const override;
    void pinOverlayForFocus() override;
    void moveToTrash() override;
    void showPreviousItem() override;
    void showNextItem() override;
    void zoomIn() override;
    void zoomOut() override;
    void zoomToFit() override;
    void zoomToActualSize() override;
    void rotate(std::int64_t degrees) override;
    void toggleImmersive() override;

private:
    AppStateAreas& m_appState;
    QPointer<ImmersiveOverlayController> m_overlay;
    std::function<QSizeF()> m_lastViewport;
};

}  // namespace tovrin
