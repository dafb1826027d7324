#include "Tovrin/tags/user_tag_relocation_store.h"

namespace tovrin {

UserTagRelocationStore::UserTagRelocationStore() : m_volumes(std::make_shared<MountedVolumeFacts>()) {}

UserTagRelocationStore::UserTagRelocationStore(std::shared_ptr<const VolumeFactsProvider> volumes) : m_volumes(std::move(volumes)) {}

std::vector<UserTagRelocationStore::Relocation> UserTagRelocationStore::observeDestinations(std::vector<Relocation> relocations) const {
    for (auto& relocation : relocations) {
        UserTagSource observed =
            UserTagSource::observe(relocation.destinationPath, relocation.before.id, false, volumes());
        if (observed.byteCount != relocation.observedSource.byteCount ||
            observed.modifiedAt != relocation.observedSource.modifiedAt)
            throw UserTagError(UserTagError::Kind::staleChange, relocation.destinationPath);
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

std::unique_ptr<UserTagRelocationStore> openUserTagStore(const std::filesystem::path& path) {
    throw UserTagError(UserTagError::Kind::invalidSource, "No tag store can open " + path.string() + " yet.");
}

}  // namespace tovrin
