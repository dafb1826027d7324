/*
 * Times one typed text until rows answering it are painted. keyTyped opens an interval,
 * rowsPresented notes whether the rows answer that text, and rowsPainted closes it, so the three
 * must come in that order.
 */
#include "Tovrin/transcriptsearch/search_typing_trace.h"

#include "Tovrin/search/canonical_search_query.h"

namespace tovrin {

SearchTypingTrace& SearchTypingTrace::shared() {
    static SearchTypingTrace trace;
    return trace;
}

SearchTypingTrace::SearchTypingTrace()
    : m_signposter(std::string(kSubsystem), std::string(kCategory)) {}

SearchTypingTrace::SearchTypingTrace(std::shared_ptr<TraceSink> sink)
    : m_signposter(std::string(kSubsystem), std::string(kCategory), std::move(sink)) {}

void SearchTypingTrace::end(std::string_view message) {
    if (!m_pending) return;
    m_signposter.endInterval(kInterval, m_interval, message);
    m_pending.reset();
    m_answered = false;
}

void SearchTypingTrace::keyTyped(std::string_view text) {
    if (!enabled()) return;
    // Ended before the blank check, so clearing the field closes the open interval too.
    end(kSuperseded);
    const std::string_view trimmed = trimmedSearchText(text);
    if (trimmed.empty()) return;
    m_pending.emplace(trimmed);
    m_interval = m_signposter.beginInterval(kInterval, trimmed);
}

void SearchTypingTrace::rowsPresented(std::string_view answeredQuery, std::int64_t rowCount) {
    if (!m_pending) return;
    // Overwritten on each presentation, so rows of an unsettled query withdraw an earlier match.
    m_answered = rowCount > 0 && !answeredQuery.empty() && trimmedSearchText(answeredQuery) == *m_pending;
}

void SearchTypingTrace::rowsPainted() {
    if (m_pending && m_answered) end(kPainted);
}

}  // namespace tovrin
