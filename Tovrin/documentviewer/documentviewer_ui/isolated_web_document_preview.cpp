/*
 * Shows one document at a time, either in a Qt PDF view or in a web page made by the supplied
 * maker, with a coordinator driving whichever is used. The first update builds the surface from
 * the file name's extension; later updates reuse it and rebuild only when the kind changes. Each
 * update hands the host's callbacks, then the document and jump, to the coordinator, which calls
 * back into the page. The PDF page reports load and find results through the event loop. Teardown
 * unlinks page and coordinator before destroying either, because they point at each other.
 */
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"

#include "Tovrin/documentviewer/isolated_web_document_coordinator.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QMenu>
#include <QMetaObject>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSelection>
#include <QPdfView>
#include <QStackedLayout>

namespace tovrin {
namespace {

template <typename Work>
void later(QObject* receiver, Work&& work) {
    // Queued, so work runs after the current call has returned, and Qt drops it if receiver is
    // destroyed first.
    QMetaObject::invokeMethod(receiver, std::forward<Work>(work), Qt::QueuedConnection);
}

// The page of a process where Qt WebEngine cannot start: its rule cannot
// be installed, so the coordinator loads nothing and reports rendererFailed.
class UnavailableWebPage final : public IsolatedWebPage {
public:
    explicit UnavailableWebPage(QWidget* parent) : m_view(new QWidget(parent)) {}
    ~UnavailableWebPage() override { delete m_view; }
    QWidget* view() const override { return m_view; }
    void setCoordinator(IsolatedWebDocumentCoordinator*) override {}
    bool installRules() override { return false; }
    std::uint64_t load(const QUrl&, const std::filesystem::path&) override { return 0; }
    void stop() override {}
    std::weak_ptr<WebDocumentFindTarget> findTarget() override { return {}; }

private:
    // A QPointer because the parent widget may delete the view first; the destructor then deletes
    // null, which does nothing.
    QPointer<QWidget> m_view;
};

// Pages count from 1: "page=3" gives 3, while "page=0", "page=x" and "page=3&zoom=2" give nothing,
// since the whole rest must be a number.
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
    // Detaches the view while the document still exists; m_file is destroyed only after this body.
    // The view must therefore outlive the page.
    ~DocumentPdfPage() override { m_view.setDocument(nullptr); }

    // Not owned. Set once the coordinator exists and cleared before it is destroyed; queued
    // reports check it when they run.
    IsolatedWebDocumentCoordinator* coordinator = nullptr;

    bool installRules() override { return true; }
    std::uint64_t load(const QUrl& url, const std::filesystem::path& document) override {
        const std::uint64_t navigation = ++m_nextNavigation;
        // A path that is already open is not opened again, so a jump within it keeps the find
        // hits. After a failed open m_file is null, so the same path is tried afresh.
        bool opened = m_file && m_document == document;
        if (!opened) {
            // The view must let go first, as assigning m_file below destroys the document it was
            // showing.
            m_view.setDocument(nullptr);
            m_findTarget->forget();
            m_file = PdfDocumentFile::open(document);
            m_document = document;
            opened = m_file != nullptr;
            if (opened) m_view.setDocument(&m_file->document());
        }
        if (opened) {
            // The navigator counts from 0, so "page=3" jumps to index 2. A page past the end
            // leaves the position alone, and zoom 0 keeps the current zoom.
            if (const auto page = pdfPageOfFragment(url.fragment()); page && *page <= m_file->pageCount())
                m_view.pageNavigator()->jump(*page - 1, QPointF(), 0);
        }
        // Reported later so that the caller already holds the returned number when the result
        // carrying it arrives.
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
        // Hits are gathered once per query text; repeating the query only steps through them. An
        // empty query or no open file reports false and leaves the earlier hits and position as
        // they were.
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
                        // Moving on by one character keeps overlapping hits: "aa" in "aaa" is
                        // found at 0 and 1.
                        for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
                             at = text.indexOf(query, at + 1, Qt::CaseInsensitive))
                            m_hits.push_back({page, static_cast<int>(at)});
                    }
                }
                if (!m_hits.empty()) {
                    const int count = static_cast<int>(m_hits.size());
                    // A new query starts at the first hit, or the last when going backwards,
                    // whatever page is in view. With 3 hits, forward from 2 gives (2 + 1) % 3 = 0
                    // and backwards from 0 gives (0 + 2) % 3 = 2; adding count - 1 avoids a
                    // negative remainder.
                    m_current = m_current < 0 ? (backwards ? count - 1 : 0)
                                              : (m_current + (backwards ? count - 1 : 1)) % count;
                    const Hit& hit = m_hits[static_cast<std::size_t>(m_current)];
                    const QPdfSelection selection = m_page.m_file->document().getSelectionAtIndex(
                        hit.page, hit.index, static_cast<int>(query.size()));
                    m_page.m_view.pageNavigator()->jump(hit.page, selection.boundingRectangle().topLeft(), 0);
                    found = true;
                }
            }
            // done is queued on the page, so it is not called if the page is destroyed before its
            // turn.
            later(&m_page, [done = std::move(done), found] { done(found); });
        }
        // Hits hold page and character positions of one document. Clearing the query as well makes
        // the same words search again in the next one.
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

