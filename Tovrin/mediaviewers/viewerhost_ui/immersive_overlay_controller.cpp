/*
 * Holds the immersive controls' visible and layout-preserving flags and emits one signal when
 * either really changes.
 */
#include "Tovrin/mediaviewers/viewerhost_ui/immersive_overlay_controller.h"

namespace tovrin {

ImmersiveOverlayController::ImmersiveOverlayController(QObject* parent) : QObject(parent) {}

void ImmersiveOverlayController::setVisible(bool visible) {
    if (m_isVisible == visible) return;
    m_isVisible = visible;
    emit changed();
}

void ImmersiveOverlayController::setPreservesImmersiveLayoutDuringNativeFullScreen(bool preserves) {
    if (m_preservesLayout == preserves) return;
    m_preservesLayout = preserves;
    emit changed();
}

void ImmersiveOverlayController::reset() {
    // Counted apart from the hide: resetting controls that are already hidden still adds one,
    // though setVisible then returns early and emits nothing.
    ++m_resets;
    setVisible(false);
}

}  // namespace tovrin
