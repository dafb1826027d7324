#pragma once
// The background agent's login item: an XDG autostart entry, the freedesktop
// way every desktop starts a program at login. The installation ships the
// entry as a template, <prefix>/share/tovrin/autostart/<label>.desktop;
// registering copies it to this user's $XDG_CONFIG_HOME/autostart and starts
// the agent at once, since the desktop only reads the folder at the next login.
//
//   auto item = AgentLoginItem::forInstallation(prefix);
//   if (item.status() != AgentLoginItemStatus::enabled) {
//       if (auto error = item.registerItem()) report(error->description());
//   }
//
// Everything is plain files and one detached process, so it works without a
// session bus or user service manager and from any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tovrin {

// The raw values are the other platform's service status codes.
enum class AgentLoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };
const char* agentLoginItemStatusName(AgentLoginItemStatus status);

struct AgentLoginItemError {
    enum class Kind {
        missingTemplate = 1,   // the installation has no template (or it is unreadable)
        invalidTemplate,       // not a desktop entry, or its Exec does not split
        noConfigFolder,        // no $XDG_CONFIG_HOME and no home folder
        cannotWriteEntry,
        cannotRemoveEntry,
        cannotStartAgent,
    };
    Kind kind = Kind::missingTemplate;
    int errnoValue = 0;

    const char* kindName() const;
    // "cannotWriteEntry: Permission denied (errno 13)"; the kind alone without an errno.
    std::string description() const;
    friend bool operator==(const AgentLoginItemError&, const AgentLoginItemError&) = default;
};

class AgentLoginItem {
public:
    struct Locations {
        std::filesystem::path templateFile;
        std::optional<std::filesystem::path> userEntry;  // absent without a config folder
        std::filesystem::path agentExecutable;
    };

    // "<launch-agent label>.desktop", the name of the template and of the entry.
    static const std::string& entryFileName();
    // The installation's files for this user ($XDG_CONFIG_HOME, else ~/.config).
    static Locations installedLocations(const std::filesystem::path& prefix);

    // Removal ends this installation's running agents with the stale agent sweep.
    static AgentLoginItem forInstallation(const std::filesystem::path& prefix);
    // endAgents runs after the entry is removed: an agent left running would
    // take the ownership lease back through its recovery loop.
    AgentLoginItem(Locations locations, std::function<void()> endAgents);

    // notFound when the template is missing; notRegistered when the user's
    // entry is missing, unreadable, not a desktop entry, Hidden=true or
    // X-GNOME-Autostart-enabled=false; enabled otherwise. requiresApproval
    // never occurs here.
    AgentLoginItemStatus status() const;

    // Copies the template to the user's entry (atomically, mode 0644), then
    // starts the agent detached. A second agent started this way gives way to
    // the one already serving.
    std::optional<AgentLoginItemError> registerItem() const;
    // Removes the user's entry (a missing one is no failure), then ends the agents.
    std::optional<AgentLoginItemError> unregisterItem() const;
    // Starts the template's command detached: its own session, standard
    // streams on /dev/null, no other inherited descriptor, working folder "/",
    // signals at their defaults. Does not wait for it to serve.
    std::optional<AgentLoginItemError> startAgent() const;

    const Locations& locations() const { return m_locations; }

private:
    Locations m_locations;
    std::function<void()> m_endAgents;
};

}  // namespace tovrin
