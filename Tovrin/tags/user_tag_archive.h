#pragma once
// The whole user-tag data set as one value: every tag, tagged file and
// assignment, the retired names (aliases) and retired tag ids (redirects)
// that still lead to a tag. The payload of a tags backup, and what the tag
// store hands the tag editors.
//
//   UserTagArchive archive = decodeUserTagArchive(json::parse(text)).validated();  // throws
//   bool offer = archive.canAddTag("Road Trip", targets);
//   Json object = encodeUserTagArchive(archive);

#include "Tovrin/tags/user_tag.h"
#include "Tovrin/tags/user_tag_source.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovrin {

struct UserTagArchive {
    static constexpr std::int64_t kSchemaVersion = 1;

    std::int64_t schemaVersion = kSchemaVersion;
    std::vector<UserTag> tags;
    std::vector<UserTagSource> sources;
    std::vector<UserTagAssignment> assignments;
    std::map<std::string, Uuid> aliases;  // old name key -> the tag it now means
    std::map<Uuid, Uuid> redirects;       // retired tag id -> the tag that took its place

    // The archive unchanged when it passes every rule, checked in this order:
    // schema version (unsupportedSchema); redirects (invalidSource); unique
    // tag and source ids, then name keys (ambiguousIdentity); each assignment:
    // unique key (ambiguousIdentity), known tag and source, finite date
    // (invalidSource), a well-formed range (invalidRange); each tag's dates
    // (invalidSource); each source: unique identity key (ambiguousIdentity),
    // its path, byte count, finite date (invalidSource); each alias:
    // known tag (nameInUse), normalising key (invalidName), key in normal
    // form and no other tag's name key (nameInUse). Throws UserTagError at the
    // first broken rule. Pure; any thread.
    //
    // A source's path names the file it was observed as: with the default
    // rule it must be absolute, in normal form and free of NUL bytes, and its
    // volume-relative path free of NUL bytes too (a NUL would cut the path
    // short and put the tags on another file). Archives from outside (a
    // backup, a restore) are held to it. The tag store reads its own rows
    // asStored, where a path need only be absolute, so that rows an earlier
    // version wrote stay readable and editable.
    enum class PathRule { normalForm = 1, asStored };
    UserTagArchive validated(PathRule paths = PathRule::normalForm) const;
    // The path part of that rule for one source.
    static bool pathsHold(const UserTagSource& source, PathRule paths);

    // Name key -> tag id: the aliases, then every tag's own name key (a later
    // tag wins), then the seed entries resolved once through redirects.
    static std::unordered_map<std::string, Uuid> tagIDsByNameKey(const std::map<std::string, Uuid>& seed,
                                                                 const std::vector<UserTag>& tags,
                                                                 const std::map<std::string, Uuid>& aliases,
                                                                 const std::map<Uuid, Uuid>& redirects);
    // Whether adding the named tag to the targets would change anything: the
    // name normalises, the count (targetCount, else the number of targets) is
    // positive, and either no tag has the name or some target lacks it.
    bool canAddTag(std::string_view rawName, const std::unordered_set<UserTagTarget>& targets,
                   std::optional<std::int64_t> targetCount = std::nullopt) const;
    // How many of the targets carry the tag (resolved once through redirects).
    static std::int64_t taggedTargetCount(const Uuid& tagID, const std::unordered_set<UserTagTarget>& targets,
                                          const std::vector<UserTagAssignment>& assignments,
                                          const std::map<Uuid, Uuid>& redirects);

    friend bool operator==(const UserTagArchive&, const UserTagArchive&) = default;
};

// {"schemaVersion","tags","sources","assignments","aliases","redirects"}:
// aliases an object of name key to UUID text, redirects a flat array of UUID
// pairs. Every key but "redirects" is required; an odd-length "redirects"
// does not decode. Decoding does not validate; throws json::DecodingError, or
// UserTagError invalidName for a tag name that does not normalise.
Json encodeUserTagArchive(const UserTagArchive& archive);
UserTagArchive decodeUserTagArchive(const Json& object);

// Reads a file written before backups had an envelope: the whole file is a
// bare archive. Throws as decodeUserTagArchive, or json::DecodingError when
// the bytes are no JSON.
UserTagArchive decodeLegacyTagsBackup(std::string_view bytes);

}  // namespace tovrin
