#pragma once
// Text with white space and line breaks, Unicode ones included, removed at
// both ends: how Moment names, queries, folder scopes and quoted transcript
// rows are trimmed. Invalid UTF-8 becomes U+FFFD. Pure; any thread.
//
//   trimmedWhitespace("\u2003 Road Trip\n")  -> "Road Trip"

#include <string>
#include <string_view>

namespace tovrin {

std::string trimmedWhitespace(std::string_view text);

}  // namespace tovrin
