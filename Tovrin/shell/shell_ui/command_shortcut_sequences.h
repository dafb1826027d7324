#pragma once
// The shortcut table's entries as Qt key sequences on Linux, through the key
// mapping (command is Ctrl, option Alt, control Meta) after the table's Linux
// overrides, and the text menus and the help window show for them.
//
//   action->setShortcuts(linuxShortcutSequences(CommandShortcutPolicy::saveMomentWatch));  // Ctrl+Return, Ctrl+Enter
//   linuxShortcutText(CommandShortcutPolicy::back);        // "Alt+Left or Esc"
//   linuxShortcutText(CommandShortcutPolicy::previousItem); // "←"
//   if (!linuxShortcutClashes().empty()) ...              // a scope with one sequence twice
//
// Pure; any thread that may use QKeySequence.

#include "Tovrin/shell/command_shortcut_policy.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

namespace tovrin {

// The entry's key (a Return key also as the keypad's Enter), then its
// alternate; never empty for an entry of the table.
QList<QKeySequence> linuxShortcutSequences(const CommandShortcutPolicy::Shortcut& shortcut);

// The first of them: the one a menu shows.
QKeySequence linuxShortcutSequence(const CommandShortcutPolicy::Shortcut& shortcut);

// The sequence's native text ("Ctrl+Shift+E"); an entry pressed without
// modifiers on its own key is shown by its key display ("Space", "←"); an
// alternate follows after " or ".
QString linuxShortcutText(const CommandShortcutPolicy::Shortcut& shortcut);

// One key sequence that entries live in the same scope share, or that an
// entry may not use: `reason` then names what holds it (the application's
// own conventions, the desktop) or why there is no key.
struct LinuxShortcutClash {
    CommandShortcutScope scope;
    QKeySequence sequence;
    std::vector<const CommandShortcutPolicy::Shortcut*> entries;
    QString reason;  // empty for entries sharing the sequence
};

// An entry with the sequences it would be pressed with.
struct LinuxShortcutRow {
    const CommandShortcutPolicy::Shortcut* entry;
    QList<QKeySequence> sequences;
};

// Every clash among the rows, each entry live in its scopes of the policy:
// sequences shared within a scope, reserved ones, any that uses Meta and
// empty ones; in scope order, then in the order of first use.
std::vector<LinuxShortcutClash> linuxShortcutClashes(const std::vector<LinuxShortcutRow>& rows);
// The clashes of the table's own Linux sequences; empty when it is sound.
std::vector<LinuxShortcutClash> linuxShortcutClashes();

}  // namespace tovrin
