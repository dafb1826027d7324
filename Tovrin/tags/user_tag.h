#pragma once
// The values in which the application speaks about user tags: a normalised
// tag name, a tag, the target of a tag (a tagged file plus an extent), one
// assignment of a tag to a target and the key that identifies it.
//
//   UserTagName name = UserTagName::make("  Road Trip\n");   // throws UserTagError invalidName
//   UserTag tag{Uuid::random(), name, now, now};
//   UserTagAssignment a{tag.id, {sourceID, UserTagExtent::wholeFile()}, now};
//   std::sort(list.begin(), list.end(), UserTagAssignment::sortsBefore);
//
// Dates are seconds since 2001-01-01T00:00:00Z, kept as the doubles read so
// that a record read back compares equal. Plain values; any thread.

#include "Tovrin/tags/user_tag_error.h"
#include "Tovrin/tags/user_tag_extent.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class UserTagName {
public:
    // The name of raw text as TovrinTagName::normalized gives it. Throws
    // UserTagError invalidName when the text does not normalise.
    static UserTagName make(std::string_view raw);

    // The name as shown: trimmed, NFC.
    const std::string& display() const { return m_display; }
    // The comparison key: display case-folded, then NFC. Uniqueness of tag
    // names uses the key alone.
    const std::string& key() const { return m_key; }

    // Both fields: names that differ only in case are different values.
    friend bool operator==(const UserTagName&, const UserTagName&) = default;

private:
    UserTagName(std::string display, std::string key) : m_display(std::move(display)), m_key(std::move(key)) {}
    std::string m_display;
    std::string m_key;
};

struct UserTag {
    Uuid id;
    UserTagName name;
    double createdAt = 0;
    double updatedAt = 0;
    friend bool operator==(const UserTag&, const UserTag&) = default;
};

struct UserTagTarget {
    Uuid sourceID;  // a UserTagSource
    UserTagExtent extent;
    friend bool operator==(const UserTagTarget&, const UserTagTarget&) = default;
};

// The identity of an assignment; a valid data set holds one assignment per key.
struct UserTagAssignmentKey {
    Uuid tagID;
    UserTagTarget target;
    friend bool operator==(const UserTagAssignmentKey&, const UserTagAssignmentKey&) = default;
};

struct UserTagAssignment {
    Uuid tagID;
    UserTagTarget target;
    double assignedAt = 0;

    UserTagAssignmentKey key() const { return {tagID, target}; }

    // The order of assignment lists: by tag id, then source id (both as
    // upper-case UUID text), then extent storage key, all as plain text.
    static bool sortsBefore(const UserTagAssignment& lhs, const UserTagAssignment& rhs);

    friend bool operator==(const UserTagAssignment&, const UserTagAssignment&) = default;
};

// The assignments of each source (by target.sourceID), each list in input
// order; one pass. The Moment Watch engine and the application state group
// the same way.
std::map<Uuid, std::vector<UserTagAssignment>> groupTagAssignmentsBySource(
    const std::vector<UserTagAssignment>& assignments);

// JSON forms. A name is its display string; UUIDs are upper-case text (read
// in either case); dates are numbers of seconds since 2001. Decoding throws
// json::DecodingError for a missing required key, a wrong type or a UUID that
// does not parse, and UserTagError invalidName for a name that does not
// normalise. A tag without "createdAt" gets 0, without "updatedAt" its
// createdAt; an assignment without "assignedAt" gets 0.
Json encodeUserTagName(const UserTagName& name);
UserTagName decodeUserTagName(const Json& value);
Json encodeUserTag(const UserTag& tag);
UserTag decodeUserTag(const Json& value);
Json encodeUserTagTarget(const UserTagTarget& target);
UserTagTarget decodeUserTagTarget(const Json& value);
Json encodeUserTagAssignment(const UserTagAssignment& assignment);
UserTagAssignment decodeUserTagAssignment(const Json& value);

namespace detail {
// A required UUID member; throws json::DecodingError naming the key.
Uuid requireUuid(const Json& object, const char* key);
Uuid decodeUuid(const Json& value);
}  // namespace detail

}  // namespace tovrin

template <>
struct std::hash<tovrin::UserTagName> {
    std::size_t operator()(const tovrin::UserTagName& name) const noexcept;
};
template <>
struct std::hash<tovrin::UserTagTarget> {
    std::size_t operator()(const tovrin::UserTagTarget& target) const noexcept;
};
template <>
struct std::hash<tovrin::UserTagAssignmentKey> {
    std::size_t operator()(const tovrin::UserTagAssignmentKey& key) const noexcept;
};
template <>
struct std::hash<tovrin::UserTagAssignment> {
    std::size_t operator()(const tovrin::UserTagAssignment& assignment) const noexcept;
};
