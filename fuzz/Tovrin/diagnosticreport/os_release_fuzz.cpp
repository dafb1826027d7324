// The system facts read from os-release (whatever the distribution, or a
// user, wrote there) and the kernel release: the version is always three
// numbers joined by dots, the name shown is one non-empty line without a
// control character, the identity keeps to the characters os-release allows,
// and a file made from the input's values, written as a shell would quote
// them, gives back exactly the name and version put in.
// Input, raw form: 0, the os-release text, NUL, the kernel release. Made form:
// 1, then the name, the other lines (each ended by a NUL, up to an empty one),
// a quoting choice and three version numbers (2 bytes each).
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/diagnosticreport/diagnostic_report.h"

#include <string>
#include <vector>

using namespace tovrin;

namespace {

bool identityCharacters(const std::string& text, bool versionID) {
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
              (versionID && ((c >= 'A' && c <= 'Z') || c == '~'))))
            return false;
    return !text.empty();
}

bool plainASCII(const std::string& text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return text.size() <= OSRelease::kValueLimitBytes;
}

// Each key is read from its own line's start, after any blanks.
bool assignsOurKeys(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line.starts_with("PRETTY_NAME=") || line.starts_with("VERSION_ID=");
}

bool threeNumbers(const std::string& version) {
    int dots = 0;
    bool digitBefore = false;
    for (char c : version) {
        if (c == '.') {
            if (!digitBefore) return false;
            ++dots;
            digitBefore = false;
        } else if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else {
            return false;
        }
    }
    return dots == 2 && digitBefore;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.choice(2) == 0) {
        const std::string text(input.text());
        const std::string kernel(input.rest());
        TOVRIN_FUZZ_CHECK(threeNumbers(operatingSystemVersion(text, kernel)));
        if (const auto name = operatingSystemPrettyName(text)) {
            TOVRIN_FUZZ_CHECK(!name->empty() && name->size() <= OSRelease::kValueLimitBytes);
            for (const char c : *name) TOVRIN_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
        }
        const OperatingSystemIdentity identity = OSRelease::parse(text).identity();
        TOVRIN_FUZZ_CHECK(identityCharacters(identity.id, false));
        if (identity.versionID) TOVRIN_FUZZ_CHECK(identityCharacters(*identity.versionID, true));
        return 0;
    }

    std::string name(input.text());
    // A line holds one value; a name left empty shows nothing.
    if (name.empty() || name.find('\n') != std::string::npos) return 0;
    std::vector<std::string> others;
    for (auto line = input.text(); !line.empty() && others.size() < 16; line = input.text())
        // Lines of other keys: each key is read from its own line's start only.
        if (line.find('\n') == std::string_view::npos && !assignsOurKeys(line)) others.emplace_back(line);
    const unsigned quoting = input.choice(3);
    const unsigned major = input.u32() & 0xffff, minor = input.u32() & 0xffff;
    std::string value;
    if (quoting == 0) {
        // Bare, a name holds no quote or backslash and ends in no blank.
        if (name.find_first_of("\"'\\") != std::string::npos || name.back() == ' ' || name.back() == '\t') return 0;
        value = name;
    } else if (quoting == 1) {
        value = "\"";
        for (const char c : name) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') value += '\\';
            value += c;
        }
        value += '"';
    } else {
        if (name.find('\'') != std::string::npos) return 0;
        value = "'" + name + "'";
    }

    std::string text;
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i == others.size() / 2) text += "PRETTY_NAME=" + value + "\nVERSION_ID=" + std::to_string(major) + "." +
                                            std::to_string(minor) + "\n";
        text += others[i] + "\n";
    }
    if (others.empty())
        text += "PRETTY_NAME=" + value + "\nVERSION_ID=" + std::to_string(major) + "." + std::to_string(minor) + "\n";
    // A later line of the same key does not replace the first.
    text += "PRETTY_NAME=later\nVERSION_ID=99.99\n";

    // A name with a control character, invalid UTF-8 or over the limit is
    // refused; any other comes back as it was put in.
    const auto read = operatingSystemPrettyName(text);
    TOVRIN_FUZZ_CHECK(!read || *read == name);
    if (plainASCII(name)) TOVRIN_FUZZ_CHECK(read == name);
    TOVRIN_FUZZ_CHECK(operatingSystemVersion(text, "1.2.3-generic") ==
                      std::to_string(major) + "." + std::to_string(minor) + ".0");
    return 0;
}
