/*
 * Runs the find bar's query against a web page, one find at a time. update() stores the query and
 * calls schedule(), whose debounce timer leads to perform(), and the target's answer comes back to
 * complete(). Two marks sort out late callbacks: m_context changes with the page, m_revision with
 * each update. A find that ends under an older revision schedules another for the current query
 * instead of showing its result.
 */
#include "Tovrin/documentviewer/web_document_find_controller.h"

#include "Tovrin/documentviewer/detail/cancel_task.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QPointer>

namespace tovrin {
WebDocumentFindController::WebDocumentFindController(std::shared_ptr<ThumbnailTimerSource> timers,
                                                     std::shared_ptr<TraceSink> traceSink)
    : m_timers(timers ? std::move(timers) : makePreciseThumbnailTimerSource()),
      m_signposter(traceSink ? Signposter(kAppLogSubsystem, kCategory, std::move(traceSink))
                             : Signposter(kAppLogSubsystem, kCategory)),
      m_context(Uuid::random()) {}

WebDocumentFindController::~WebDocumentFindController() {
    detail::cancelTask(m_debounce);
    detail::cancelTask(m_timeout);
}

void WebDocumentFindController::setPhase(Phase phase) {
    // Setting the phase it already has emits nothing.
    if (m_phase == phase) return;
    m_phase = phase;
    emit changed();
}

bool WebDocumentFindController::canStep() const {
    return m_ready && !m_query.isEmpty() && m_query.size() <= kMaximumQueryLength &&
           (m_phase == Phase::idle || m_phase == Phase::match || m_phase == Phase::noMatch);
}

void WebDocumentFindController::update(const QString& query, bool backwards) {
    m_query = query;
    m_backwards = backwards;
    // Counts steps too: the same query sent backwards while a find runs is a newer revision, so
    // complete() runs it afterwards.
    ++m_revision;
    if (!query.isEmpty()) {
        if (m_ready) setPhase(Phase::searching);
    } else {
        setPhase(m_ready ? Phase::idle : Phase::loading);
    }
    schedule();
}

void WebDocumentFindController::schedule() {
    detail::cancelTask(m_debounce);
    // Checked after the cancel, so a query grown past the limit also drops the find still waiting
    // for the shorter one.
    if (!m_ready || m_query.size() > kMaximumQueryLength) return;
    m_debounce = std::stop_source();
    QPointer<WebDocumentFindController> self(this);
    const Uuid context = m_context;
    m_timers->sleep(kDebounce, m_debounce.get_token(), [self, context] {
        if (!self || self->m_context != context) return;
        self->perform();
    });
}

void WebDocumentFindController::perform() {
    const auto webView = m_webView.lock();
    // A find in flight is not queued behind. If revision 4 is running and an update makes it 5,
    // this returns, and complete() sees 5 against 4 and schedules again.
    if (!m_ready || m_inFlight || !webView) return;
    const std::int64_t revision = m_revision;
    const Uuid context = m_context;
    const QString query = m_query;
    m_inFlight = true;
    // Each find ends its own interval, also when a later find has begun.
    auto interval = std::make_shared<SignpostIntervalState>(m_signposter.beginInterval(kFindInterval));

    detail::cancelTask(m_timeout);
    m_timeout = std::stop_source();
    QPointer<WebDocumentFindController> self(this);
    m_timers->sleep(kTimeout, m_timeout.get_token(), [self, context] {
        if (!self || self->m_context != context || !self->m_inFlight) return;
        // m_inFlight stays set, as the target has not answered. A late answer clears it in
        // complete(), but with m_ready off it leaves the phase at failed.
        self->m_ready = false;
        self->setPhase(Phase::failed);
    });

    webView->find(query, m_backwards, [self, interval, revision, context, query](bool found) {
        if (self) self->complete(found, *interval, revision, context, query);
    });
}

void WebDocumentFindController::complete(bool found, SignpostIntervalState& interval, std::int64_t revision,
                                         const Uuid& context, const QString& query) {
    m_signposter.endInterval(kFindInterval, interval);
    // Nothing below may run for an old page: the timeout and the flag may by now belong to a find
    // of the new one.
    if (m_context != context) return;
    detail::cancelTask(m_timeout);
    m_inFlight = false;
    if (!m_ready) return;
    if (m_revision == revision) {
        // An empty query is sent to the target as well; whatever it answers, the phase is idle.
        setPhase(query.isEmpty() ? Phase::idle : found ? Phase::match : Phase::noMatch);
    } else {
        schedule();
    }
}

void WebDocumentFindController::reset() {
    // Timers and answers that carry the old context return early from here on. The query and
    // revision are kept, so a schedule() after the next load looks for the same text.
    m_context = Uuid::random();
    detail::cancelTask(m_debounce);
    detail::cancelTask(m_timeout);
    m_webView.reset();
    m_ready = false;
    m_inFlight = false;
    setPhase(Phase::loading);
}

// Unlike reset(), keeps the target and ends in failed.
void WebDocumentFindController::markFailed() {
    m_ready = false;
    m_context = Uuid::random();
    detail::cancelTask(m_debounce);
    detail::cancelTask(m_timeout);
    // The old page's completion carries the old context and changes nothing;
    // clearing the flag lets the next ready page find without a reset.
    m_inFlight = false;
    setPhase(Phase::failed);
}

const char* rawValue(WebDocumentFindController::Phase phase) {
    switch (phase) {
    case WebDocumentFindController::Phase::loading: return "loading";
    case WebDocumentFindController::Phase::idle: return "idle";
    case WebDocumentFindController::Phase::searching: return "searching";
    case WebDocumentFindController::Phase::match: return "match";
    case WebDocumentFindController::Phase::noMatch: return "noMatch";
    case WebDocumentFindController::Phase::failed: return "failed";
    }
    return "loading";
}

}  // namespace tovrin
