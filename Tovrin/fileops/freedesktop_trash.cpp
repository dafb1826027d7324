/*
 * Moves an item into a freedesktop.org Trash by renaming it, never by copying, so the Trash must
 * lie on the item's own mount. moveToFreedesktopTrash tries the home Trash first and then one at
 * the top of the item's mount, writes the info record that reserves a name, and finally renames
 * the item. Home folders, user id, mount lookup and clock all come from a TrashEnvironment;
 * current() fills one from the running process. Failures surface as FileTrashError, carrying an
 * errno value where a system call was the cause.
 */
#include "Tovrin/fileops/freedesktop_trash.h"

#include "Tovrin/fileops/detail/file_system_facts.h"
#include "Tovrin/fileops/detail/path_names.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <linux/fs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace tovrin {
namespace {

// Bounds the search for a free name: for "clip.mov" the last try is "clip 10000.mov".
constexpr int kMaximumNames = 10000;

// Never returns, so code after a failed check may rely on what was checked. An errorNumber of 0
// means no system error lies behind the refusal.
[[noreturn]] void refuse(const std::string& reason, int errorNumber = 0) {
    throw FileTrashError("The item could not be moved to the Trash: " + reason + ".", errorNumber);
}

std::string inQuotes(const std::string& text) { return "\u201c" + text + "\u201d"; }

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". The root is its own parent, which
// the upward walks use to stop.
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// "/a/./b//c/" as "/a/b/c"; ".." is kept (it may cross a link).
std::string absoluteItemPath(const std::string& path) {
    std::string full = path;
    if (!path.starts_with('/')) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) refuse("the current folder cannot be read");
        full = join(cwd, path);
    }
    // Rebuilding from parts also drops a trailing slash. That matters to lstat, which for "link/"
    // would look at the link's target instead of the link.
    std::string clean;
    std::size_t i = 0;
    while (i < full.size()) {
        while (i < full.size() && full[i] == '/') ++i;
        const auto end = full.find('/', i);
        const std::string part = full.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? full.size() : end;
        if (part.empty() || part == ".") continue;
        clean += "/" + part;
    }
    // Input made only of slashes and dots, such as "/./", leaves nothing and means the root.
    return clean.empty() ? "/" : clean;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes path and any missing parents with mode 0700; fails unless a folder
// (a link to one is fine) is there at the end.
bool makeFolders(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    if (errno != ENOENT) return false;
    const std::string parent = parentOf(path);
    // Parents are made first; comparing with the path itself ends the recursion at "/" or ".".
    if (parent != path && !makeFolders(parent)) return false;
    // EEXIST is accepted because another process may have made the folder since the stat above.
    // The final check then rejects a plain file or a dangling link of that name.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isDirectory(path);
}

// A folder of this user that is no link, made 0700 when missing.
bool ownPrivateFolder(const std::string& path, uid_t uid) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the directory test even if its
    // target belongs to the user.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid;
}

std::optional<std::string> passwordHome(uid_t uid) {
    // getpwuid_r stores the entry's strings in this buffer, so the home path is copied into a
    // std::string before the buffer goes away.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
}

// The item's mount, or of the nearest folder above a path not made yet.
std::optional<TrashMount> mountOfPlace(std::string path, const TrashEnvironment& environment) {
    // Climbs until something exists: if "/home/u/.local/share/Trash" and "share" are missing,
    // ".local" answers for them, because new folders would land on its mount. Links are resolved
    // first so that the target's mount counts.
    for (;;) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            return environment.mountOf(realPath(path).value_or(path));
        }
        if (path == "/") return std::nullopt;
        path = parentOf(path);
    }
}

// mountinfo writes blanks and some other characters as a backslash and three octal digits: "\040"
// is 32, a space. A backslash without three octal digits after it is kept as it stands.
std::string octalUnescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::optional<std::string> mountPointOf(std::uint64_t mountID) {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::uint64_t id = 0;
        std::string parent, device, root, point;
        // For "42 1 8:2 / /media/disk ..." this reads id 42 and point "/media/disk". Lines that do
        // not parse are skipped.
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        if (id == mountID) return octalUnescaped(point);
    }
    return std::nullopt;
}

