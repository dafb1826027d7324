#include "Tovrin/tags/user_tag_archive.h"

namespace tovrin {
namespace {

Json requireArray(const Json& object, const char* key) {
    const Json& value = json::require(object, key);
    if (!value.is_array()) throw json::DecodingError(std::string("\"") + key + "\" is not an array");
    return value;
}

}  // namespace

Json encodeUserTagArchive(const UserTagArchive& archive) {
    return Json{{"schemaVersion", archive.schemaVersion}, {"tags", archive.tags},
                {"sources", archive.sources},             {"assignments", archive.assignments},
                {"aliases", archive.aliases},             {"redirects", archive.redirects}};
}

UserTagArchive decodeUserTagArchive(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a tag archive is not an object");
    UserTagArchive archive;
    archive.schemaVersion = json::requireInt64(object, "schemaVersion");
    archive.tags = requireArray(object, "tags");
    archive.sources = requireArray(object, "sources");
    archive.assignments = requireArray(object, "assignments");
    archive.aliases = requireArray(object, "aliases");
    archive.redirects = requireArray(object, "redirects");
    return archive;
}

UserTagArchive decodeLegacyTagsBackup(std::string_view bytes) { return decodeUserTagArchive(json::parse(bytes)); }

}  // namespace tovrin
