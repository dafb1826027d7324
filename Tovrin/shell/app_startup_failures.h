#pragma once
// From a failed start-up stage and its error to the failure record the
// recovery view shows, and the reports the composition root makes: the fatal
// failure, the file moves that need attention, the background hand-off that
// did not happen, and Visual Search left out.
//
//   auto failure = makeAppStartupFailure(AppStartupStage::primaryLibrary, std::current_exception(), support);
//   appStartupFailureReport(failure).report(TovrinErrorArea::app);
//
// Pure but for the reports; any thread.

#include "Tovrin/core/app_startup_failure_kind.h"
#include "Tovrin/core/tovrin_failure.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// The platform error behind a failure: its domain and code.
struct NativeErrorReference {
    std::string domain;
    std::int64_t code = 0;
    friend bool operator==(const NativeErrorReference&, const NativeErrorReference&) = default;
};

// A lease error with an errno (cannotOpen, cannotRecordOwner) and an error
// code of the generic or system category: "POSIX" with that number; a
// database error (also inside a migration): "SQLite" with its extended code;
// a launch configuration error: its domain with the case's ordinal; anything
// else: "Tovrin", 0.
NativeErrorReference nativeError(const std::exception_ptr& error);

// The kind of a stage's error: the stage decides, and within primaryLibrary
// the library's classification of the SQLite code, within ownershipLease
// whether another process holds the lease.
AppStartupFailureKind appStartupFailureKind(AppStartupStage stage, const std::exception_ptr& error);

AppStartupFailure makeAppStartupFailure(AppStartupStage stage, const std::exception_ptr& error,
                                        std::optional<std::filesystem::path> supportDirectoryURL);

// The fatal failure's report (area app): indexOpenFailed / indexOpen for the
// library, launchConfigurationFailed / appLaunch otherwise; fault, unavailable, reportProblem.
TovrinFailure appStartupFailureReport(const AppStartupFailure& failure);

inline constexpr const char* kFileMutationRecoveryMessage =
    "An interrupted file transfer needs attention. Tovrin preserved the original and any partial copy. Reconnect the "
    "drive, inspect or remove the partial copy in the file manager, then reopen Tovrin.";

// "A File Move Needs Attention" with an issue's message (area file).
TovrinFailure fileMoveNeedsAttentionReport(const std::string& issueMessage);
// "Background Intelligence Unavailable" from the hand-off's error (area app).
TovrinFailure backgroundIntelligenceUnavailableReport(const std::exception_ptr& handoffError);
// "Visual Search Unavailable" (area index).
TovrinFailure visualSearchUnavailableReport(const std::exception_ptr& error);
// Reports it in the area index. Never throws.
void reportVisualSearchUnavailable(const std::exception_ptr& error);

}  // namespace tovrin
