/*
 * Parses os-release text into a key and value map and derives a checked identity from it.
 * current() reads a bounded amount of the system's file and hands it to parse(), which goes line
 * by line and leaves out what it cannot accept instead of failing. assignedValue undoes the
 * quoting and refuses overlong or unprintable values, so value() returns text that has passed
 * those checks. identity() applies narrower character sets on top.
 */
#include "Tovrin/diagnosticreport/os_release.h"

#include <unicode/utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tovrin {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isKey(std::string_view key) {
    // Lower-case letters, blanks and "#" are refused too, which is how comment lines containing
    // "=" drop out.
    if (key.empty() || (key.front() >= '0' && key.front() <= '9')) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Valid UTF-8 without control characters (C0, DEL, C1).
bool isPrintableText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves i past the character it decodes, which is why the loop has no step of its
        // own.
        U8_NEXT(bytes, i, length, c);
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return false;  // c < 0: invalid UTF-8
    }
    return true;
}

// What may follow a closing quote: blanks, then optionally a comment.
bool onlyTrailing(std::string_view rest) {
    const auto first = std::find_if_not(rest.begin(), rest.end(), isBlank);
    return first == rest.end() || *first == '#';
}

// The value of one assignment's right-hand side, or none when the line is malformed.
std::optional<std::string> assignedValue(std::string_view text) {
    std::string value;
    if (!text.empty() && text.front() == '"') {
        std::size_t i = 1;
        for (; i < text.size() && text[i] != '"'; ++i) {
            // Only these four characters lose their backslash: \$5 becomes $5, while \n stays as a
            // backslash and an n.
            if (text[i] == '\\' && i + 1 < text.size() &&
                (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == '$' || text[i + 1] == '`'))
                ++i;
            value += text[i];
        }
        // Reaching the end means the closing quote is missing. After it, a comment is accepted but
        // further text, as in "a"b, voids the line.
        if (i == text.size() || !onlyTrailing(text.substr(i + 1))) return std::nullopt;
    } else if (!text.empty() && text.front() == '\'') {
        const std::size_t close = text.find('\'', 1);
        if (close == std::string_view::npos || !onlyTrailing(text.substr(close + 1))) return std::nullopt;
        // Single quotes have no escapes, so the text between them is taken as it stands.
        value = text.substr(1, close - 1);
    } else {
        // Bare: the rest of the line without trailing blanks. A quote or
        // backslash inside would mean something else to a shell than here.
        while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
        if (text.find_first_of("\"'\\") != std::string_view::npos) return std::nullopt;
        value = text;
    }
    // The size test comes first, so the character walk runs only on values within the limit.
    if (value.size() > OSRelease::kValueLimitBytes || !isPrintableText(value)) return std::nullopt;
    return value;
}

bool allOf(std::string_view text, bool (*allowed)(char)) {
    // Empty text is refused, since all_of alone would accept it.
    return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

bool idCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'; }
bool versionIDCharacter(char c) { return idCharacter(c) || (c >= 'A' && c <= 'Z') || c == '~'; }

std::optional<std::string> readBounded(const char* path) {
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string bytes(OSRelease::kFileLimitBytes, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file, and the bytes read so far are
        // returned.
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

}  // namespace

OSRelease OSRelease::parse(std::string_view text) {
    OSRelease release;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Advanced before any continue below, so a skipped line cannot stall the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !isKey(line.substr(0, equals))) continue;
        // try_emplace keeps the first accepted value: after ID=a, a later ID=b changes nothing. A
        // malformed line does not claim its key.
        if (auto value = assignedValue(line.substr(equals + 1)))
            release.m_values.try_emplace(std::string(line.substr(0, equals)), std::move(*value));
    }
    return release;
}

OSRelease OSRelease::current() {
    // The first file that opens is used alone; the two are not merged. With neither, the result is
    // empty and each lookup finds nothing.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
        if (auto bytes = readBounded(path)) return parse(*bytes);
    return {};
}

std::optional<std::string> OSRelease::value(std::string_view key) const {
    const auto found = m_values.find(key);
    if (found == m_values.end()) return std::nullopt;
    return found->second;
}

OperatingSystemIdentity OSRelease::identity() const {
    OperatingSystemIdentity identity;
    // A value that fails the check is dropped whole, not cleaned up, and the field keeps its
    // default.
    if (auto id = value("ID"); id && allOf(*id, idCharacter)) identity.id = std::move(*id);
    if (auto version = value("VERSION_ID"); version && allOf(*version, versionIDCharacter))
        identity.versionID = std::move(*version);
    return identity;
}

}  // namespace tovrin