std::string deletionDate(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    ::localtime_r(&seconds, &local);
    // The text takes 19 characters and its terminator, so 32 bytes are enough. It is local time
    // without a zone, as the Trash format expects.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// "clip.mov", "clip 2.mov", "clip 3.mov"; a leading dot is no extension.
std::string candidateName(const std::string& name, int n) {
    if (n == 1) return name;
    // Only the last dot splits the name: "a.tar.gz" becomes "a.tar 2.gz", and ".profile" becomes
    // ".profile 2".
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return name + " " + std::to_string(n);
    return name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
}

// write may take fewer bytes than offered, so the loop continues from the first unwritten byte. An
// interrupted call is retried, and a return of 0 counts as failure so the loop cannot spin
// forever.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Returns 0 or an errno value and does not throw, since the caller treats a taken name differently
// from other errors. RENAME_NOREPLACE makes the kernel fail with EEXIST instead of replacing the
// target.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: check, then rename.
    struct stat info {};
    // Plain rename would silently replace an existing file, so a taken name is reported before it
    // is tried.
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// relativeTo stays unset for the home Trash, whose records hold absolute paths.
struct TrashPlace {
    std::string folder;  // holds files/ and info/
    std::optional<std::string> relativeTo;  // top-directory Trash: Path= is relative to the top directory
};

// For uid 1000 on "/media/disk" this tries "/media/disk/.Trash/1000", then
// "/media/disk/.Trash-1000". A shared folder that fails any test just leads on to the second
// choice; nullopt means neither can be used.
std::optional<TrashPlace> topDirectoryTrash(const TrashMount& mount, const TrashEnvironment& environment) {
    const std::string uid = std::to_string(environment.uid);
    // A folder below the mount point can still be on another mount, and a rename into it would
    // fail.
    const auto onMount = [&](const std::string& folder) {
        const auto there = environment.mountOf(folder);
        return there && there->id == mount.id;
    };
    const std::string shared = join(mount.mountPoint, ".Trash");
    struct stat info {};
    // A shared .Trash counts only as a real sticky folder, never through a link.
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const std::string own = join(shared, uid);
        if (ownPrivateFolder(own, environment.uid) && onMount(own)) return TrashPlace{own, mount.mountPoint};
    }
    const std::string own = join(mount.mountPoint, ".Trash-" + uid);
    if (ownPrivateFolder(own, environment.uid) && onMount(own)) return TrashPlace{own, mount.mountPoint};
    return std::nullopt;
}

}  // namespace

TrashEnvironment TrashEnvironment::current() {
    TrashEnvironment environment;
    if (const char* value = std::getenv("XDG_DATA_HOME")) environment.dataHome = value;
    if (const char* value = std::getenv("HOME")) environment.home = value;
    // New folders belong to the effective user, and ownPrivateFolder compares owners with this id.
    environment.uid = ::geteuid();
    // Looks up the mount id first and its mount point second; if either is unknown, the place has
    // no answer.
    environment.mountOf = [](const std::string& path) -> std::optional<TrashMount> {
        const auto id = detail::mountIdOf(path);
        if (!id) return std::nullopt;
        const auto point = mountPointOf(*id);
        if (!point) return std::nullopt;
        return TrashMount{*id, *point};
    };
    environment.now = [] { return std::chrono::system_clock::now(); };
    return environment;
}

// Works out the path without creating it. An absolute XDG_DATA_HOME wins, so "/data" gives
// "/data/Trash"; a relative one is ignored. Next comes HOME, and the password entry only if HOME
// is unset or empty.
std::string homeTrashFolder(const TrashEnvironment& environment) {
    if (environment.dataHome && environment.dataHome->starts_with('/'))
        return join(absoluteItemPath(*environment.dataHome), "Trash");
    std::string home;
    if (environment.home && !environment.home->empty()) {
        home = *environment.home;
        // A relative HOME is refused outright and does not fall back to the password entry.
        if (!home.starts_with('/')) refuse("the home folder " + inQuotes(home) + " is not an absolute path");
    } else if (const auto found = passwordHome(environment.uid)) {
        home = *found;
    } else {
        refuse("there is no home folder");
    }
    // A missing home is a mistake in the set-up, not a place to create.
    if (!isDirectory(home)) refuse("the home folder " + inQuotes(home) + " does not exist");
    return join(absoluteItemPath(home), ".local/share/Trash");
}

