#pragma once
// The document viewer's main view over its controller: the toolbar row (the
// full width, 46 high, 16 in from both edges), a divider, then the content
// column inset by the panes lying over it: the find bar and its divider while
// find is presented, and the one view the content choice names (the text
// preview, the isolated web preview once the PDF check has passed, the
// loading indicator, the failure, locked-PDF, cloud, address and unsupported
// notices, or the cloud retrieval overlay the host builds). The text shown is
// the controller's displayed document (formatted or raw, a table, rendered
// Markdown), under a notice banner that lets clicks through; the toolbar row
// carries Back, previous/next, the file name, the presentation controls and
// the file actions. A failed section jump shows in a capsule at the bottom;
// a launch waiting for confirmation in a window-modal alert. Delete asks for
// the Trash, Left and Right move between documents, find acts on the shown
// document, and the quick preview window follows the controller's
// quickLookURL.
//
//   DocumentViewerView view(host, {.launcher = launcher, .focused = &focused});
//   host.select(item);
//   view.hostChanged();                 // after every change of the selection or retrieval
//   view.setContentOcclusion({280, 0}); // a leading pane over the content
//
// Shown: the controller appears, the key handling is installed and the find
// actions are published; hidden: all three undone. Main thread only.

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/documentviewer/document_viewer_controller.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;

class QVBoxLayout;

namespace tovrin {

class DocumentFindActionsPublisher;
class DocumentFindBar;
class DocumentFindWindowHost;
class DocumentNoticeView;
class DocumentPresentationControls;
class DocumentViewerToolbar;
class Probe;
class OverlayContainer;
class DocumentQuickPreviewWindow;
class FocusedValues;
class ReadOnlyTextDocumentPreview;
class ThumbnailService;

class DocumentViewerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 46;
    static constexpr int kToolbarInset = 16;
    static constexpr int kToolbarSpacing = 12;
    // The section capsule at the bottom: 12 and 8 inside, 12 from the edges.
    static constexpr int kCapsuleHorizontalPadding = 12;
    static constexpr int kCapsuleVerticalPadding = 8;
    static constexpr int kCapsuleMargin = 12;
    // The notice banner: a capsule 56 below the top of the text.
    static constexpr int kBannerTopPadding = 56;
    static constexpr int kBannerHorizontalPadding = 12;
    static constexpr int kBannerVerticalPadding = 8;
    static constexpr int kBannerMaximumWidth = 560;

    static constexpr const char* kLoading = "Loading document…";
    static constexpr const char* kFailedTitle = "Document Preview Failed";
    static constexpr const char* kFailedSymbol = "exclamationmark.triangle";
    static constexpr const char* kLockedTitle = "This PDF is password-protected";
    static constexpr const char* kLockedLine =
        "Open it in another PDF app to enter the password. Tovrin doesn’t unlock documents.";
    static constexpr const char* kLockedSymbol = "lock.doc";

    struct Services {
        std::shared_ptr<TaskLauncher> launcher;   // pictures of the text preview, quick preview reads
        FocusedValues* focused = nullptr;         // the find actions go here while shown
        ThumbnailService* thumbnails = nullptr;   // the quick preview's pictures
        DocumentViewerController::Services controller;
        // The cloud retrieval overlay for the choice (the viewer host's
        // widgets, which lie above these); nothing shows without it.
        std::function<QWidget*(const DocumentContentChoice&)> makeRetrievalOverlay;
        // The HTML pages of the web preview (makeIsolatedWebPage, or the
        // application's loader of it); without it an HTML document shows
        // the rendererFailed failure.
        IsolatedWebPageMaker makeWebPage;
    };

