#pragma once
// Who the application and the agent are: the signing identity of the pair and
// the requirement texts each demands of the other, where the installed agent
// finds the application's build, and the SHA-256 fingerprint of an executable.
//
//   auto identity = IntelligenceCodeSigningIdentity::make("TOVRINDEV1", "com.tovrin.mac",
//                                                         "com.tovrin.mac.intelligence-agent");
//   std::string text = std::get<IntelligenceCodeSigningIdentity>(identity).requirement(Peer::agent);
//   auto build = IntelligenceAgentBundleIdentity::installedAppBuild(currentExecutablePath());
//   auto hash = IntelligenceExecutableIdentity::sha256("/usr/bin/tovrin");   // 64 lower-case hex digits
//
// What a process actually checks of its socket peer is an
// IntelligencePeerRequirement (uid, executable path and hash); the texts are kept
// exactly as both executables spell them. Every operation is a pure function of
// its arguments and the file system and may run on any thread.

#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin {

enum class IntelligenceCodeSigningIdentityError { invalidTeamIdentifier = 1, invalidBundleIdentifier };
const char* intelligenceCodeSigningIdentityErrorName(IntelligenceCodeSigningIdentityError error);

class IntelligenceCodeSigningIdentity {
public:
    enum class Peer { app = 1, agent };

    struct Production {
        // The build setting both executables are compiled with.
        static std::string teamIdentifier();
        static constexpr const char* appBundleIdentifier = "com.tovrin.mac";
        static constexpr const char* agentBundleIdentifier = "com.tovrin.mac.intelligence-agent";
        static constexpr const char* machServiceName = "com.tovrin.mac.intelligence-agent";
        static constexpr const char* launchAgentLabel = "com.tovrin.mac.intelligence-agent";
    };

    // Team identifier first (10 of A-Z, 0-9), then the application's and the
    // agent's bundle identifiers.
    static std::variant<IntelligenceCodeSigningIdentity, IntelligenceCodeSigningIdentityError> make(std::string teamIdentifier,
                                                                                                     std::string appBundleIdentifier,
                                                                                                     std::string agentBundleIdentifier);
    static bool isValidTeamIdentifier(std::string_view text);
    // 1 to 255 bytes of ASCII letters, digits, "." and "-", no leading, trailing or doubled ".".
    static bool isValidBundleIdentifier(std::string_view text);

    const std::string& teamIdentifier() const { return m_teamIdentifier; }
    const std::string& appBundleIdentifier() const { return m_appBundleIdentifier; }
    const std::string& agentBundleIdentifier() const { return m_agentBundleIdentifier; }

    // The requirement a process demands of that peer.
    std::string requirement(Peer peer) const;
    // The weaker form naming only the peer's bundle identifier, for development builds.
    std::string adHocDevelopmentRequirement(Peer peer) const;

    friend bool operator==(const IntelligenceCodeSigningIdentity&, const IntelligenceCodeSigningIdentity&) = default;

private:
    IntelligenceCodeSigningIdentity(std::string team, std::string app, std::string agent)
        : m_teamIdentifier(std::move(team)), m_appBundleIdentifier(std::move(app)), m_agentBundleIdentifier(std::move(agent)) {}
    const std::string& bundleIdentifier(Peer peer) const;

    std::string m_teamIdentifier;
    std::string m_appBundleIdentifier;
    std::string m_agentBundleIdentifier;
};

// What one end checks of the process at the other end of a socket, before any
// byte: the same user, the executable at exactly this path and, unless this is
// a path-only check, a file with exactly this SHA-256.
struct IntelligencePeerRequirement {
    std::filesystem::path executable;
    std::optional<std::string> executableSHA256;  // absent: path-only
    // Also a process whose executable was replaced or removed since it started
    // (/proc/<pid>/exe reads "<path> (deleted)"): an agent left from before an
    // update must still be reached, if only to learn that it is stale.
    bool acceptsReplacedExecutable = false;
    // Other processes accepted instead, each by its own rule.
    std::vector<IntelligencePeerRequirement> alternatives;
    // The peer must run the very file at that path at the moment of each
    // check (same device and inode as a fresh stat of the path), so a
    // process started from an update installed since is accepted and one
    // running the file from before it is not.
    bool requiresInstalledFileNow = false;

    static IntelligencePeerRequirement production(std::filesystem::path executable, std::string sha256) {
        return {std::move(executable), std::move(sha256), false, {}};
    }
    // Path-only, for runs from the build tree.
    static IntelligencePeerRequirement adHocDevelopment(std::filesystem::path executable) {
        return {std::move(executable), std::nullopt, false, {}};
    }
    // The installed agent as the application reaches it: the executable at
    // that path, or one that ran from it before an update. No digest is
    // pinned, since the agent's own digest is what tells a stale agent apart.
    static IntelligencePeerRequirement installedAgent(std::filesystem::path executable) {
        return {std::move(executable), std::nullopt, true, {}};
    }
    // The installed application as the agent accepts it: whatever file is at
    // that path now. No digest is pinned, since the application may be
    // updated while the agent runs.
    static IntelligencePeerRequirement installedFileNow(std::filesystem::path executable) {
        return {std::move(executable), std::nullopt, false, {}, true};
    }
};

enum class IntelligenceAgentBundleIdentityError {
    missingExecutableURL = 1,
    unexpectedBundleLayout,
    unreadableApplicationBundle,
    missingBuildVersion,
};
const char* intelligenceAgentBundleIdentityErrorName(IntelligenceAgentBundleIdentityError error);

// The installation the agent belongs to: <prefix>, with the agent at
// <prefix>/libexec/tovrin/<name> and the build info at <prefix>/share/tovrin/build-info.json.
struct IntelligenceApplicationBundle {
    std::filesystem::path prefix;
    BuildInfo buildInfo;
};

namespace IntelligenceAgentBundleIdentity {
// After resolving "." and ".." lexically, the executable's folder must be named
// "tovrin" inside one named "libexec"; build-info.json must be a readable JSON object.
std::variant<IntelligenceApplicationBundle, IntelligenceAgentBundleIdentityError> installedApplicationBundle(
    const std::optional<std::filesystem::path>& executable);
// The build number as stored (not trimmed); missingBuildVersion when absent, not text or blank.
std::variant<std::string, IntelligenceAgentBundleIdentityError> installedAppBuild(const std::optional<std::filesystem::path>& executable);
// Where each executable of an installation lives: <prefix>/bin/tovrin and <prefix>/libexec/tovrin/tovrin-agent.
std::filesystem::path applicationExecutable(const std::filesystem::path& prefix);
std::filesystem::path agentExecutable(const std::filesystem::path& prefix);
}  // namespace IntelligenceAgentBundleIdentity

enum class IntelligenceExecutableIdentityError { unreadableExecutable = 1 };

namespace IntelligenceExecutableIdentity {
// SHA-256 of the file's bytes, read in 1 MiB chunks, as 64 lower-case hex
// digits. A missing file, anything but a regular file (a folder, a FIFO, a
// device) or a read error is unreadableExecutable. Blocks.
std::variant<std::string, IntelligenceExecutableIdentityError> sha256(const std::filesystem::path& file);
// The same for a descriptor already open for reading, from its current offset; the descriptor stays open.
std::variant<std::string, IntelligenceExecutableIdentityError> sha256(int fileDescriptor);
}  // namespace IntelligenceExecutableIdentity

}  // namespace tovrin
