#pragma once
// A tagged file as it was observed when it was tagged: its path, an optional
// locator record that finds it after a move, and the identity evidence that
// recognises it again (volume, file resource identifier, path below the
// volume's root, size and dates). Tags follow this evidence, never the path.
//
//   UserTagSource s = UserTagSource::observe("/media/a.mov", id, true, volumes);  // throws
//   if (stored.hasSameIdentity(s)) ...        // the same file, wherever it is now
//   auto now = stored.matchingObservation("/media/renamed.mov", volumes);
//   auto current = stored.locateCurrent(volumes);   // at its path, else where its locator leads

#include "Tovrin/tags/user_tag_error.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

class VolumeFactsProvider;

struct UserTagSource {
    using Bytes = std::vector<std::uint8_t>;

    // The identity of a source within a tag data set.
    struct IdentityKey {
        struct Persistent {
            Bytes volumeIdentifier;
            Bytes fileResourceIdentifier;
            double createdAt = 0;
            friend bool operator==(const Persistent&, const Persistent&) = default;
        };
        struct Locator {
            Bytes volumeIdentifier;
            std::string volumeRelativePath;
            std::optional<double> createdAt;
            std::int64_t byteCount = 0;
            double modifiedAt = 0;
            friend bool operator==(const Locator&, const Locator&) = default;
        };
        std::variant<Persistent, Locator> value;  // the cases in declaration order
        friend bool operator==(const IdentityKey&, const IdentityKey&) = default;
    };

    Uuid id;
    std::string path;                        // standardised, links resolved
    std::optional<Bytes> bookmark;           // a locator record (FolderLocator)
    std::optional<Bytes> volumeIdentifier;   // see FilesystemResourceIdentityEvidence
    std::optional<Bytes> fileResourceIdentifier;
    std::int64_t byteCount = 0;
    // Seconds since 2001, kept as read so that a record read back compares equal.
    double modifiedAt = 0;
    std::optional<double> createdAt;         // absent where the file system keeps no birth time
    std::optional<std::string> volumeRelativePath;

    // Observes the file at path now: standardised, links resolved, then the
    // size, modification and birth times of the regular file found there and
    // its identity evidence on its volume; with includeBookmark also a locator
    // record. Throws UserTagError invalidSource for a path that is empty, not
    // absolute or holds a NUL, and for a folder or any other non-regular file;
    // std::system_error with errno when the path cannot be resolved or read.
    // Without evidence (no volume identifier can be had) the file is known by
    // its path: pathIdentityVolume() with the whole path, its leading "/"
    // dropped, as the relative path. A locator that cannot be made is left
    // absent. Any thread.
    static UserTagSource observe(const std::string& path, const Uuid& id, bool includeBookmark,
                                 const VolumeFactsProvider& volumes);

    // The volume identifier of a source known by its path alone: "path:",
    // which no volume identifier equals (see VolumeFacts::identifier).
    static const Bytes& pathIdentityVolume();
    // Whether the source is known by its path alone: a move or a rename that
    // Tovrin did not make loses it.
    bool isIdentifiedByPath() const;

    // persistent(volume, resource identifier, creation date) when all three
    // are known; locator(volume, relative path, creation date, size,
    // modification date) without a resource identifier; else nothing.
    std::optional<IdentityKey> identityKey() const;
    // A volume, and either a resource identifier with a creation date, or a
    // relative path that is not empty, not absolute and has no ".." component.
    bool hasUsableIdentity() const;
    // Whether other is the same file by the evidence; id, path and bookmark
    // take no part. Without resource identifiers this source's relative path
    // must be present and not empty.
    bool hasSameIdentity(const UserTagSource& other) const;
    // The file at path observed under this id, when it is this source;
    // carries this source's bookmark. Nothing when observing fails.
    std::optional<UserTagSource> matchingObservation(const std::string& path, const VolumeFactsProvider& volumes) const;
    // Where this stored file is now: the matching observation at its path,
    // else at the path its locator record resolves to (never mounting
    // anything). Nothing when neither is this file; never throws. Any thread.
    std::optional<UserTagSource> locateCurrent(const VolumeFactsProvider& volumes) const;

    struct DirectoryInventory;

    friend bool operator==(const UserTagSource&, const UserTagSource&) = default;
};

// The listing of a set of folders: the files observed in them and the paths
// of their regular files.
//
//   auto inventory = UserTagSource::DirectoryInventory::build({"/media/a"}, list, true, observe, false, stop);
struct UserTagSource::DirectoryInventory {
    // One item of a folder listing.
    struct Entry {
        std::string path;
        bool isRegularFile = false;  // as the folder record (or lstat) says; links are not followed
    };
    // A folder's direct contents; an exception counts as an empty folder.
    using List = std::function<std::vector<Entry>(const std::string& folder)>;
    // The source observed at a listed path; nothing (or an exception) gives no source.
    using Observe = std::function<std::optional<UserTagSource>(const std::string& path)>;

    std::set<std::string> directories;  // the folders asked for, listed or not
    std::vector<UserTagSource> sources;  // folders in ascending order, each in listing order
    std::set<std::string> regularPaths;

    // Lists the folders in ascending order. With includeSources each listed
    // item is observed; with includeRegularPaths every regular file adds its
    // observed path, or without an observation its path standardised with
    // links resolved. Throws CancellationError when stop is requested, and
    // nothing else. Any thread.
    static DirectoryInventory build(const std::set<std::string>& directories, const List& list, bool includeSources,
                                    const Observe& observe, bool includeRegularPaths, const std::stop_token& stop);

    friend bool operator==(const DirectoryInventory&, const DirectoryInventory&) = default;
};

// {"id","path","bookmark","volumeIdentifier","fileResourceIdentifier",
//  "byteCount","modifiedAt","createdAt","volumeRelativePath"}; absent
// optionals are left out, bytes are Base64 text, dates numbers of seconds
// since 2001. A path (or relative path) that is not UTF-8 is also written as
// its bytes under "pathBytes" ("volumeRelativePathBytes"), which readers
// prefer. Decoding requires "id", "path", "byteCount" and "modifiedAt" and
// throws json::DecodingError.
Json encodeUserTagSource(const UserTagSource& source);
UserTagSource decodeUserTagSource(const Json& object);

namespace detail {
// A file-name member as the tag records write it: the text, and its Base64
// bytes under "<key>Bytes" as well when it is not UTF-8; reading prefers
// the bytes. Throws json::DecodingError.
void setFileNameText(Json& object, const char* key, const std::string& text);
std::optional<std::string> optionalFileNameText(const Json& object, const char* key);
std::string requireFileNameText(const Json& object, const char* key);
}  // namespace detail

}  // namespace tovrin

template <>
struct std::hash<tovrin::UserTagSource::IdentityKey> {
    std::size_t operator()(const tovrin::UserTagSource::IdentityKey& key) const noexcept;
};
