#pragma once
// Engine text is UTF-8 std::string; widgets take QString. One conversion for
// every view, so sources compiled in one batch never define it twice.

#include <QString>

#include <string>
#include <string_view>

namespace tovrin {

inline QString toQString(const std::string& text) { return QString::fromStdString(text); }
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString toQString(const char* text) { return QString::fromUtf8(text); }

}  // namespace tovrin
