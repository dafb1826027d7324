/*
 * Feeds key presses to the image viewer's key handler and checks two results: whether the key was
 * consumed, and which command it caused. The handler reaches the viewer through a command
 * interface, so a recorder can stand in for it and no widget is needed. The handler asks that
 * recorder whether play mode is on, then calls back into it, and the recorded words are compared
 * with the table.
 */
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_key_map.h"

#include <QStringList>
#include <Qt>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Answers the play mode question from a plain field and notes a word for each command, in call
// order. Nothing is carried out, so toggling immersive leaves the field as it was.
class RecordingCommands final : public ImageKeyCommands {
public:
    bool immersive = false;
    QStringList calls;

    bool isImmersive() const override { return immersive; }
    void pinOverlayForFocus() override { calls << "pin"; }
    void moveToTrash() override { calls << "trash"; }
    void showPreviousItem() override { calls << "previous"; }
    void showNextItem() override { calls << "next"; }
    void zoomIn() override { calls << "zoomIn"; }
    void zoomOut() override { calls << "zoomOut"; }
    void zoomToFit() override { calls << "fit"; }
    void zoomToActualSize() override { calls << "actual"; }
    // Keeps the signed angle in the word, so that r (90) and Shift+R (-90) can be told apart.
    void rotate(std::int64_t degrees) override { calls << QString("rotate %1").arg(degrees); }
    void toggleImmersive() override { calls << "immersive"; }
};

// Shift is judged key by key: it reverses r but makes Delete pass. The Ctrl, Alt and Meta rows
// pass even for keys that act when pressed alone.
TEST(ImageViewerKeyMap, MapsEachKeyInAndOutOfPlayMode) {
    const VideoKeyModifiers none;
    const VideoKeyModifiers shift{.shift = true};
    const struct {
        const char* name;
        VideoKeyPress press;
        bool immersive;
        bool consumed;
        const char* call;  // "" for none
    } cases[] = {
        {"Delete", {Qt::Key_Delete, "\x7f", none}, false, true, "trash"},
        {"Shift+Delete passes", {Qt::Key_Delete, "", shift}, false, false, ""},
        {"Backspace passes", {Qt::Key_Backspace, "\b", none}, false, false, ""},
        {"Left", {Qt::Key_Left, "", none}, false, true, "previous"},
        {"Right", {Qt::Key_Right, "", none}, true, true, "next"},
        {"Up outside play mode", {Qt::Key_Up, "", none}, false, false, ""},
        {"Up in play mode", {Qt::Key_Up, "", none}, true, true, "zoomIn"},
        {"Down outside play mode", {Qt::Key_Down, "", none}, false, false, ""},
        {"Down in play mode", {Qt::Key_Down, "", none}, true, true, "zoomOut"},
        {"=", {Qt::Key_Equal, "=", none}, false, true, "zoomIn"},
        {"-", {Qt::Key_Minus, "-", none}, false, true, "zoomOut"},
        {"0", {Qt::Key_0, "0", none}, false, true, "fit"},
        {"1", {Qt::Key_1, "1", none}, false, true, "actual"},
        {"r", {Qt::Key_R, "r", none}, false, true, "rotate 90"},
        {"Shift+R turns back", {Qt::Key_R, "R", shift}, false, true, "rotate -90"},
        {"f", {Qt::Key_F, "f", none}, false, true, "immersive"},
        {"f in play mode", {Qt::Key_F, "f", none}, true, true, "immersive"},
        {"Shift+= is +, no zoom", {Qt::Key_Plus, "+", shift}, false, false, ""},
        {"Tab outside play mode", {Qt::Key_Tab, "\t", none}, false, false, ""},
        {"Tab in play mode", {Qt::Key_Tab, "\t", none}, true, true, "pin"},
        {"Escape is the window's", {Qt::Key_Escape, "\x1b", none}, true, false, ""},
        {"Space is no image key", {Qt::Key_Space, " ", none}, false, false, ""},
        {"Ctrl+=", {Qt::Key_Equal, "=", {.ctrl = true}}, false, false, ""},
        {"Alt+r", {Qt::Key_R, "r", {.alt = true}}, false, false, ""},
        {"Meta+Delete", {Qt::Key_Delete, "", {.meta = true}}, false, false, ""},
        {"Ctrl+Tab in play mode", {Qt::Key_Tab, "", {.ctrl = true}}, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each row keeps earlier calls out of the comparison.
        RecordingCommands commands;
        commands.immersive = c.immersive;
        EXPECT_EQ(handleImageViewerKey(c.press, commands), c.consumed);
        // Joining the calls also catches a key that acts twice, as "fit,fit" would not equal
        // "fit". An empty list joins to an empty text, which is what rows without a command
        // expect.
        EXPECT_EQ(commands.calls.join(","), QString::fromLatin1(c.call));
    }
}

}  // namespace
}  // namespace tovrin
