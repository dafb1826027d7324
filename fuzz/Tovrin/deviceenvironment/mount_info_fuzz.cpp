// The mount table the kernel gives in /proc/self/mountinfo (its mount sources
// name the volumes the fallback identity rests on): any text parses, a parsed
// table written back with the kernel's escapes parses to the same table, and
// a table made from the input's values, escaped as the kernel does, parses to
// exactly those values.
// Input, raw form: 0 and the text. Made form: 1, then for each entry the mount
// id (4 bytes), then mount point, file system type and source, each ended by a NUL.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/deviceenvironment/device_environment_sources.h"

#include <string>
#include <vector>

using namespace tovrin;

namespace {

// As the kernel writes a field: blank, tab, newline and backslash as \ooo.
std::string escaped(std::string_view field) {
    std::string out;
    for (char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    return out;
}

std::string table(const std::vector<MountEntry>& entries) {
    std::string text;
    for (const auto& entry : entries)
        text += std::to_string(entry.mountId) + " 1 8:1 / " + escaped(entry.mountPoint) + " rw,relatime shared:1 - " +
                escaped(entry.fileSystemType) + " " + escaped(entry.source) + " rw\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.choice(2) == 0) {
        const auto entries = parseMountInfo(input.rest());
        for (const auto& entry : entries)
            TOVRIN_FUZZ_CHECK(!entry.mountPoint.empty() && !entry.fileSystemType.empty() && !entry.source.empty());
        TOVRIN_FUZZ_CHECK(parseMountInfo(table(entries)) == entries);
        return 0;
    }
    std::vector<MountEntry> made;
    while (!input.empty() && made.size() < 64) {
        MountEntry entry;
        entry.mountId = static_cast<int>(input.u32());
        entry.mountPoint = input.text();
        entry.fileSystemType = input.text();
        entry.source = input.text();
        // The kernel writes no empty field.
        if (entry.mountPoint.empty() || entry.fileSystemType.empty() || entry.source.empty()) break;
        made.push_back(std::move(entry));
    }
    TOVRIN_FUZZ_CHECK(parseMountInfo(table(made)) == made);
    return 0;
}
