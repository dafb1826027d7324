#pragma once
// Whether a file needs any or all of the chosen tags, with the raw values
// saved choices and tools use.
//
//   userTagCombinationFromRaw("all")  -> UserTagCombination::all

#include <optional>
#include <string_view>

namespace tovrin {

enum class UserTagCombination { any = 1, all };

// "any" or "all".
inline const char* rawValue(UserTagCombination combination) {
    return combination == UserTagCombination::all ? "all" : "any";
}

// Exact raw value only; nothing for any other text.
inline std::optional<UserTagCombination> userTagCombinationFromRaw(std::string_view raw) {
    if (raw == "any") return UserTagCombination::any;
    if (raw == "all") return UserTagCombination::all;
    return std::nullopt;
}

}  // namespace tovrin
