/*
 * Follows at most one open at a time: begin stores it in m_current, and it ends through finish,
 * which closes the trace interval and adds a record. The two marks compare paths first, so late
 * news about a replaced file changes nothing.
 */
#include "Tovrin/documentrendering/document_open_timeline.h"

#include "Tovrin/files/document_kind.h"

#include <utility>

namespace tovrin {

DocumentOpenTimeline::DocumentOpenTimeline(DocumentOpenPerformance performance)
    : m_performance(std::move(performance)) {}

void DocumentOpenTimeline::begin(const std::filesystem::path& url) {
    // Has to run before m_current is overwritten, or the earlier interval would not be ended with
    // an outcome and would leave no record.
    finish(DocumentOpenPerformance::Outcome::superseded);
    auto interval =
        m_performance.signposter().beginInterval(DocumentOpenPerformance::kOpenInterval, pathExtension(url.native()));
    m_current = Current{url, std::move(interval)};
}

void DocumentOpenTimeline::finish(DocumentOpenPerformance::Outcome outcome) {
    if (!m_current) return;
    m_performance.signposter().endInterval(DocumentOpenPerformance::kOpenInterval, m_current->interval,
                                           rawValue(outcome));
    // Leaves m_current with a moved-out path, so the reset below has to follow.
    m_finished.push_back({std::move(m_current->url), outcome});
    while (m_finished.size() > kMaximumRecords) m_finished.pop_front();
    m_current.reset();
}

void DocumentOpenTimeline::markShown(const std::filesystem::path& url) {
    if (m_current && m_current->url == url) finish(DocumentOpenPerformance::Outcome::shown);
}

void DocumentOpenTimeline::markFailed(const std::filesystem::path& url) {
    if (m_current && m_current->url == url) finish(DocumentOpenPerformance::Outcome::failed);
}

std::optional<std::filesystem::path> DocumentOpenTimeline::current() const {
    if (!m_current) return std::nullopt;
    return m_current->url;
}

}  // namespace tovrin
