#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"

#include "Tovrin/uikit/key_mapping.h"

#include <algorithm>
#include <utility>

namespace tovrin {

using CommandShortcutPolicy::LinuxShortcutBinding;
using CommandShortcutPolicy::Shortcut;

QList<QKeySequence> linuxShortcutSequences(const Shortcut& shortcut) {
    const LinuxShortcutBinding binding = CommandShortcutPolicy::linuxBinding(shortcut);
    QList<QKeySequence> sequences{shortcutSequence(binding.keyName, binding.modifiers)};
    if (binding.keyName == "return") sequences << shortcutSequence("enter", binding.modifiers);
    if (binding.alternateKeyName) sequences << shortcutSequence(*binding.alternateKeyName, {});
    return sequences;
}

QKeySequence linuxShortcutSequence(const Shortcut& shortcut) { return linuxShortcutSequences(shortcut).constFirst(); }

QString linuxShortcutText(const Shortcut& shortcut) {
    const LinuxShortcutBinding binding = CommandShortcutPolicy::linuxBinding(shortcut);
    QString text = binding.modifiers.empty() && !binding.overridden
                       ? QString::fromStdString(shortcut.keyDisplay())
                       : shortcutText(linuxShortcutSequence(shortcut));
    if (shortcut.alternate)
        text += QStringLiteral(" or ") + QString::fromUtf8(shortcut.alternate->data(), shortcut.alternate->size());
    return text;
}

std::vector<LinuxShortcutClash> linuxShortcutClashes(const std::vector<LinuxShortcutRow>& rows) {
    std::vector<LinuxShortcutClash> clashes;
    for (CommandShortcutScope scope : allCases<CommandShortcutScope>()) {
        // Sequences in the order first used; a table this small needs no index.
        std::vector<std::pair<QKeySequence, std::vector<const Shortcut*>>> users;
        for (const auto& [entry, sequences] : rows) {
            const auto live = CommandShortcutPolicy::scopes(*entry);
            if (std::find(live.begin(), live.end(), scope) == live.end()) continue;
            for (const QKeySequence& sequence : sequences) {
                auto found = std::find_if(users.begin(), users.end(),
                                          [&](const auto& user) { return user.first == sequence; });
                if (found == users.end())
                    users.push_back({sequence, {entry}});
                else if (found->second.back() != entry)
                    found->second.push_back(entry);
            }
        }
        for (auto& [sequence, entries] : users) {
            if (entries.size() > 1) clashes.push_back({scope, sequence, entries, {}});
            for (const auto& reserved : CommandShortcutPolicy::linuxReserved)
                if (sequence == shortcutSequence(reserved.keyName, reserved.modifiers))
                    clashes.push_back({scope, sequence, entries, QString::fromUtf8(reserved.heldBy.data(),
                                                                                    reserved.heldBy.size())});
            if (sequence.isEmpty())
                clashes.push_back({scope, sequence, entries, QStringLiteral("no key: an unknown key name")});
            else if (sequence[0].keyboardModifiers() & Qt::MetaModifier)
                clashes.push_back({scope, sequence, entries, QStringLiteral("the desktop (Meta)")});
        }
    }
    return clashes;
}

std::vector<LinuxShortcutClash> linuxShortcutClashes() {
    std::vector<LinuxShortcutRow> rows;
    for (const Shortcut* entry : CommandShortcutPolicy::all) rows.push_back({entry, linuxShortcutSequences(*entry)});
    return linuxShortcutClashes(rows);
}

}  // namespace tovrin
