#pragma once
// The two commands an installer runs through the application executable,
// before any window, to put the background agent's login item into a known
// state. Each answers with one JSON line on standard output when it succeeds,
// progress and failure lines on standard error, and an exit code.
//
//   tovrin --release-settle-background-agent
//       re-registers the login item when its agent is not this build, checks
//       that the agent now running is, and asks it to take the work over:
//       {"currentBuild":"42","expectedBuild":"42","previousBuild":"41","status":"refreshed"}
//   tovrin --install-disable-background-intelligence
//       asks the agent to quiesce and removes the login item:
//       {"previousBuild":"42","status":"disabled"}
//
//   if (auto code = InstalledBackgroundIntelligenceDisableCommand::runIfRequested(arguments)) return *code;
//   if (auto code = InstalledAgentHandoffCommand::runIfRequested(arguments)) return *code;
//
// Exit codes: none (the flag is not among the arguments after the first), 0
// (done; the report is on standard output), 1 (failed; the failure line is on
// standard error) and 2 (the flag with other arguments: the usage line only).
// They act on the running user's login item; the main thread blocks for at
// most the step bound per step.

#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class InstalledAgentHandoffDisposition { notEnabled = 1, alreadyCurrent, refreshed };
// "not-enabled", "already-current", "refreshed".
const char* installedAgentHandoffDispositionText(InstalledAgentHandoffDisposition disposition);

struct InstalledAgentHandoffReport {
    InstalledAgentHandoffDisposition status = InstalledAgentHandoffDisposition::notEnabled;
    std::string expectedBuild;
    std::optional<std::string> previousBuild;  // absent when not enabled or when asking the agent failed
    std::optional<std::string> currentBuild;   // absent when not enabled
    friend bool operator==(const InstalledAgentHandoffReport&, const InstalledAgentHandoffReport&) = default;
};

struct InstalledAgentHandoffAttempt {
    enum class Result { failed = 1, passed };
    enum class Reason { startupRequestTimeout = 1, nonRetryable };
    enum class Stage { previousRegistration = 1, replacementStartup };

    std::int64_t attempt = 1;  // 1, or 2 for the single retry
    Result result = Result::failed;
    std::optional<Reason> reason;  // for a failed try only
    Stage stage = Stage::previousRegistration;
    friend bool operator==(const InstalledAgentHandoffAttempt&, const InstalledAgentHandoffAttempt&) = default;
};

enum class InstalledBackgroundIntelligenceDisableDisposition { alreadyDisabled = 1, disabled };
// "already-disabled", "disabled".
const char* installedBackgroundIntelligenceDisableDispositionText(InstalledBackgroundIntelligenceDisableDisposition disposition);

struct InstalledBackgroundIntelligenceDisableReport {
    InstalledBackgroundIntelligenceDisableDisposition status = InstalledBackgroundIntelligenceDisableDisposition::alreadyDisabled;
    std::optional<std::string> previousBuild;
    friend bool operator==(const InstalledBackgroundIntelligenceDisableReport&, const InstalledBackgroundIntelligenceDisableReport&) = default;
};

// Absent optional fields are left out; decoding throws json::DecodingError on
// a missing or mistyped field or an unknown text.
Json encodeInstalledAgentHandoffReport(const InstalledAgentHandoffReport& report);
InstalledAgentHandoffReport decodeInstalledAgentHandoffReport(const Json& object);
// Keys in the order attempt, result, reason, stage.
nlohmann::ordered_json encodeInstalledAgentHandoffAttempt(const InstalledAgentHandoffAttempt& attempt);
InstalledAgentHandoffAttempt decodeInstalledAgentHandoffAttempt(const Json& object);
Json encodeInstalledBackgroundIntelligenceDisableReport(const InstalledBackgroundIntelligenceDisableReport& report);
InstalledBackgroundIntelligenceDisableReport decodeInstalledBackgroundIntelligenceDisableReport(const Json& object);

// "startup-request-timeout" is the agent client's own request timing out (the
// one failure the settle retries); anything else, the bounded wait's
// timedOut included, is "non-retryable".
InstalledAgentHandoffAttempt::Reason installedAgentHandoffReason(const IntelligenceAgentLifecycleFailure& failure);

using InstalledAgentHandoffAttemptLog = std::function<void(const InstalledAgentHandoffAttempt&)>;

// The settle, every agent call, refresh and activation bounded by timeoutSeconds.
IntelligenceAgentLifecycleResult<InstalledAgentHandoffReport> settleInstalledAgent(const IntelligenceAgentLifecycle& lifecycle,
                                                                                   double timeoutSeconds,
                                                                                   const InstalledAgentHandoffAttemptLog& log);
// The disable, every agent call and the removal bounded by timeoutSeconds.
IntelligenceAgentLifecycleResult<InstalledBackgroundIntelligenceDisableReport> disableForInstallation(
    const IntelligenceAgentLifecycle& lifecycle, double timeoutSeconds);

// Where a command writes and which lifecycle it runs on. standard() writes
// standard output and error (each call one write) and builds the production
// lifecycle of the running installation.
struct InstalledCommandContext {
    std::function<IntelligenceAgentLifecycle(double requestTimeoutSeconds)> makeLifecycle;
    std::function<void(std::string_view)> writeOutput;
    std::function<void(std::string_view)> writeError;
    static InstalledCommandContext standard();
};

// "Installed handoff attempt: " and then the attempt's JSON line, in two writes.
void logHandoffAttempt(const InstalledAgentHandoffAttempt& attempt, const std::function<void(std::string_view)>& writeError);

struct InstalledAgentHandoffCommand {
    static constexpr const char* flag = "--release-settle-background-agent";
    static constexpr double requestTimeoutSeconds = 14.0;
    static constexpr double stepTimeoutSeconds = 15.0;
    static std::optional<std::int32_t> runIfRequested(const std::vector<std::string>& arguments);
    static std::optional<std::int32_t> runIfRequested(const std::vector<std::string>& arguments, const InstalledCommandContext& context);
};

struct InstalledBackgroundIntelligenceDisableCommand {
    static constexpr const char* flag = "--install-disable-background-intelligence";
    static constexpr double requestTimeoutSeconds = 2.0;
    static constexpr double stepTimeoutSeconds = 3.0;
    static std::optional<std::int32_t> runIfRequested(const std::vector<std::string>& arguments);
    static std::optional<std::int32_t> runIfRequested(const std::vector<std::string>& arguments, const InstalledCommandContext& context);
};

}  // namespace tovrin
