#pragma once
// The single-key rows every viewer shares, decided without widgets: any of
// Ctrl, Alt or Meta held passes (the menus keep those); Delete moves to
// Trash (Shift+Delete passes, it deletes for good elsewhere on the
// desktop); Left and Right step to the previous and next file; in play mode
// Tab pins the floating controls and Up and Down zoom. Each viewer's own
// rows come after these.
//
//   if (const auto handled = handleViewerKeyRows(press, commands)) return *handled;
//   // ... the viewer's own keys
//
// A viewer without play mode keeps the defaults: it is never immersive, so
// Tab, Up and Down pass. Main thread only; every action runs before the call
// returns.

#include <QString>

#include <optional>

namespace tovrin {

struct ViewerKeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool shift = false;
};

struct ViewerKeyPress {
    int key = 0;   // Qt::Key
    QString text;  // the characters typed, if any
    ViewerKeyModifiers modifiers;
};

class ViewerKeyRowCommands {
public:
    virtual ~ViewerKeyRowCommands() = default;

    virtual void moveToTrash() = 0;
    virtual void showPreviousItem() = 0;
    virtual void showNextItem() = 0;

    virtual bool isImmersive() const { return false; }
    virtual void pinOverlayForFocus() {}
    virtual void zoomIn() {}
    virtual void zoomOut() {}
    virtual void zoomToFit() {}
    virtual void zoomToActualSize() {}
};

// True: consumed; false: let it pass; none: no shared row holds the key.
std::optional<bool> handleViewerKeyRows(const ViewerKeyPress& press, ViewerKeyRowCommands& commands);

// The zoom characters of the viewers that zoom: "=" in, "-" out, "0" fit,
// "1" actual size. True when the character is one of them (and was run).
bool handleViewerZoomCharacter(char16_t character, ViewerKeyRowCommands& commands);

}  // namespace tovrin
