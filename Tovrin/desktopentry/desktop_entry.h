#pragma once
// The [Desktop Entry] group of a freedesktop desktop file, read with GLib's
// key-file parser: the one reader of launcher files here (link files the user
// opens, the background agent's autostart entry).
//
//   auto entry = DesktopEntry::parse(bytes);
//   if (entry && entry->string("Type") == "Link") open(entry->string("URL"));
//   auto argv = entry->commandLine();   // Exec split as a desktop splits it
//
// A parsed entry is an immutable value; copies share it. Any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin {

class DesktopEntry {
public:
    enum class ParseFailure { notKeyFile = 1, noDesktopEntryGroup };

    // Nothing when the bytes are not a key file or have no [Desktop Entry] group.
    static std::optional<DesktopEntry> parse(std::string_view bytes);
    // The same, saying which of the two it was.
    static std::variant<DesktopEntry, ParseFailure> read(std::string_view bytes);

    // The key's unlocalised value with the key-file escapes (\s, \n, \\ ...)
    // undone; nothing when the key is absent.
    std::optional<std::string> string(const char* key) const;
    // "true" or "false" (GLib also takes 1 and 0); nothing when the key is
    // absent or holds anything else.
    std::optional<bool> boolean(const char* key) const;
    // Exec as an argument list: quoting undone as the desktop does, arguments
    // that are only a field code (%f, %U, ...) dropped, "%%" read as "%".
    // Nothing without Exec, for an Exec that does not split, or an empty one.
    std::optional<std::vector<std::string>> commandLine() const;

    struct KeyFile;

private:
    explicit DesktopEntry(std::shared_ptr<const KeyFile> file) : m_file(std::move(file)) {}
    std::shared_ptr<const KeyFile> m_file;
};

}  // namespace tovrin
