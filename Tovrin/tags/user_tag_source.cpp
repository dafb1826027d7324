/*
 * Builds the evidence that recognises a tagged file, compares it, and converts it to JSON and to a
 * hash. observe gathers everything from the file system in one pass; matchingObservation repeats
 * that for a candidate path and keeps the result only if hasSameIdentity agrees, and locateCurrent
 * tries the stored path before the locator. Identity has two forms, one resting on a file resource
 * identifier and one on the relative path with size and dates, and the key, the comparison and the
 * hash all keep them apart.
 */
#include "Tovrin/tags/user_tag_source.h"

#include "Tovrin/files/detail/hash_combine.h"
#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/volumes/file_status.h"
#include "Tovrin/volumes/folder_locator.h"
#include "Tovrin/volumes/media_locator.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>

namespace tovrin {
namespace {

using Bytes = UserTagSource::Bytes;

// Dates are later compared with ==, so both sides must come through the same conversion. A double
// near 8e8 seconds has steps of about 0.12 microseconds, so times closer together than that can
// come out equal.
double secondsSince2001OfNs(std::int64_t ns) {
    return json::secondsSince2001(SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::nanoseconds(ns))));
}

std::string resolvedPath(const std::string& path) {
    auto resolved = realPath(path);
    if (!resolved) throw std::system_error(errno, std::generic_category(), path);
    return *resolved;
}

// Compares whole components: "a/../b" is refused at its second component, while "a..b/c" passes.
// Without a further slash, substr takes the rest and the loop ends; a trailing slash leaves rest
// empty, which ends it too.
bool usableRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        if (rest.substr(0, slash) == "..") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

void setBytes(Json& object, const char* key, const std::optional<Bytes>& bytes) {
    if (bytes) object[key] = json::encodeBase64(*bytes);
}

}  // namespace

namespace detail {

// The plain key is written even for text that is not UTF-8, because optionalFileNameText insists
// on it whenever the bytes are present.
void setFileNameText(Json& object, const char* key, const std::string& text) {
    object[key] = text;
    if (!json::isValidUtf8(text)) object[std::string(key) + "Bytes"] = json::encodeBase64(Bytes(text.begin(), text.end()));
}

std::optional<std::string> optionalFileNameText(const Json& object, const char* key) {
    const std::string bytesKey = std::string(key) + "Bytes";
    if (const auto bytes = json::optionalBytes(object, bytesKey.c_str())) {
        // Called only for its exception: the bytes supply the result, but a record that has them
        // without a text member is still malformed.
        json::requireString(object, key);
        return std::string(bytes->begin(), bytes->end());
    }
    return json::optionalString(object, key);
}

std::string requireFileNameText(const Json& object, const char* key) {
    if (auto text = optionalFileNameText(object, key)) return std::move(*text);
    return json::requireString(object, key);  // throws: missing or null
}

}  // namespace detail

UserTagSource UserTagSource::observe(const std::string& path, const Uuid& id, bool includeBookmark,
                                     const VolumeFactsProvider& volumes) {
    // A NUL has to be refused here because system calls stop reading a path there: "/a", NUL, "b"
    // would silently observe "/a".
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        throw UserTagError(UserTagError::Kind::invalidSource, "not an absolute file path");
    // Links are resolved before the status is read, so a link to a regular file is accepted and
    // recorded under its target's path. The later steps all use this one resolved path.
    const std::string resolved = resolvedPath(standardizedPath(path));
    const auto status = fileStatusOf(resolved);
    if (!status) throw std::system_error(errno, std::generic_category(), resolved);
    if (!status->isRegularFile()) throw UserTagError(UserTagError::Kind::invalidSource, "not a regular file");

    UserTagSource source;
    source.id = id;
    source.path = resolved;
    source.byteCount = status->size;
    source.modifiedAt = secondsSince2001OfNs(status->modifiedNs);
    // createdAt stays absent without a birth time. With a resource identifier, that leaves the
    // source without an identity key.
    if (status->birthNs) source.createdAt = secondsSince2001OfNs(*status->birthNs);
    if (const auto evidence = FilesystemResourceIdentityEvidence::forURL(resolved, volumes)) {
        source.volumeIdentifier = evidence->volumeIdentifier;
        source.fileResourceIdentifier = evidence->fileResourceIdentifier;
        source.volumeRelativePath = evidence->volumeRelativePath;
    } else {
        // Still taggable: the path, with the size and dates, tells this file
        // from one that takes its place later.
        source.volumeIdentifier = pathIdentityVolume();
        // Dropping the slash makes "/media/a.mov" into "media/a.mov", a form usableRelativePath
        // accepts; with the slash, hasUsableIdentity would be false.
        source.volumeRelativePath = resolved.substr(1);
    }
    if (includeBookmark) source.bookmark = makeFolderLocator(resolved);
    return source;
}

