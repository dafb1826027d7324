#pragma once
// What the isolated web preview does with its page, without the page: when
// a document loads (only after the page's request rule is installed, never
// again for the same document), which navigations the page may follow and
// which links go to the host, which jumps apply (each sequence once), which
// load events count (only the latest load's), and which failures reach the
// host (only those of the document still shown). A load that has not
// finished after 30 s is stopped and reported.
//
//   IsolatedWebDocumentCoordinator coordinator(page, &find);
//   coordinator.onFailure = [](const DocumentPreviewError& e) { show(e.errorDescription()); };
//   coordinator.update("/Notes/page.html", std::nullopt);
//
// Main thread only; the page calls the event operations on the main thread.

#include "Tovrin/documentrendering/document_preview_error.h"
#include "Tovrin/documentrendering/web_document_policy.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/documentviewer/web_document_find_controller.h"
#include "Tovrin/thumbnails/thumbnail_timer_source.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tovrin {

// The web or PDF view the coordinator drives. Loads report back through
// navigationFinished or navigationFailed with the id load returned.
class WebDocumentPage {
public:
    virtual ~WebDocumentPage() = default;
    // Puts the request rule on the page; false when it cannot, and then nothing may load.
    virtual bool installRules() = 0;
    // Stops the current load and loads url (the document, perhaps with a
    // fragment), its requests held to document's folder. A new id each call.
    virtual std::uint64_t load(const QUrl& url, const std::filesystem::path& document) = 0;
    virtual void stop() = 0;
    // What find searches on this page.
    virtual std::weak_ptr<WebDocumentFindTarget> findTarget() = 0;
};

class IsolatedWebDocumentCoordinator : public QObject {
public:
    static constexpr std::chrono::milliseconds kLoadLimit{30000};

    // page outlives the coordinator; find may be null or go away first.
    IsolatedWebDocumentCoordinator(WebDocumentPage& page, WebDocumentFindController* find,
                                   std::shared_ptr<ThumbnailTimerSource> timers = nullptr);
    ~IsolatedWebDocumentCoordinator() override;

    // The host's callbacks, always called on the main thread after the event.
    std::function<void(const QUrl&)> onActivateLink;
    std::function<void()> onLoaded;
    std::function<void(const DocumentPreviewError&)> onFailure;

    // The host's current document and latest jump: loads the document when it
    // changed, then applies the jump when it names this document.
    void update(const std::filesystem::path& document, const std::optional<DocumentWebJump>& jump);
    // The host took the preview down: stops the page; nothing pending reaches the host.
    void dismantle();

    // Events of the page.
    bool decidePolicy(WebNavigationType type, const std::optional<QUrl>& url, bool isMainFrame);
    void navigationFinished(std::uint64_t navigation);
    void navigationFailed(std::uint64_t navigation);
    void renderProcessTerminated();

    const std::optional<QUrl>& loadedURL() const { return m_loadedURL; }
    const std::optional<std::uint64_t>& documentNavigation() const { return m_documentNavigation; }
    bool rulesInstalled() const { return m_rulesInstalled; }
    const std::optional<std::int64_t>& appliedJumpSequence() const { return m_appliedJumpSequence; }

private:
    void loadDocument(const QUrl& url);
    void applyJump(const DocumentWebJump& jump);
    void startNavigation(const QUrl& url);
    void reportRendererFailure(const DocumentPreviewError& error);

    WebDocumentPage* m_page;
    QPointer<WebDocumentFindController> m_find;
    std::shared_ptr<ThumbnailTimerSource> m_timers;
    std::optional<QUrl> m_loadedURL;
    std::optional<std::uint64_t> m_documentNavigation;
    bool m_rulesInstalled = false;
    std::optional<std::int64_t> m_appliedJumpSequence;
    std::stop_source m_loadLimit{std::nostopstate};
};

}  // namespace tovrin
