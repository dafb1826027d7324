#pragma once
// A 128-bit UUID. Random ones are version 4 from getrandom(2).
//   Uuid id = Uuid::random();
//   id.string()      -> "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427" (canonical upper case)
//   Uuid::parse(text) accepts either case.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

class Uuid {
public:
    Uuid() = default;  // all zero
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;       // upper case, 8-4-4-4-12
    std::string lowercase() const;    // lower case, 8-4-4-4-12
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

}  // namespace tovrin
