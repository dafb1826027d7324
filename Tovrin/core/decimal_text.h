#pragma once
// A number written in the POSIX locale's decimal form, read whole: no white
// space, no sign but '-', no hexadecimal, no locale, and only finite values
// ("inf" and "nan" are not numbers here). The launch variables that carry
// seconds are read this way.
//
//   decimalText("0.5");    // 0.5
//   decimalText(" 0.5");   // none
//
// Any thread.

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace tovrin {

inline std::optional<double> decimalText(std::string_view text) {
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace tovrin
