#pragma once
// The isolated web preview: an HTML document in a Qt WebEngine view that
// runs no script, keeps no website data, fetches nothing from any network
// and reads no file outside the document's folder; a PDF in a Qt PDF view.
// Links the page does not follow itself go to the host; the end of loading
// and every renderer failure are reported; find searches either kind.
//
//   IsolatedWebDocumentPreview preview(&findController);
//   preview.onActivateLink = [](const QUrl& url) { linkPolicy(url); };
//   preview.onFailure = [](const DocumentPreviewError& e) { showMessage(e.errorDescription()); };
//   preview.update("/Notes/page.html", std::nullopt);     // loads once per document
//   preview.update("/Notes/page.html", DocumentWebJump{4, "/Notes/page.html", "intro"});
//
// Main thread only. The first preview of a process sets up Qt WebEngine's
// one off-the-record profile (prepareIsolatedWebEngine, before any other
// WebEngine use, puts the Chromium switches in place).

#include "Tovrin/documentrendering/document_preview_error.h"
#include "Tovrin/documentviewer/document_find_session.h"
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
class QWebEngineProfile;
class QWebEngineView;

namespace tovrin {

class IsolatedWebDocumentPreview : public QWidget {
public:
    // find may be null; it is held weakly.
    explicit IsolatedWebDocumentPreview(WebDocumentFindController* find, QWidget* parent = nullptr);
    ~IsolatedWebDocumentPreview() override;

    // Refreshed into the current page's coordinator at every update.
    std::function<void(const QUrl&)> onActivateLink;
    std::function<void()> onLoaded;
    std::function<void(const DocumentPreviewError&)> onFailure;

    // The host's document and latest jump. A document ending in ".pdf" is
    // shown by the PDF view (the host has checked it), any other by the web view.
    void update(const std::filesystem::path& document, const std::optional<DocumentWebJump>& jump);

    // The views, for tests: null while the other kind is shown.
    QWebEngineView* webView() const;
    QPdfView* pdfView() const;

    // The process's one profile: off the record, no script, no plug-ins, no
    // storage, downloads refused; other schemes only from a click, which goes to the host.
    static QWebEngineProfile& isolatedProfile();

private:
    struct Surface;
    void dismantle();

    QPointer<WebDocumentFindController> m_find;
    std::unique_ptr<Surface> m_surface;
};

// Chromium switches the preview relies on, added to QTWEBENGINE_CHROMIUM_FLAGS
// before Qt WebEngine starts: no GPU process when the process has no display
// (the offscreen platform) and, as root, no sandbox (Chromium refuses to start
// a sandbox as root). Call before the QApplication; later calls do nothing.
void prepareIsolatedWebEngine();

// Leaves only the Copy and Copy Link actions (and no separators) in menu.
void pruneDocumentContextMenu(QMenu& menu, const QAction* copy, const QAction* copyLink);

}  // namespace tovrin
