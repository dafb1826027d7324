#pragma once
// A count with its noun, as every shown text that counts things writes it:
// the decimal count, a space, then the singular for exactly one and the
// plural for every other count, 0 and negative counts included. The one
// place the singular and plural of a counted noun are chosen; texts whose
// wording keeps the plural for one on purpose do not use it.
//
//   countPhrase(1, "folder", "folders")   -> "1 folder"
//   countPhrase(0, "folder", "folders")   -> "0 folders"
//   countPhrase(3, "match", "matches")    -> "3 matches"
//
// Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrin {

std::string countPhrase(std::int64_t count, std::string_view singular, std::string_view plural);

// The noun alone, as the count asks for it ("file" or "files").
std::string_view countedNoun(std::int64_t count, std::string_view singular, std::string_view plural);

}  // namespace tovrin
