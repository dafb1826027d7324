#pragma once
// Engine text is UTF-8 std::string; widgets take QString. One conversion for
// every view, so sources compiled in one batch never define it twice.

#include <QString>

#include <string>

namespace tovrin {

inline QString toQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tovrin
