#pragma once
// An observer told each time a connection finds the database locked by another
// connection or process and is about to wait for it. The wait and its timeout
// are unchanged; the observer only learns of it (a diagnostic, or a test that
// must know a writer is now waiting rather than guess with a sleep).
//
//   struct Noting final : BusyWaitObserver { void waiting(int attempt) override { ... } } noting;
//   ScopedBusyWaitObserver observe(noting);   // every connection in this process
//
// Connections opened while an observer is installed report their waits (to
// whichever observer is installed when they wait); others wait unobserved.
// The observer runs on the waiting connection's thread, inside SQLite: it must
// be quick, must not throw and must not use that connection.

namespace tovrin {

class BusyWaitObserver {
public:
    virtual ~BusyWaitObserver() = default;
    // attempt counts from 0 for each wait of one statement.
    virtual void waiting(int attempt) noexcept = 0;
};

// Installs observer for the whole process (nullptr removes it) and returns the
// one it replaces. Remove it only once no connection can be waiting on it.
BusyWaitObserver* exchangeBusyWaitObserver(BusyWaitObserver* observer);

class ScopedBusyWaitObserver {
public:
    explicit ScopedBusyWaitObserver(BusyWaitObserver& observer) : m_previous(exchangeBusyWaitObserver(&observer)) {}
    ~ScopedBusyWaitObserver() { exchangeBusyWaitObserver(m_previous); }
    ScopedBusyWaitObserver(const ScopedBusyWaitObserver&) = delete;
    ScopedBusyWaitObserver& operator=(const ScopedBusyWaitObserver&) = delete;

private:
    BusyWaitObserver* m_previous;
};

}  // namespace tovrin
