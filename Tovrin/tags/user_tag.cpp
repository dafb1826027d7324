/*
 * Builds tag names, orders and groups assignments, and converts the tag values to and from JSON.
 * Decoding works from the outside in: a composite decoder checks that it holds an object, then
 * passes members to the decoders of the nested values, so a bad UUID or name deep inside ends the
 * whole decode by exception. Names go through UserTagName::make on the way in, so the comparison
 * key is computed afresh and is not part of the JSON. The hashes at the end cover the same fields
 * as the equality operators of their types.
 */
#include "Tovrin/tags/user_tag.h"

#include "Tovrin/files/detail/hash_combine.h"
#include "TovrinInteractionTypes/tag_name.h"
#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

namespace tovrin {
namespace {

// A date member that may be absent (or null) and is otherwise a number.
std::optional<double> optionalDate(const Json& object, const char* key) { return json::optionalNumber(object, key); }

}  // namespace

namespace detail {

// The type test comes first so that a number or null is reported as a DecodingError before the
// value is taken as a string reference.
Uuid decodeUuid(const Json& value) {
    if (!value.is_string()) throw json::DecodingError("a UUID is not a string");
    const auto id = Uuid::parse(value.get_ref<const std::string&>());
    if (!id) throw json::DecodingError("\"" + value.get<std::string>() + "\" is not a UUID");
    return *id;
}

Uuid requireUuid(const Json& object, const char* key) {
    const auto id = Uuid::parse(json::requireString(object, key));
    if (!id) throw json::DecodingError(std::string("\"") + key + "\" is not a UUID");
    return *id;
}

}  // namespace detail

// Display and key come out of one normalisation, so they cannot disagree. The constructor is
// private, which makes this the way in for new text, decoded names included.
UserTagName UserTagName::make(std::string_view raw) {
    auto normalized = TovrinTagName::normalized(raw);
    if (!normalized) throw UserTagError(UserTagError::Kind::invalidName);
    return UserTagName(std::move(normalized->display), std::move(normalized->key));
}

bool UserTagAssignment::sortsBefore(const UserTagAssignment& lhs, const UserTagAssignment& rhs) {
    // Upper-case hexadecimal text with hyphens at fixed places sorts as the
    // bytes it spells, so the bytes are compared instead of two strings.
    if (lhs.tagID != rhs.tagID) return lhs.tagID.bytes() < rhs.tagID.bytes();
    if (lhs.target.sourceID != rhs.target.sourceID) return lhs.target.sourceID.bytes() < rhs.target.sourceID.bytes();
    // The date takes no part: two assignments with the same tag and target but different dates are
    // equivalent here, and std::sort may leave them in either order.
    return lhs.target.extent.storageKey() < rhs.target.extent.storageKey();
}

std::map<Uuid, std::vector<UserTagAssignment>> groupTagAssignmentsBySource(
    const std::vector<UserTagAssignment>& assignments) {
    std::map<Uuid, std::vector<UserTagAssignment>> grouped;
    // The first assignment of a source creates its list. A source without assignments gets no
    // entry, so look it up with find and expect a miss.
    for (const auto& assignment : assignments) grouped[assignment.target.sourceID].push_back(assignment);
    return grouped;
}

Json encodeUserTagName(const UserTagName& name) { return name.display(); }

UserTagName decodeUserTagName(const Json& value) {
    if (!value.is_string()) throw json::DecodingError("a tag name is not a string");
    return UserTagName::make(value.get_ref<const std::string&>());
}

Json encodeUserTag(const UserTag& tag) {
    return Json{{"id", tag.id.string()},
                {"name", encodeUserTagName(tag.name)},
                {"createdAt", tag.createdAt},
                {"updatedAt", tag.updatedAt}};
}

UserTag decodeUserTag(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a tag is not an object");
    const Uuid id = detail::requireUuid(value, "id");
    UserTagName name = decodeUserTagName(json::require(value, "name"));
    const double createdAt = optionalDate(value, "createdAt").value_or(0);
    // Falls back to createdAt, so it must be read second. With createdAt 100 and no updatedAt both
    // become 100; a fallback of 0 would put the update before the creation, which
    // UserTagArchive::validated rejects.
    const double updatedAt = optionalDate(value, "updatedAt").value_or(createdAt);
    return UserTag{id, std::move(name), createdAt, updatedAt};
}

Json encodeUserTagTarget(const UserTagTarget& target) {
    return Json{{"sourceID", target.sourceID.string()}, {"extent", encodeUserTagExtent(target.extent)}};
}

UserTagTarget decodeUserTagTarget(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a tag target is not an object");
    // Braced initialisers run left to right, so a bad sourceID is reported before a bad extent.
    return UserTagTarget{detail::requireUuid(value, "sourceID"), decodeUserTagExtent(json::require(value, "extent"))};
}

Json encodeUserTagAssignment(const UserTagAssignment& assignment) {
    return Json{{"tagID", assignment.tagID.string()},
                {"target", encodeUserTagTarget(assignment.target)},
                {"assignedAt", assignment.assignedAt}};
}

UserTagAssignment decodeUserTagAssignment(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a tag assignment is not an object");
    const Uuid tagID = detail::requireUuid(value, "tagID");
    UserTagTarget target = decodeUserTagTarget(json::require(value, "target"));
    return UserTagAssignment{tagID, std::move(target), optionalDate(value, "assignedAt").value_or(0)};
}

}  // namespace tovrin

// Equality compares both strings, so both are hashed. Names that differ only in case share a key
// yet stay separate entries in a set of names.
std::size_t std::hash<tovrin::UserTagName>::operator()(const tovrin::UserTagName& name) const noexcept {
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, name.display());
    tovrin::detail::hashCombine(seed, name.key());
    return seed;
}

std::size_t std::hash<tovrin::UserTagTarget>::operator()(const tovrin::UserTagTarget& target) const noexcept {
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, target.sourceID);
    tovrin::detail::hashCombine(seed, target.extent);
    return seed;
}

std::size_t std::hash<tovrin::UserTagAssignmentKey>::operator()(const tovrin::UserTagAssignmentKey& key) const noexcept {
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, key.tagID);
    tovrin::detail::hashCombine(seed, key.target);
    return seed;
}

std::size_t std::hash<tovrin::UserTagAssignment>::operator()(const tovrin::UserTagAssignment& assignment) const noexcept {
    std::size_t seed = std::hash<tovrin::UserTagAssignmentKey>()(assignment.key());
    // 0.0 and -0.0 compare equal, so both are hashed as 0.0; equal assignments must hash alike.
    tovrin::detail::hashCombine(seed, assignment.assignedAt == 0 ? 0.0 : assignment.assignedAt);
    return seed;
}
