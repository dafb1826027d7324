/*
 * Checks how shortcuts written with symbols or words become Qt key sequences, and how those
 * sequences are shown as text. A table sends each spelling through shortcutSequence() and its
 * result through shortcutText(); the closing checks pass the modifiers separately from the key.
 */
#include "Tovrin/uikit/key_mapping.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(KeyMapping, SpecShortcutsBecomeQtSequencesThroughTheOneTable) {
    struct Case {
        QString written;
        QKeySequence expected;
        QString shown;
    };
    // Command maps to CTRL, Control to META and Option to ALT. A dash both separates and can be
    // the key: in "Command--" the first separates, the second is Minus. Delete means Backspace,
    // and ForwardDelete is Qt's Delete. A lone "f" is the letter, while F0, F02, F13 and unknown
    // words give an empty sequence, shown as empty text.
    const Case cases[] = {
        {"⌘G", QKeySequence(Qt::CTRL | Qt::Key_G), "Ctrl+G"},
        {"Command-Shift-Z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "Ctrl+Shift+Z"},
        {"⌃⌘T", QKeySequence(Qt::CTRL | Qt::META | Qt::Key_T), "Meta+Ctrl+T"},
        {"Option-Left", QKeySequence(Qt::ALT | Qt::Key_Left), "Alt+Left"},
        {"Command-Return", QKeySequence(Qt::CTRL | Qt::Key_Return), "Ctrl+Return"},
        {"⌘-", QKeySequence(Qt::CTRL | Qt::Key_Minus), "Ctrl+-"},
        {"Command--", QKeySequence(Qt::CTRL | Qt::Key_Minus), "Ctrl+-"},
        {"⌘=", QKeySequence(Qt::CTRL | Qt::Key_Equal), "Ctrl+="},
        {"⌘]", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), "Ctrl+]"},
        {"Command-Delete", QKeySequence(Qt::CTRL | Qt::Key_Backspace), "Ctrl+Backspace"},
        {"ForwardDelete", QKeySequence(Qt::Key_Delete), "Del"},
        {"Command-Enter", QKeySequence(Qt::CTRL | Qt::Key_Enter), "Ctrl+Enter"},
        {"F2", QKeySequence(Qt::Key_F2), "F2"},
        {"Option-f12", QKeySequence(Qt::ALT | Qt::Key_F12), "Alt+F12"},
        {"f", QKeySequence(Qt::Key_F), "F"},
        {"F13", QKeySequence(), ""},
        {"F0", QKeySequence(), ""},
        {"F02", QKeySequence(), ""},
        {"Hyper-X", QKeySequence(), ""},
        {"Command-Thing", QKeySequence(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const QKeySequence sequence = shortcutSequence(c.written);
        EXPECT_EQ(sequence, c.expected);
        EXPECT_EQ(shortcutText(sequence), c.shown);
    }
    EXPECT_EQ(shortcutSequence("g", {ShortcutModifier::command, ShortcutModifier::shift}),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    EXPECT_EQ(shortcutSequence("space", {ShortcutModifier::option}), QKeySequence(Qt::ALT | Qt::Key_Space));
    EXPECT_EQ(qtModifiers({ShortcutModifier::control}), Qt::MetaModifier);
}

}  // namespace
}  // namespace tovrin
