#pragma once
// The named character references of HTML (the "&name;" forms), as CommonMark
// reads them in Markdown text.

#include <QString>
#include <QStringView>

#include <optional>

namespace tovrin::detail {

// The longest name, without "&" and ";".
inline constexpr int kLongestHtmlEntityName = 31;

// The characters "&" name ";" stands for; nullopt for a name HTML does not
// define. name: without "&" and ";", case-sensitive.
std::optional<QString> htmlEntityCharacters(QStringView name);

}  // namespace tovrin::detail
