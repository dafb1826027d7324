#pragma once
// Runs the built tovrin-dev with extra environment variables (and room to
// spare on every disk for its schedulers) and collects its exit status,
// standard output and standard error; reads output of one JSON value a line.
#include "tests/support/test_paths.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace tovrin::test {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// With `input`, the tool reads those bytes on standard input. With `onLine`,
// each line of standard output is handed over as it arrives, so a test can
// act on what the tool has printed instead of on a clock.
inline ToolResult runTovrinDev(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                               const std::filesystem::path& scratch, const std::optional<std::string>& input = std::nullopt,
                               const std::function<void(const std::string&)>& onLine = {}) {
    // The tool's schedulers never find the shared disk nearly full (a case may set it otherwise).
    std::string command = "env TOVRIN_DEV_ROOM_TO_SPARE=1";
    for (const auto& [name, value] : env) command += " " + name + "=" + shellQuote(value);
    command += " " + shellQuote(std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-dev");
    for (const auto& arg : args) command += " " + shellQuote(arg);
    const auto errFile = scratch / "tool-stderr.txt";
    command += " 2>" + shellQuote(errFile.string());
    if (input) {
        const auto inFile = scratch / "tool-stdin.txt";
        std::ofstream(inFile, std::ios::binary) << *input;
        command += " <" + shellQuote(inFile.string());
    }

    ToolResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    char buffer[4096];
    std::size_t handed = 0;
    for (std::size_t n; (n = std::fread(buffer, 1, onLine ? 1 : sizeof buffer, pipe)) > 0;) {
        result.out.append(buffer, n);
        if (!onLine) continue;
        for (std::size_t end; (end = result.out.find('\n', handed)) != std::string::npos; handed = end + 1)
            onLine(result.out.substr(handed, end - handed));
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    result.err = err.str();
    return result;
}

// The values of output printed one a line; blank lines are skipped.
inline std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> parsed;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) parsed.push_back(nlohmann::json::parse(line));
    return parsed;
}

}  // namespace tovrin::test
