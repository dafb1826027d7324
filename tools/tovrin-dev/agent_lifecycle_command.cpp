// tovrin-dev agent login-item|sweep|handoff|activate-at-exit: the agent's
// lifecycle as the application runs it, for an installation at --prefix
// (default: the one this tovrin-dev belongs to).
//
//   tovrin-dev agent login-item status|register|unregister [--prefix P]
//   tovrin-dev agent login-item bundle-check [--prefix P]
//   tovrin-dev agent sweep [--dry-run] [--prefix P]
//   tovrin-dev agent handoff [--prefix P] [--timeout S] [--request-timeout S] [--support D]
//   tovrin-dev agent activate-at-exit [--prefix P] [--request-timeout S]
//
// handoff is the start-up stage: the launch hand-off bounded by --timeout per
// step (3 s), then the ownership lease as "gui" in the support folder, waited
// for up to 15 s (polled every 0.1 s) when either fails. Exit 1 when the
// lease was not taken, or the activation or a login-item change failed.
//
// The login item's JSON has its raw and named status and, as "serviceStatus",
// what the Background Intelligence settings show for it (off, on,
// requiresApproval, unavailable). bundle-check prints {"usable": true} or the
// first step of the settings' check that fails ({"usable": false,
// "failedStep": "exec"}), exit 1 then.
#include "command_registry.h"

#include "Tovrin/core/support_directory.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle.h"

#include <csignal>
#include <cstring>

