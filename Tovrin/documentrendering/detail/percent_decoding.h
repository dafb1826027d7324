#pragma once
// Percent encoding removed the strict way anchors and links need it.

#include <QString>
#include <QStringView>

#include <optional>

namespace tovrin::detail {

// Every "%" must start two hex digits and the bytes must make UTF-8;
// nullopt otherwise (callers then keep the text unchanged).
std::optional<QString> percentDecoded(QStringView text);

}  // namespace tovrin::detail
