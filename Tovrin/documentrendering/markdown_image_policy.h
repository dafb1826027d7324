#pragma once
// Which pictures a Markdown document may show: only regular still-image
// files beside it on its own local volume. Everything else stays a link,
// with a reason. Reads file-system metadata only (lstat, readlink, statfs,
// the mount table), never file contents.
//
//   const auto decision = MarkdownImagePolicy::decide(QUrl("pics/a.png"), "/home/me/notes/read.md");
//   if (decision.isDisplay()) embed(decision.path);  // absolute, free of symbolic links
//   else keepLink(decision.reason);
//
// Any thread; keeps no state.

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class MarkdownImagePolicy {
public:
    // At most this many symbolic links are followed while resolving one path.
    static constexpr int kMaxSymbolicLinks = 32;

    struct Decision {
        bool display = false;
        std::string path;    // when display: the canonical path of the picture
        std::string reason;  // when a link: why
        bool isDisplay() const { return display; }
        QUrl url() const;  // the file URL of path; empty for a link
        static Decision shown(std::string path) { return {true, std::move(path), {}}; }
        static Decision link(std::string reason) { return {false, {}, std::move(reason)}; }
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    enum class FileKind { regular, directory, symbolicLink, other };
    struct FileFacts {
        FileKind kind = FileKind::other;
        std::uint64_t device = 0;  // st_dev, all 64 bits
        bool isLocal = true;       // false on a network file system or when statfs fails
        bool isDataless = false;   // contents not on the device (no such files on Linux)
    };

    // The probes through which the policy sees the file system; tests give
    // fakes. Every path is absolute; no probe follows a final symbolic link.
    class FileSystem {
    public:
        virtual ~FileSystem() = default;
        virtual std::optional<FileFacts> facts(const std::string& path) const = 0;
        virtual std::optional<std::string> linkDestination(const std::string& path) const = 0;
        // The mount point of the volume holding path; nothing when it cannot be found.
        virtual std::optional<std::string> mountPoint(const std::string& path) const = 0;
    };
    // lstat and readlink; local unless statfs names a network file system
    // (NFS, SMB/CIFS, SMB2, AFS, Coda, 9P, FUSE); mount points from /proc/self/mountinfo.
    static const FileSystem& systemFileSystem();

    // The reasons, exactly as shown.
    static constexpr std::string_view kNotBeside = "Only images stored beside the document are shown.";
    static constexpr std::string_view kFormat = "This image format is not shown in documents.";
    static constexpr std::string_view kFolderUnchecked = "The document\u2019s folder could not be checked.";
    static constexpr std::string_view kOutside = "The image is missing or outside the document\u2019s volume.";
    static constexpr std::string_view kNotRegular = "The image is not a regular file.";
    static constexpr std::string_view kOtherVolume = "The image is on another volume.";
    static constexpr std::string_view kNetwork = "The image is on a network volume.";
    static constexpr std::string_view kNotDownloaded = "The image has not been downloaded.";

    // image is the reference as written in the document; documentPath is absolute.
    static Decision decide(const QUrl& image, const std::string& documentPath,
                           const FileSystem& fileSystem = systemFileSystem());

    // The components of path: empty pieces and "." dropped, ".." taking off
    // the last one (nothing above the root).
    static std::vector<std::string> pathComponents(std::string_view path);
    static std::string joinedPath(const std::vector<std::string>& components);  // "/" for none

    // path with every symbolic link resolved; nothing when a component is
    // missing, a link cannot be read or more than 32 links are met.
    static std::optional<std::string> canonicalPath(const std::string& path, const FileSystem& fileSystem);
    // The same walk, where every path on the way (links' destinations included)
    // must stay on the volume mounted at mountPoint.
    static std::optional<std::string> confinedPath(const std::string& path, const std::string& mountPoint,
                                                   const FileSystem& fileSystem);
    // Whether a path lies on the volume mounted at mountPoint (or on the way down to it).
    static bool passesVolumeCheck(const std::string& path, const std::string& mountPoint);

    // The largest picture file read for a document.
    static constexpr std::int64_t kMaxPictureBytes = 52'428'800;
    // The bytes of a picture the policy allowed, read again through its own
    // descriptor: opened without following a link and without blocking on a
    // FIFO, and read only while it is still a regular file on device (the
    // document's) within maxBytes. Nothing otherwise, so a file swapped after
    // the decision is never read.
    static std::optional<QByteArray> readAllowedPicture(const std::string& path, std::uint64_t device,
                                                        std::int64_t maxBytes = kMaxPictureBytes);
    // The same check, giving the open descriptor (the caller closes it), or -1.
    static int openAllowedPicture(const std::string& path, std::uint64_t device,
                                  std::int64_t maxBytes = kMaxPictureBytes);
};

}  // namespace tovrin
