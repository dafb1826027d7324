/*
 * Turns the record of one tag edit into JSON and back, and hashes a Moment picked for removal so
 * that it can be kept in an unordered set. Both directions of the JSON use the same three keys,
 * and the hash takes in the same four values that equality compares.
 */
#include "Tovrin/tags/store/user_tag_change.h"

#include "Tovrin/files/detail/hash_combine.h"

#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <bit>
#include <cstdint>

namespace tovrin {

Json encodeUserTagChange(const UserTagChange& change) {
    return Json{{"before", encodeUserTagArchive(change.before)},
                {"after", encodeUserTagArchive(change.after)},
                {"actionName", change.actionName}};
}

UserTagChange decodeUserTagChange(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a tag change is not an object");
    return UserTagChange{decodeUserTagArchive(json::require(object, "before")),
                         decodeUserTagArchive(json::require(object, "after")), json::requireString(object, "actionName")};
}

}  // namespace tovrin

std::size_t std::hash<tovrin::UserTagMomentRemovalTarget>::operator()(
    const tovrin::UserTagMomentRemovalTarget& target) const noexcept {
    // Bit patterns, either zero as 0, so that +0 and -0 hash alike as they compare.
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value); };
    // Ranges from -0 to 12.5 and from 0 to 12.5 are equal and must share a hash; value == 0 holds
    // for -0 too, so both starts add the bits of 0.0.
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, target.tagID);
    tovrin::detail::hashCombine(seed, target.sourceID);
    tovrin::detail::hashCombine(seed, bits(target.range.startSeconds()));
    tovrin::detail::hashCombine(seed, bits(target.range.endSeconds()));
    return seed;
}
