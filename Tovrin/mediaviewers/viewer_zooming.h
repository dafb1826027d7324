#pragma once
// The zoom commands every visual viewer model answers, so the toolbar, the
// menus and the keys drive an image or a video the same way.
//
//   ViewerZooming& zoom = *appState.imageViewerState();
//   zoom.zoomIn();
//
// Main thread only.

namespace tovrin {

class ViewerZooming {
public:
    virtual ~ViewerZooming() = default;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void zoomToFit() = 0;
    virtual void zoomToActualSize() = 0;
};

}  // namespace tovrin
