/*
 * Decides whether a picture named in a Markdown document may be displayed, and opens or reads such
 * a picture within a size limit. The decision resolves the document's folder to a path free of
 * symbolic links, joins the picture's relative path to it, and walks the result one component at a
 * time, holding each step to the folder's mount point. File facts come through a FileSystem
 * interface, so the same rules run over the system's implementation or another one. Opening and
 * reading check the file type, device and size again on the open descriptor, since the disk can
 * change after a decision.
 */
#include "Tovrin/documentrendering/markdown_image_policy.h"

#include "Tovrin/files/document_kind.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace tovrin {
namespace {

// Compares whole components: "/media/a" is below "/media", but "/mediafiles" is not, because the
// character after the root must be a slash. The root "/" needs its own case, as it already ends in
// the slash that the general test looks for one place later.
bool isBelowOrAt(std::string_view path, std::string_view root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.substr(0, root.size()) == root &&
                            path[root.size()] == '/');
}

// Changes only the bytes A to Z, so the result does not depend on the locale and the bytes of
// multi-byte characters stay as they are.
std::string lowerAscii(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The text after the last "." of the last component, when that dot does not begin it.
std::string pathExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".png" gives an empty result, while
    // "photo.PNG" gives "png".
    if (dot == std::string_view::npos || dot == 0) return {};
    return lowerAscii(std::string(name.substr(dot + 1)));
}

// Judges by the name alone; the file's content is not looked at.
bool isStillImage(std::string_view path) {
    const auto extension = pathExtension(path);
    return !extension.empty() && mediaKindImageExtensions().count(extension) > 0;
}

// The walk of canonicalPath; check, when given, must pass every path before its facts are read.
std::optional<std::string> walk(const std::string& path, const MarkdownImagePolicy::FileSystem& fileSystem,
                                const std::function<bool(const std::string&)>& check) {
    // Components still to be visited; `current` is the part already resolved, which contains no
    // links. "." and ".." are folded away before the walk starts.
    std::vector<std::string> pending = MarkdownImagePolicy::pathComponents(path);
    int links = 0;
    std::string current;
    for (std::size_t next = 0; next < pending.size();) {
        const std::string parent = current;
        current += "/" + pending[next];
        // The check runs before the facts are read, so a refused path is never touched on disk,
        // not even to see whether it exists.
        if (check && !check(current)) return std::nullopt;
        const auto facts = fileSystem.facts(current);
        if (!facts) return std::nullopt;
        if (facts->kind != MarkdownImagePolicy::FileKind::symbolicLink) {
            ++next;
            continue;
        }
        // The count carries over when the walk restarts below, which is what ends a cycle of
        // links.
        if (++links > MarkdownImagePolicy::kMaxSymbolicLinks) return std::nullopt;
        const auto destination = fileSystem.linkDestination(current);
        if (!destination) return std::nullopt;
        // A relative destination counts from the folder holding the link. With a link "/a/b" to
        // "../c" and "d" still pending, the rebuilt path is "/a/../c/d", which folds to "/c/d".
        std::string rebuilt = destination->starts_with('/') ? *destination : parent + "/" + *destination;
        for (std::size_t rest = next + 1; rest < pending.size(); ++rest) rebuilt += "/" + pending[rest];
        pending = MarkdownImagePolicy::pathComponents(rebuilt);
        // Starting over from the root makes every component of the new path pass the check,
        // including those a link has just brought in.
        current.clear();
        next = 0;
    }
    // Reached with an empty `current` only when the path had no components, which means the root
    // itself; the check is not called in that case.
    return current.empty() ? std::string("/") : current;
}

// Network and user-space file systems, by statfs f_type (linux/magic.h).
constexpr std::array<long, 9> kNetworkFileSystems = {
    0x6969,               // NFS
    0x517B,               // SMB
    static_cast<long>(0xFF534D42),  // CIFS
    static_cast<long>(0xFE534D42),  // SMB2
    0x5346414F,           // AFS
    0x6B414653,           // kAFS
    0x73757245,           // Coda
    0x01021997,           // 9P
    0x65735546,           // FUSE
};

// Undoes the octal escapes (\040 and the like) of a mountinfo field.
std::string unescapeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash, otherwise it is copied as it stands. For
        // "\040" the sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

