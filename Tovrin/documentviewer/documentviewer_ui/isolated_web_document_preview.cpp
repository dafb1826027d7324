#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"

#include "Tovrin/documentrendering/web_document_policy.h"
#include "Tovrin/documentviewer/isolated_web_document_coordinator.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMetaObject>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSelection>
#include <QPdfView>
#include <QStackedLayout>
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
#include <unistd.h>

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
    void setDocument(const std::filesystem::path& document) {
        std::lock_guard lock(m_mutex);
        m_rule.emplace(document);
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        std::lock_guard lock(m_mutex);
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

template <typename Work>
void later(QObject* receiver, Work&& work) {
    QMetaObject::invokeMethod(receiver, std::forward<Work>(work), Qt::QueuedConnection);
}

// The web page: its navigations go through the coordinator's table, its
// requests through the folder rule, and its loads are matched by URL (Qt
// has no navigation objects).
class DocumentWebPage final : public QWebEnginePage, public WebDocumentPage {
public:
    explicit DocumentWebPage(QObject* parent) : QWebEnginePage(&IsolatedWebDocumentPreview::isolatedProfile(), parent) {
        m_findTarget = std::make_shared<FindTarget>(this);
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
            if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) return;
            settle(info.url(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
        // A jump within the loaded document is a same-document navigation,
        // which ends in a URL change and no load of its own.
        connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
            if (m_pending && m_pending->sameDocument && url == m_pending->url) settle(url, true);
        });
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this](RenderProcessTerminationStatus, int) {
                    if (coordinator) coordinator->renderProcessTerminated();
                });
    }

    IsolatedWebDocumentCoordinator* coordinator = nullptr;

    bool installRules() override {
        setUrlRequestInterceptor(&m_interceptor);
        return true;
    }
    std::uint64_t load(const QUrl& url, const std::filesystem::path& document) override {
        m_interceptor.setDocument(document);
        const bool sameDocument = isSameDocument(url, this->url().isEmpty() ? std::nullopt : std::optional(this->url()));
        m_pending = Pending{++m_nextNavigation, url, sameDocument && url != this->url()};
        QWebEnginePage::load(url);
        return m_pending->navigation;
    }
    void stop() override { triggerAction(QWebEnginePage::Stop); }
    std::weak_ptr<WebDocumentFindTarget> findTarget() override { return m_findTarget; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!coordinator) return false;
        const auto kind = type == NavigationTypeLinkClicked ? WebNavigationType::linkActivated : WebNavigationType::other;
        return coordinator->decidePolicy(kind, url.isEmpty() ? std::nullopt : std::optional(url), isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    struct Pending {
        std::uint64_t navigation;
        QUrl url;
        bool sameDocument;
    };

    class FindTarget final : public WebDocumentFindTarget {
    public:
        explicit FindTarget(QWebEnginePage* page) : m_page(page) {}
        void find(const QString& query, bool backwards, std::function<void(bool)> done) override {
            if (!m_page) return;
            m_page->findText(query, backwards ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                             [done = std::move(done)](const QWebEngineFindTextResult& result) {
                                 done(result.numberOfMatches() > 0);
                             });
        }

    private:
        QPointer<QWebEnginePage> m_page;
    };

    void settle(const QUrl& url, bool succeeded) {
        if (!m_pending || !coordinator) return;
        if (url.adjusted(QUrl::RemoveFragment) != m_pending->url.adjusted(QUrl::RemoveFragment)) return;
        const std::uint64_t navigation = m_pending->navigation;
        m_pending.reset();
        if (succeeded)
            coordinator->navigationFinished(navigation);
        else
            coordinator->navigationFailed(navigation);
    }

    DocumentRequestInterceptor m_interceptor;
    std::shared_ptr<FindTarget> m_findTarget;
    std::optional<Pending> m_pending;
    std::uint64_t m_nextNavigation = 0;
};

class DocumentWebView final : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = createStandardContextMenu();
        pruneDocumentContextMenu(*menu, pageAction(QWebEnginePage::Copy),
                                 pageAction(QWebEnginePage::CopyLinkToClipboard));
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
};

