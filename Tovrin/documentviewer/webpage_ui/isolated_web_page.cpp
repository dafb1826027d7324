/*
 * Shows a local document in a Qt WebEngine page cut off from the network. makeIsolatedWebPage
 * first checks that the engine can start, then builds a DocumentWebPage on the one shared profile,
 * which turns off scripts, storage and downloads. Requests face two filters, the profile's list of
 * schemes and the page's rule for its document, and a block by either is enough. Navigations are
 * put to the coordinator, which also learns the end of a load by the number load() returned.
 */
#include "Tovrin/documentviewer/webpage_ui/isolated_web_page.h"

#include "Tovrin/documentrendering/web_document_policy.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <mutex>

namespace tovrin {
namespace {

constexpr const char* kLogCategory = "DocumentPreview";

void logBlocked(const QUrl& url, const std::string& reason) {
    // The scheme and the reason only: a page's URLs may name private things.
    LogSink::write(kAppLogSubsystem, kLogCategory, LogLevel::info,
                   std::string(kRemoteBlockRuleListIdentifier) + " blocked a " + url.scheme().toStdString() +
                       " request: " + reason);
}

// The profile's backstop: whatever page it serves, nothing but local and
// inline content is ever requested.
class ProfileRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme().toLower();
        // These four schemes pass here and are left to the page's own rule; an https image, for
        // one, is blocked and logged.
        if (scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
            scheme == QLatin1String("about"))
            return;
        info.block(true);
        logBlocked(info.requestUrl(), "scheme not allowed: " + scheme.toStdString());
    }
};

// The page's rule: its document's folder and nothing else.
class DocumentRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Replaces the rule for the next document. The lock keeps a verdict from being reached while
    // its rule is being exchanged.
    void setDocument(const std::filesystem::path& document) {
        std::lock_guard lock(m_mutex);
        m_rule.emplace(document);
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        std::lock_guard lock(m_mutex);
        // Until setDocument has run there is no rule, and every request is refused with "no
        // document".
        const WebRequestVerdict verdict =
            m_rule ? m_rule->verdict(info.requestUrl()) : WebRequestVerdict{false, "no document"};
        if (verdict.allowed) return;
        info.block(true);
        logBlocked(info.requestUrl(), verdict.reason);
    }

private:
    std::mutex m_mutex;
    std::optional<WebDocumentRequestRule> m_rule;  // guarded by m_mutex
};

class DocumentWebView final : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = createStandardContextMenu();
        pruneDocumentContextMenu(*menu, pageAction(QWebEnginePage::Copy),
                                 pageAction(QWebEnginePage::CopyLinkToClipboard));
        // A menu with nothing left is never shown, so it would never close and delete itself; it
        // is deleted here.
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        // popup() returns at once, so the menu has to outlive this handler and frees itself on
        // closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
};

