/*
 * Sorts files by how risky they are to open, reads the address out of link files, and finds and
 * starts applications through GIO. The name settles the kind of most files, and only a ".desktop"
 * file is read for it; the kind then selects the question fileLaunchConfirmation returns. Link
 * bytes come from the caller, go to one parser by extension, and leave through acceptedAddress.
 * The opener functions guess a content type and return the exact desktop-file id that openFileWith
 * needs. openFileWith does not ask for the kind itself, so classifying and confirming come first.
 */
#include "Tovrin/fileops/file_launch_risk.h"

#include "Tovrin/desktopentry/desktop_entry.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

// GLib names a field after Qt's signals keyword (Qt may come first in a batch).
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <unistd.h>
#include <plist/plist.h>

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <iterator>

namespace tovrin {

namespace {

// Exactly 65,536 bytes still pass. A caller that reads up to kFileLinkReadLimitBytes gets one byte
// more from a longer file, which is how fileLinkAddress can tell it is too long.
constexpr std::size_t kMaxLinkFileBytes = 65'536;
// Compared with QString::size after trimming, so it counts UTF-16 units, not bytes of the
// resulting UTF-8.
constexpr std::size_t kMaxAddressCharacters = 2'048;

// Entries are lower case and without the dot, because the extension is lowered and then compared
// whole. "desktop" is left out since only the entry's Type decides whether it is a link.
constexpr std::string_view kLinkExtensions[] = {"webloc", "inetloc", "url", "fileloc"};

constexpr std::string_view kRunnableExtensions[] = {
    "command", "tool", "terminal", "app", "pkg", "mpkg", "dmg", "iso", "sparseimage", "sparsebundle",
    "jar", "workflow", "shortcut", "action", "prefpane", "saver", "mobileconfig", "scptd", "appex", "kext",
    "plugin", "osax", "qlgenerator", "wdgt", "safariextz",
    // Launchers, scripts, installers and images of this platform.
    "desktop", "sh", "bash", "run", "bin", "appimage", "deb", "rpm", "flatpak", "flatpakref", "flatpakrepo",
    "snap", "img", "py", "pl"};

// Applications that run, install or mount what they open: terminals,
// interpreters and package installers, by desktop-file id (and the other
// platform's bundle ids, which arrive from imported settings and tools).
constexpr std::string_view kRunnerApplications[] = {
    "com.apple.terminal", "com.googlecode.iterm2", "dev.warp.warp-stable", "net.kovidgoyal.kitty",
    "com.mitchellh.ghostty", "org.alacritty", "com.github.wez.wezterm", "co.zeit.hyper",
    "org.python.pythonlauncher", "com.apple.jarlauncher", "com.apple.installer", "com.apple.automator.runner",
    "com.apple.scriptmenu",
    "org.gnome.terminal", "org.gnome.console", "org.gnome.ptyxis", "org.kde.konsole", "org.kde.yakuake", "xterm",
    "uxterm", "xfce4-terminal", "lxterminal", "mate-terminal", "terminator", "kitty", "alacritty",
    "org.wezfurlong.wezterm", "org.gnome.software", "org.kde.discover", "gdebi",
    "org.gnome.diskimagemounter", "gnome-disk-image-mounter"};

// The unsigned char parameter is needed: std::tolower is undefined for negative values, which
// bytes of non-ASCII text are where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Whole-string comparison. An empty extension matches nothing, since no table has an empty entry.
template <std::size_t N>
bool contains(const std::string_view (&table)[N], const std::string& value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last component counts, so "/m/v1.2/notes" has no extension. "setup.tar.SH" gives "SH"
// with its case kept, ".bashrc" gives nothing because its only dot comes first, and "a." gives an
// empty string.
std::string extensionOfPath(const std::string& path) {
    const std::string name = lastComponent(path);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// The last step of all three link parsers. It judges only blankness and length, not whether the
// text is a well-formed URL.
std::optional<std::string> acceptedAddress(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > qsizetype(kMaxAddressCharacters)) return std::nullopt;
    return trimmed.toStdString();
}

std::optional<std::string> urlFileAddress(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input. One error sends the whole text to Latin-1, which has a character for every
    // byte and cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QString line;
    // The outer optional says whether this was a URL= line, the inner one whether its address was
    // accepted. A first line "URL=" with nothing after it therefore ends the search with no
    // address, and later URL= lines are not tried.
    const auto examine = [&]() -> std::optional<std::optional<std::string>> {
        if (line.isEmpty()) return std::nullopt;
        // The key matches in any letter case, and mid(4) then drops its four characters from the
        // untouched line, so the address keeps its own case.
        if (!line.toUpper().startsWith(QStringLiteral("URL="))) return std::nullopt;
        return acceptedAddress(line.mid(4));
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // "\r\n" counts as two breaks; the empty line between them is passed over by examine.
        const bool breaks = u == '\n' || u == '\v' || u == '\f' || u == '\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
        if (!breaks) {
            line += c;
            continue;
        }
        if (auto found = examine()) return *found;
        line.clear();
    }
    // The last line may end without a break, so it is examined once more after the loop.
    if (auto found = examine()) return *found;
    return std::nullopt;
}

bool isDesktopLink(const std::optional<DesktopEntry>& entry) { return entry && entry->string("Type") == "Link"; }

std::optional<std::string> desktopLinkAddress(std::string_view bytes) {
    const auto entry = DesktopEntry::parse(bytes);
    if (!isDesktopLink(entry)) return std::nullopt;
    const auto url = entry->string("URL");
    return url ? acceptedAddress(QString::fromStdString(*url)) : std::nullopt;
}

std::optional<std::string> propertyListAddress(std::string_view bytes) {
    plist_t root = nullptr;
    // root stays null when the bytes are no property list. The narrowing to 32 bits loses nothing,
    // because fileLinkAddress has already refused more than 65,536 bytes.
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    if (!root) return std::nullopt;
    std::optional<std::string> address;
    if (plist_get_node_type(root) == PLIST_DICT) {
        const plist_t node = plist_dict_get_item(root, "URL");
        if (node && plist_get_node_type(node) == PLIST_STRING) {
            // plist_get_string_val asserts (and aborts) on a string holding
            // a zero byte; an address never holds one.
            std::uint64_t length = 0;
            const char* value = plist_get_string_ptr(node, &length);
            if (value && std::memchr(value, 0, length) == nullptr)
                address = acceptedAddress(QString::fromUtf8(value, qsizetype(length)));
        }
    }
    // node and value belong to the tree and go with it, so address must hold its own copy by now.
    plist_free(root);
    return address;
}

// Up to limit bytes of a regular file; nothing for anything else, since a
// FIFO would block the open and a device never end.
std::string readStart(const std::string& path, std::size_t limit) {
    std::error_code error;
    const int fd = openRegularFileForReading(path, error);
    if (fd < 0) return {};
    std::string bytes(limit, '\0');
    std::size_t done = 0;
    // read may return less than asked, so it is repeated until the limit or the end. An
    // interrupted call is retried; another error ends the loop and keeps the bytes read so far.
    while (done < limit) {
        const ssize_t n = ::read(fd, bytes.data() + done, limit - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

}  // namespace

// openerId must have the form of FileOpener::id, without ".desktop", to match the runner table.
// "a.URL" is a link and "setup.sh" runs, whatever the opener; "notes.txt" is ordinary unless its
// opener is a runner such as "org.gnome.Terminal", which is lowered before the lookup.
FileLaunchKind classifyFileLaunch(const std::string& path, const std::optional<std::string>& openerId) {
    const std::string extension = lower(extensionOfPath(path));
    if (contains(kLinkExtensions, extension)) return FileLaunchKind::link;
    if (extension == "desktop") {
        // Falls to the cautious side: a file that cannot be read shows no Type=Link and counts as
        // one that runs.
        return isDesktopLink(DesktopEntry::parse(readStart(path, kMaxLinkFileBytes))) ? FileLaunchKind::link
                                                                                        : FileLaunchKind::runsWhenOpened;
    }
    if (contains(kRunnableExtensions, extension)) return FileLaunchKind::runsWhenOpened;
    if (openerId && contains(kRunnerApplications, lower(*openerId))) return FileLaunchKind::runsWhenOpened;
    return FileLaunchKind::ordinary;
}

std::optional<std::pair<std::string, std::string>> fileLaunchConfirmation(const std::string& path, FileLaunchKind kind,
                                                                          const std::string& applicationName) {
    if (kind == FileLaunchKind::ordinary) return std::nullopt;
    std::string title = "Open \u201c" + lastComponent(path) + "\u201d with " + applicationName + "?";
    // ordinary has already returned, so what is not runsWhenOpened here is a link.
    std::string message = kind == FileLaunchKind::runsWhenOpened
                              ? "This kind of file can run, install or mount when it is opened. Tovrin has not run it."
                              : "This file holds an address. Opening it can connect to that address.";
    return std::pair{std::move(title), std::move(message)};
}

std::optional<std::string> fileLinkAddress(std::string_view bytes, std::string_view extension) {
    // Checked before any parser runs; propertyListAddress relies on it for its 32-bit length.
    if (bytes.size() > kMaxLinkFileBytes) return std::nullopt;
    const std::string kind = lower(extension);
    if (kind == "url") return urlFileAddress(bytes);
    if (kind == "desktop") return desktopLinkAddress(bytes);
    // Every extension other than "url" and "desktop" is tried as a property list, so a caller need
    // not know which link extensions use that format.
    return propertyListAddress(bytes);
}

namespace {

// The content type GIO guesses from the name and the first bytes; empty when none.
std::string guessedContentType(const std::string& path) {
    // For a file that cannot be read this is empty, and the guess rests on the name alone.
    const std::string start = readStart(path, 4096);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(start.data()), start.size(),
                                       &uncertain);
    if (!type) return {};
    std::string out = type;
    g_free(type);
    return out;
}

// Borrows app and copies its strings, so the caller may release its reference right afterwards.
std::optional<FileOpener> openerOf(GAppInfo* app) {
    FileOpener opener;
    if (const char* id = g_app_info_get_id(app)) {
        opener.desktopFileId = id;
        opener.id = lower(id);
        // 8 is the length of ".desktop": "org.gnome.TextEditor.desktop" becomes the id
        // "org.gnome.texteditor", while desktopFileId keeps the full name and its case for
        // openFileWith.
        if (opener.id.ends_with(".desktop")) opener.id.resize(opener.id.size() - 8);
    }
    if (const char* name = g_app_info_get_display_name(app)) opener.displayName = name;
    // GIO may have no id for an application. Without one it could be neither classified nor
    // launched by id, so it is left out.
    if (opener.id.empty()) return std::nullopt;
    return opener;
}

}  // namespace

std::optional<FileOpener> defaultFileOpener(const std::string& path) {
    const std::string type = guessedContentType(path);
    if (type.empty()) return std::nullopt;
    GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!app) return std::nullopt;
    auto opener = openerOf(app);
    // The default application comes with a reference of its own, released here once openerOf has
    // copied from it.
    g_object_unref(app);
    return opener;
}

std::vector<FileOpener> fileOpeners(const std::string& path) {
    std::vector<FileOpener> out;
    const auto add = [&out](std::optional<FileOpener> opener) {
        if (!opener) return;
        const bool seen = std::any_of(out.begin(), out.end(), [&](const FileOpener& known) {
            return known.desktopFileId == opener->desktopFileId;
        });
        if (!seen) out.push_back(std::move(*opener));
    };
    // Added first so it heads the list; when GIO names it again below, the id check drops the
    // repeat.
    add(defaultFileOpener(path));
    const std::string type = guessedContentType(path);
    if (type.empty()) return out;
    GList* all = g_app_info_get_all_for_type(type.c_str());
    for (GList* entry = all; entry; entry = entry->next) add(openerOf(G_APP_INFO(entry->data)));
    // The caller owns both the list and a reference to each entry, so both are released.
    g_list_free_full(all, g_object_unref);
    return out;
}

bool openFileWith(const std::string& path, const std::string& desktopFileId, std::string* error) {
    // Looked up among the installed applications, so an id is never taken as a path.
    GAppInfo* chosen = nullptr;
    GList* all = g_app_info_get_all();
    for (GList* entry = all; entry && !chosen; entry = entry->next) {
        const char* id = g_app_info_get_id(G_APP_INFO(entry->data));
        // The extra reference keeps the chosen application alive when the whole list is released
        // below. The comparison is exact, so the lower-case FileOpener::id does not serve here.
        if (id && desktopFileId == id) chosen = G_APP_INFO(g_object_ref(entry->data));
    }
    g_list_free_full(all, g_object_unref);
    if (!chosen) {
        if (error) *error = "no application " + desktopFileId;
        return false;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    GList* files = g_list_append(nullptr, file);
    GError* failure = nullptr;
    // True means the application was started, not that it could read the file.
    const bool launched = g_app_info_launch(chosen, files, nullptr, &failure);
    // error is written only on failure, with a fixed text when GIO gives no message.
    if (!launched && error) *error = failure && failure->message ? failure->message : "the launch failed";
    if (failure) g_error_free(failure);
    // Frees only the list cells; the file in it has its own reference, released next.
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(chosen);
    return launched;
}

}  // namespace tovrin
