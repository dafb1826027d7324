/*
 * Reads the main group of a desktop file through GLib and copies values out as standard C++ types.
 * read() loads and checks the bytes once, and the accessors then query the shared key file on each
 * call. commandLine() builds on string(), splitting Exec first and removing field codes
 * afterwards.
 */
#include "Tovrin/desktopentry/desktop_entry.h"

// GLib names a field after Qt's signals keyword (Qt's headers may come first).
#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

namespace tovrin {

// Sole owner of the GLib handle; a copy would free it twice, so entries share one through a
// shared_ptr.
struct DesktopEntry::KeyFile {
    explicit KeyFile(GKeyFile* file) : file(file) {}
    ~KeyFile() { g_key_file_free(file); }
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;
    GKeyFile* file;
};

namespace {

// Field codes the desktop expands to files, URLs, the icon, the name or the
// entry's own location; nothing here is launched with any of those.
bool isFieldCode(std::string_view argument) {
    // Matches a whole argument only: "%f" is dropped, while "--file=%f" is left for
    // withoutFieldCodes, which makes it "--file=".
    return argument.size() == 2 && argument[0] == '%' && std::string_view("fFuUdDnNickvm").find(argument[1]) != std::string_view::npos;
}

// "%%" is a literal "%"; any other code inside an argument expands to nothing.
std::string withoutFieldCodes(std::string_view argument) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            out.push_back(argument[i]);
            continue;
        }
        if (i + 1 < argument.size() && argument[i + 1] == '%') out.push_back('%');
        // Skips the character after the "%" too, so "50%%" gives "50%" and a lone "%" at the end
        // vanishes.
        ++i;
    }
    return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view bytes) {
    auto entry = read(bytes);
    if (auto* parsed = std::get_if<DesktopEntry>(&entry)) return std::move(*parsed);
    return std::nullopt;
}

std::variant<DesktopEntry, DesktopEntry::ParseFailure> DesktopEntry::read(std::string_view bytes) {
    auto file = std::make_shared<KeyFile>(g_key_file_new());
    if (!g_key_file_load_from_data(file->file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) return ParseFailure::notKeyFile;
    if (!g_key_file_has_group(file->file, G_KEY_FILE_DESKTOP_GROUP)) return ParseFailure::noDesktopEntryGroup;
    return DesktopEntry(std::move(file));
}

std::optional<std::string> DesktopEntry::string(const char* key) const {
    gchar* value = g_key_file_get_string(m_file->file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    if (!value) return std::nullopt;
    // GLib hands over a newly allocated string, so it is copied and then freed.
    std::string text(value);
    g_free(value);
    return text;
}

std::optional<bool> DesktopEntry::boolean(const char* key) const {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(m_file->file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
    // GLib returns FALSE for failure as well as for a real false, so only the error tells them
    // apart.
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

std::optional<std::vector<std::string>> DesktopEntry::commandLine() const {
    const auto exec = string(G_KEY_FILE_DESKTOP_KEY_EXEC);
    if (!exec) return std::nullopt;
    gint count = 0;
    gchar** words = nullptr;
    if (!g_shell_parse_argv(exec->c_str(), &count, &words, nullptr)) return std::nullopt;
    std::vector<std::string> arguments;
    for (gint i = 0; i < count; ++i) {
        // Codes are removed after splitting, so quoted arguments stay whole: app "a b" %U gives
        // "app" and "a b".
        if (isFieldCode(words[i])) continue;
        arguments.push_back(withoutFieldCodes(words[i]));
    }
    g_strfreev(words);
    // An Exec of only "%f" leaves no arguments, and one starting with an unlisted code such as
    // "%x" leaves an empty program name; neither can be launched.
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

}  // namespace tovrin
