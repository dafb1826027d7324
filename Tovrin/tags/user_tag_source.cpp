#include "Tovrin/tags/user_tag_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

namespace tovrin {
namespace {

const char* describe(UserTagError::Kind kind) {
    switch (kind) {
    case UserTagError::Kind::invalidSource:
        return "The tagged file could not be examined.";
    case UserTagError::Kind::staleChange:
        return "A tagged file changed while its tags were being updated.";
    }
    return "The tags could not be updated.";
}

double fromTimespec(std::int64_t seconds, std::uint32_t nanoseconds) {
    return double(seconds - json::kUnixToReferenceSeconds) + double(nanoseconds) / 1e9;
}

double requireDate(const Json& object, const char* key) {
    const Json& value = json::require(object, key);
    json::decodeDate2001(value);  // finite and in range
    return value.get<double>();
}

std::optional<double> optionalDate(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return requireDate(object, key);
}

}  // namespace

UserTagError::UserTagError(Kind kind, const std::string& detail)
    : std::runtime_error(detail.empty() ? std::string(describe(kind)) : std::string(describe(kind)) + " " + detail),
      m_kind(kind) {}

UserTagSource UserTagSource::observe(const Uuid& id, const std::string& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        throw UserTagError(UserTagError::Kind::invalidSource, path + ": " + std::strerror(errno));
    if (S_ISDIR(info.stx_mode))
        throw UserTagError(UserTagError::Kind::invalidSource, path + " is a folder.");
    UserTagSource source;
    source.id = id;
    source.path = path;
    source.byteCount = std::int64_t(info.stx_size);
    source.modifiedAt = fromTimespec(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    source.changeTime = fromTimespec(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
    if (info.stx_mask & STATX_BTIME) source.creationDate = fromTimespec(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
    // The device number names the volume while it stays mounted.
    source.volumeIdentifier = std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor);
    source.fileResourceIdentifier = info.stx_ino;
    return source;
}

bool UserTagSource::hasSameIdentity(const UserTagSource& a, const UserTagSource& b) {
    if (!a.volumeIdentifier || a.volumeIdentifier != b.volumeIdentifier) return false;
    if (a.fileResourceIdentifier && b.fileResourceIdentifier)
        return *a.fileResourceIdentifier == *b.fileResourceIdentifier && a.creationDate == b.creationDate;
    if (a.fileResourceIdentifier || b.fileResourceIdentifier) return false;
    return a.path == b.path && a.changeTime && a.changeTime == b.changeTime && a.byteCount == b.byteCount &&
           a.modifiedAt == b.modifiedAt;
}

Json encodeUserTagSource(const UserTagSource& source) {
    Json object = {{"id", source.id.string()},
                   {"path", source.path},
                   {"byteCount", source.byteCount},
                   {"modifiedAt", source.modifiedAt}};
    json::setOptional(object, "volumeIdentifier", source.volumeIdentifier);
    json::setOptional(object, "fileResourceIdentifier", source.fileResourceIdentifier);
    json::setOptional(object, "creationDate", source.creationDate);
    json::setOptional(object, "changeTime", source.changeTime);
    return object;
}

UserTagSource decodeUserTagSource(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a tag source is not an object");
    UserTagSource source;
    const auto id = Uuid::parse(json::requireString(object, "id"));
    if (!id) throw json::DecodingError("a tag source's \"id\" is not a UUID");
    source.id = *id;
    source.path = json::requireString(object, "path");
    source.byteCount = json::requireInt64(object, "byteCount");
    source.modifiedAt = requireDate(object, "modifiedAt");
    source.volumeIdentifier = json::optionalString(object, "volumeIdentifier");
    if (const auto value = json::optionalInt64(object, "fileResourceIdentifier"))
        source.fileResourceIdentifier = std::uint64_t(*value);
    source.creationDate = optionalDate(object, "creationDate");
    source.changeTime = optionalDate(object, "changeTime");
    return source;
}

}  // namespace tovrin
