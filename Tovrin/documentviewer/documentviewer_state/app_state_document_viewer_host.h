#pragma once
// The document viewer's host over the application state: the selection,
// the retrieval record, find, facts, outline, presentation choices, Trash and
// navigation are the state's; the desktop's applications come through GIO
// (a seam tests replace). In the UI-testing run mode a launch is recorded,
// never performed, so an automated run opens no other application.
//
//   AppStateDocumentViewerHost host(models);
//   DocumentViewerView view(host, services);
//   host.launches();   // UI testing: {url, application id} of each launch asked for
//
// Main thread only.

#include "Tovrin/documentviewer/document_viewer_host.h"
#include "Tovrin/fileops/file_launch_risk.h"

#include <functional>
#include <string>
#include <vector>

namespace tovrin {

class AppStateAreas;
class BrowserItems;
class BrowserPresentation;
class BrowserSelection;
class BrowserViewing;
class DesktopModel;
class DocumentFindSession;
class FileActionsModel;
class ViewersModel;
class WindowModel;
enum class AppRuntimeMode;

// What the host reads and asks of the application state.
struct DocumentViewerModels {
    ViewersModel& viewers;
    WindowModel& window;
    DesktopModel& desktop;
    FileActionsModel& fileActions;
    BrowserItems& browserItems;          // the file's type facts
    BrowserPresentation& presentation;   // the viewer mode
    BrowserSelection& selection;         // the item in front
    BrowserViewing& viewing;             // Previous and Next
    DocumentFindSession& documentFind;
    AppRuntimeMode runtimeMode;
};

// The models of the whole state, for those that build the viewer over it.
DocumentViewerModels documentViewerModels(AppStateAreas& state);

class AppStateDocumentViewerHost final : public DocumentViewerHost {
public:
    // What the host asks of the desktop; defaults: fileOpeners,
    // defaultFileOpener and openFileWith.
    struct Desktop {
        std::function<std::vector<FileOpener>(const std::string& path)> openers;
        std::function<std::optional<FileOpener>(const std::string& path)> defaultOpener;
        std::function<bool(const std::string& path, const std::string& id, std::string* error)> open;
    };
    struct Launch {
        std::filesystem::path url;
        std::string applicationId;  // the default application's id for an open in the default app
        friend bool operator==(const Launch&, const Launch&) = default;
    };

    explicit AppStateDocumentViewerHost(DocumentViewerModels models, Desktop desktop = {});

    std::optional<FileItem> selectedItem() const override;
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override;
    DocumentFindSession& documentFind() override;
    FileTypeFacts fileTypeFacts(const std::filesystem::path& url) const override;
    void setDocumentOutline(std::optional<DocumentOutline> outline) override;
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> target) override;
    void setDocumentReadingStats(std::optional<DocumentReadingStats> stats) override;
    void setInspectorPagesExpanded(bool expanded) override;
    void performDocumentLinkAction(const QUrl& link, const std::filesystem::path& documentURL) override;

    ViewerMode viewerMode() const override;
    double documentTextSize() const override;
    bool showsRawDocument(DocumentRenderer renderer) const override;
    void setShowsRawDocument(bool raw, DocumentRenderer renderer) override;
    std::optional<DocumentOutline::Target> pendingOutlineTarget() const override;
    void setPendingOutlineTarget(std::optional<DocumentOutline::Target> target) override;
    void jumpToDocumentLocation(const DocumentOutline::Target& target) override;
    std::optional<DocumentAnchorRequest> documentAnchorRequest() const override;
    std::optional<DocumentWebJump> documentWebJump() const override;
    void requestMoveToTrash(CullingSource source) override;
    bool canMoveToTrash(CullingSource source) const override;
    void goBackFromViewer() override;
    void showPreviousViewerItem() override;
    void showNextViewerItem() override;
    void revealInFileManager(const std::filesystem::path& url) override;
    // Display names as GIO gives them; the default application first.
    std::vector<Application> applicationsAbleToOpen(const std::filesystem::path& url) const override;
    void openFileWithApplication(const std::filesystem::path& url, const std::string& applicationId) override;
    void openInDefaultApplication(const std::filesystem::path& url) override;

    // The launches asked for in the UI-testing run mode, oldest first
    // (always empty in the other modes, which perform them).
    const std::vector<Launch>& launches() const { return m_launches; }
    // After each launch recorded.
    std::function<void(const Launch&)> launchRecorded;

private:
    void launch(const std::filesystem::path& url, const std::string& applicationId);

    DocumentViewerModels m_models;
    Desktop m_desktop;
    std::vector<Launch> m_launches;
};

}  // namespace tovrin