std::optional<int> pdfPageOfFragment(const QString& fragment) {
    if (!fragment.startsWith(QLatin1String("page="))) return std::nullopt;
    bool ok = false;
    const int page = fragment.mid(5).toInt(&ok);
    if (!ok || page < 1) return std::nullopt;
    return page;
}

// The PDF page: Qt PDF draws it, runs no script and follows no link, so
// there is no rule to install; jumps go to "page=N".
class DocumentPdfPage final : public QObject, public WebDocumentPage {
public:
    explicit DocumentPdfPage(QPdfView& view) : m_view(view) { m_findTarget = std::make_shared<FindTarget>(*this); }
    ~DocumentPdfPage() override { m_view.setDocument(nullptr); }

    IsolatedWebDocumentCoordinator* coordinator = nullptr;

    bool installRules() override { return true; }
    std::uint64_t load(const QUrl& url, const std::filesystem::path& document) override {
        const std::uint64_t navigation = ++m_nextNavigation;
        bool opened = m_file && m_document == document;
        if (!opened) {
            m_view.setDocument(nullptr);
            m_findTarget->forget();
            m_file = PdfDocumentFile::open(document);
            m_document = document;
            opened = m_file != nullptr;
            if (opened) m_view.setDocument(&m_file->document());
        }
        if (opened) {
            if (const auto page = pdfPageOfFragment(url.fragment()); page && *page <= m_file->pageCount())
                m_view.pageNavigator()->jump(*page - 1, QPointF(), 0);
        }
        later(this, [this, navigation, opened] {
            if (!coordinator) return;
            if (opened)
                coordinator->navigationFinished(navigation);
            else
                coordinator->navigationFailed(navigation);
        });
        return navigation;
    }
    void stop() override {}
    std::weak_ptr<WebDocumentFindTarget> findTarget() override { return m_findTarget; }

private:
    // Literal find over the pages' text (Qt PDF 6.4's search model matches
    // case-blind but then drops every hit whose case differs): the next or
    // previous hit after the current one, wrapping, shown by moving to it.
    class FindTarget final : public WebDocumentFindTarget {
    public:
        explicit FindTarget(DocumentPdfPage& page) : m_page(page) {}
        void find(const QString& query, bool backwards, std::function<void(bool)> done) override {
            bool found = false;
            if (m_page.m_file && !query.isEmpty()) {
                if (m_query != query) {
                    m_query = query;
                    m_hits.clear();
                    m_current = -1;
                    QPdfDocument& document = m_page.m_file->document();
                    for (int page = 0; page < document.pageCount(); ++page) {
                        const QString text = document.getAllText(page).text();
                        for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
                             at = text.indexOf(query, at + 1, Qt::CaseInsensitive))
                            m_hits.push_back({page, static_cast<int>(at)});
                    }
                }
                if (!m_hits.empty()) {
                    const int count = static_cast<int>(m_hits.size());
                    m_current = m_current < 0 ? (backwards ? count - 1 : 0)
                                              : (m_current + (backwards ? count - 1 : 1)) % count;
                    const Hit& hit = m_hits[static_cast<std::size_t>(m_current)];
                    const QPdfSelection selection = m_page.m_file->document().getSelectionAtIndex(
                        hit.page, hit.index, static_cast<int>(query.size()));
                    m_page.m_view.pageNavigator()->jump(hit.page, selection.boundingRectangle().topLeft(), 0);
                    found = true;
                }
            }
            later(&m_page, [done = std::move(done), found] { done(found); });
        }
        void forget() {
            m_query.clear();
            m_hits.clear();
            m_current = -1;
        }

    private:
        struct Hit {
            int page;
            int index;
        };
        DocumentPdfPage& m_page;
        QString m_query;
        std::vector<Hit> m_hits;
        int m_current = -1;
    };

    QPdfView& m_view;
    std::unique_ptr<PdfDocumentFile> m_file;
    std::filesystem::path m_document;
    std::shared_ptr<FindTarget> m_findTarget;
    std::uint64_t m_nextNavigation = 0;
};

bool isPdfPath(const std::filesystem::path& document) {
    return QString::fromStdString(document.extension().string()).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0;
}

}  // namespace

