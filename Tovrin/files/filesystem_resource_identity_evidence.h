#pragma once
// Identity evidence of a file or folder: which volume holds it, which object
// it is on that volume, and where it lies below the volume's root. The
// library's monitored folders and the tag sources both recognise a moved item
// by it.
//
//   auto evidence = FilesystemResourceIdentityEvidence::forURL("/media/disk/a.mov", volumes);
//   // evidence->volumeRelativePath == "a.mov"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class VolumeFactsProvider;

// The volume's identifier as bytes (its UUID text in lower case, else its
// fallback identifier, see VolumeFacts::identifier), the file resource identifier
// (see FileStatus::fileResourceIdentifier) where the volume keeps inode
// numbers, and the path below the volume's root without a leading "/" (""
// for the root itself). An absent value equals only an absent value.
struct FilesystemResourceIdentityEvidence {
    std::vector<std::uint8_t> volumeIdentifier;
    std::optional<std::vector<std::uint8_t>> fileResourceIdentifier;
    std::optional<std::string> volumeRelativePath;

    // The evidence of a file or folder (standardised, links resolved; the
    // final item itself is read with lstat). Nothing when the path cannot be
    // read or its volume has no identifier. The file resource identifier is the
    // inode's 8 bytes followed by the birth time's 8 when the filesystem
    // reports one, left out on volumes that make inode numbers up at mount.
    // Never throws; any thread.
    static std::optional<FilesystemResourceIdentityEvidence> forURL(const std::filesystem::path& path,
                                                                   const VolumeFactsProvider& volumes);
    friend bool operator==(const FilesystemResourceIdentityEvidence&,
                           const FilesystemResourceIdentityEvidence&) = default;
};

// The item's path below the volume root without a leading "/" ("" for the
// root itself), or nothing without a root or when the item is not under it.
std::optional<std::string> relativePathBelowVolumeRoot(std::string_view itemPath,
                                                       const std::optional<std::string>& volumeRootPath);

}  // namespace tovrin
