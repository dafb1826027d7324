/*
 * Holds the parts of a tag relocation that need no database: mapping a path through one moved
 * item, checking the files where they landed, and the JSON form. observeRelocationDestinations
 * fills in destinationObservation after the move, and the JSON functions carry it only when
 * present, so a relocation can be recorded before or after that step.
 */
#include "Tovrin/tags/user_tag_relocation_store.h"

namespace tovrin {

// A null provider is replaced here, which is what lets volumes() dereference the pointer
// unchecked.
UserTagRelocationStore::UserTagRelocationStore(std::shared_ptr<const VolumeFactsProvider> volumes)
    : m_volumes(volumes ? std::move(volumes) : std::make_shared<MountedVolumeFacts>()) {}

std::optional<std::string> UserTagRelocationStore::relocatedPath(std::string_view path, const MovedItem& item) {
    const std::string_view source = item.sourcePath;
    if (path == source) return item.destinationPath;
    // The '/' test keeps a sibling out: with source "/a" and destination "/x", "/a/b" becomes
    // "/x/b" but "/ab" is no match. The size test comes first so that the index stays inside path.
    if (path.size() > source.size() && path.starts_with(source) && path[source.size()] == '/')
        return item.destinationPath + std::string(path.substr(source.size()));
    return std::nullopt;
}

std::vector<UserTagRelocationStore::Relocation> UserTagRelocationStore::observeRelocationDestinations(
    std::vector<Relocation> relocations, const VolumeFactsProvider& volumes) {
    for (auto& relocation : relocations) {
        UserTagSource observed = UserTagSource::observe(relocation.destinationPath, relocation.before.id, true, volumes);
        // The comparison is with the file as observed at planning, not with before, whose stored
        // size and date may be older. One mismatch throws away the whole batch, so a caller never
        // receives a partly observed list.
        if (observed.byteCount != relocation.observedSource.byteCount ||
            observed.modifiedAt != relocation.observedSource.modifiedAt)
            throw UserTagError(UserTagError::Kind::staleChange, relocation.destinationPath + " changed while it moved");
        relocation.destinationObservation = std::move(observed);
    }
    return relocations;
}

Json encodeUserTagRelocation(const UserTagRelocationStore::Relocation& relocation) {
    Json object = {{"before", encodeUserTagSource(relocation.before)},
                   {"observedSource", encodeUserTagSource(relocation.observedSource)}};
    detail::setFileNameText(object, "destinationPath", relocation.destinationPath);
    if (relocation.destinationObservation)
        object["destinationObservation"] = encodeUserTagSource(*relocation.destinationObservation);
    return object;
}

UserTagRelocationStore::Relocation decodeUserTagRelocation(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a tag relocation is not an object");
    UserTagRelocationStore::Relocation relocation;
    relocation.before = decodeUserTagSource(json::require(object, "before"));
    relocation.observedSource = decodeUserTagSource(json::require(object, "observedSource"));
    relocation.destinationPath = detail::requireFileNameText(object, "destinationPath");
    const auto it = object.find("destinationObservation");
    if (it != object.end() && !it->is_null()) relocation.destinationObservation = decodeUserTagSource(*it);
    return relocation;
}

}  // namespace tovrin
