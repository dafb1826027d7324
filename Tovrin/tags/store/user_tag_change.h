#pragma once
// The values the tag store's edits take and return: the record of one edit,
// what a removal applies to, and one Moment to remove.
//
//   UserTagChange change = store.remove(UserTagRemovalScope::wholeFileTags({sourceID}));
//   if (change.before != change.after) undo.push_back(change);
//   store.revert(undo.back());   // throws staleChange once anything else changed the tags

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/user_tag.h"
#include "Tovrin/tags/user_tag_archive.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>

namespace tovrin {

// One edit: the stored state as read at its start (in load order), the state
// it wrote (validated, in canonical order: tags and sources by id text,
// assignments by tag id, source id and extent key, all compared as text),
// and the name of its undo and redo commands.
struct UserTagChange {
    UserTagArchive before;
    UserTagArchive after;
    std::string actionName;
    friend bool operator==(const UserTagChange&, const UserTagChange&) = default;
};

// One Moment: equal when both ids and both bounds are equal as numbers.
struct UserTagMomentRemovalTarget {
    Uuid tagID;
    Uuid sourceID;
    MomentInterval range;
    friend bool operator==(const UserTagMomentRemovalTarget&, const UserTagMomentRemovalTarget&) = default;
};

}  // namespace tovrin

// Both ids and the bit patterns of both bounds, either zero as 0.
template <>
struct std::hash<tovrin::UserTagMomentRemovalTarget> {
    std::size_t operator()(const tovrin::UserTagMomentRemovalTarget& target) const noexcept;
};

namespace tovrin {

// What a removal applies to; made by the four factories.
struct UserTagRemovalScope {
    struct Tag {
        Uuid tagID;
        std::unordered_set<UserTagTarget> targets;
    };
    struct Moments {
        std::unordered_set<UserTagMomentRemovalTarget> targets;
    };
    struct WholeFileTags {
        std::set<Uuid> sourceIDs;
    };
    struct AllTagsAndMoments {
        std::set<Uuid> sourceIDs;
    };

    // The assignments of the tag whose target is in the set.
    static UserTagRemovalScope tag(const Uuid& tagID, std::unordered_set<UserTagTarget> targets) {
        return {Tag{tagID, std::move(targets)}};
    }
    // Exactly these Moments, all of which must exist.
    static UserTagRemovalScope moments(std::unordered_set<UserTagMomentRemovalTarget> targets) {
        return {Moments{std::move(targets)}};
    }
    // Every whole-file assignment of the sources.
    static UserTagRemovalScope wholeFileTags(std::set<Uuid> sourceIDs) { return {WholeFileTags{std::move(sourceIDs)}}; }
    // Every assignment of the sources, whole-file and range.
    static UserTagRemovalScope allTagsAndMoments(std::set<Uuid> sourceIDs) {
        return {AllTagsAndMoments{std::move(sourceIDs)}};
    }

    std::variant<Tag, Moments, WholeFileTags, AllTagsAndMoments> value;
};

// {"before": archive, "after": archive, "actionName": text}, the archives in
// their backup form. Decoding throws json::DecodingError (UserTagError
// invalidName for a tag name that does not normalise).
Json encodeUserTagChange(const UserTagChange& change);
UserTagChange decodeUserTagChange(const Json& object);

}  // namespace tovrin
