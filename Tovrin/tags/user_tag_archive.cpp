/*
 * Checks, queries and codes a whole tag archive. Decoding settles only the shape of the data;
 * validated then tests how the records refer to each other, so data from outside needs both, in
 * that order. validated first collects the tag and source ids, and its later loops look records up
 * in those sets. canAddTag chains tagIDsByNameKey and taggedTargetCount, which work on the lists
 * as given and do not validate them.
 */
#include "Tovrin/tags/user_tag_archive.h"

#include "Tovrin/files/standardized_path.h"

#include "TovrinInteractionTypes/tag_name.h"
#include "TovrinIntelligenceCore/foundation/uuid_hash.h"

#include <cmath>

namespace tovrin {
namespace {

using Kind = UserTagError::Kind;

[[noreturn]] void fail(Kind kind, const std::string& detail) { throw UserTagError(kind, detail); }

const Json& requireArray(const Json& object, const char* key) {
    const Json& value = json::require(object, key);
    if (!value.is_array()) throw json::DecodingError(std::string("\"") + key + "\" is not an array");
    return value;
}

// T appears only in the return type, so callers must spell it out. One element that does not
// decode ends the whole list by exception; none is skipped.
template <typename T, typename Decode>
std::vector<T> decodeList(const Json& object, const char* key, Decode decode) {
    std::vector<T> list;
    const Json& array = requireArray(object, key);
    list.reserve(array.size());
    for (const auto& element : array) list.push_back(decode(element));
    return list;
}

// Follows one step only: with A -> B and B -> C, A gives B. validated rejects such chains, so one
// step is enough for an archive that passed it.
Uuid resolved(const Uuid& id, const std::map<Uuid, Uuid>& redirects) {
    const auto it = redirects.find(id);
    return it == redirects.end() ? id : it->second;
}

}  // namespace

UserTagArchive UserTagArchive::validated(PathRule paths) const {
    if (schemaVersion != kSchemaVersion) fail(Kind::unsupportedSchema, "schema version " + std::to_string(schemaVersion));

    std::unordered_set<Uuid> tagIDs;
    tagIDs.reserve(tags.size());
    for (const auto& tag : tags) tagIDs.insert(tag.id);
    std::unordered_set<Uuid> sourceIDs;
    sourceIDs.reserve(sources.size());
    for (const auto& source : sources) sourceIDs.insert(source.id);

    for (const auto& [retired, replacement] : redirects) {
        // The retired id must be gone from the tags, and the replacement must be a live tag that
        // is not itself retired. With tags {B}, A -> B passes; adding B -> C fails, because B
        // would be both live and retired.
        if (retired == replacement || tagIDs.empty() || tagIDs.contains(retired) || !tagIDs.contains(replacement) ||
            redirects.contains(replacement))
            fail(Kind::invalidSource, "redirect from " + retired.string());
    }

    // A set drops repeats, so a shortfall in size reveals them: three tags with two distinct ids
    // give 2 against 3.
    if (tagIDs.size() != tags.size()) fail(Kind::ambiguousIdentity, "two tags share an id");
    if (sourceIDs.size() != sources.size()) fail(Kind::ambiguousIdentity, "two sources share an id");

    // Name key -> tag id; exact once the keys are known to be unique.
    std::unordered_map<std::string, Uuid> tagByNameKey;
    tagByNameKey.reserve(tags.size());
    // emplace keeps the first id for a repeated key and leaves the map one entry short, which the
    // size test below catches. The alias loop relies on that test having passed.
    for (const auto& tag : tags) tagByNameKey.emplace(tag.name.key(), tag.id);
    if (tagByNameKey.size() != tags.size()) fail(Kind::ambiguousIdentity, "two tags share a name key");

    std::unordered_set<UserTagAssignmentKey> assignmentKeys;
    assignmentKeys.reserve(assignments.size());
    for (const auto& assignment : assignments) {
        // The key leaves out the date, so the same tag on the same target with two different dates
        // is still a repeat.
        if (!assignmentKeys.insert(assignment.key()).second) fail(Kind::ambiguousIdentity, "a repeated assignment");
        if (!tagIDs.contains(assignment.tagID)) fail(Kind::invalidSource, "an assignment of no tag");
        if (!sourceIDs.contains(assignment.target.sourceID)) fail(Kind::invalidSource, "an assignment to no source");
        if (!std::isfinite(assignment.assignedAt)) fail(Kind::invalidSource, "an assignment date is not finite");
        // A decoded interval already holds; this guards values made in memory.
        if (const auto& range = assignment.target.extent.interval()) {
            const double start = range->startSeconds(), end = range->endSeconds();
            // NaN makes both comparisons false, so only the isfinite tests stop it. Equal bounds
            // pass: 5 to 5 is allowed.
            if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || start > end)
                fail(Kind::invalidRange, "a range assignment");
        }
    }

