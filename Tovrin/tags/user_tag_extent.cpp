/*
 * Turns an extent into a text key, a JSON object and a hash value, and reads the JSON back. The
 * key and the hash both pass a range's ends through bitPattern, so extents that compare equal
 * agree in both. Decoding accepts only input that names exactly one of the two cases.
 */
#include "Tovrin/tags/user_tag_extent.h"

#include "Tovrin/files/detail/hash_combine.h"

#include <bit>
#include <cstdint>

namespace tovrin {
namespace {

constexpr const char* kInvalidKeyCount = "Invalid number of keys found, expected one.";

// Both zeros compare equal to 0, so -0 takes the bits of +0; otherwise its sign bit would give
// equal ranges different keys and hashes.
std::uint64_t bitPattern(double value) { return std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value); }

}  // namespace

std::string UserTagExtent::storageKey() const {
    if (!m_range) return "file";
    return std::to_string(bitPattern(m_range->startSeconds())) + ":" + std::to_string(bitPattern(m_range->endSeconds()));
}

Json encodeUserTagExtent(const UserTagExtent& extent) {
    if (const auto& range = extent.interval()) return Json{{"range", Json{{"_0", encodeMomentInterval(*range)}}}};
    return Json{{"wholeFile", Json::object()}};
}

UserTagExtent decodeUserTagExtent(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("an extent is not an object");
    const auto whole = value.find("wholeFile");
    const auto range = value.find("range");
    // True when both members are missing (true == true) or both present (false == false). Past
    // this check exactly one of the iterators may be dereferenced.
    if ((whole == value.end()) == (range == value.end())) throw json::DecodingError(kInvalidKeyCount);
    if (whole != value.end()) {
        if (!whole->is_object()) throw json::DecodingError("\"wholeFile\" is not an object");
        return UserTagExtent::wholeFile();
    }
    if (!range->is_object()) throw json::DecodingError("\"range\" is not an object");
    return UserTagExtent::range(decodeMomentInterval(json::require(*range, "_0")));
}

}  // namespace tovrin

std::size_t std::hash<tovrin::UserTagExtent>::operator()(const tovrin::UserTagExtent& extent) const noexcept {
    const auto& range = extent.interval();
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, range ? 1 : 0);
    if (range) {
        tovrin::detail::hashCombine(seed, tovrin::bitPattern(range->startSeconds()));
        tovrin::detail::hashCombine(seed, tovrin::bitPattern(range->endSeconds()));
    }
    return seed;
}
