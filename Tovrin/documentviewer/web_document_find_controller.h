#pragma once
// Literal find in a document the isolated web preview shows: query changes
// are debounced (0.12 s), at most one find runs at a time, each find has 5 s
// to answer, and answers that belong to an older query or an older page are
// dropped. The phase is what the find bar shows.
//
//   WebDocumentFindController find;                 // phase loading
//   find.reset(); find.setWebView(page);            // the preview, before each load
//   find.setReady(true); find.setPhase(Phase::idle); find.schedule();   // its load finished
//   find.update("needle", false);                   // searching, then match or noMatch
//
// Main thread only. changed() is the one change signal.

#include "Tovrin/thumbnails/thumbnail_timer_source.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

// The page's own literal find: not case-sensitive, wrapping at either end.
class WebDocumentFindTarget {
public:
    virtual ~WebDocumentFindTarget() = default;
    // Finds query from the current match on; done runs at most once, on the
    // main thread, with whether the query was found. A target may never answer.
    virtual void find(const QString& query, bool backwards, std::function<void(bool found)> done) = 0;
};

class WebDocumentFindController : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading = 1, idle, searching, match, noMatch, failed };

    static constexpr std::chrono::milliseconds kDebounce{120};
    static constexpr std::chrono::milliseconds kTimeout{5000};
    static constexpr qsizetype kMaximumQueryLength = 4096;  // UTF-16 code units
    static constexpr const char* kCategory = "DocumentFind";
    static constexpr const char* kFindInterval = "LiteralFind";

    // Waits on precise timers and signposts to the process's trace unless given others.
    explicit WebDocumentFindController(std::shared_ptr<ThumbnailTimerSource> timers = nullptr,
                                       std::shared_ptr<TraceSink> traceSink = nullptr);
    ~WebDocumentFindController() override;

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    bool ready() const { return m_ready; }
    void setReady(bool ready) { m_ready = ready; }
    // Held weakly: a target that is gone runs no find.
    void setWebView(std::weak_ptr<WebDocumentFindTarget> webView) { m_webView = std::move(webView); }
    bool hasWebView() const { return !m_webView.expired(); }

    const QString& query() const { return m_query; }
    bool backwards() const { return m_backwards; }
    std::int64_t revision() const { return m_revision; }
    const Uuid& context() const { return m_context; }
    bool inFlight() const { return m_inFlight; }
    // Ready, a query of 1 to 4096 UTF-16 code units, and idle, match or noMatch.
    bool canStep() const;

    // A new query or a step: stores both, moves the phase, schedules a find.
    void update(const QString& query, bool backwards);
    // Starts the debounced find of the current query (nothing while not ready
    // or for a query over the limit).
    void schedule();
    // A new page: forgets the old one and every task started for it.
    void reset();
    // The page failed: find stays off until the preview's next finished load.
    // Also ends the find in flight, so a page ready again without a reset finds.
    void markFailed();

signals:
    void changed();

private:
    void perform();
    void complete(bool found, SignpostIntervalState& interval, std::int64_t revision, const Uuid& context,
                  const QString& query);

    std::shared_ptr<ThumbnailTimerSource> m_timers;
    Signposter m_signposter;
    Phase m_phase = Phase::loading;
    std::weak_ptr<WebDocumentFindTarget> m_webView;
    bool m_ready = false;
    QString m_query;
    bool m_backwards = false;
    std::int64_t m_revision = 0;
    Uuid m_context;
    bool m_inFlight = false;
    std::stop_source m_debounce{std::nostopstate};
    std::stop_source m_timeout{std::nostopstate};
};

const char* rawValue(WebDocumentFindController::Phase phase);

}  // namespace tovrin