// The web page: its navigations go through the coordinator's table, its
// requests through the folder rule, and its loads are matched by URL (Qt
// has no navigation objects). It owns its view.
class DocumentWebPage final : public QWebEnginePage, public IsolatedWebPage {
public:
    // The page gets no QObject parent, as its unique_ptr owns it, while the view is a child of the
    // given widget. The destructor deals with either going first.
    explicit DocumentWebPage(QWidget* parent)
        : QWebEnginePage(&isolatedWebProfile(), nullptr), m_view(new DocumentWebView(parent)) {
        m_view->setPage(this);
        m_findTarget = std::make_shared<FindTarget>(this);
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // A start or a stop does not settle the pending navigation: when a newer load cuts off
            // an older one, the newer is still waiting for its own end.
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
            if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) return;
            settle(info.url(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
        // A jump within the loaded document is a same-document navigation,
        // which ends in a URL change and no load of its own.
        connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
            // Compared with the fragment included: on a jump from #a to #b only the change to #b
            // settles it.
            if (m_pending && m_pending->sameDocument && url == m_pending->url) settle(url, true);
        });
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this](RenderProcessTerminationStatus, int) {
                    // Passed on whatever the termination status and exit code were.
                    if (m_coordinator) m_coordinator->renderProcessTerminated();
                });
    }
    // The view lets go of its page before either goes.
    ~DocumentWebPage() override {
        // Null when the parent widget has already deleted the view, which must not be deleted
        // twice.
        if (m_view) {
            m_view->setPage(nullptr);
            delete m_view;
        }
    }

    QWidget* view() const override { return m_view; }
    void setCoordinator(IsolatedWebDocumentCoordinator* coordinator) override { m_coordinator = coordinator; }

    bool installRules() override {
        // The interceptor is a member and lives as long as the page's own part. Installing it
        // reports no failure, hence the plain true.
        setUrlRequestInterceptor(&m_interceptor);
        return true;
    }
    std::uint64_t load(const QUrl& url, const std::filesystem::path& document) override {
        // Set before the load begins, so the document's first request is already judged by its own
        // rule.
        m_interceptor.setDocument(document);
        // An empty URL means that nothing has been loaded yet, so there is no document to compare
        // with.
        const bool sameDocument = isSameDocument(url, this->url().isEmpty() ? std::nullopt : std::optional(this->url()));
        // Loading exactly the URL shown is a reload, not a jump, so sameDocument is false and the
        // end of the load settles it. Numbers start at 1. An earlier navigation still pending is
        // replaced and will not be reported.
        m_pending = Pending{++m_nextNavigation, url, sameDocument && url != this->url()};
        QWebEnginePage::load(url);
        return m_pending->navigation;
    }
    void stop() override { triggerAction(QWebEnginePage::Stop); }
    std::weak_ptr<WebDocumentFindTarget> findTarget() override { return m_findTarget; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // With no coordinator set, every navigation is refused, so setCoordinator() comes before
        // load().
        if (!m_coordinator) return false;
        // Link clicks are the one kind told apart; typed, reloaded, submitted and other
        // navigations all count as other.
        const auto kind = type == NavigationTypeLinkClicked ? WebNavigationType::linkActivated : WebNavigationType::other;
        return m_coordinator->decidePolicy(kind, url.isEmpty() ? std::nullopt : std::optional(url), isMainFrame);
    }
    // With no page to put it in, a request for a new window or tab opens nothing.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    // The load waiting for its end: the number given to the caller, the URL it asked for, and
    // whether it is a jump that ends in urlChanged.
    struct Pending {
        std::uint64_t navigation;
        QUrl url;
        bool sameDocument;
    };

    // Given out as a weak pointer and held by the page, so it normally expires with it.
    class FindTarget final : public WebDocumentFindTarget {
    public:
        explicit FindTarget(QWebEnginePage* page) : m_page(page) {}
        void find(const QString& query, bool backwards, std::function<void(bool)> done) override {
            // The page is gone: done is dropped uncalled, which the interface allows.
            if (!m_page) return;
            // Empty flags search forwards and ignore case.
            m_page->findText(query, backwards ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                             [done = std::move(done)](const QWebEngineFindTextResult& result) {
                                 done(result.numberOfMatches() > 0);
                             });
        }

    private:
        // Whoever has locked the weak pointer can keep this object beyond the page, so the page is
        // tracked, not assumed.
        QPointer<QWebEnginePage> m_page;
    };

    // Turns the end of a load into one call to the coordinator. Without a pending navigation it
    // does nothing, so a second report of the same load is ignored.
    void settle(const QUrl& url, bool succeeded) {
        if (!m_pending || !m_coordinator) return;
        // The fragment is left out: a load of page.html#part may end as page.html and still match.
        // The late end of another document does not match and leaves the pending load alone.
        if (url.adjusted(QUrl::RemoveFragment) != m_pending->url.adjusted(QUrl::RemoveFragment)) return;
        const std::uint64_t navigation = m_pending->navigation;
        // Cleared before the coordinator is told, since it may start the next load from that call
        // and the new pending entry must survive.
        m_pending.reset();
        if (succeeded)
            m_coordinator->navigationFinished(navigation);
        else
            m_coordinator->navigationFailed(navigation);
    }

    QPointer<DocumentWebView> m_view;
    // Not owned: it must outlive the page or be taken back with setCoordinator(nullptr).
    IsolatedWebDocumentCoordinator* m_coordinator = nullptr;
    DocumentRequestInterceptor m_interceptor;
    std::shared_ptr<FindTarget> m_findTarget;
    std::optional<Pending> m_pending;
    std::uint64_t m_nextNavigation = 0;
};

}  // namespace

