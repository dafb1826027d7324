#pragma once
// The skip buttons' help texts and symbol names, from the skip interval in
// seconds (whole seconds: truncated toward zero).
//
//   skipBackHelpText(10);       // "Skip Back 10s"
//   skipForwardSymbolName(7.9); // "goforward.7"
//
// An interval that is not finite or lies outside a signed 64-bit integer has
// no whole seconds: the texts then leave the number out ("Skip Back",
// "gobackward"). Pure; any thread.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace tovrin {

// The interval truncated toward zero; nothing when it is not finite or does
// not fit a signed 64-bit integer.
std::optional<std::int64_t> skipWholeSeconds(double seconds);

QString skipBackHelpText(double seconds);
QString skipForwardHelpText(double seconds);
std::string skipBackSymbolName(double seconds);
std::string skipForwardSymbolName(double seconds);

}  // namespace tovrin