// Works on bytes, not characters, so a UTF-8 "é" becomes "%C3%A9". Slashes stay readable as path
// separators.
std::string trashInfoPathEncoded(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // char may be signed; without the cast, a byte above 127 would give a negative index into
        // kHex.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~' || u == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Reverses trashInfoPathEncoded and also takes lower-case hex digits. A malformed escape rejects
// the whole text rather than giving a partly decoded path.
std::optional<std::string> trashInfoPathDecoded(const std::string& text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow the percent sign: in "ab%4" the sign is at 2, and 2 + 2 reaches
        // the size of 4, so it is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex(text[i + 1]), low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

TrashedItem moveToFreedesktopTrash(const std::string& path, const TrashEnvironment& environment) {
    if (path.empty()) refuse("no item was given");
    const std::string item = absoluteItemPath(path);
    struct stat itemInfo {};
    // lstat means a link is trashed as itself, and a dangling link still counts as an item.
    if (::lstat(item.c_str(), &itemInfo) != 0) throw FileTrashError(std::strerror(errno), errno);
    if (item == "/") refuse("the root folder cannot be trashed");

    const auto itemMount = environment.mountOf(item);
    if (!itemMount) refuse("the volume of " + inQuotes(detail::lastPathComponent(item)) + " cannot be told");

    TrashPlace place;
    const std::string home = homeTrashFolder(environment);
    // The home Trash may not exist yet, so its mount is judged by the nearest existing folder;
    // nothing is created before the choice is made.
    const auto homeMount = mountOfPlace(home, environment);
    if (homeMount && homeMount->id == itemMount->id) {
        if (!makeFolders(home))
            refuse("the Trash folder " + inQuotes(home) + " cannot be made (" + std::strerror(errno) + ")", errno);
        place.folder = home;
    } else if (auto top = topDirectoryTrash(*itemMount, environment)) {
        place = std::move(*top);
    } else {
        refuse("its volume has no Trash folder that can be used");
    }

    const std::string files = join(place.folder, "files");
    const std::string info = join(place.folder, "info");
    if (!makeFolders(files) || !makeFolders(info))
        refuse("the Trash folder " + inQuotes(place.folder) + " cannot be made (" + std::strerror(errno) + ")", errno);
    // Whatever links lie on the way, the rename must stay on the item's mount.
    const auto filesMount = environment.mountOf(files);
    if (!filesMount || filesMount->id != itemMount->id) refuse("the Trash folder is on another volume");

    std::string original = item;
    if (place.relativeTo) {
        // For the top directory "/media/disk", the item "/media/disk/a/clip.mov" is recorded as
        // "a/clip.mov". The slash in the prefix keeps "/media/disk2" from matching, and an item
        // outside it keeps its absolute path.
        const std::string prefix = place.relativeTo->ends_with('/') ? *place.relativeTo : *place.relativeTo + "/";
        if (item.starts_with(prefix)) original = item.substr(prefix.size());
    }
    // Built once before the loop: the record names the original place and time, whichever name the
    // item gets in the Trash.
    const std::string record = "[Trash Info]\nPath=" + trashInfoPathEncoded(original) +
                               "\nDeletionDate=" + deletionDate(environment.now()) + "\n";

    const std::string name = detail::lastPathComponent(item);
    for (int n = 1; n <= kMaximumNames; ++n) {
        const std::string candidate = candidateName(name, n);
        const std::string infoPath = join(info, candidate + ".trashinfo");
        const std::string inTrash = join(files, candidate);
        // The info file first, exclusively: it reserves the name.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Another item already holds this name, so the next number is tried.
            if (errno == EEXIST) continue;
            refuse("its record cannot be written in " + inQuotes(info) + " (" + std::strerror(errno) + ")", errno);
        }
        // The record is flushed to disk before the item moves, so that a crash after the rename
        // does not leave a trashed item without its origin.
        const bool written = writeAll(fd, record) && ::fsync(fd) == 0;
        // Saved at once because close and unlink may overwrite errno.
        const int writeError = errno;
        ::close(fd);
        // Removing the record gives the reserved name back; the item has not been touched yet.
        if (!written) {
            ::unlink(infoPath.c_str());
            refuse("its record cannot be written (" + std::string(std::strerror(writeError)) + ")", writeError);
        }
        const int error = renameNoReplace(item, inTrash);
        if (error == 0) return TrashedItem{inTrash, infoPath};
        ::unlink(infoPath.c_str());
        // Renaming a folder onto a non-empty one can report ENOTEMPTY instead of EEXIST; both mean
        // the name is taken.
        if (error == EEXIST || error == ENOTEMPTY) continue;  // a leftover in files/ without its record
        throw FileTrashError(std::strerror(error), error);
    }
    // Reached only when every numbered name was taken; the item is still in its original place.
    refuse("the Trash has no free name for " + inQuotes(name));
}

}  // namespace tovrin