    for (const auto& tag : tags) {
        // Equal dates pass, as they must for a tag decoded without "updatedAt".
        if (!std::isfinite(tag.createdAt) || !std::isfinite(tag.updatedAt) || tag.updatedAt < tag.createdAt)
            fail(Kind::invalidSource, "the dates of tag " + tag.id.string());
    }

    std::unordered_set<UserTagSource::IdentityKey> identityKeys;
    identityKeys.reserve(sources.size());
    for (const auto& source : sources) {
        // Sources without an identity key skip this test, so several of them may stand side by
        // side.
        if (auto key = source.identityKey(); key && !identityKeys.insert(std::move(*key)).second)
            fail(Kind::ambiguousIdentity, "two sources are one file");
        if (!pathsHold(source, paths) || source.byteCount < 0 || !std::isfinite(source.modifiedAt))
            fail(Kind::invalidSource, "source " + source.id.string());
    }

    for (const auto& [key, tagID] : aliases) {
        if (!tagIDs.contains(tagID)) fail(Kind::nameInUse, "an alias of no tag");
        const auto name = TovrinTagName::normalized(key);
        if (!name) fail(Kind::invalidName, "an alias key");
        // An alias is looked up by normalised key, so one stored in another form would never be
        // found: "Road Trip" fails here because its key is case-folded.
        if (name->key != key) fail(Kind::nameInUse, "an alias key not in normal form");
        const auto owner = tagByNameKey.find(key);
        // An alias that equals the name key of its own tag is allowed.
        if (owner != tagByNameKey.end() && owner->second != tagID) fail(Kind::nameInUse, "an alias of another tag's name");
    }
    return *this;
}

bool UserTagArchive::pathsHold(const UserTagSource& source, PathRule paths) {
    if (paths == PathRule::asStored) return source.path.starts_with('/');
    // An absent volume-relative path counts as empty and passes. The search is for the character
    // '\0'; a string literal "\0" would be taken as an empty string.
    return isNormalAbsolutePath(source.path) &&
           source.volumeRelativePath.value_or("").find('\0') == std::string::npos;
}

std::unordered_map<std::string, Uuid> UserTagArchive::tagIDsByNameKey(const std::map<std::string, Uuid>& seed,
                                                                      const std::vector<UserTag>& tags,
                                                                      const std::map<std::string, Uuid>& aliases,
                                                                      const std::map<Uuid, Uuid>& redirects) {
    // Later writes override earlier ones, so the order of these three steps is the precedence. Say
    // alias "trip" means A and tag B has the key "trip": B wins. A seed "trip" -> C with the
    // redirect C -> A then turns the entry into A.
    std::unordered_map<std::string, Uuid> byKey(aliases.begin(), aliases.end());
    for (const auto& tag : tags) byKey[tag.name.key()] = tag.id;
    for (const auto& [key, id] : seed) byKey[key] = resolved(id, redirects);
    return byKey;
}

