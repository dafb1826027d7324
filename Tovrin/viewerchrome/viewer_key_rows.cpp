/*
 * Turns a key press or typed character into at most one command on the viewer's
 * ViewerKeyRowCommands, and reports whether it was used.
 */
#include "Tovrin/viewerchrome/viewer_key_rows.h"

#include <Qt>

namespace tovrin {

std::optional<bool> handleViewerKeyRows(const ViewerKeyPress& press, ViewerKeyRowCommands& commands) {
    const auto& held = press.modifiers;
    // Returns false and not nullopt, so a caller that returns any answer it gets does not go on to
    // its own keys. Shift is left out of the test: Shift+Left still steps back.
    if (held.ctrl || held.alt || held.meta) return false;
    switch (press.key) {
    case Qt::Key_Tab:
        if (!commands.isImmersive()) return false;
        commands.pinOverlayForFocus();
        return true;
    case Qt::Key_Delete:
        if (held.shift) return false;
        commands.moveToTrash();
        return true;
    case Qt::Key_Left:
        commands.showPreviousItem();
        return true;
    case Qt::Key_Right:
        commands.showNextItem();
        return true;
    case Qt::Key_Down:
        if (!commands.isImmersive()) return false;
        commands.zoomOut();
        return true;
    case Qt::Key_Up:
        if (!commands.isImmersive()) return false;
        commands.zoomIn();
        return true;
    default:
        return std::nullopt;
    }
}

// Checks neither modifiers nor isImmersive, so the caller decides when to ask. A zoom character
// counts as handled even where the viewer keeps the empty default commands.
bool handleViewerZoomCharacter(char16_t character, ViewerKeyRowCommands& commands) {
    switch (character) {
    case u'=':
        commands.zoomIn();
        return true;
    case u'-':
        commands.zoomOut();
        return true;
    case u'0':
        commands.zoomToFit();
        return true;
    case u'1':
        commands.zoomToActualSize();
        return true;
    default:
        return false;
    }
}

}  // namespace tovrin
