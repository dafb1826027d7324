#pragma once
// The installed build-info.json (<prefix>/share/tovrin/build-info.json): the
// values the other platform keeps in its bundle's Info.plist. Read in one place.
//   "version"      -> CFBundleShortVersionString
//   "build"        -> CFBundleVersion
//   "sourceCommit" -> TovrinSourceCommit

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

struct BuildInfo {
    Json values;  // the whole JSON object as read

    // The raw value of a key when it is a string; nullopt otherwise.
    std::optional<std::string> string(const char* key) const;
    std::optional<std::string> version() const { return string("version"); }
    std::optional<std::string> build() const { return string("build"); }
    std::optional<std::string> sourceCommit() const { return string("sourceCommit"); }
};

// <prefix>/share/tovrin/build-info.json for a prefix.
std::filesystem::path buildInfoPath(const std::filesystem::path& prefix);
// The prefix of the running executable: the folder above its bin/ or libexec/tovrin/
// (also works from the build tree, where executables sit one level below the build root).
std::filesystem::path installPrefixOfExecutable(const std::filesystem::path& executable);
std::filesystem::path currentExecutablePath();  // readlink /proc/self/exe

// nullopt when the file is missing, unreadable or not a JSON object.
std::optional<BuildInfo> readBuildInfo(const std::filesystem::path& file);
// The running program's build info (via installPrefixOfExecutable).
std::optional<BuildInfo> currentBuildInfo();

}  // namespace tovrin
