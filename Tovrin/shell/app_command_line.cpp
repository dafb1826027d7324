/*
 * Sorts the program's arguments into one action and a list of paths in a single pass, then hands
 * the paths to externalOpenPaths together with the working folder. Flags and paths may be mixed in
 * any order.
 */
#include "Tovrin/shell/app_command_line.h"

#include "Tovrin/externalopen/external_open_router.h"

#include <optional>

namespace tovrin {

AppCommandLine AppCommandLine::parse(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& workingDirectory) {
    AppCommandLine line;
    std::optional<Action> chosen;
    std::vector<std::string> positional;
    bool onlyPaths = false;
    // Starts at 1 because the first argument is the program's own name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) continue;
        if (!onlyPaths && argument == "--") {
            onlyPaths = true;
            continue;
        }
        if (!onlyPaths && argument.front() == '-') {
            std::optional<Action> action;
            if (argument == "--open") action = Action::open;
            if (argument == "--transcribe-once") action = Action::transcribeOnce;
            if (argument == "--version-info") action = Action::versionInfo;
            if (argument == "--print-desktop-file") action = Action::printDesktopFile;
            // With "--open a --version-info" the action stays open and the path is a. Unknown
            // options leave the action alone.
            if (action && !chosen) chosen = action;
            continue;
        }
        positional.push_back(argument);
    }
    line.action = chosen.value_or(Action::launch);
    line.paths = externalOpenPaths(positional, workingDirectory);
    return line;
}

}  // namespace tovrin
