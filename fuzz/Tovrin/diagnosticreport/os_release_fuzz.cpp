// The system facts read from /etc/os-release (whatever the distribution, or a
// user, wrote there) and the kernel release: the version is always three
// numbers joined by dots, the name shown is one non-empty line, and a file
// made from the input's values gives back exactly the name and version put in.
// Input, raw form: 0, the os-release text, NUL, the kernel release. Made form:
// 1, then the name, the other lines (each ended by a NUL, up to an empty one),
// a quoting choice and three version numbers (2 bytes each).
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/diagnosticreport/diagnostic_report.h"

#include <string>
#include <vector>

using namespace tovrin;

namespace {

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
        if (const auto name = operatingSystemPrettyName(text))
            TOVRIN_FUZZ_CHECK(!name->empty() && name->find('\n') == std::string::npos);
        return 0;
    }

    std::string name(input.text());
    // A line holds one value; a name left empty shows nothing.
    if (name.empty() || name.find('\n') != std::string::npos) return 0;
    std::vector<std::string> others;
    for (auto line = input.text(); !line.empty() && others.size() < 16; line = input.text())
        // Lines of other keys: each key is read from its own line's start only.
        if (line.find('\n') == std::string_view::npos && !line.starts_with("PRETTY_NAME=") &&
            !line.starts_with("VERSION_ID="))
            others.emplace_back(line);
    const unsigned quoting = input.choice(3);
    const unsigned major = input.u32() & 0xffff, minor = input.u32() & 0xffff;
    const char quote = quoting == 1 ? '"' : '\'';
    // Unquoted, a name that itself begins and ends with one quote mark loses them, as in a shell.
    if (quoting == 0 && name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        return 0;
    const std::string value = quoting == 0 ? name : quote + name + quote;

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

    TOVRIN_FUZZ_CHECK(operatingSystemPrettyName(text) == name);
    TOVRIN_FUZZ_CHECK(operatingSystemVersion(text, "1.2.3-generic") ==
                      std::to_string(major) + "." + std::to_string(minor) + ".0");
    return 0;
}