// The function-local static is initialised once, even with concurrent callers, and the returned
// reference stays valid until the program's static objects are destroyed.
const UserTagSource::Bytes& UserTagSource::pathIdentityVolume() {
    static const Bytes marker = {'p', 'a', 't', 'h', ':'};
    return marker;
}

// An absent volume identifier compares unequal to the marker, so a source without any volume gives
// false here.
bool UserTagSource::isIdentifiedByPath() const { return volumeIdentifier == pathIdentityVolume(); }

std::optional<UserTagSource::IdentityKey> UserTagSource::identityKey() const {
    if (!volumeIdentifier) return std::nullopt;
    if (fileResourceIdentifier) {
        // There is no falling back to a Locator key: a source with a resource identifier but no
        // creation date has no key, even if its relative path is known.
        if (!createdAt) return std::nullopt;
        return IdentityKey{IdentityKey::Persistent{*volumeIdentifier, *fileResourceIdentifier, *createdAt}};
    }
    if (!volumeRelativePath) return std::nullopt;
    return IdentityKey{IdentityKey::Locator{*volumeIdentifier, *volumeRelativePath, createdAt, byteCount, modifiedAt}};
}

// Stricter than identityKey for the path form: a relative path such as "../a.mov" still yields a
// key but is not usable here.
bool UserTagSource::hasUsableIdentity() const {
    if (!volumeIdentifier) return false;
    if (fileResourceIdentifier) return createdAt.has_value();
    return volumeRelativePath && usableRelativePath(*volumeRelativePath);
}

bool UserTagSource::hasSameIdentity(const UserTagSource& other) const {
    if (!volumeIdentifier || !other.volumeIdentifier || *volumeIdentifier != *other.volumeIdentifier) return false;
    // With identifiers on both sides, size, modification date and relative path are ignored, so a
    // file that was edited or moved within its volume still matches. Two missing creation dates do
    // not count as equal here.
    if (fileResourceIdentifier && other.fileResourceIdentifier)
        return *fileResourceIdentifier == *other.fileResourceIdentifier && createdAt && other.createdAt &&
               *createdAt == *other.createdAt;
    // Evidence of the two forms never matches, even when the paths and dates agree.
    if (fileResourceIdentifier || other.fileResourceIdentifier) return false;
    // Without identifiers every remaining fact must agree, so editing the file ends the match.
    // Unlike above, creation dates missing on both sides compare equal.
    return volumeRelativePath && !volumeRelativePath->empty() && other.volumeRelativePath &&
           *other.volumeRelativePath == *volumeRelativePath && createdAt == other.createdAt &&
           byteCount == other.byteCount && modifiedAt == other.modifiedAt;
}

