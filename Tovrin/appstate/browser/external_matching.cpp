// Matching files handed in from outside against a new listing: the pure
// matcher, and the wrapper the folder loader awaits, which matches off the
// main thread as the current external-open task and hands the result back
// only while nothing it would overwrite changed meanwhile.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/externalopen/external_open_performance.h"

#include <QMetaObject>
#include <QPromise>

namespace tovrin {

ExternalItemMatches BrowserExternalOpening::findExternalItemMatches(const std::vector<FileItem>& items,
                                                                    const std::vector<URL>& urls, bool stopAtFirstMatch,
                                                                    const std::stop_token& stop) {
    return ExternalItemMatches::match(items, urls, stopAtFirstMatch, stop);
}

void BrowserState::cancelExternalOpen() {
    m_externalOpening->m_externalOpenGeneration = wrappingIncrement(m_externalOpening->m_externalOpenGeneration);
    m_externalOpening->m_externalOpenContextTask.cancel();
    m_externalOpening->m_externalOpenContextTask = TaskHandle();
}

QFuture<std::optional<ExternalItemMatches>> BrowserExternalOpening::matchExternalItems(std::vector<FileItem> items,
                                                                                       std::vector<URL> requested,
                                                                                       std::int64_t generation) {
    struct Captured {
        std::int64_t externalOpen;
        std::int64_t load;
        ViewerMode mode;
        std::set<URL> selection;
        std::optional<URL> focus;
    };
    Captured captured{m_externalOpenGeneration, generation, browser.viewerMode(), browser.selectedItemIDs(),
                      browser.selectedItemID()};
    auto promise = std::make_shared<QPromise<std::optional<ExternalItemMatches>>>();
    promise->start();
    QFuture<std::optional<ExternalItemMatches>> answer = promise->future();
    m_externalOpenContextTask = browser.m_locationWork.launch(
        "appstate.match-external-items",
        [this, promise, captured = std::move(captured), items = std::move(items),
         requested = std::move(requested)](std::stop_token stop) mutable {
            std::optional<ExternalItemMatches> matches;
            {
                ExternalOpenPerformance::Interval interval(ExternalOpenPerformance::kMultiMatching);
                try {
                    matches = findExternalItemMatches(items, requested, false, stop);
                } catch (const CancellationError&) {
                }
            }
            // Decided on the state's thread, so a cancel or a click queued
            // before the match ended is seen first. Dropped unrun when the
            // state goes: the promise then ends cancelled.
            QMetaObject::invokeMethod(
                &browser,
                [this, promise, stop, captured = std::move(captured), matches = std::move(matches)]() mutable {
                    std::optional<ExternalItemMatches> result;
                    const bool current = !stop.stop_requested() && m_externalOpenGeneration == captured.externalOpen &&
                                         browser.loadGeneration() == captured.load &&
                                         browser.viewerMode() == captured.mode;
                    if (matches && current) {
                        // A click meanwhile keeps the user's selection: the folder
                        // still shows, without the requested items selected.
                        const bool sameSelection = browser.selectedItemIDs() == captured.selection &&
                                                   browser.selectedItemID() == captured.focus;
                        result = sameSelection ? std::move(matches) : std::optional<ExternalItemMatches>(
                                                                          ExternalItemMatches{});
                    }
                    if (m_externalOpenGeneration == captured.externalOpen) m_externalOpenContextTask = TaskHandle();
                    promise->addResult(std::move(result));
                    promise->finish();
                },
                Qt::QueuedConnection);
        });
    return answer;
}

}  // namespace tovrin