bool UserTagArchive::canAddTag(std::string_view rawName, const std::unordered_set<UserTagTarget>& targets,
                               std::optional<std::int64_t> targetCount) const {
    const auto name = TovrinTagName::normalized(rawName);
    if (!name) return false;
    // A given targetCount may exceed the set. If all 3 targets in the set carry the tag and the
    // count is 5, 3 < 5 still allows adding. No targets and no count gives 0, hence false.
    const std::int64_t count = targetCount.value_or(std::int64_t(targets.size()));
    if (count <= 0) return false;
    const auto byKey = tagIDsByNameKey({}, tags, aliases, redirects);
    const auto found = byKey.find(name->key);
    if (found == byKey.end()) return true;
    return taggedTargetCount(found->second, targets, assignments, redirects) < count;
}

std::int64_t UserTagArchive::taggedTargetCount(const Uuid& tagID, const std::unordered_set<UserTagTarget>& targets,
                                               const std::vector<UserTagAssignment>& assignments,
                                               const std::map<Uuid, Uuid>& redirects) {
    // Only the id asked for is resolved. Assignments are compared by the tag id they hold, so one
    // still under a retired id is not counted; validated rejects those.
    const Uuid id = resolved(tagID, redirects);
    // A set, so a target that appears in several assignments of the tag counts once.
    std::unordered_set<UserTagTarget> tagged;
    for (const auto& assignment : assignments)
        if (assignment.tagID == id && targets.contains(assignment.target)) tagged.insert(assignment.target);
    return std::int64_t(tagged.size());
}

Json encodeUserTagArchive(const UserTagArchive& archive) {
    Json tags = Json::array(), sources = Json::array(), assignments = Json::array();
    for (const auto& tag : archive.tags) tags.push_back(encodeUserTag(tag));
    for (const auto& source : archive.sources) sources.push_back(encodeUserTagSource(source));
    for (const auto& assignment : archive.assignments) assignments.push_back(encodeUserTagAssignment(assignment));
    Json aliases = Json::object();
    for (const auto& [key, id] : archive.aliases) aliases[key] = id.string();
    // Pairs are laid end to end: A -> B and C -> D become [A, B, C, D]. The decoder depends on
    // this order.
    Json redirects = Json::array();
    for (const auto& [retired, replacement] : archive.redirects) {
        redirects.push_back(retired.string());
        redirects.push_back(replacement.string());
    }
    return Json{{"schemaVersion", archive.schemaVersion}, {"tags", std::move(tags)},
                {"sources", std::move(sources)},           {"assignments", std::move(assignments)},
                {"aliases", std::move(aliases)},           {"redirects", std::move(redirects)}};
}

UserTagArchive decodeUserTagArchive(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a tag archive is not an object");
    UserTagArchive archive;
    // Read but not compared: an archive of version 2 with the same shape decodes here and fails in
    // validated.
    archive.schemaVersion = json::requireInt64(object, "schemaVersion");
    archive.tags = decodeList<UserTag>(object, "tags", decodeUserTag);
    archive.sources = decodeList<UserTagSource>(object, "sources", decodeUserTagSource);
    archive.assignments = decodeList<UserTagAssignment>(object, "assignments", decodeUserTagAssignment);
    const Json& aliases = json::require(object, "aliases");
    if (!aliases.is_object()) throw json::DecodingError("\"aliases\" is not an object");
    for (const auto& [key, id] : aliases.items()) archive.aliases[key] = detail::decodeUuid(id);
    // A missing key leaves the map empty, but a null value is present and fails the array test.
    if (const auto redirects = object.find("redirects"); redirects != object.end()) {
        if (!redirects->is_array()) throw json::DecodingError("\"redirects\" is not an array");
        // The loop below reads i + 1, so an odd length has to be refused before it starts.
        if (redirects->size() % 2 != 0) throw json::DecodingError("\"redirects\" does not hold pairs");
        for (std::size_t i = 0; i < redirects->size(); i += 2)
            archive.redirects[detail::decodeUuid((*redirects)[i])] = detail::decodeUuid((*redirects)[i + 1]);
    }
    return archive;
}

UserTagArchive decodeLegacyTagsBackup(std::string_view bytes) { return decodeUserTagArchive(json::parse(bytes)); }

}  // namespace tovrin
