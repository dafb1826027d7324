#pragma once
// The isolated web preview: an HTML document in a web page that runs no
// script, keeps no website data, fetches nothing from any network and reads
// no file outside the document's folder; a PDF in a Qt PDF view. Links the
// page does not follow itself go to the host; the end of loading and every
// renderer failure are reported; find searches either kind.
//
//   IsolatedWebDocumentPreview preview(&findController, makeIsolatedWebPage);
//   preview.onActivateLink = [](const QUrl& url) { linkPolicy(url); };
//   preview.onFailure = [](const DocumentPreviewError& e) { showMessage(e.errorDescription()); };
//   preview.update("/Notes/page.html", std::nullopt);     // loads once per document
//   preview.update("/Notes/page.html", DocumentWebJump{4, "/Notes/page.html", "intro"});
//
// The HTML page comes from the page maker (Qt WebEngine's, in a library of
// its own, so a process that shows no HTML never loads Chromium); without a
// maker, or when it makes no page (Qt WebEngine cannot start), an HTML
// document fails with rendererFailed and nothing else happens. Main thread only.

#include "Tovrin/documentrendering/document_preview_error.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/documentviewer/isolated_web_document_coordinator.h"
#include "Tovrin/documentviewer/web_document_find_controller.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPdfView;

namespace tovrin {

// An HTML page and the view that shows it. The page reports its events to
// the coordinator it is given (none until then, and none after it is cleared).
class IsolatedWebPage : public WebDocumentPage {
public:
    // The view, a child of the parent the page was made for; it goes with the page.
    virtual QWidget* view() const = 0;
    virtual void setCoordinator(IsolatedWebDocumentCoordinator* coordinator) = 0;
};

// Makes a page whose view is a child of parent; nothing when Qt WebEngine
// cannot start in this process.
using IsolatedWebPageMaker = std::function<std::unique_ptr<IsolatedWebPage>(QWidget* parent)>;

class IsolatedWebDocumentPreview : public QWidget {
public:
    // find may be null; it is held weakly. makeWebPage is asked once per HTML surface.
    explicit IsolatedWebDocumentPreview(WebDocumentFindController* find, IsolatedWebPageMaker makeWebPage = {},
                                        QWidget* parent = nullptr);
    ~IsolatedWebDocumentPreview() override;

    // Refreshed into the current page's coordinator at every update.
    std::function<void(const QUrl&)> onActivateLink;
    std::function<void()> onLoaded;
    std::function<void(const DocumentPreviewError&)> onFailure;

    // The host's document and latest jump. A document ending in ".pdf" is
    // shown by the PDF view (the host has checked it), any other by the web view.
    void update(const std::filesystem::path& document, const std::optional<DocumentWebJump>& jump);

    // The views, for tests: null while the other kind is shown. The web
    // view is the page's (a QWebEngineView), or an empty widget when no page
    // could be made.
    QWidget* webView() const;
    QPdfView* pdfView() const;

private:
    struct Surface;
    void dismantle();

    QPointer<WebDocumentFindController> m_find;
    IsolatedWebPageMaker m_makeWebPage;
    std::unique_ptr<Surface> m_surface;
};

// Leaves only the Copy and Copy Link actions (and no separators) in menu.
void pruneDocumentContextMenu(QMenu& menu, const QAction* copy, const QAction* copyLink);

}  // namespace tovrin
