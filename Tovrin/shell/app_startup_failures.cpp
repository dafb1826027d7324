/*
 * Turns an exception caught during start-up into a domain and code, a failure kind, and finally a
 * user-facing report. makeAppStartupFailure combines nativeError, which looks at the exception's
 * type, with appStartupFailureKind, which looks at the stage first; appStartupFailureReport then
 * works from that record alone. The other reports cover problems that are described separately
 * from the fatal record. Exceptions are inspected by rethrowing them inside a local try.
 */
#include "Tovrin/shell/app_startup_failures.h"

#include "Tovrin/database/database.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/shell/app_launch_configuration.h"

#include <system_error>

namespace tovrin {

namespace {

constexpr const char* kPosixDomain = "POSIX";

NativeErrorReference ofDatabase(const DatabaseError& error) {
    // The extended code is the more precise one, so it wins unless it is zero: a busy snapshot
    // gives 517 rather than the plain 5.
    return {"SQLite", error.extendedCode() ? error.extendedCode() : error.code()};
}

}  // namespace

NativeErrorReference nativeError(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so a missing error is answered before the try.
    if (!error) return {"Tovrin", 0};
    try {
        std::rethrow_exception(error);
    } catch (const IntelligenceOwnershipLeaseFailure& lease) {
        // A lease failure without an errno does not return here; it leaves the handler and ends at
        // the general result below.
        if (lease.error().errnoValue != 0) return {kPosixDomain, lease.error().errnoValue};
    } catch (const DatabaseError& database) {
        return ofDatabase(database);
    } catch (const MigrationError& migration) {
        // A migration error wraps the real cause, so that is rethrown in turn and only a database
        // error is taken from it. The inner catch-all keeps any other cause from escaping this
        // function, and such a migration ends as "Tovrin", 0.
        if (migration.cause()) {
            try {
                std::rethrow_exception(migration.cause());
            } catch (const DatabaseError& database) {
                return ofDatabase(database);
            } catch (...) {
            }
        }
    } catch (const AppLaunchConfigurationError& configuration) {
        // The code is the enumerator's numeric value, so reordering or inserting cases changes the
        // numbers that are reported.
        return {AppLaunchConfigurationError::kDomain, static_cast<std::int64_t>(configuration.errorCase())};
    } catch (const std::system_error& system) {
        const auto& category = system.code().category();
        // Only these two categories carry errno-style numbers. A std::system_error from another
        // category, such as a std::future_error-like library category, would mislead under "POSIX"
        // and falls through instead.
        if (category == std::generic_category() || category == std::system_category())
            return {kPosixDomain, system.code().value()};
    } catch (...) {
    }
    // Shared end for everything unrecognised, and for the recognised types that had no usable
    // number.
    return {"Tovrin", 0};
}

AppStartupFailureKind appStartupFailureKind(AppStartupStage stage, const std::exception_ptr& error) {
    switch (stage) {
    case AppStartupStage::launchConfiguration: return AppStartupFailureKind::invalidConfiguration;
    case AppStartupStage::supportDirectory: return AppStartupFailureKind::unavailableStorage;
    case AppStartupStage::ownershipLease:
        // Only a lease held by another owner gets its own kind. A null error, another lease error
        // or an unrelated exception all count as unavailable storage.
        try {
            if (error) std::rethrow_exception(error);
        } catch (const IntelligenceOwnershipLeaseFailure& lease) {
            if (lease.error().kind == IntelligenceOwnershipLeaseError::Kind::alreadyOwned)
                return AppStartupFailureKind::ownershipUnavailable;
        } catch (...) {
        }
        return AppStartupFailureKind::unavailableStorage;
    case AppStartupStage::primaryLibrary: return LibraryStore::startupFailureKind(error);
    // Has no classification of its own: it leaves the switch and shares the unknown result with
    // any value outside the enumerators.
    case AppStartupStage::requiredServices: break;
    }
    return AppStartupFailureKind::unknown;
}

AppStartupFailure makeAppStartupFailure(AppStartupStage stage, const std::exception_ptr& error,
                                        std::optional<std::filesystem::path> supportDirectoryURL) {
    // The error is read twice, for its number here and for its kind below, and the two are
    // independent. A read error from SQLite in the primaryLibrary stage records "SQLite" with 266,
    // while the kind comes from LibraryStore.
    const auto reference = nativeError(error);
    return AppStartupFailure::make(appStartupFailureKind(stage, error), stage, std::move(supportDirectoryURL),
                                   reference.domain, reference.code);
}

TovrinFailure appStartupFailureReport(const AppStartupFailure& failure) {
    // The stage alone picks the error code and operation, and both must switch together. The
    // severity, settlement and recovery action are the same for every stage.
    const bool library = failure.stage == AppStartupStage::primaryLibrary;
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = failure.nativeErrorDomain;
    values.nativeErrorCode = failure.nativeErrorCode;
    values.stage = TovrinDiagnosticStage::prepare;
    values.resourceAvailable = false;
    return TovrinFailure(library ? TovrinErrorCode::indexOpenFailed : TovrinErrorCode::launchConfigurationFailed,
                         library ? TovrinOperationID::indexOpen : TovrinOperationID::appLaunch,
                         {failure.title, failure.message, failure.recoverySuggestion}, TovrinDiagnosticContext(values),
                         {TovrinFailureSeverity::fault, TovrinFailureSettlement::unavailable,
                          TovrinRecoveryAction::reportProblem});
}

// The issue's message is the only variable text. No native error is filled in, since the caller
// passes a message and not an exception.
TovrinFailure fileMoveNeedsAttentionReport(const std::string& issueMessage) {
    TovrinDiagnosticContext::Values values;
    values.stage = TovrinDiagnosticStage::restore;
    return TovrinFailure(TovrinErrorCode::moveFailed, TovrinOperationID::fileMove,
                         {"A File Move Needs Attention", issueMessage,
                          "Reconnect the involved drive, then reopen Tovrin. Tovrin preserved every available copy."},
                         TovrinDiagnosticContext(values),
                         {TovrinFailureSeverity::error, TovrinFailureSettlement::interrupted, TovrinRecoveryAction::reconnect});
}

TovrinFailure backgroundIntelligenceUnavailableReport(const std::exception_ptr& handoffError) {
    // The diagnostics come straight from the exception through fromException, so the domain and
    // code rules of nativeError do not apply to this report.
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::appLaunch,
                         {"Background Intelligence Unavailable",
                          "Tovrin opened, but background intelligence could not be prepared.",
                          "Review Background Intelligence in Settings or report the issue."},
                         TovrinDiagnosticContext::fromException(handoffError, TovrinDiagnosticStage::prepare),
                         {TovrinFailureSeverity::warning, TovrinFailureSettlement::unavailable,
                          TovrinRecoveryAction::openSettings});
}

TovrinFailure visualSearchUnavailableReport(const std::exception_ptr& error) {
    // Uses the same mapping as the fatal failure, so an error has the same domain and code in
    // both, but start-up goes on without the feature.
    const auto reference = nativeError(error);
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = reference.domain;
    values.nativeErrorCode = reference.code;
    values.stage = TovrinDiagnosticStage::prepare;
    values.resourceAvailable = false;
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::appLaunch,
                         {"Visual Search Unavailable", "Tovrin opened without Visual Search.",
                          "Reinstall this Tovrin build or review Support diagnostics."},
                         TovrinDiagnosticContext(values),
                         {TovrinFailureSeverity::error, TovrinFailureSettlement::unavailable,
                          TovrinRecoveryAction::reportProblem});
}

void reportVisualSearchUnavailable(const std::exception_ptr& error) {
    // The try covers building the report as well as sending it, so a failure in either is dropped
    // and the caller can go on starting up.
    try {
        visualSearchUnavailableReport(error).report(TovrinErrorArea::index);
    } catch (...) {
    }
}

}  // namespace tovrin
