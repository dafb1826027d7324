#pragma once
// Whether a file needs any or all of the chosen tags, with the raw values
// saved choices and tools use.
//
//   userTagCombinationFromRaw("all")  -> UserTagCombination::all

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tovrin {

// any: one of the chosen tags suffices; all: every chosen tag is required.
enum class UserTagCombination { any = 1, all };

// Every case in order.
inline constexpr std::array<UserTagCombination, 2> kUserTagCombinations{UserTagCombination::any,
                                                                        UserTagCombination::all};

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

inline constexpr json::EnumNames<UserTagCombination, 2> kUserTagCombinationNames{{
    {UserTagCombination::any, "any"},
    {UserTagCombination::all, "all"},
}};

// Coded by the raw value; another value throws json::DecodingError.
inline Json encodeUserTagCombination(UserTagCombination combination) { return rawValue(combination); }
inline UserTagCombination decodeUserTagCombination(const Json& value) {
    return json::decodeEnum(value, kUserTagCombinationNames);
}

}  // namespace tovrin
