#pragma once
// The stop request of the capability run on this thread. The capability
// interface carries no stop token, so whoever runs a capability opens a scope
// around the call and the capability's long steps read it.
//
//   IntelligenceRunStopScope scope(stop);                      // the queue, around pipeline.run
//   checkCancellation(currentIntelligenceRunStop());           // the capability, between steps
//
// Scopes nest per thread; outside every scope the token never stops.

#include <stop_token>

namespace tovrin {

class IntelligenceRunStopScope {
public:
    explicit IntelligenceRunStopScope(std::stop_token stop);
    ~IntelligenceRunStopScope();
    IntelligenceRunStopScope(const IntelligenceRunStopScope&) = delete;
    IntelligenceRunStopScope& operator=(const IntelligenceRunStopScope&) = delete;

private:
    std::stop_token m_previous;
};

std::stop_token currentIntelligenceRunStop();

}  // namespace tovrin
