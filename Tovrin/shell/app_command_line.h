#pragma once
// What `tovrin` was asked to do, read from its arguments:
//
//   tovrin [PATH…]                    open the files and folders (the desktop's %U too)
//   tovrin --open PATH…               the desktop action "open-folder"
//   tovrin --transcribe-once PATH…    the desktop action "transcribe-once"
//   tovrin --version-info             the build number, source commit and About text as JSON
//   tovrin --print-desktop-file       the desktop entry
//
// Paths are file paths or "file:" URIs; relative ones are resolved against
// the caller's working folder and sent absolute, standardised, without
// repeats (normalizeExternalOpenURLs). Other options ("--ui-testing", Qt's
// own) are left to their readers. "--" ends the options.
//
//   auto line = AppCommandLine::parse(arguments, std::filesystem::current_path());
//   if (line.action == AppCommandLine::Action::transcribeOnce) ...
//
// Pure apart from resolving links; any thread.

#include <filesystem>
#include <string>
#include <vector>

namespace tovrin {

struct AppCommandLine {
    enum class Action {
        launch = 1,
        open,
        transcribeOnce,
        versionInfo,
        printDesktopFile,
    };
    Action action = Action::launch;
    std::vector<std::filesystem::path> paths;

    // The first of the action flags decides; the others are ignored.
    static AppCommandLine parse(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory);
};

}  // namespace tovrin
