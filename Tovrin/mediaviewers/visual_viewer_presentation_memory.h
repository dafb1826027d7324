#pragma once
// What the image and video viewers remember between files: how the picture
// is zoomed (fit, actual size, or a custom scale) and whether the viewer is
// immersive. One object is shared by both viewer states.
//
//   auto memory = std::make_shared<VisualViewerPresentationMemory>();   // fit, not immersive
//   memory->rememberCustomZoom(2.5);

#include <optional>

namespace tovrin {

class VisualViewerPresentationMemory {
public:
    enum class ZoomIntent { custom = 1, fit, actualSize };

    ZoomIntent zoomIntent() const { return m_zoomIntent; }
    // The scale of a custom zoom; none otherwise.
    std::optional<double> customZoomScale() const { return m_customZoomScale; }
    bool isImmersive() const { return m_isImmersive; }

    void rememberFit() { remember(ZoomIntent::fit, std::nullopt); }
    void rememberActualSize() { remember(ZoomIntent::actualSize, std::nullopt); }
    void rememberCustomZoom(double scale) { remember(ZoomIntent::custom, scale); }
    void setImmersive(bool immersive) { m_isImmersive = immersive; }

private:
    void remember(ZoomIntent intent, std::optional<double> scale) {
        m_zoomIntent = intent;
        m_customZoomScale = scale;
    }

    ZoomIntent m_zoomIntent = ZoomIntent::fit;
    std::optional<double> m_customZoomScale;
    bool m_isImmersive = false;
};

}  // namespace tovrin
