/*
 * Works out which installation an agent executable belongs to from its path alone, then reads that
 * installation's build number. The path is checked against the expected folder layout before
 * anything is read from disk, and the prefix left after removing those folders locates the build
 * info. The two path builders at the end go the other way, from a prefix to its executables.
 */
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

namespace tovrin {

const char* intelligenceAgentBundleIdentityErrorName(IntelligenceAgentBundleIdentityError error) {
    switch (error) {
    case IntelligenceAgentBundleIdentityError::missingExecutableURL: return "missingExecutableURL";
    case IntelligenceAgentBundleIdentityError::unexpectedBundleLayout: return "unexpectedBundleLayout";
    case IntelligenceAgentBundleIdentityError::unreadableApplicationBundle: return "unreadableApplicationBundle";
    case IntelligenceAgentBundleIdentityError::missingBuildVersion: return "missingBuildVersion";
    }
    return "unknown";
}

std::variant<IntelligenceApplicationBundle, IntelligenceAgentBundleIdentityError> IntelligenceAgentBundleIdentity::installedApplicationBundle(
    const std::optional<std::filesystem::path>& executable) {
    if (!executable || executable->empty()) return IntelligenceAgentBundleIdentityError::missingExecutableURL;
    // Purely textual: symbolic links are not followed, so the layout is judged on the path as
    // given.
    std::filesystem::path normal = executable->lexically_normal();
    // "a/b/" normalises to "a/b/" with an empty file name: that names a folder, not an executable.
    if (!normal.has_filename()) return IntelligenceAgentBundleIdentityError::unexpectedBundleLayout;
    // For "/usr/libexec/tovrin/tovrin-agent" the folder is "/usr/libexec/tovrin", its parent
    // "/usr/libexec" and the prefix "/usr". The executable's own file name is not compared with
    // anything.
    const std::filesystem::path folder = normal.parent_path();
    const std::filesystem::path libexec = folder.parent_path();
    if (folder.filename() != "tovrin" || libexec.filename() != "libexec")
        return IntelligenceAgentBundleIdentityError::unexpectedBundleLayout;
    std::filesystem::path prefix = libexec.parent_path();
    // A relative "libexec/tovrin/tovrin-agent" leaves nothing in front of libexec, which means the
    // current directory.
    if (prefix.empty()) prefix = ".";
    auto info = readBuildInfo(buildInfoPath(prefix));
    if (!info) return IntelligenceAgentBundleIdentityError::unreadableApplicationBundle;
    return IntelligenceApplicationBundle{prefix, std::move(*info)};
}

std::variant<std::string, IntelligenceAgentBundleIdentityError> IntelligenceAgentBundleIdentity::installedAppBuild(
    const std::optional<std::filesystem::path>& executable) {
    auto bundle = installedApplicationBundle(executable);
    if (auto* error = std::get_if<IntelligenceAgentBundleIdentityError>(&bundle)) return *error;
    auto build = std::get<IntelligenceApplicationBundle>(bundle).buildInfo.build();
    // The search finds nothing both for an empty string and for one made up of whitespace, so one
    // test covers both.
    if (!build || build->find_first_not_of(" \t\n\r\v\f") == std::string::npos) return IntelligenceAgentBundleIdentityError::missingBuildVersion;
    return *build;
}

std::filesystem::path IntelligenceAgentBundleIdentity::applicationExecutable(const std::filesystem::path& prefix) {
    return prefix / "bin" / "tovrin";
}

std::filesystem::path IntelligenceAgentBundleIdentity::agentExecutable(const std::filesystem::path& prefix) {
    return prefix / "libexec" / "tovrin" / "tovrin-agent";
}

}  // namespace tovrin
