// Desktop entries a user opens or the agent's autostart entry: any bytes read
// as a key file, and Exec split into arguments. Made from arguments of the
// input, quoted as the desktop entry rules say, an Exec splits back into
// exactly those arguments.
// Input, raw form: 0 and the file. Made form: 1 and the arguments, each ended by a NUL.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/desktopentry/desktop_entry.h"

// GLib names a field after Qt's signals keyword (Qt's headers may come first).
#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

#include <string>
#include <vector>

using namespace tovrin;

namespace {

// One argument inside double quotes: the four characters the rules reserve
// there escaped, "%" doubled; then the key-file escapes of the value.
std::string quoted(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::string keyFileEscaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

void raw(std::string_view bytes) {
    const auto entry = DesktopEntry::parse(bytes);
    const auto read = DesktopEntry::read(bytes);
    TOVRIN_FUZZ_CHECK(entry.has_value() == std::holds_alternative<DesktopEntry>(read));
    if (!entry) return;
    for (const char* key : {"Type", "Name", "URL", "Exec", "X-Tovrin-Label"}) (void)entry->string(key);
    for (const char* key : {"Hidden", "X-GNOME-Autostart-enabled", "Terminal"}) (void)entry->boolean(key);
    if (const auto arguments = entry->commandLine()) TOVRIN_FUZZ_CHECK(!arguments->empty() && !arguments->front().empty());
}

void made(fuzz::Input& input) {
    std::vector<std::string> arguments;
    std::string exec;
    while (!input.empty() && arguments.size() < 16) {
        const std::string_view argument = input.text();
        if (!g_utf8_validate(argument.data(), gssize(argument.size()), nullptr)) return;
        arguments.emplace_back(argument);
        exec += (exec.empty() ? "" : " ") + quoted(argument);
    }
    const std::string file = "[Desktop Entry]\nType=Application\nExec=" + keyFileEscaped(exec) + "\n";
    const auto entry = DesktopEntry::parse(file);
    TOVRIN_FUZZ_CHECK(entry.has_value());
    const auto split = entry->commandLine();
    if (arguments.empty() || arguments.front().empty())
        TOVRIN_FUZZ_CHECK(!split);
    else
        TOVRIN_FUZZ_CHECK(split == arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.choice(2) == 0)
        raw(input.rest());
    else
        made(input);
    return 0;
}
