#pragma once
// Shortcuts written with the modifiers command, option, control and
// shift become Qt key sequences through one table: command is Ctrl, option
// is Alt, control is Meta, shift is Shift. Shown shortcut texts come from
// QKeySequence::NativeText, so they read "Ctrl+Shift+G" here.
//
//   QKeySequence next = shortcutSequence("g", {ShortcutModifier::command});
//   QKeySequence prev = shortcutSequence("Command-Shift-G");
//   QString shown = shortcutText(prev);
//
// Named keys: "return", "delete" (the key that deletes backwards, which
// this keyboard calls Backspace), "space", "left", "right", "up", "down",
// "escape", "tab", and for keys only this keyboard names: "enter" (the
// keypad's), "forwarddelete" (Delete) and "f1" to "f12"; any other key name
// is its one character.

#include "TovrinInteractionTypes/shortcut_modifier.h"

#include <QKeySequence>
#include <QString>

#include <optional>
#include <string_view>

namespace tovrin {

Qt::KeyboardModifier qtModifier(ShortcutModifier modifier);
Qt::KeyboardModifiers qtModifiers(ShortcutModifierSet modifiers);
// The key of a key name; none for an unknown name.
std::optional<Qt::Key> qtKey(std::string_view keyName);
// Empty for an unknown key name.
QKeySequence shortcutSequence(std::string_view keyName, ShortcutModifierSet modifiers);
// "Command-Shift-Z", "⌘⇧G", "Option-Left", "⌃⌘T"; empty when it does not parse.
QKeySequence shortcutSequence(const QString& written);
QString shortcutText(const QKeySequence& sequence);

}  // namespace tovrin
