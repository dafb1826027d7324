#pragma once
// Typed reads and writes of a stored preference. QSettings' INI files keep
// no types: a value written as a boolean or a number reads back as text, a
// list of one string as that string and an empty list as a key without a
// value, so every reader of a boolean, a number, a text or a list of texts
// goes through these, and every writer of a text or a list through
// preferenceValue.
//
//   storedBoolean(defaults, "preferences.clipExport.writesSidecar").value_or(true);
//   storedDouble(defaults, "preferences.clipExport.paddingSeconds");   // 0.5 for the text "0.5"
//   defaults.setValue("preferences.mediaFilters", preferenceValue(std::vector<std::string>{}));
//   storedStringArray(defaults, "preferences.mediaFilters");           // an empty list, not nullopt
//
// Pure reads of the given settings; the caller's thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;
class QVariant;

namespace tovrin {

// true and false, or the texts "true" and "false"; anything else (and an
// absent key) is nullopt.
std::optional<bool> storedBoolean(const QSettings& defaults, const char* key);

// The number a value of a numeric type holds (double, float and the integer
// types); nullopt for any other type, a text among them.
std::optional<double> numberOf(const QVariant& value);

// A number, or a text that reads as one in the C locale ("0.5", "-3",
// "1e3"); anything else (and an absent key) is nullopt.
std::optional<double> storedDouble(const QSettings& defaults, const char* key);

// A text as preferenceValue wrote it: its bytes (a text that is not UTF-8
// was written as bytes and comes back unchanged). A list of two or more, a
// number or boolean read in the writing process, and an absent key are nullopt.
std::optional<std::string> storedString(const QSettings& defaults, const char* key);

// A list of texts as preferenceValue wrote it: a list, a single text (a list
// of one), a present key without a value (the empty list). nullopt for an
// absent key and for a value of another type.
std::optional<std::vector<std::string>> storedStringArray(const QSettings& defaults, const char* key);

// What to store for a text: a string, or the bytes when they are not UTF-8.
QVariant preferenceValue(std::string_view text);
// What to store for a list of texts: a string list, or a list of strings and
// bytes when some text is not UTF-8. Empty stays empty.
QVariant preferenceValue(const std::vector<std::string>& texts);

}  // namespace tovrin
