#pragma once
// How risky it is to hand a file to another application: files that run,
// install or mount something when opened, or that hold an address, are opened
// only after the user confirms.
//
//   auto opener = defaultFileOpener("/m/setup.sh");            // GIO's default application
//   auto kind = classifyFileLaunch("/m/setup.sh", opener ? opener->id : std::nullopt);
//   if (auto pair = fileLaunchConfirmation("/m/setup.sh", kind, opener->displayName)) ask(*pair);
//   auto address = fileLinkAddress(bytes, "url");               // "https://…"
//   for (const auto& app : fileOpeners("/m/notes.txt")) list(app);  // the default first
//   openFileWith("/m/notes.txt", "org.gnome.TextEditor.desktop");

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin {

enum class FileLaunchKind { ordinary = 1, runsWhenOpened, link };

inline constexpr std::size_t kFileLinkReadLimitBytes = 65'537;  // one more than a link file may hold

// Extensions decide first (in any letter case); then the opening
// application's desktop-file id. A ".desktop" file reads as a link when its
// entry has Type=Link, else it runs.
FileLaunchKind classifyFileLaunch(const std::string& path, const std::optional<std::string>& openerId);

// (title, message); nothing for ordinary.
std::optional<std::pair<std::string, std::string>> fileLaunchConfirmation(const std::string& path, FileLaunchKind kind,
                                                                          const std::string& applicationName);

// The address a link file holds: ".url" text, a ".desktop" Link entry's URL=,
// or any property list's "URL" text. Nothing for more than 65,536 bytes, a
// blank or over-long address, or anything unreadable.
std::optional<std::string> fileLinkAddress(std::string_view bytes, std::string_view extension);

struct FileOpener {
    std::string id;           // desktop-file id, lower case, without ".desktop"
    std::string displayName;
    std::string desktopFileId;  // exactly as GIO names it ("org.gnome.TextEditor.desktop")
};

// The application the desktop would open the file with, from its content
// type; nothing when there is none.
std::optional<FileOpener> defaultFileOpener(const std::string& path);

// Every application that can open the file: the default one first, then the
// others GIO lists for its content type, each desktop-file id once.
std::vector<FileOpener> fileOpeners(const std::string& path);

// Hands the one file to the application of that exact desktop-file id.
// False (with GIO's message in error) when there is no such application or
// the launch fails.
bool openFileWith(const std::string& path, const std::string& desktopFileId, std::string* error = nullptr);

}  // namespace tovrin
