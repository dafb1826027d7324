#include "Tovrin/core/diagnostic_router.h"

#include "Tovrin/core/diagnostic_journal.h"

namespace tovrin {

TovrinDiagnosticRouter::TovrinDiagnosticRouter(Clock clock) : m_clock(std::move(clock)) {}

TovrinDiagnosticRouter& TovrinDiagnosticRouter::shared() {
    static TovrinDiagnosticRouter router;
    return router;
}

void TovrinDiagnosticRouter::attach(std::shared_ptr<DiagnosticJournal> journal) {
    std::shared_ptr<DiagnosticJournal> previous;
    {
        std::lock_guard lock(m_lock);
        previous = std::exchange(m_journal, std::move(journal));
    }
    // previous is released here, outside the lock: its destructor drains its queue.
}

std::shared_ptr<DiagnosticJournal> TovrinDiagnosticRouter::journal() const {
    std::lock_guard lock(m_lock);
    return m_journal;
}

void TovrinDiagnosticRouter::record(const TovrinFailure& failure) {
    auto journal = this->journal();
    if (!journal) return;
    // The journal's own queue keeps every hand-off, in any burst, until it runs.
    journal->recordDetached(failure, m_clock);
}

}  // namespace tovrin
