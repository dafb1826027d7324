#pragma once
// Runs a shell command and collects its standard output and exit status
// (-1 when it could not start or did not exit of itself).
//   const test::ShellRun result = test::runShell(tool + " env snapshot " + path);
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tovrin::test {

struct ShellRun {
    int exitCode = -1;
    std::string out;
};

inline ShellRun runShell(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    ShellRun run;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace tovrin::test
