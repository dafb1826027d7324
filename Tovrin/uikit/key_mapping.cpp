/*
 * Translates key names and modifier sets into Qt values, and parses written shortcuts into key
 * sequences. Both shortcutSequence() overloads end in qtKey(), which tries the named keys, then
 * function keys, then a single character. A part that cannot be resolved makes the whole sequence
 * empty rather than partly filled.
 */
#include "Tovrin/uikit/key_mapping.h"

#include <QStringList>

#include <array>
#include <utility>

namespace tovrin {

namespace {

// The one table.
constexpr std::array<std::pair<ShortcutModifier, Qt::KeyboardModifier>, 4> kModifiers{{
    {ShortcutModifier::command, Qt::ControlModifier},
    {ShortcutModifier::option, Qt::AltModifier},
    {ShortcutModifier::control, Qt::MetaModifier},
    {ShortcutModifier::shift, Qt::ShiftModifier},
}};

// Names must be lower case here, because qtKey() lowers its input before comparing.
constexpr std::array<std::pair<std::string_view, Qt::Key>, 11> kNamedKeys{{
    {"return", Qt::Key_Return},
    {"delete", Qt::Key_Backspace},
    {"space", Qt::Key_Space},
    {"left", Qt::Key_Left},
    {"right", Qt::Key_Right},
    {"up", Qt::Key_Up},
    {"down", Qt::Key_Down},
    {"escape", Qt::Key_Escape},
    {"tab", Qt::Key_Tab},
    {"enter", Qt::Key_Enter},
    {"forwarddelete", Qt::Key_Delete},
}};

constexpr int kFunctionKeys = 12;

// "f1" to "f12".
std::optional<Qt::Key> functionKey(std::string_view lower) {
    // A lone "f" fails the length test, so qtKey() goes on to treat it as the letter.
    if (lower.size() < 2 || lower.size() > 3 || lower.front() != 'f') return std::nullopt;
    int number = 0;
    for (char c : lower.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // "f12" gives 1 * 10 + 2 = 12 and so Key_F1 + 11; "f0", "f05" and "f13" are refused.
    if (number < 1 || number > kFunctionKeys || lower[1] == '0') return std::nullopt;
    return static_cast<Qt::Key>(Qt::Key_F1 + number - 1);
}

}  // namespace

Qt::KeyboardModifier qtModifier(ShortcutModifier modifier) {
    for (const auto& [ours, qt] : kModifiers)
        if (ours == modifier) return qt;
    return Qt::NoModifier;
}

Qt::KeyboardModifiers qtModifiers(ShortcutModifierSet modifiers) {
    Qt::KeyboardModifiers result;
    for (const auto& [ours, qt] : kModifiers)
        if (modifiers.contains(ours)) result |= qt;
    return result;
}

std::optional<Qt::Key> qtKey(std::string_view keyName) {
    std::string lower(keyName);
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& [name, key] : kNamedKeys)
        if (name == lower) return key;
    if (const auto function = functionKey(lower)) return function;
    const QString text = QString::fromUtf8(keyName.data(), static_cast<qsizetype>(keyName.size()));
    // The size counts UTF-16 units, so an empty name and a character that needs a surrogate pair
    // both give none.
    if (text.size() != 1) return std::nullopt;
    // Qt names letter keys by their upper case.
    return static_cast<Qt::Key>(text.toUpper().at(0).unicode());
}

QKeySequence shortcutSequence(std::string_view keyName, ShortcutModifierSet modifiers) {
    const auto key = qtKey(keyName);
    if (!key) return {};
    return QKeySequence(QKeyCombination(qtModifiers(modifiers), *key));
}

QKeySequence shortcutSequence(const QString& written) {
    Qt::KeyboardModifiers modifiers;
    QString rest = written.trimmed();
    // Leading glyphs.
    for (bool found = true; found && !rest.isEmpty();) {
        // Another pass follows each pass that removed a glyph, so glyphs may come in any order.
        found = false;
        for (const auto& name : kShortcutModifierNames) {
            const QString glyph = QString::fromUtf8(name.glyph);
            // The strict size test leaves at least one character for the key, so a glyph standing
            // alone is not taken as a modifier.
            if (rest.size() > glyph.size() && rest.startsWith(glyph)) {
                modifiers |= qtModifier(name.modifier);
                rest.remove(0, glyph.size());
                found = true;
            }
        }
    }
    // Words joined by '-' (the last part is the key; "-" itself may be the key).
    QStringList parts;
    // A lone "-" skips the split and is the key itself. "Command--" is cut to "Command" and gets
    // "-" back as its key, while "Command-" splits into "Command" and an empty key, which does not
    // parse.
    if (rest.size() > 1 && rest.contains(QLatin1Char('-'))) {
        const bool minusKey = rest.endsWith(QLatin1String("--"));
        parts = rest.left(minusKey ? rest.size() - 2 : rest.size()).split(QLatin1Char('-'));
        if (minusKey) parts << QStringLiteral("-");
    } else {
        parts << rest;
    }
    // Everything before the last part must be a modifier word; these add to the modifiers the
    // glyphs already set.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString word = parts.at(i).toLower();
        bool known = false;
        for (const auto& name : kShortcutModifierNames)
            if (word == QLatin1String(name.word)) {
                modifiers |= qtModifier(name.modifier);
                known = true;
            }
        if (!known) return {};
    }
    const QByteArray keyName = parts.constLast().toUtf8();
    const auto key = qtKey(std::string_view(keyName.constData(), static_cast<std::size_t>(keyName.size())));
    if (!key) return {};
    return QKeySequence(QKeyCombination(modifiers, *key));
}

QString shortcutText(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

}  // namespace tovrin