struct IsolatedWebDocumentPreview::Surface {
    bool pdf = false;
    QWidget* view = nullptr;  // owned by the preview's layout
    std::unique_ptr<DocumentWebPage> webPage;
    std::unique_ptr<DocumentPdfPage> pdfPage;
    std::unique_ptr<IsolatedWebDocumentCoordinator> coordinator;
};

IsolatedWebDocumentPreview::IsolatedWebDocumentPreview(WebDocumentFindController* find, QWidget* parent)
    : QWidget(parent), m_find(find) {
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutomationIdentifier(this, InteractionID::Document::preview);
}

IsolatedWebDocumentPreview::~IsolatedWebDocumentPreview() { dismantle(); }

void IsolatedWebDocumentPreview::update(const std::filesystem::path& document,
                                        const std::optional<DocumentWebJump>& jump) {
    const bool pdf = isPdfPath(document);
    if (m_surface && m_surface->pdf != pdf) dismantle();
    if (!m_surface) {
        auto surface = std::make_unique<Surface>();
        surface->pdf = pdf;
        if (pdf) {
            auto* view = new QPdfView(this);
            view->setPageMode(QPdfView::PageMode::MultiPage);
            view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            surface->view = view;
            surface->pdfPage = std::make_unique<DocumentPdfPage>(*view);
            surface->coordinator = std::make_unique<IsolatedWebDocumentCoordinator>(*surface->pdfPage, m_find);
            surface->pdfPage->coordinator = surface->coordinator.get();
        } else {
            auto* view = new DocumentWebView(this);
            surface->webPage = std::make_unique<DocumentWebPage>(nullptr);
            view->setPage(surface->webPage.get());
            surface->view = view;
            surface->coordinator = std::make_unique<IsolatedWebDocumentCoordinator>(*surface->webPage, m_find);
            surface->webPage->coordinator = surface->coordinator.get();
        }
        static_cast<QStackedLayout*>(layout())->addWidget(surface->view);
        m_surface = std::move(surface);
    }
    auto& coordinator = *m_surface->coordinator;
    coordinator.onActivateLink = onActivateLink;
    coordinator.onLoaded = onLoaded;
    coordinator.onFailure = onFailure;
    coordinator.update(document, jump);
}

void IsolatedWebDocumentPreview::dismantle() {
    if (!m_surface) return;
    m_surface->coordinator->dismantle();
    if (m_surface->webPage) m_surface->webPage->coordinator = nullptr;
    if (m_surface->pdfPage) m_surface->pdfPage->coordinator = nullptr;
    // The coordinator goes before its page; the web view lets go of its page
    // (which must go before the profile); the PDF page lets go of its view.
    m_surface->coordinator.reset();
    if (auto* web = qobject_cast<QWebEngineView*>(m_surface->view)) web->setPage(nullptr);
    m_surface->webPage.reset();
    m_surface->pdfPage.reset();
    delete m_surface->view;
    m_surface.reset();
}

QWebEngineView* IsolatedWebDocumentPreview::webView() const {
    return m_surface ? qobject_cast<QWebEngineView*>(m_surface->view) : nullptr;
}

QPdfView* IsolatedWebDocumentPreview::pdfView() const {
    return m_surface ? qobject_cast<QPdfView*>(m_surface->view) : nullptr;
}

QWebEngineProfile& IsolatedWebDocumentPreview::isolatedProfile() {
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
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        // A clicked link of another scheme (mailto:) comes to acceptNavigationRequest
        // only under this policy; that cancels it and hands it to the host, so
        // WebEngine itself never opens one. Pages run no script to click for the user.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
        made->setUrlRequestInterceptor(new ProfileRequestInterceptor(made));
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        return made;
    }();
    return *profile;
}

void prepareIsolatedWebEngine() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    // WebEngine asks for shared contexts; the attribute only counts before the application.
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto add = [&flags](const QByteArray& flag) {
        if (flags.contains(flag)) return;
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;
    };
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) add("--disable-gpu");
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void pruneDocumentContextMenu(QMenu& menu, const QAction* copy, const QAction* copyLink) {
    const QList<QAction*> snapshot = menu.actions();
    for (QAction* action : snapshot) {
        if (action != copy && action != copyLink) menu.removeAction(action);
    }
}

}  // namespace tovrin
