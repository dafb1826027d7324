/*
 * Turns a failure into two outputs in a fixed order: the router records it first, then one log
 * line goes out at a level derived from the severity.
 */
#include "Tovrin/core/failure_reporter.h"

namespace tovrin {

LogLevel logLevel(TovrinFailureSeverity severity) {
    switch (severity) {
    case TovrinFailureSeverity::notice: return LogLevel::notice;
    case TovrinFailureSeverity::warning:
    case TovrinFailureSeverity::error: return LogLevel::error;
    case TovrinFailureSeverity::fault: return LogLevel::fault;
    }
    // Only a value outside the four enumerators gets here, and it is logged as an error.
    return LogLevel::error;
}

std::string failureLogLine(const TovrinFailure& failure) {
    const auto& context = failure.diagnosticContext;
    std::string line = "Failure code=";
    line += rawValue(failure.code);
    line += " operation=";
    line += rawValue(failure.operation);
    line += " correlation=";
    line += failure.correlationID.string();
    line += " nativeDomain=";
    line += context.nativeErrorDomain().value_or("none");
    line += " nativeCode=";
    // Without a native error the line ends in nativeDomain=none nativeCode=0.
    line += std::to_string(context.nativeErrorCode().value_or(0));
    return line;
}

void reportFailure(const TovrinFailure& failure, TovrinErrorArea area, TovrinDiagnosticRouter& router) {
    router.record(failure);
    Logger logger(kAppLogSubsystem, loggerCategory(area));
    logger.write(logLevel(failure.severity), failureLogLine(failure));
}

}  // namespace tovrin
