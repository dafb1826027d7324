#pragma once
// The one way a failure leaves the code that detected it: hand it to the
// diagnostic router (which journals warnings, errors and faults when a journal
// is attached), then write one privacy-safe line under "com.tovrin.mac" and
// the given area's category:
//
//   Failure code=TVR-FIL-0003 operation=filesystem.rename correlation=<UUID> nativeDomain=POSIX nativeCode=13
//
//   reportFailure(failure, TovrinErrorArea::file);
//
// Never fails and never waits for the journal. Any thread may call.

#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/tovrin_failure.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <string>

namespace tovrin {

// notice -> default, warning and error -> error, fault -> fault.
LogLevel logLevel(TovrinFailureSeverity severity);

// The line written for a failure; nothing but its codes and context ids.
std::string failureLogLine(const TovrinFailure& failure);

void reportFailure(const TovrinFailure& failure, TovrinErrorArea area,
                   TovrinDiagnosticRouter& router = TovrinDiagnosticRouter::shared());

}  // namespace tovrin