class SystemFileSystem final : public MarkdownImagePolicy::FileSystem {
public:
    std::optional<MarkdownImagePolicy::FileFacts> facts(const std::string& path) const override {
        struct stat status {};
        // lstat describes a link itself rather than its target, which lets the walk see links and
        // resolve them one by one.
        if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
        MarkdownImagePolicy::FileFacts facts;
        facts.device = std::uint64_t(status.st_dev);
        if (S_ISREG(status.st_mode)) facts.kind = MarkdownImagePolicy::FileKind::regular;
        else if (S_ISDIR(status.st_mode)) facts.kind = MarkdownImagePolicy::FileKind::directory;
        else if (S_ISLNK(status.st_mode)) facts.kind = MarkdownImagePolicy::FileKind::symbolicLink;
        // statfs follows links, so it is asked only about files and folders; for other kinds
        // `isLocal` keeps its default. A failed statfs counts as not local.
        if (facts.kind == MarkdownImagePolicy::FileKind::regular ||
            facts.kind == MarkdownImagePolicy::FileKind::directory) {
            struct statfs volume {};
            facts.isLocal = ::statfs(path.c_str(), &volume) == 0 &&
                            std::find(kNetworkFileSystems.begin(), kNetworkFileSystems.end(), long(volume.f_type)) ==
                                kNetworkFileSystems.end();
        }
        return facts;
    }

    std::optional<std::string> linkDestination(const std::string& path) const override {
        std::string buffer(4096, '\0');
        const auto length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        // readlink cuts a long destination short without reporting it, so a completely filled
        // buffer is treated as a failure. It also adds no terminator, hence the resize to the
        // returned length.
        if (length < 0 || std::size_t(length) >= buffer.size()) return std::nullopt;
        buffer.resize(std::size_t(length));
        return buffer;
    }

    // The longest mount point at or above path; of equal ones the last mounted.
    std::optional<std::string> mountPoint(const std::string& path) const override {
        // Only the success of this call matters: a path that cannot be queried gets no mount
        // point.
        struct statfs volume {};
        if (::statfs(path.c_str(), &volume) != 0) return std::nullopt;
        std::ifstream table("/proc/self/mountinfo");
        std::optional<std::string> best;
        for (std::string line; std::getline(table, line);) {
            // id parent major:minor root mount-point ...
            std::size_t start = 0;
            // These are views into `line` and hold only for this pass of the loop; the mount point
            // is copied out when it is unescaped.
            std::string_view fields[5];
            int count = 0;
            for (; count < 5 && start <= line.size(); ++count) {
                const auto space = line.find(' ', start);
                fields[count] = std::string_view(line).substr(start, space == std::string::npos ? std::string::npos
                                                                                                 : space - start);
                if (space == std::string::npos) { ++count; break; }
                start = space + 1;
            }
            if (count < 5) continue;
            const auto point = unescapeMountField(fields[4]);
            if (!isBelowOrAt(path, point)) continue;
            // For "/home/a/b", a mount at "/home" beats one at "/". The comparison includes
            // equality so that a later mount on the same point, which hides the earlier one, wins.
            if (!best || point.size() >= best->size()) best = point;
        }
        return best;
    }
};

}  // namespace

