#pragma once
// The operating system's identification file, os-release(5): shell-style
// KEY=VALUE lines that the distribution (or anyone with root) wrote, so every
// line is checked before a value of it is used.
//
//   const OSRelease release = OSRelease::parse(text);
//   release.value("ID");                       // "debian"
//   OSRelease::current().identity();           // {"debian", "12"}
//
// A line is read when it is KEY=VALUE with KEY of A-Z, 0-9 and "_" (not
// starting with a digit) and VALUE bare, in single quotes, or in double
// quotes with the shell's escapes \" \\ \$ \`; blanks and a "#" comment may
// follow a quoted value. Every other line (a comment, a bare word, an open
// quote, text after the closing quote, a control character, invalid UTF-8, a
// value over 512 bytes) is skipped. The first line of a key wins. Any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// What a report may say of the system: the two os-release values whose
// characters the format limits (no free text can travel in them).
struct OperatingSystemIdentity {
    std::string id = "linux";             // ID: a-z, 0-9, ".", "_", "-"; "linux" when absent or unusable
    std::optional<std::string> versionID;  // VERSION_ID: the same characters and A-Z, "~"; none when absent or unusable
    friend bool operator==(const OperatingSystemIdentity&, const OperatingSystemIdentity&) = default;
};

class OSRelease {
public:
    static constexpr std::size_t kValueLimitBytes = 512;
    static constexpr std::size_t kFileLimitBytes = 64 * 1024;

    static OSRelease parse(std::string_view text);
    // /etc/os-release, else /usr/lib/os-release, its first 64 KiB; empty when neither reads.
    static OSRelease current();

    std::optional<std::string> value(std::string_view key) const;
    OperatingSystemIdentity identity() const;

private:
    std::map<std::string, std::string, std::less<>> m_values;
};

}  // namespace tovrin
