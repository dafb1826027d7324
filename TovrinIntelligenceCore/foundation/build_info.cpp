/*
 * Locates and loads the JSON file describing the running program's build. currentBuildInfo chains
 * the steps: executable path, install prefix, file path, then reading and parsing. A path that
 * cannot be resolved, a failed read or malformed text all come back as nullopt.
 */
#include "TovrinIntelligenceCore/foundation/build_info.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <system_error>

namespace tovrin {

// Default-constructed values are JSON null, so the object test also covers a BuildInfo that was
// never filled.
std::optional<std::string> BuildInfo::string(const char* key) const {
    if (!values.is_object()) return std::nullopt;
    auto it = values.find(key);
    if (it == values.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::filesystem::path buildInfoPath(const std::filesystem::path& prefix) {
    return prefix / "share" / "tovrin" / "build-info.json";
}

std::filesystem::path installPrefixOfExecutable(const std::filesystem::path& executable) {
    const std::filesystem::path folder = executable.parent_path();
    // <prefix>/libexec/tovrin/<exe> for the agent, <prefix>/bin/<exe> otherwise.
    if (folder.filename() == "tovrin" && folder.parent_path().filename() == "libexec") return folder.parent_path().parent_path();
    return folder.parent_path();
}

std::filesystem::path currentExecutablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::optional<BuildInfo> readBuildInfo(const std::filesystem::path& file) {
    std::string text;
    if (readFile(file, text)) return std::nullopt;
    try {
        // json::parse turns the parser's own exceptions into DecodingError, so the single catch
        // below covers malformed text.
        Json value = json::parse(text);
        if (!value.is_object()) return std::nullopt;
        return BuildInfo{std::move(value)};
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

std::optional<BuildInfo> currentBuildInfo() {
    const auto exe = currentExecutablePath();
    if (exe.empty()) return std::nullopt;
    return readBuildInfo(buildInfoPath(installPrefixOfExecutable(exe)));
}

}  // namespace tovrin