std::optional<UserTagSource> UserTagSource::matchingObservation(const std::string& path,
                                                                const VolumeFactsProvider& volumes) const {
    std::optional<UserTagSource> observed;
    try {
        // No new locator is made, since the stored one is copied over after the match. Passing
        // this source's id lets the result stand in for the stored record.
        observed = observe(path, id, false, volumes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!hasSameIdentity(*observed)) return std::nullopt;
    observed->bookmark = bookmark;
    return observed;
}

// The locator is only a hint: the path it yields goes through the same identity check, so a
// different file found there is rejected.
std::optional<UserTagSource> UserTagSource::locateCurrent(const VolumeFactsProvider& volumes) const {
    if (auto here = matchingObservation(path, volumes)) return here;
    if (!bookmark) return std::nullopt;
    // A stale record resolves to the recorded path, which was just tried.
    const auto resolved = resolveMediaLocator(*bookmark);
    if (!resolved || *resolved == path) return std::nullopt;
    return matchingObservation(*resolved, volumes);
}

Json encodeUserTagSource(const UserTagSource& source) {
    Json object = Json::object();
    object["id"] = source.id.string();
    detail::setFileNameText(object, "path", source.path);
    setBytes(object, "bookmark", source.bookmark);
    setBytes(object, "volumeIdentifier", source.volumeIdentifier);
    setBytes(object, "fileResourceIdentifier", source.fileResourceIdentifier);
    object["byteCount"] = source.byteCount;
    object["modifiedAt"] = source.modifiedAt;
    json::setOptional(object, "createdAt", source.createdAt);
    if (source.volumeRelativePath) detail::setFileNameText(object, "volumeRelativePath", *source.volumeRelativePath);
    return object;
}

// Checks the presence and type of members, not whether the evidence is enough to identify a file;
// hasUsableIdentity answers that. Dates are kept as the numbers read, because identity compares
// them exactly.
UserTagSource decodeUserTagSource(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("a tag source is not an object");
    UserTagSource source;
    const auto id = Uuid::parse(json::requireString(object, "id"));
    if (!id) throw json::DecodingError("a tag source's \"id\" is not a UUID");
    source.id = *id;
    source.path = detail::requireFileNameText(object, "path");
    source.bookmark = json::optionalBytes(object, "bookmark");
    source.volumeIdentifier = json::optionalBytes(object, "volumeIdentifier");
    source.fileResourceIdentifier = json::optionalBytes(object, "fileResourceIdentifier");
    source.byteCount = json::requireInt64(object, "byteCount");
    source.modifiedAt = json::requireNumber(object, "modifiedAt");
    source.createdAt = json::optionalNumber(object, "createdAt");
    source.volumeRelativePath = detail::optionalFileNameText(object, "volumeRelativePath");
    return source;
}

}  // namespace tovrin

std::size_t std::hash<tovrin::UserTagSource::IdentityKey>::operator()(
    const tovrin::UserTagSource::IdentityKey& key) const noexcept {
    using tovrin::detail::hashCombine;
    // Bytes hash as text of the same bytes; -0 as 0, as equality has it.
    const auto bytes = [](const tovrin::UserTagSource::Bytes& b) {
        // The view borrows the key's own storage, which outlives the call, so no bytes are copied.
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    const auto date = [](double d) { return d == 0 ? 0.0 : d; };
    std::size_t seed = 0;
    // The case index goes in first, 0 for Persistent and 1 for Locator, so the two forms start
    // from different input.
    hashCombine(seed, key.value.index());
    if (const auto* p = std::get_if<tovrin::UserTagSource::IdentityKey::Persistent>(&key.value)) {
        hashCombine(seed, bytes(p->volumeIdentifier));
        hashCombine(seed, bytes(p->fileResourceIdentifier));
        hashCombine(seed, date(p->createdAt));
    } else {
        const auto& l = std::get<tovrin::UserTagSource::IdentityKey::Locator>(key.value);
        hashCombine(seed, bytes(l.volumeIdentifier));
        hashCombine(seed, std::string_view(l.volumeRelativePath));
        // Feeding the presence flag separates an absent date, which adds 0 alone, from a date of
        // 0, which adds 1 and then 0.0.
        hashCombine(seed, l.createdAt ? 1 : 0);
        if (l.createdAt) hashCombine(seed, date(*l.createdAt));
        hashCombine(seed, l.byteCount);
        hashCombine(seed, date(l.modifiedAt));
    }
    return seed;
}
