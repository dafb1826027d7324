/*
 * Drives one web page through a chain of guarded steps. update records the wanted URL at once and
 * queues the load itself; startNavigation then keeps the load's id and arms a timer, and the
 * page's finish and failure events are matched against that id. m_loadedURL and
 * m_documentNavigation decide whether queued work, timers and events still count. dismantle clears
 * both along with the page pointer, so work still queued does nothing.
 */
#include "Tovrin/documentviewer/isolated_web_document_coordinator.h"

#include "Tovrin/documentviewer/detail/cancel_task.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QMetaObject>

namespace tovrin {
namespace {

// Runs work on the main thread after the current event, unless the receiver is gone first.
template <typename Work>
void later(QObject* receiver, Work&& work) {
    QMetaObject::invokeMethod(receiver, std::forward<Work>(work), Qt::QueuedConnection);
}

}  // namespace

IsolatedWebDocumentCoordinator::IsolatedWebDocumentCoordinator(WebDocumentPage& page, WebDocumentFindController* find,
                                                               std::shared_ptr<ThumbnailTimerSource> timers)
    : m_page(&page), m_find(find), m_timers(timers ? std::move(timers) : makePreciseThumbnailTimerSource()) {}

IsolatedWebDocumentCoordinator::~IsolatedWebDocumentCoordinator() { detail::cancelTask(m_loadLimit); }

void IsolatedWebDocumentCoordinator::update(const std::filesystem::path& document,
                                            const std::optional<DocumentWebJump>& jump) {
    if (!m_page) return;
    loadDocument(fileUrlFromPath(document));
    if (jump && jump->documentURL.lexically_normal() == document.lexically_normal()) applyJump(*jump);
}

void IsolatedWebDocumentCoordinator::dismantle() {
    if (!m_page) return;
    m_page->stop();
    m_page = nullptr;
    m_loadedURL.reset();
    m_documentNavigation.reset();
    detail::cancelTask(m_loadLimit);
    if (m_find) m_find->reset();
}

void IsolatedWebDocumentCoordinator::loadDocument(const QUrl& url) {
    // Also holds after a failure, since a failed document stays in m_loadedURL; only another
    // document or dismantle changes it.
    if (m_loadedURL == url) return;
    m_loadedURL = url;
    detail::cancelTask(m_loadLimit);
    m_page->stop();
    later(this, [this, url] {
        // The document may have changed while this waited. After update(A) and update(B) in one
        // event, the work queued for A finds B in m_loadedURL and returns, so A is never
        // requested.
        if (!m_page || m_loadedURL != url) return;
        if (m_find) {
            m_find->reset();
            m_find->setWebView(m_page->findTarget());
            m_find->setPhase(WebDocumentFindController::Phase::loading);
        }
        if (!m_rulesInstalled) {
            if (!m_page->installRules()) {
                LogSink::write(kAppLogSubsystem, "DocumentPreview", LogLevel::error,
                               std::string(kRemoteBlockRuleListIdentifier) + " could not be installed; nothing loads");
                // m_rulesInstalled stays false, so the next document tries the installation again.
                reportRendererFailure(DocumentPreviewError::rendererFailed());
                return;
            }
            m_rulesInstalled = true;
        }
        // Asked again because the calls above leave this class. dismantle empties m_loadedURL, so
        // this also catches a page that went away meanwhile.
        if (m_loadedURL != url) return;
        startNavigation(url);
    });
}

void IsolatedWebDocumentCoordinator::applyJump(const DocumentWebJump& jump) {
    if (m_appliedJumpSequence == jump.sequence) return;
    // Must come before the sequence is recorded. If the first update brings jump 1, the rules are
    // not in yet and it returns here; a later update with the same jump can then still apply it.
    if (!m_rulesInstalled) return;  // stays pending until a later update
    if (!m_loadedURL || !m_loadedURL->isValid()) return;
    m_appliedJumpSequence = jump.sequence;
    QUrl target = *m_loadedURL;
    target.setFragment(QString::fromStdString(jump.fragment));
    if (!target.isValid()) return;
    startNavigation(target);
}

void IsolatedWebDocumentCoordinator::startNavigation(const QUrl& url) {
    // Taken from m_loadedURL, not from url, so a jump's fragment plays no part in the path.
    const auto document = pathOfFileUrl(*m_loadedURL);
    if (!document) {
        reportRendererFailure(DocumentPreviewError::rendererFailed());
        return;
    }
    const std::uint64_t navigation = m_page->load(url, *document);
    m_documentNavigation = navigation;
    // A page that never finishes must not leave the pane loading for ever.
    detail::cancelTask(m_loadLimit);
    // A stop source cannot be rearmed once stopped, so each load gets a new one.
    m_loadLimit = std::stop_source();
    QPointer<IsolatedWebDocumentCoordinator> self(this);
    m_timers->sleep(kLoadLimit, m_loadLimit.get_token(), [self, navigation] {
        // The timer may fire after the coordinator is gone, hence the QPointer, or after a newer
        // load has replaced the id.
        if (!self || !self->m_page || self->m_documentNavigation != navigation) return;
        self->m_page->stop();
        // With the id cleared, an event of the stopped load that arrives later no longer matches.
        // If load 7 times out, a later navigationFailed(7) is dropped and the failure is not
        // reported twice.
        self->m_documentNavigation.reset();
        self->reportRendererFailure(DocumentPreviewError::rendererFailed());
    });
}

bool IsolatedWebDocumentCoordinator::decidePolicy(WebNavigationType type, const std::optional<QUrl>& url,
                                                  bool isMainFrame) {
    if (!m_page) return false;
    const WebNavigationDecision decision = decideWebNavigation(type, url, isMainFrame, m_loadedURL);
    if (decision.activateLink) {
        // Queued so that the page gets its answer before the host acts on the link; the page is
        // checked again because dismantle may run in between.
        later(this, [this, link = *decision.activateLink] {
            if (m_page && onActivateLink) onActivateLink(link);
        });
    }
    return decision.allow;
}

void IsolatedWebDocumentCoordinator::navigationFinished(std::uint64_t navigation) {
    // Jumps go through startNavigation too, so a finished jump also passes here and calls
    // onLoaded.
    if (!m_page || m_documentNavigation != navigation) return;
    detail::cancelTask(m_loadLimit);
    if (m_find) {
        m_find->setReady(true);
        m_find->setPhase(WebDocumentFindController::Phase::idle);
        m_find->schedule();
    }
    if (onLoaded) onLoaded();
}

void IsolatedWebDocumentCoordinator::navigationFailed(std::uint64_t navigation) {
    if (!m_page || m_documentNavigation != navigation) return;
    detail::cancelTask(m_loadLimit);
    reportRendererFailure(DocumentPreviewError::rendererFailed());
}

void IsolatedWebDocumentCoordinator::renderProcessTerminated() {
    if (!m_page) return;
    detail::cancelTask(m_loadLimit);
    reportRendererFailure(DocumentPreviewError::rendererTerminated());
}

void IsolatedWebDocumentCoordinator::reportRendererFailure(const DocumentPreviewError& error) {
    if (m_find) m_find->markFailed();
    // Find is marked at once but the host hears later, so the URL is kept to drop the failure if
    // another document has taken its place by then.
    const std::optional<QUrl> remembered = m_loadedURL;
    later(this, [this, error, remembered] {
        if (!m_page || m_loadedURL != remembered) return;
        if (onFailure) onFailure(error);
    });
}

}  // namespace tovrin
