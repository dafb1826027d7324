/*
 * Keeps one current stop token per thread, which scopes replace and later put back.
 */
#include "Tovrin/intelligencework/intelligence_run_stop.h"

#include <utility>

namespace tovrin {

namespace {

thread_local std::stop_token t_runStop;

}  // namespace

IntelligenceRunStopScope::IntelligenceRunStopScope(std::stop_token stop) : m_previous(std::move(t_runStop)) {
    t_runStop = std::move(stop);
}

// Scopes must end in reverse order on their own thread, or the wrong token returns.
IntelligenceRunStopScope::~IntelligenceRunStopScope() { t_runStop = std::move(m_previous); }

std::stop_token currentIntelligenceRunStop() { return t_runStop; }

}  // namespace tovrin
