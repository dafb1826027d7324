#pragma once
// Move to Trash on Linux: the freedesktop.org Trash layout, done here rather
// than by QFile::moveToTrash, which falls back to ./files and ./info of the
// working directory (or /.Trash-$uid) when it cannot make the home Trash.
//
//   const auto trashed = moveToFreedesktopTrash("/Media/old clip.mov", TrashEnvironment::current());
//   // trashed.pathInTrash == "~/.local/share/Trash/files/old clip.mov",
//   // with info/old clip.mov.trashinfo written first (Path=/Media/old%20clip.mov)
//
// The item goes to the home Trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash, made with its parents, mode 0700) when it lies on the
// same mount; an item on another mount goes to that mount's own Trash
// ($topdir/.Trash/$uid when .Trash is a sticky folder and no link, else
// $topdir/.Trash-$uid). Nothing is ever copied or deleted: the item is
// renamed, and when no Trash on its mount can be used the move is refused.
// Paths are bytes as the file system has them (not necessarily UTF-8).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace tovrin {

// The refusal to move an item to the Trash, as a sentence that can be shown.
class FileTrashError : public std::runtime_error {
public:
    explicit FileTrashError(const std::string& what, int errorNumber = 0)
        : std::runtime_error(what), m_errorNumber(errorNumber) {}
    // The errno behind the refusal; 0 for a refusal of our own.
    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber = 0;
};

// The mount an item lies on (a final link not followed) and where it is mounted.
struct TrashMount {
    std::uint64_t id = 0;
    std::string mountPoint;
};

// What the Trash depends on, read from the process; tests give their own.
struct TrashEnvironment {
    std::optional<std::string> dataHome;  // $XDG_DATA_HOME as set
    std::optional<std::string> home;      // $HOME as set
    uid_t uid = 0;
    std::function<std::optional<TrashMount>(const std::string& path)> mountOf;
    std::function<std::chrono::system_clock::time_point()> now;

    // The environment variables, the effective user, statx and
    // /proc/self/mountinfo, the system clock.
    static TrashEnvironment current();
};

struct TrashedItem {
    std::string pathInTrash;  // in $trash/files
    std::string infoPath;     // $trash/info/<name>.trashinfo
};

// Moves the item at path (absolute, or relative to the working directory)
// into the Trash of its mount as told above. A taken name in the Trash
// becomes "name 2.ext", "name 3.ext" and so on. Throws FileTrashError with
// the reason (the system's own words for a missing item or a refused
// rename); nothing is left behind in the Trash on failure. Any thread.
TrashedItem moveToFreedesktopTrash(const std::string& path, const TrashEnvironment& environment);

// The home Trash folder for the environment: $XDG_DATA_HOME/Trash when that
// is absolute (a relative one is ignored, as the base-directory rules say),
// else $HOME/.local/share/Trash when HOME is an absolute, existing folder
// (the password database's home when HOME is unset). Throws FileTrashError
// when there is none.
std::string homeTrashFolder(const TrashEnvironment& environment);

// The Path= value of a .trashinfo: every byte but ASCII letters, digits,
// "-", ".", "_", "~" and "/" written as %XX; trashInfoPathDecoded reverses it
// (nothing for a malformed escape).
std::string trashInfoPathEncoded(const std::string& bytes);
std::optional<std::string> trashInfoPathDecoded(const std::string& text);

}  // namespace tovrin
