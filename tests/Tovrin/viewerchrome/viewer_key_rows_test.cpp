// The key rows every viewer shares, for a viewer without play mode (the
// defaults) and one in play mode: what is consumed, passed, or left to the
// viewer's own rows.
#include "Tovrin/viewerchrome/viewer_key_rows.h"

#include <QStringList>
#include <Qt>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Keeps the play-mode defaults, as a viewer without play mode does.
class StepOnlyCommands : public ViewerKeyRowCommands {
public:
    // Commands are logged in call order and the whole list is compared, so an extra command fails
    // as well as a missing one.
    QStringList calls;
    void moveToTrash() override { calls << "trash"; }
    void showPreviousItem() override { calls << "previous"; }
    void showNextItem() override { calls << "next"; }
};

// Inherits the three stepping commands, so the two viewers differ only in play mode and its
// overrides.
class PlayModeCommands final : public StepOnlyCommands {
public:
    bool isImmersive() const override { return true; }
    void pinOverlayForFocus() override { calls << "pin"; }
    void zoomIn() override { calls << "zoomIn"; }
    void zoomOut() override { calls << "zoomOut"; }
};

TEST(ViewerKeyRows, SharedRowsWithAndWithoutPlayMode) {
    const ViewerKeyModifiers none;
    // The optional keeps false (the key is passed on) apart from empty (left to the viewer's own
    // rows). A modifier passes the key whether or not it has a row: Alt+Left does not step back as
    // Left does, and Meta+a gives false where a plain j gives empty.
    const struct {
        const char* name;
        ViewerKeyPress press;
        bool playMode;
        std::optional<bool> handled;
        const char* call;  // "" for none
    } cases[] = {
        {"Delete", {Qt::Key_Delete, "\x7f", none}, false, true, "trash"},
        {"Shift+Delete passes", {Qt::Key_Delete, "", {.shift = true}}, false, false, ""},
        {"Ctrl+Delete passes", {Qt::Key_Delete, "", {.ctrl = true}}, false, false, ""},
        {"Alt+Left passes", {Qt::Key_Left, "", {.alt = true}}, true, false, ""},
        {"Meta+a passes", {Qt::Key_A, "a", {.meta = true}}, false, false, ""},
        {"Left", {Qt::Key_Left, "", none}, false, true, "previous"},
        {"Right in play mode", {Qt::Key_Right, "", none}, true, true, "next"},
        {"Tab without play mode", {Qt::Key_Tab, "\t", none}, false, false, ""},
        {"Tab in play mode", {Qt::Key_Tab, "\t", none}, true, true, "pin"},
        {"Up without play mode", {Qt::Key_Up, "", none}, false, false, ""},
        {"Up in play mode", {Qt::Key_Up, "", none}, true, true, "zoomIn"},
        {"Down in play mode", {Qt::Key_Down, "", none}, true, true, "zoomOut"},
        {"a letter is the viewer's own", {Qt::Key_J, "j", none}, false, std::nullopt, ""},
        {"Space is the viewer's own", {Qt::Key_Space, " ", none}, true, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepOnlyCommands stepOnly;
        PlayModeCommands playMode;
        // Binds a base reference to one of the two objects without copying, so virtual calls still
        // reach PlayModeCommands.
        StepOnlyCommands& commands = c.playMode ? playMode : stepOnly;
        EXPECT_EQ(handleViewerKeyRows(c.press, commands), c.handled);
        // An empty call text expects an empty list, not a list holding one empty string.
        EXPECT_EQ(commands.calls, *c.call ? QStringList{c.call} : QStringList{});
    }
}

}  // namespace
}  // namespace tovrin
