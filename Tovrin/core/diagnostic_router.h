#pragma once
// The process-wide hand-over from the failure reporter to the diagnostic
// journal. Only the application attaches a journal; in a process without one
// every failure is dropped here (and only logged by the reporter).
//
//   TovrinDiagnosticRouter::shared().attach(journal);
//   TovrinDiagnosticRouter::shared().record(failure);   // never waits
//
// Any thread may call; the lock guards only the journal reference.

#include "Tovrin/core/tovrin_failure.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tovrin {

class DiagnosticJournal;

class TovrinDiagnosticRouter {
public:
    using Clock = std::function<SystemTime()>;

    // clock gives each event its time when the journal gets to it; the system clock by default.
    explicit TovrinDiagnosticRouter(Clock clock = {});
    TovrinDiagnosticRouter(const TovrinDiagnosticRouter&) = delete;
    TovrinDiagnosticRouter& operator=(const TovrinDiagnosticRouter&) = delete;

    // The one router of the process, made on first use with no journal.
    static TovrinDiagnosticRouter& shared();

    // Replaces the attached journal (nullptr detaches), releasing the previous one.
    void attach(std::shared_ptr<DiagnosticJournal> journal);
    std::shared_ptr<DiagnosticJournal> journal() const;

    // Queues the failure on the attached journal and returns at once; the
    // event's time is read when the journal gets to it.
    void record(const TovrinFailure& failure);

private:
    Clock m_clock;
    mutable std::mutex m_lock;
    std::shared_ptr<DiagnosticJournal> m_journal;  // guarded by m_lock
};

}  // namespace tovrin