    // What a key does in the viewer: Ctrl, Alt and Meta pass every key on;
    // Delete asks for the Trash (Backspace passes on); Left and Right move
    // only in document mode.
    enum class KeyAction { pass = 1, moveToTrash, previous, next };
    static KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, ViewerMode mode);

    DocumentViewerView(DocumentViewerHost& host, Services services, QWidget* parent = nullptr);
    ~DocumentViewerView() override;

    DocumentViewerController& controller() { return *m_controller; }
    void hostChanged();
    // After the host's Rendered/Raw set, text size or pending outline target changed.
    void presentationChanged();
    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);
    const AppPaneContentOcclusion& contentOcclusion() const { return m_occlusion; }

    // The document find searches: what the text preview shows; none for web
    // documents (the web find searches those) and while nothing is loaded.
    std::optional<LoadedTextDocument> presentedDocument() const;

    // True when the key was handled (the event is then consumed).
    bool handleKeyDown(const QKeyEvent& event);

    // The pieces, for tests.
    QWidget* toolbarRow() const;
    DocumentViewerToolbar* toolbar() const { return m_toolbar; }
    QWidget* contentColumn() const { return m_column; }
    QWidget* contentView() const { return m_content; }
    DocumentFindBar* findBar() const { return m_findBar; }
    DocumentQuickPreviewWindow* quickPreview() const { return m_quickPreview; }
    // Rendered/Raw, Show As and Delimiter, in the toolbar row.
    DocumentPresentationControls* presentationControls() const { return m_presentation; }
    // The notice over the text ("viewer.document.rendering-rest" or
    // "viewer.document.format-fallback"); null unless text is shown.
    QLabel* noticeBanner() const { return m_banner; }
    ReadOnlyTextDocumentPreview* textPreview() const { return m_textPreview; }
    // "viewer.document.anchor-status", shown while a section jump failed,
    // centred over the part of the column the panes leave uncovered.
    QLabel* anchorCapsule() const { return m_anchorCapsule; }
    // "viewer.document.open-status" and "viewer.document.images-shown": made
    // only in the UI-testing run mode, else null.
    Probe* openStatusProbe() const { return m_openStatus; }
    Probe* imagesShownProbe() const { return m_imagesShown; }
    // The Open/Cancel alert while a launch waits for confirmation, else null.
    QMessageBox* launchConfirmation() const { return m_confirmation; }
    // That alert: the title, the message as written, "Open"
    // ("viewer.document.confirm-launch") and "Cancel", the default.
    static QMessageBox* makeLaunchConfirmation(const PendingLaunch& pending, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Shown { none = 1, retrieval, loading, failure, locked, notice, web, text };
    struct ShownKey {
        Shown shown = Shown::none;
        std::filesystem::path url;
        friend bool operator==(const ShownKey&, const ShownKey&) = default;
    };

    void sync();
    void syncFindBar();
    void syncQuickPreview();
    void showContent(ShownKey key, const std::function<QWidget*()>& build);
    QWidget* buildNotice(const DocumentContentChoice& choice);
    QWidget* buildFailure(const std::string& message, const std::filesystem::path& url);
    QWidget* buildLocked(const std::filesystem::path& url);
    QWidget* buildLoading();
    void showWeb(const std::filesystem::path& url);
    void showText(const DocumentRenderer& renderer);
    void syncBanner();
    void syncOverlays();
    void syncConfirmation();

    DocumentViewerHost& m_host;
    Services m_services;
    std::unique_ptr<DocumentViewerController> m_controller;
    AppPaneContentOcclusion m_occlusion;

    QVBoxLayout* m_outer;
    DocumentViewerToolbar* m_toolbar = nullptr;
    QLabel* m_anchorCapsule = nullptr;
    QWidget* m_capsuleLane = nullptr;
    Probe* m_openStatus = nullptr;
    Probe* m_imagesShown = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    DocumentFindBar* m_findBar;
    QFrame* m_findDivider;
    QWidget* m_content = nullptr;
    ShownKey m_shown;
    ReadOnlyTextDocumentPreview* m_textPreview = nullptr;
    QLabel* m_banner = nullptr;
    DocumentPresentationControls* m_presentation;
    IsolatedWebDocumentPreview* m_webPreview = nullptr;
    DocumentFindWindowHost* m_findHost;
    DocumentFindActionsPublisher* m_publisher = nullptr;
    DocumentQuickPreviewWindow* m_quickPreview = nullptr;
};

}  // namespace tovrin
