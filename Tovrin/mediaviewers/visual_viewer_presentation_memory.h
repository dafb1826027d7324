#pragma once
// What the image and video viewers remember between files: how the picture
// is zoomed (fit, actual size, or a custom scale) and whether the viewer is
// immersive. One object is shared by the viewer states of a window; it is
// never stored, so a new one starts fitted and not immersive.
//
//   auto memory = std::make_shared<VisualViewerPresentationMemory>();   // fit, not immersive
//   memory->rememberCustomZoom(2.5);
//   memory->zoomIntent() == VisualViewerZoomIntent::custom(2.5);        // true
//
// Main thread only.

#include <optional>

namespace tovrin {

// How a viewer last zoomed. Two intents are equal when they are the same
// kind and, for custom, their scales are equal as numbers.
struct VisualViewerZoomIntent {
    enum class Kind { custom = 1, fit, actualSize };

    Kind kind = Kind::fit;
    double scale = 0;  // display points per picture pixel; custom only

    static VisualViewerZoomIntent fit() { return {Kind::fit, 0}; }
    static VisualViewerZoomIntent actualSize() { return {Kind::actualSize, 0}; }
    static VisualViewerZoomIntent custom(double scale) { return {Kind::custom, scale}; }

    friend bool operator==(const VisualViewerZoomIntent& a, const VisualViewerZoomIntent& b) {
        return a.kind == b.kind && (a.kind != Kind::custom || a.scale == b.scale);
    }
};

class VisualViewerPresentationMemory {
public:
    using ZoomIntent = VisualViewerZoomIntent::Kind;

    const VisualViewerZoomIntent& zoomIntent() const { return m_zoomIntent; }
    // The scale of a custom zoom; none otherwise.
    std::optional<double> customZoomScale() const {
        if (m_zoomIntent.kind != ZoomIntent::custom) return std::nullopt;
        return m_zoomIntent.scale;
    }
    bool isImmersive() const { return m_isImmersive; }

    void setZoomIntent(VisualViewerZoomIntent intent) { m_zoomIntent = intent; }
    void rememberFit() { m_zoomIntent = VisualViewerZoomIntent::fit(); }
    void rememberActualSize() { m_zoomIntent = VisualViewerZoomIntent::actualSize(); }
    void rememberCustomZoom(double scale) { m_zoomIntent = VisualViewerZoomIntent::custom(scale); }
    void setImmersive(bool immersive) { m_isImmersive = immersive; }

private:
    VisualViewerZoomIntent m_zoomIntent;
    bool m_isImmersive = false;
};

}  // namespace tovrin
