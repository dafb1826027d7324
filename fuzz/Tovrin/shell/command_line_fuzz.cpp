// The arguments desktop entries, file managers and scripts pass to `tovrin`:
// both readers, the launch verbs and the outside actions, over one argument
// list. The launch reader never fails and sends each file once, absolute and
// standardised; the action reader answers nothing exactly when no action is
// named before "--", else a line of the right shape or a usage error.
// Input: arguments, each a byte (below the word table's size: that word;
// otherwise a text up to the next NUL). Relative paths resolve against a
// folder holding a link to itself, so one file may be named two ways.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/shell/app_command_line.h"
#include "Tovrin/shell/intent_command_line.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

using namespace tovrin;

namespace {

constexpr std::array kWords{"--",           "--open",      "--transcribe-once", "--version-info", "--print-desktop-file",
                            "--action",     "--list-actions", "transcribe-once", "get-transcript", "open",
                            "--replace-existing", "--json",  "--format",        "srt",           "--format=webVTT",
                            "file:///tmp/a%20b", "https://example.com/x", "link/./a", "../a/", "a"};

const std::filesystem::path& workingFolder() {
    static const std::filesystem::path folder = [] {
        const auto path = fuzz::temporaryFolder() / "work";
        std::filesystem::create_directories(path);
        std::error_code ignored;
        std::filesystem::create_directory_symlink(".", path / "link", ignored);
        return path;
    }();
    return folder;
}

bool standardised(const std::filesystem::path& path) {
    if (!path.is_absolute()) return false;
    for (const auto& part : path)
        if (part == "." || part == "..") return false;
    return path == path.root_path() || path.has_filename();
}

bool named(const std::vector<std::string>& arguments, const char* flag) {
    const auto first = arguments.begin() + 1;
    const auto end = std::find(first, arguments.end(), std::string("--"));
    return std::find(first, end, flag) != end;
}

void checkLaunch(const std::vector<std::string>& arguments) {
    const auto line = AppCommandLine::parse(arguments, workingFolder());
    std::set<std::filesystem::path> seen;
    for (const auto& path : line.paths) {
        TOVRIN_FUZZ_CHECK(standardised(path));
        TOVRIN_FUZZ_CHECK(seen.insert(path).second);
    }
    TOVRIN_FUZZ_CHECK(line.paths.size() < arguments.size());
    // The first action flag before "--" decides.
    using Action = AppCommandLine::Action;
    Action expected = Action::launch;
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const auto& a = arguments[i];
        if (a == "--open") expected = Action::open;
        else if (a == "--transcribe-once") expected = Action::transcribeOnce;
        else if (a == "--version-info") expected = Action::versionInfo;
        else if (a == "--print-desktop-file") expected = Action::printDesktopFile;
        else continue;
        break;
    }
    TOVRIN_FUZZ_CHECK(line.action == expected);
}

void checkAction(const std::vector<std::string>& arguments) {
    std::optional<IntentCommandLine> line;
    try {
        line = IntentCommandLine::parse(arguments, workingFolder());
    } catch (const IntentUsageError& error) {
        TOVRIN_FUZZ_CHECK(named(arguments, "--action") || named(arguments, "--list-actions"));
        TOVRIN_FUZZ_CHECK(std::string(error.what()).find("usage: tovrin") != std::string::npos);
        return;
    }
    TOVRIN_FUZZ_CHECK(line.has_value() == (named(arguments, "--action") || named(arguments, "--list-actions")));
    if (!line) return;
    using Action = IntentCommandLine::Action;
    if (line->action == Action::listActions) {
        TOVRIN_FUZZ_CHECK(arguments.size() == 2 && line->files.empty());
        return;
    }
    TOVRIN_FUZZ_CHECK(arguments[1] == "--action");
    TOVRIN_FUZZ_CHECK(!line->files.empty());
    if (line->action != Action::transcribeOnce) TOVRIN_FUZZ_CHECK(line->files.size() == 1);
    TOVRIN_FUZZ_CHECK(!line->replaceExisting || line->action == Action::transcribeOnce);
    TOVRIN_FUZZ_CHECK(!line->jsonOutput || line->action == Action::getTranscript);
    for (const auto& file : line->files)
        if (file) TOVRIN_FUZZ_CHECK(standardised(*file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::vector<std::string> arguments{"tovrin"};
    while (!input.empty() && arguments.size() < 32) {
        const unsigned pick = input.byte();
        arguments.emplace_back(pick < kWords.size() ? std::string(kWords[pick]) : std::string(input.text()));
    }
    checkLaunch(arguments);
    checkAction(arguments);
    return 0;
}