// Worked out once, and the first answer holds for the life of the process. Ask only when the
// application exists, or "no GUI application" stays the answer.
std::optional<std::string> isolatedWebEngineStartFailure() {
    static const std::optional<std::string> failure = []() -> std::optional<std::string> {
        // The cast gives null both for no application and for a plain QCoreApplication.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return "no GUI application";
        // Without it Qt WebEngine dereferences a null context and ends the process.
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if (!shared) return "the application was made before the shared OpenGL contexts were asked for";
        // No working OpenGL: a page composed through OpenGL would take the
        // whole window down at its first flush.
        if (!shared->isValid()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return std::nullopt;
    }();
    return failure;
}

// Null means that the engine cannot start; the reason is logged and the caller has to show the
// failure.
std::unique_ptr<IsolatedWebPage> makeIsolatedWebPage(QWidget* parent) {
    if (const auto failure = isolatedWebEngineStartFailure()) {
        LogSink::write(kAppLogSubsystem, kLogCategory, LogLevel::error,
                       "Qt WebEngine cannot start (" + *failure + "): the document shows " +
                           caseName(DocumentPreviewError::Kind::rendererFailed));
        return nullptr;
    }
    return std::make_unique<DocumentWebPage>(parent);
}

// One profile for all pages, made on first use, so the application must exist by then. It is the
// application's child and goes with it.
QWebEngineProfile& isolatedWebProfile() {
    static QWebEngineProfile* profile = [] {
        // No storage name: off the record, nothing written to disk.
        auto* made = new QWebEngineProfile(QCoreApplication::instance());
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made->setSpellCheckEnabled(false);
        QWebEngineSettings* settings = made->settings();
        for (const auto off :
             {QWebEngineSettings::JavascriptEnabled, QWebEngineSettings::JavascriptCanOpenWindows,
              QWebEngineSettings::LocalContentCanAccessRemoteUrls, QWebEngineSettings::PluginsEnabled,
              QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::DnsPrefetchEnabled,
              QWebEngineSettings::AutoLoadIconsForPage, QWebEngineSettings::LocalStorageEnabled,
              QWebEngineSettings::WebGLEnabled, QWebEngineSettings::ScreenCaptureEnabled,
              QWebEngineSettings::HyperlinkAuditingEnabled, QWebEngineSettings::NavigateOnDropEnabled,
              QWebEngineSettings::JavascriptCanAccessClipboard, QWebEngineSettings::JavascriptCanPaste,
              QWebEngineSettings::XSSAuditingEnabled, QWebEngineSettings::AllowRunningInsecureContent,
              QWebEngineSettings::AllowGeolocationOnInsecureOrigins, QWebEngineSettings::FullScreenSupportEnabled,
              QWebEngineSettings::Accelerated2dCanvasEnabled})
            settings->setAttribute(off, false);
        // Lets a local page load its own images and style sheets from files; the page's request
        // rule then narrows which ones.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        // A clicked link of another scheme (mailto:) comes to acceptNavigationRequest
        // only under this policy; that cancels it and hands it to the host, so
        // WebEngine itself never opens one. Pages run no script to click for the user.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
        made->setUrlRequestInterceptor(new ProfileRequestInterceptor(made));
        // What the engine would save as a file arrives as a download and is cancelled.
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        return made;
    }();
    return *profile;
}

}  // namespace tovrin
