/*
 * Manages the agent's autostart entry and starts its process, using a template file as the source
 * for both. Registering reads the template, checks that a command can be taken from it, writes the
 * same bytes to the user's folder and spawns that command. Unregistering goes the other way: the
 * entry is removed first and the agents are ended after it. Nothing is cached between calls, so
 * the status is worked out from the files each time. Failures come back as an optional error,
 * where an empty optional means success.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/agent_login_item.h"

#include "Tovrin/core/support_directory.h"
#include "Tovrin/desktopentry/desktop_entry.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/stale_intelligence_agent_sweep.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the agent
// gets the starter's environment.
extern char** environ;

namespace tovrin {

namespace {

// Empty both when the bytes are no desktop entry and when the entry yields no command line; the
// callers report either case as invalidTemplate.
std::optional<std::vector<std::string>> commandOf(const std::string& bytes) {
    const auto entry = DesktopEntry::parse(bytes);
    if (!entry) return std::nullopt;
    return entry->commandLine();
}

// Zero stands for "no errno", which description() relies on to leave out the system's text.
std::optional<AgentLoginItemError> failure(AgentLoginItemError::Kind kind, int errnoValue = 0) {
    return AgentLoginItemError{kind, errnoValue};
}

// posix_spawn's pieces, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Takes the arguments by value because argv points into these strings, which must stay alive and
// unmoved until posix_spawnp returns. An empty result means that the process was started, not that
// the agent is ready.
std::optional<AgentLoginItemError> spawnDetached(std::vector<std::string> arguments) {
    SpawnSetup setup;
    // Its own session: no terminal, and a starter's process group being ended
    // (a closing terminal, a test runner) does not end the agent. The signal
    // mask and dispositions are reset, since the starter may block or ignore
    // the very signals the agent stops on.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    // The mask and the default set stored above have no effect without their flags here.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // File actions run in the child in the order they are added. The three standard streams are
    // opened first, then everything from descriptor 3 upwards is closed, so the agent holds none
    // of the starter's files, sockets or locks.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // Not the starter's folder, which may be removed while the agent runs.
    posix_spawn_file_actions_addchdir_np(&setup.actions, "/");

    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    // The argument array must end with a null pointer, since no count is passed.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so errno is not consulted. A command without a
    // slash is looked up in PATH.
    if (int error = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ))
        return failure(AgentLoginItemError::Kind::cannotStartAgent, error);
    // The agent stays our child while we run; reap it whenever it ends, so a
    // long-running starter keeps no zombie.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the agent has ended, so EINTR repeats it; any
        // other failure ends the thread. The thread owns a copy of pid and touches nothing of this
        // function's frame, which is gone by then.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

}  // namespace

const char* agentLoginItemStatusName(AgentLoginItemStatus status) {
    switch (status) {
    case AgentLoginItemStatus::notRegistered: return "notRegistered";
    case AgentLoginItemStatus::enabled: return "enabled";
    case AgentLoginItemStatus::requiresApproval: return "requiresApproval";
    case AgentLoginItemStatus::notFound: return "notFound";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new status lacks a name.
    return "unknown";
}

const char* AgentLoginItemError::kindName() const {
    switch (kind) {
    case Kind::missingTemplate: return "missingTemplate";
    case Kind::invalidTemplate: return "invalidTemplate";
    case Kind::noConfigFolder: return "noConfigFolder";
    case Kind::cannotWriteEntry: return "cannotWriteEntry";
    case Kind::cannotRemoveEntry: return "cannotRemoveEntry";
    case Kind::cannotStartAgent: return "cannotStartAgent";
    }
    return "unknown";
}

std::string AgentLoginItemError::description() const {
    std::string text = kindName();
    if (errnoValue) text += std::string(": ") + std::strerror(errnoValue) + " (errno " + std::to_string(errnoValue) + ")";
    return text;
}

// Built once on first use, and the reference stays valid until the program exits. The template and
// the user's entry share this name.
const std::string& AgentLoginItem::entryFileName() {
    static const std::string name = std::string(IntelligenceCodeSigningIdentity::Production::launchAgentLabel) + ".desktop";
    return name;
}

AgentLoginItem::Locations AgentLoginItem::installedLocations(const std::filesystem::path& prefix) {
    Locations locations;
    locations.templateFile = prefix / "share" / "tovrin" / "autostart" / entryFileName();
    locations.agentExecutable = IntelligenceAgentBundleIdentity::agentExecutable(prefix);
    std::error_code error;
    const auto config = userConfigDirectory(error);
    // Without a config folder userEntry stays empty. Then status() gives notRegistered,
    // registerItem() fails with noConfigFolder, and unregisterItem() skips the removal but still
    // ends the agents.
    if (!error) locations.userEntry = config / "autostart" / entryFileName();
    return locations;
}

AgentLoginItem AgentLoginItem::forInstallation(const std::filesystem::path& prefix) {
    auto locations = installedLocations(prefix);
    // Copied before locations is moved from. The callback keeps its own path and so does not
    // depend on the login item's lifetime.
    const auto agent = locations.agentExecutable;
    return AgentLoginItem(std::move(locations), [agent] { StaleIntelligenceAgentSweep::production(agent).run(); });
}

AgentLoginItem::AgentLoginItem(Locations locations, std::function<void()> endAgents)
    : m_locations(std::move(locations)), m_endAgents(std::move(endAgents)) {}

AgentLoginItemStatus AgentLoginItem::status() const {
    std::error_code error;
    // Checked before the user's entry, so a missing template gives notFound even if an entry from
    // an earlier registration is still there.
    if (!std::filesystem::is_regular_file(m_locations.templateFile, error)) return AgentLoginItemStatus::notFound;
    if (!m_locations.userEntry) return AgentLoginItemStatus::notRegistered;
    std::string bytes;
    if (readFile(*m_locations.userEntry, bytes)) return AgentLoginItemStatus::notRegistered;
    // What the desktop itself would skip at login.
    const auto entry = DesktopEntry::parse(bytes);
    // The two keys work in opposite directions: Hidden switches the entry off when true, the GNOME
    // key when false.
    if (!entry || entry->boolean("Hidden") == true || entry->boolean("X-GNOME-Autostart-enabled") == false)
        return AgentLoginItemStatus::notRegistered;
    return AgentLoginItemStatus::enabled;
}

// The template is read and its command taken before anything is written, so an unusable template
// leaves the user's entry untouched. The start comes last: if it fails, the entry is already in
// place, and status() can give enabled although this call returned cannotStartAgent.
std::optional<AgentLoginItemError> AgentLoginItem::registerItem() const {
    if (!m_locations.userEntry) return failure(AgentLoginItemError::Kind::noConfigFolder);
    std::string bytes;
    if (auto error = readFile(m_locations.templateFile, bytes)) return failure(AgentLoginItemError::Kind::missingTemplate, error.value());
    auto command = commandOf(bytes);
    if (!command) return failure(AgentLoginItemError::Kind::invalidTemplate);
    if (auto error = writeFileAtomically(*m_locations.userEntry, bytes, AtomicWriteOptions{0644, 0700}))
        return failure(AgentLoginItemError::Kind::cannotWriteEntry, error.value());
    return spawnDetached(std::move(*command));
}

std::optional<AgentLoginItemError> AgentLoginItem::unregisterItem() const {
    // ENOENT counts as success, so unregistering twice is harmless. Any other failure returns
    // before the agents are ended, leaving both the entry and the running agents as they were.
    if (m_locations.userEntry && ::unlink(m_locations.userEntry->c_str()) != 0 && errno != ENOENT)
        return failure(AgentLoginItemError::Kind::cannotRemoveEntry, errno);
    // The callback may be empty, and calling an empty std::function would throw.
    if (m_endAgents) m_endAgents();
    return std::nullopt;
}

// Uses the template rather than the user's entry, so it works without a config folder and leaves
// the registration unchanged.
std::optional<AgentLoginItemError> AgentLoginItem::startAgent() const {
    std::string bytes;
    if (auto error = readFile(m_locations.templateFile, bytes)) return failure(AgentLoginItemError::Kind::missingTemplate, error.value());
    auto command = commandOf(bytes);
    if (!command) return failure(AgentLoginItemError::Kind::invalidTemplate);
    return spawnDetached(std::move(*command));
}

}  // namespace tovrin