QUrl MarkdownImagePolicy::Decision::url() const {
    if (!display) return {};
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    // Encoding every special byte keeps "#", "?" and "%" in a file name from being read as URL
    // syntax: "a#b.png" becomes "a%23b.png". Slashes stay, as they separate the components.
    url.setPath(QString::fromUtf8(QByteArray::fromStdString(path).toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

const MarkdownImagePolicy::FileSystem& MarkdownImagePolicy::systemFileSystem() {
    static const SystemFileSystem fileSystem;
    return fileSystem;
}

// Works on the text only, without consulting the disk: "/a//./b/../c" gives "a" and "c". A ".."
// with nothing left to remove is dropped, so the result cannot climb above the root.
std::vector<std::string> MarkdownImagePolicy::pathComponents(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!piece.empty() && piece != ".") {
            components.emplace_back(piece);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return components;
}

// The result is always absolute, even when the components came from a relative path.
std::string MarkdownImagePolicy::joinedPath(const std::vector<std::string>& components) {
    if (components.empty()) return "/";
    std::string path;
    for (const auto& component : components) path += "/" + component;
    return path;
}

bool MarkdownImagePolicy::passesVolumeCheck(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/") {
        // Roots of the start-up volume that lead to other volumes or to no files at all.
        static constexpr std::array<std::string_view, 7> kOffVolume = {"/proc", "/sys", "/dev", "/run",
                                                                        "/media", "/mnt", "/net"};
        return std::none_of(kOffVolume.begin(), kOffVolume.end(),
                            [&](std::string_view root) { return isBelowOrAt(path, root); });
    }
    // Folders above the mount point must pass too, since a walk starts at the root. With a mount
    // at "/home/data", "/home" and "/home/data/x" pass but "/home/other" does not.
    return path == "/" || isBelowOrAt(path, mountPoint) || isBelowOrAt(mountPoint, path);
}

std::optional<std::string> MarkdownImagePolicy::canonicalPath(const std::string& path, const FileSystem& fileSystem) {
    return walk(path, fileSystem, {});
}

std::optional<std::string> MarkdownImagePolicy::confinedPath(const std::string& path, const std::string& mountPoint,
                                                             const FileSystem& fileSystem) {
    return walk(path, fileSystem, [&](const std::string& step) { return passesVolumeCheck(step, mountPoint); });
}

MarkdownImagePolicy::Decision MarkdownImagePolicy::decide(const QUrl& image, const std::string& documentPath,
                                                          const FileSystem& fileSystem) {
    // The path as bytes, so that a name that is not UTF-8 survives.
    const std::string imagePath =
        QByteArray::fromPercentEncoding(image.path(QUrl::FullyEncoded).toUtf8()).toStdString();
    // Tested after percent-decoding, so a slash written as "%2F" at the front is refused like a
    // plain one. Only a relative path without scheme or host goes on.
    if (!image.scheme().isEmpty() || !image.host().isEmpty() || image.authority().size() > 0 || imagePath.empty() ||
        imagePath.front() == '/')
        return Decision::link(std::string(kNotBeside));
    if (!isStillImage(imagePath)) return Decision::link(std::string(kFormat));

    auto folderComponents = pathComponents(documentPath);
    // Drops the document's own name: "/notes/a.md" leaves "/notes". Links among the folders are
    // resolved, but the document itself is not looked up.
    if (!folderComponents.empty()) folderComponents.pop_back();
    const auto folder = canonicalPath(joinedPath(folderComponents), fileSystem);
    const auto folderFacts = folder ? fileSystem.facts(*folder) : std::nullopt;
    const auto mount = folder ? fileSystem.mountPoint(*folder) : std::nullopt;
    if (!folder || !folderFacts || !mount) return Decision::link(std::string(kFolderUnchecked));

    const auto candidate = joinedPath(pathComponents(*folder + "/" + imagePath));
    // Folding ".." may have led out of the folder, so the joined path is tested as a whole before
    // the walk looks at any part of it.
    if (!passesVolumeCheck(candidate, *mount)) return Decision::link(std::string(kOutside));
    const auto resolved = confinedPath(candidate, *mount, fileSystem);
    // The extension is tested again on the resolved path, because a link called "photo.png" may
    // lead to a file of another type.
    const auto facts = resolved && isStillImage(*resolved) ? fileSystem.facts(*resolved) : std::nullopt;
    if (!facts) return Decision::link(std::string(kOutside));
    if (facts->kind != FileKind::regular) return Decision::link(std::string(kNotRegular));
    // Catches what paths alone do not show, such as another volume mounted below the folder.
    if (facts->device != folderFacts->device) return Decision::link(std::string(kOtherVolume));
    if (!facts->isLocal) return Decision::link(std::string(kNetwork));
    if (facts->isDataless) return Decision::link(std::string(kNotDownloaded));
    return Decision::shown(*resolved);
}

// Returns a descriptor that the caller must close, or -1. O_NOFOLLOW refuses a link as the last
// component, and O_NONBLOCK keeps the open from waiting on a pipe that has no writer. A file of
// exactly `maxBytes` is accepted.
int MarkdownImagePolicy::openAllowedPicture(const std::string& path, std::uint64_t device, std::int64_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status {};
    // fstat asks about the file actually opened, so replacing the path afterwards cannot alter the
    // answer.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && std::uint64_t(status.st_dev) == device &&
        status.st_size <= maxBytes)
        return fd;
    ::close(fd);
    return -1;
}

std::optional<QByteArray> MarkdownImagePolicy::readAllowedPicture(const std::string& path, std::uint64_t device,
                                                                  std::int64_t maxBytes) {
    const int fd = openAllowedPicture(path, device, maxBytes);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &status) == 0) {
        // Never more than the limit, even if the file grows while it is read.
        QByteArray read(qsizetype(std::min<std::int64_t>(status.st_size, maxBytes)), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < read.size()) {
            const auto n = ::read(fd, read.data() + done, std::size_t(read.size() - done));
            // A read interrupted by a signal is repeated; the end of the file ends the loop.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        // The buffer was allocated uninitialized, so the part no read has filled must be cut off,
        // as when the file shrank in the meantime.
        read.truncate(done);
        bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

}  // namespace tovrin