namespace tovrin::dev {
namespace {

std::filesystem::path prefixOf(const Arguments& args) {
    if (auto prefix = args.value("prefix")) return *prefix;
    return installPrefixOfExecutable(currentExecutablePath());
}

Json loginItemJson(const std::filesystem::path& prefix, const AgentLoginItem& item) {
    const auto status = item.status();
    const auto& locations = item.locations();
    const NativeBackgroundIntelligenceService service(NativeBackgroundIntelligenceService::Installation::at(prefix));
    Json out{{"rawStatus", static_cast<int>(status)}, {"status", agentLoginItemStatusName(status)},
             {"serviceStatus", backgroundIntelligenceServiceStatusName(service.status())},
             {"template", locations.templateFile.string()}};
    if (locations.userEntry) out["entry"] = locations.userEntry->string();
    return out;
}

int loginItemStatus(Arguments& args) {
    const auto prefix = prefixOf(args);
    printJson(loginItemJson(prefix, AgentLoginItem::forInstallation(prefix)));
    return 0;
}

int loginItemChange(Arguments& args, bool registering) {
    const auto prefix = prefixOf(args);
    const auto item = AgentLoginItem::forInstallation(prefix);
    if (auto error = registering ? item.registerItem() : item.unregisterItem()) throw CommandError(error->description());
    printJson(loginItemJson(prefix, item));
    return 0;
}

int bundleCheck(Arguments& args) {
    const auto prefix = prefixOf(args);
    const auto failed = backgroundIntelligenceBundleCheck(prefix);
    const auto locations = AgentLoginItem::installedLocations(prefix);
    Json out{{"usable", !failed}, {"template", locations.templateFile.string()}, {"agent", locations.agentExecutable.string()}};
    if (failed) out["failedStep"] = backgroundIntelligenceBundleCheckStepName(*failed);
    printJson(out);
    return failed ? 1 : 0;
}

const char* signalName(int number) {
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGKILL: return "SIGKILL";
    default: return "other";
    }
}

Json processJson(const IntelligenceAgentProcessFacts& facts) {
    Json out{{"processID", facts.processID}, {"userID", facts.userID}, {"name", facts.name}, {"hasValidSignature", facts.hasValidSignature}};
    json::setOptional(out, "signingIdentifier", facts.signingIdentifier);
    json::setOptional(out, "teamIdentifier", facts.teamIdentifier);
    return out;
}

int sweep(Arguments& args) {
    const auto sweep = StaleIntelligenceAgentSweep::production(IntelligenceAgentBundleIdentity::agentExecutable(prefixOf(args)));
    Json stale = Json::array();
    Json sentSignals = Json::array();
    if (args.has("dry-run")) {
        for (const auto& facts : sweep.staleProcesses()) stale.push_back(processJson(facts));
    } else {
        const auto report = sweep.run();
        for (const auto& facts : report.stale) stale.push_back(processJson(facts));
        for (const auto& sent : report.sent)
            sentSignals.push_back(Json{{"processID", sent.processID}, {"signal", signalName(sent.signal)}, {"result", sent.result}});
    }
    printJson(Json{{"stale", stale}, {"signals", sentSignals}});
    return 0;
}

std::string leaseErrorText(const IntelligenceOwnershipLeaseError& error) {
    std::string text = error.kindName();
    if (error.errnoValue) text += std::string(" (errno ") + std::to_string(error.errnoValue) + ": " + std::strerror(error.errnoValue) + ")";
    return text;
}

int handoff(Arguments& args) {
    std::filesystem::path support;
    if (auto folder = args.value("support")) {
        support = *folder;
    } else {
        std::error_code error;
        support = appSupportDirectory(true, error);
        if (error) throw CommandError("no support folder: " + error.message());
    }
    const auto lifecycle = IntelligenceAgentLifecycle::production(args.optionalDouble("request-timeout").value_or(2.0), prefixOf(args));
    IntelligenceLaunchOwnershipTimings timings;
    timings.stepSeconds = args.optionalDouble("timeout").value_or(timings.stepSeconds);
    const auto ownership = takeIntelligenceOwnershipAtLaunch(lifecycle, support, timings);

    Json out{{"handoff", ownership.handoff ? describeIntelligenceAgentLifecycleFailure(*ownership.handoff) : std::string("done")},
             {"waitedForLease", ownership.waitedForLease}};
    const auto* lease = std::get_if<std::unique_ptr<IntelligenceOwnershipLease>>(&ownership.lease);
    if (lease)
        out["lease"] = Json::parse((*lease)->record().encoded());
    else
        out["leaseError"] = leaseErrorText(std::get<IntelligenceOwnershipLeaseError>(ownership.lease));
    printJson(out);
    return lease ? 0 : 1;
}

int activateAtExit(Arguments& args) {
    const auto lifecycle = IntelligenceAgentLifecycle::production(args.optionalDouble("request-timeout").value_or(2.0), prefixOf(args));
    const bool enabled = lifecycle.isServiceEnabled();
    const auto failure = lifecycle.activateForApplicationTermination();
    Json out{{"loginItemEnabled", enabled},
             {"activation", failure ? describeIntelligenceAgentLifecycleFailure(*failure) : std::string(enabled ? "done" : "skipped")}};
    printJson(out);
    return failure ? 1 : 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("agent login-item status", "The agent's login item: raw and named status", {}, loginItemStatus);
TOVRIN_DEV_COMMAND("agent login-item register", "Install the agent's autostart entry and start the agent", {},
                   [](Arguments& args) { return loginItemChange(args, true); });
TOVRIN_DEV_COMMAND("agent login-item unregister", "Remove the agent's autostart entry and end its agents", {},
                   [](Arguments& args) { return loginItemChange(args, false); });
TOVRIN_DEV_COMMAND("agent login-item bundle-check",
                   "Whether the installation carries a usable autostart template and agent, or the first step that fails", {},
                   bundleCheck);
TOVRIN_DEV_COMMAND("agent sweep", "End stale agent processes of the installation (list only with --dry-run)",
                   (std::vector<std::string>{"dry-run"}), sweep);
TOVRIN_DEV_COMMAND("agent handoff", "The launch hand-off, then the ownership lease as gui", {}, handoff);
TOVRIN_DEV_COMMAND("agent activate-at-exit", "Ask the agent to take the work over, as the application does at quit", {},
                   activateAtExit);

}  // namespace tovrin::dev