// Goes by the last extension alone, in either case: "A.PDF" is a PDF, "a.pdf.html" is not.
bool isPdfPath(const std::filesystem::path& document) {
    return QString::fromStdString(document.extension().string()).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Exactly one of webPage and pdfPage is set, matching pdf. The coordinator refers to that page,
// and being declared last it would also be destroyed first.
struct IsolatedWebDocumentPreview::Surface {
    bool pdf = false;
    QWidget* view = nullptr;  // the PDF view (the preview's child) or the web page's
    std::unique_ptr<IsolatedWebPage> webPage;
    std::unique_ptr<DocumentPdfPage> pdfPage;
    std::unique_ptr<IsolatedWebDocumentCoordinator> coordinator;
};

IsolatedWebDocumentPreview::IsolatedWebDocumentPreview(WebDocumentFindController* find,
                                                       IsolatedWebPageMaker makeWebPage, QWidget* parent)
    : QWidget(parent), m_find(find), m_makeWebPage(std::move(makeWebPage)) {
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutomationIdentifier(this, InteractionID::Document::preview);
}

// Runs while the child widgets still exist; the QWidget base deletes them only afterwards.
IsolatedWebDocumentPreview::~IsolatedWebDocumentPreview() { dismantle(); }

void IsolatedWebDocumentPreview::update(const std::filesystem::path& document,
                                        const std::optional<DocumentWebJump>& jump) {
    const bool pdf = isPdfPath(document);
    // Going from one HTML file to another keeps page and coordinator; going from HTML to PDF
    // replaces both.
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
            // The link back can only be made now, since the coordinator's constructor needs the
            // page first.
            surface->pdfPage->coordinator = surface->coordinator.get();
        } else {
            if (m_makeWebPage) surface->webPage = m_makeWebPage(this);
            // Covers both a missing maker and one that returned nothing, so the code below always
            // has a page and a view.
            if (!surface->webPage) surface->webPage = std::make_unique<UnavailableWebPage>(this);
            surface->view = surface->webPage->view();
            surface->coordinator = std::make_unique<IsolatedWebDocumentCoordinator>(*surface->webPage, m_find);
            surface->webPage->setCoordinator(surface->coordinator.get());
        }
        // The stack is empty here, so the added view becomes the current one without being
        // selected.
        static_cast<QStackedLayout*>(layout())->addWidget(surface->view);
        m_surface = std::move(surface);
    }
    auto& coordinator = *m_surface->coordinator;
    // Copied before the coordinator's update, so anything it reports from there reaches the
    // current handlers. A callback changed on the preview takes effect at the next update.
    coordinator.onActivateLink = onActivateLink;
    coordinator.onLoaded = onLoaded;
    coordinator.onFailure = onFailure;
    coordinator.update(document, jump);
}

// Does nothing without a surface, so it can be called repeatedly; the next update builds a new
// one.
void IsolatedWebDocumentPreview::dismantle() {
    if (!m_surface) return;
    m_surface->coordinator->dismantle();
    if (m_surface->webPage) m_surface->webPage->setCoordinator(nullptr);
    if (m_surface->pdfPage) m_surface->pdfPage->coordinator = nullptr;
    // The coordinator goes before its page; the web page takes its view
    // with it; the PDF page lets go of its view, which goes last.
    m_surface->coordinator.reset();
    if (m_surface->webPage) {
        m_surface->webPage.reset();
    } else {
        m_surface->pdfPage.reset();
        // Deleted here rather than left to the parent, or the old view would stay in the stack
        // beside its replacement.
        delete m_surface->view;
    }
    m_surface.reset();
}

QWidget* IsolatedWebDocumentPreview::webView() const {
    return m_surface && !m_surface->pdf ? m_surface->view : nullptr;
}

QPdfView* IsolatedWebDocumentPreview::pdfView() const {
    // The cast gives null for a web page's view, so no check of the kind is needed.
    return m_surface ? qobject_cast<QPdfView*>(m_surface->view) : nullptr;
}

void pruneDocumentContextMenu(QMenu& menu, const QAction* copy, const QAction* copyLink) {
    // Iterates over a copy because removeAction changes the menu's own list. Separators are
    // actions too and go the same way.
    const QList<QAction*> snapshot = menu.actions();
    for (QAction* action : snapshot) {
        if (action != copy && action != copyLink) menu.removeAction(action);
    }
}

}  // namespace tovrin
