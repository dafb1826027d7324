#include "Tovrin/uikit/key_mapping.h"

#include <QStringList>

#include <array>
#include <utility>

namespace tovrin {

namespace {

struct ModifierRow {
    ShortcutModifier modifier;
    Qt::KeyboardModifier qt;
    const char* word;
    char16_t glyph;
};

// The one table.
constexpr std::array<ModifierRow, 4> kModifiers{{
    {ShortcutModifier::command, Qt::ControlModifier, "command", u'\u2318'},
    {ShortcutModifier::option, Qt::AltModifier, "option", u'\u2325'},
    {ShortcutModifier::control, Qt::MetaModifier, "control", u'\u2303'},
    {ShortcutModifier::shift, Qt::ShiftModifier, "shift", u'\u21E7'},
}};

constexpr std::array<std::pair<std::string_view, Qt::Key>, 9> kNamedKeys{{
    {"return", Qt::Key_Return},
    {"delete", Qt::Key_Backspace},
    {"space", Qt::Key_Space},
    {"left", Qt::Key_Left},
    {"right", Qt::Key_Right},
    {"up", Qt::Key_Up},
    {"down", Qt::Key_Down},
    {"escape", Qt::Key_Escape},
    {"tab", Qt::Key_Tab},
}};

}  // namespace

Qt::KeyboardModifier qtModifier(ShortcutModifier modifier) {
    for (const auto& row : kModifiers)
        if (row.modifier == modifier) return row.qt;
    return Qt::NoModifier;
}

Qt::KeyboardModifiers qtModifiers(std::initializer_list<ShortcutModifier> modifiers) {
    Qt::KeyboardModifiers result;
    for (ShortcutModifier m : modifiers) result |= qtModifier(m);
    return result;
}

std::optional<Qt::Key> qtKey(std::string_view keyName) {
    std::string lower(keyName);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& [name, key] : kNamedKeys)
        if (name == lower) return key;
    const QString text = QString::fromUtf8(keyName.data(), static_cast<qsizetype>(keyName.size()));
    if (text.size() != 1) return std::nullopt;
    // Qt names letter keys by their upper case.
    return static_cast<Qt::Key>(text.toUpper().at(0).unicode());
}

QKeySequence shortcutSequence(std::string_view keyName, std::initializer_list<ShortcutModifier> modifiers) {
    const auto key = qtKey(keyName);
    if (!key) return {};
    return QKeySequence(QKeyCombination(qtModifiers(modifiers), *key));
}

QKeySequence shortcutSequence(const QString& written) {
    Qt::KeyboardModifiers modifiers;
    QString rest = written.trimmed();
    // Leading glyphs.
    for (bool found = true; found && !rest.isEmpty();) {
        found = false;
        for (const auto& row : kModifiers)
            if (rest.size() > 1 && rest.at(0) == QChar(row.glyph)) {
                modifiers |= row.qt;
                rest.remove(0, 1);
                found = true;
            }
    }
    // Words joined by '-' (the last part is the key; "-" itself may be the key).
    QStringList parts;
    if (rest.size() > 1 && rest.contains(QLatin1Char('-'))) {
        const bool minusKey = rest.endsWith(QLatin1String("--"));
        parts = rest.left(minusKey ? rest.size() - 2 : rest.size()).split(QLatin1Char('-'));
        if (minusKey) parts << QStringLiteral("-");
    } else {
        parts << rest;
    }
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString word = parts.at(i).toLower();
        bool known = false;
        for (const auto& row : kModifiers)
            if (word == QLatin1String(row.word)) {
                modifiers |= row.qt;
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
