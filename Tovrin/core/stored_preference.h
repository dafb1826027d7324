#pragma once
// Typed reads of a stored preference. QSettings' INI files keep no types:
// a value written as a boolean or a number reads back as text, so every
// reader of a boolean or a number goes through these.
//
//   storedBoolean(defaults, "preferences.clipExport.writesSidecar").value_or(true);
//   storedDouble(defaults, "preferences.clipExport.paddingSeconds");   // 0.5 for the text "0.5"
//
// Pure reads of the given settings; the caller's thread.

#include <optional>

class QSettings;

namespace tovrin {

// true and false, or the texts "true" and "false"; anything else (and an
// absent key) is nullopt.
std::optional<bool> storedBoolean(const QSettings& defaults, const char* key);

// A number, or a text that reads as one in the C locale ("0.5", "-3",
// "1e3"); anything else (and an absent key) is nullopt.
std::optional<double> storedDouble(const QSettings& defaults, const char* key);

}  // namespace tovrin
