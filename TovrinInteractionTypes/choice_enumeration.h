#pragma once
// What every choice enumeration of the vocabulary shares: a closed set of cases
// whose raw value is a string, listed in a fixed order (views list the choices
// in it) and coded in JSON as that bare string.
//
//   auto mode = tovrin::fromRawValue<tovrin::BrowserMode>("grid");   // BrowserMode::grid
//   tovrin::fromRawValue<tovrin::MediaFilter>("Images");                // nullopt: exact match only
//   for (auto scope : tovrin::allCases<tovrin::SearchScope>()) ...
//   nlohmann::json j = tovrin::BrowserMode::grid;                        // "grid"
//   j.get<tovrin::BrowserMode>();  // throws nlohmann::json::exception on an unknown string
//
// An unknown raw value never maps to a default case. A type joins by
// specialising ChoiceEnumerationTraits with its {case, raw value} table, whose
// shape matches json::EnumNames of the shared JSON coding.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovrin {

template <typename E>
struct ChoiceEnumerationTraits;  // static constexpr std::array<std::pair<E, const char*>, N> names;

template <typename E>
concept ChoiceEnumeration = requires { ChoiceEnumerationTraits<E>::names; };

// The cases in their fixed order.
template <ChoiceEnumeration E>
constexpr auto allCases() {
    constexpr auto& names = ChoiceEnumerationTraits<E>::names;
    std::array<E, names.size()> cases{};
    for (std::size_t i = 0; i < names.size(); ++i) cases[i] = names[i].first;
    return cases;
}

// The raw value; empty only for a value outside the enumeration.
template <ChoiceEnumeration E>
std::string rawValue(E value) {
    for (const auto& [v, raw] : ChoiceEnumerationTraits<E>::names)
        if (v == value) return raw;
    return {};
}

// Identity of a case: its raw value.
template <ChoiceEnumeration E>
std::string id(E value) {
    return rawValue(value);
}

// Exact, case-sensitive match; nothing for any other string.
template <ChoiceEnumeration E>
std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [v, r] : ChoiceEnumerationTraits<E>::names)
        if (raw == r) return v;
    return std::nullopt;
}

// JSON coding by bare raw string, found by argument-dependent lookup.
template <ChoiceEnumeration E>
void to_json(nlohmann::json& j, E value) {
    std::string raw = rawValue(value);
    if (raw.empty()) throw nlohmann::json::type_error::create(302, "value outside the enumeration", nullptr);
    j = std::move(raw);
}

template <ChoiceEnumeration E>
void from_json(const nlohmann::json& j, E& value) {
    if (!j.is_string())
        throw nlohmann::json::type_error::create(302, std::string("type must be string, but is ") + j.type_name(), &j);
    const auto decoded = fromRawValue<E>(j.get_ref<const std::string&>());
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown raw value \"" + j.get<std::string>() + "\"", &j);
    value = *decoded;
}

}  // namespace tovrin
