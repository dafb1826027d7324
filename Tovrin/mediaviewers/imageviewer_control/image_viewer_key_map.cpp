/*
 * Turns one key press into at most one image command, then carries that command out on the
 * application state. The shared viewer rows are asked first, then the zoom characters, then the
 * letters handled here; a press that none of them takes returns false and stays with the caller.
 * The second half forwards each command to the state area that owns it. Zoom and play mode queries
 * look the model up anew and do nothing, or answer false, when there is none.
 */
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_key_map.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <QSizeF>
#include <Qt>

namespace tovrin {

bool handleImageViewerKey(const VideoKeyPress& press, ImageKeyCommands& commands) {
    // An engaged answer is final even when it is false: the press then passes on and its character
    // is not looked at.
    if (const auto handled = handleViewerKeyRows(press, commands)) return *handled;
    // The typed character, so Shift counts: "R" turns back, "+" is no zoom.
    if (press.text.size() != 1) return false;
    // One UTF-16 unit is guaranteed here, so keys without text and characters outside the basic
    // plane have already passed.
    const char16_t typed = press.text.at(0).unicode();
    if (handleViewerZoomCharacter(typed, commands)) return true;
    switch (typed) {
    case 'r':
        commands.rotate(90);
        return true;
    case 'R':
        commands.rotate(-90);
        return true;
    case 'f':
        commands.toggleImmersive();
        return true;
    default:
        return false;
    }
}

AppImageKeyCommands::AppImageKeyCommands(AppStateAreas& appState, ImmersiveOverlayController* overlay,
                                         std::function<QSizeF()> lastViewport)
    : m_appState(appState), m_overlay(overlay), m_lastViewport(std::move(lastViewport)) {}

bool AppImageKeyCommands::isImmersive() const {
    const auto& image = m_appState.viewers().imageViewerState();
    return image && image->isImmersive();
}
void AppImageKeyCommands::pinOverlayForFocus() {
    // The QPointer reads as null once the overlay is destroyed, so this may outlive it.
    if (m_overlay) m_overlay->setPinned(ImmersiveOverlayController::PinReason::focus, true);
}
void AppImageKeyCommands::moveToTrash() { m_appState.fileActions().requestMoveToTrash(CullingSource::imageViewer); }
void AppImageKeyCommands::showPreviousItem() { m_appState.browserViewing().showPreviousViewerItem(); }
void AppImageKeyCommands::showNextItem() { m_appState.browserViewing().showNextViewerItem(); }
void AppImageKeyCommands::zoomIn() {
    if (const auto& image = m_appState.viewers().imageViewerState()) image->zoomIn();
}
void AppImageKeyCommands::zoomOut() {
    if (const auto& image = m_appState.viewers().imageViewerState()) image->zoomOut();
}
void AppImageKeyCommands::zoomToFit() {
    if (const auto& image = m_appState.viewers().imageViewerState()) image->zoomToFit();
}
void AppImageKeyCommands::zoomToActualSize() {
    if (const auto& image = m_appState.viewers().imageViewerState()) image->zoomToActualSize();
}
void AppImageKeyCommands::rotate(std::int64_t degrees) {
    // Without a callback the size is Qt's invalid default, so the model is given -1 by -1 rather
    // than zeros.
    const QSizeF viewport = m_lastViewport ? m_lastViewport() : QSizeF();
    if (const auto& image = m_appState.viewers().imageViewerState())
        image->rotate(degrees, viewport.width(), viewport.height());
}
void AppImageKeyCommands::toggleImmersive() { m_appState.viewers().toggleImageImmersive(); }

}  // namespace tovrin
