// The application. An installer's commands run first, before anything else
// is built; otherwise the window and composition root come with the
// application shell, and until then it says so instead of opening a
// placeholder window.
#include "Tovrin/intelligenceruntime/agentlifecycle/installed_agent_commands.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // The disable command answers first, also when both flags are given.
    if (auto code = tovrin::InstalledBackgroundIntelligenceDisableCommand::runIfRequested(arguments)) return *code;
    if (auto code = tovrin::InstalledAgentHandoffCommand::runIfRequested(arguments)) return *code;

    std::fprintf(stderr, "tovrin: the application window is not available in this build yet\n");
    return 1;
}
