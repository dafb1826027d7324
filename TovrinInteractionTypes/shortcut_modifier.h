#pragma once
// The modifier keys a keyboard shortcut is written with (command, option,
// control, shift), a set of them, and their names and glyphs in the order
// shortcuts show them: control ⌃, option ⌥, shift ⇧, command ⌘.
//
//   constexpr ShortcutModifierSet merge{ShortcutModifier::shift, ShortcutModifier::command};
//   merge.contains(ShortcutModifier::command);   // true
//   for (const auto& name : kShortcutModifierNames) if (merge.contains(name.modifier)) text += name.glyph;

#include <array>
#include <initializer_list>

namespace tovrin {

enum class ShortcutModifier { command, option, control, shift };

// A set of modifiers; two sets are equal when they hold the same modifiers,
// whatever order they were built in.
class ShortcutModifierSet {
public:
    constexpr ShortcutModifierSet() = default;
    constexpr ShortcutModifierSet(std::initializer_list<ShortcutModifier> modifiers) {
        for (ShortcutModifier modifier : modifiers) m_bits |= bit(modifier);
    }

    constexpr bool contains(ShortcutModifier modifier) const { return (m_bits & bit(modifier)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr void insert(ShortcutModifier modifier) { m_bits |= bit(modifier); }

    friend constexpr bool operator==(ShortcutModifierSet, ShortcutModifierSet) = default;

private:
    static constexpr unsigned bit(ShortcutModifier modifier) { return 1U << static_cast<unsigned>(modifier); }

    unsigned m_bits = 0;
};

struct ShortcutModifierName {
    ShortcutModifier modifier;
    const char* word;   // "control", as identifiers and written shortcuts spell it
    const char* glyph;  // "⌃", UTF-8
};

// In the order shortcuts are shown and identified.
inline constexpr std::array<ShortcutModifierName, 4> kShortcutModifierNames{{
    {ShortcutModifier::control, "control", "\u2303"},
    {ShortcutModifier::option, "option", "\u2325"},
    {ShortcutModifier::shift, "shift", "\u21E7"},
    {ShortcutModifier::command, "command", "\u2318"},
}};

}  // namespace tovrin
