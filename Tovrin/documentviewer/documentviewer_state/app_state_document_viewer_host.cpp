#include "Tovrin/documentviewer/documentviewer_state/app_state_document_viewer_host.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

namespace tovrin {
namespace {

const Logger& launchLog() {
    static const Logger log(kAppLogSubsystem, "DocumentViewer");
    return log;
}

AppStateDocumentViewerHost::Desktop completed(AppStateDocumentViewerHost::Desktop desktop) {
    if (!desktop.openers) desktop.openers = &fileOpeners;
    if (!desktop.defaultOpener) desktop.defaultOpener = &defaultFileOpener;
    if (!desktop.open) desktop.open = &openFileWith;
    return desktop;
}

}  // namespace

AppStateDocumentViewerHost::AppStateDocumentViewerHost(AppStateAreas& state, Desktop desktop)
    : m_state(state), m_desktop(completed(std::move(desktop))) {}

std::optional<FileItem> AppStateDocumentViewerHost::selectedItem() const {
    return m_state.browserSelection().selectedItem();
}
std::optional<ViewerRetrievalState> AppStateDocumentViewerHost::viewerRetrievalState() const {
    return m_state.viewers().viewerRetrievalState();
}
DocumentFindSession& AppStateDocumentViewerHost::documentFind() { return m_state.services().documentFind(); }
FileTypeFacts AppStateDocumentViewerHost::fileTypeFacts(const std::filesystem::path& url) const {
    return m_state.browserListing().fileTypeFacts(url);
}
void AppStateDocumentViewerHost::setDocumentOutline(std::optional<DocumentOutline> outline) {
    if (m_state.viewers().documentOutline() != outline) m_state.viewers().setDocumentOutline(std::move(outline));
}
void AppStateDocumentViewerHost::setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> target) {
    if (m_state.viewers().documentOutlineCurrent() != target)
        m_state.viewers().setDocumentOutlineCurrent(std::move(target));
}
void AppStateDocumentViewerHost::setDocumentReadingStats(std::optional<DocumentReadingStats> stats) {
    if (m_state.viewers().documentReadingStats() != stats) m_state.viewers().setDocumentReadingStats(std::move(stats));
}
void AppStateDocumentViewerHost::setInspectorPagesExpanded(bool expanded) {
    if (m_state.window().isInspectorPagesExpanded() != expanded) m_state.window().setInspectorPagesExpanded(expanded);
}
void AppStateDocumentViewerHost::performDocumentLinkAction(const QUrl& link, const std::filesystem::path& documentURL) {
    m_state.viewers().performDocumentLinkAction(link, documentURL);
}

ViewerMode AppStateDocumentViewerHost::viewerMode() const { return m_state.browserPresentation().viewerMode(); }
double AppStateDocumentViewerHost::documentTextSize() const { return m_state.viewers().documentTextSize(); }
bool AppStateDocumentViewerHost::showsRawDocument(DocumentRenderer renderer) const {
    return m_state.viewers().showsRawDocument(renderer);
}
void AppStateDocumentViewerHost::setShowsRawDocument(bool raw, DocumentRenderer renderer) {
    m_state.viewers().setShowsRawDocument(raw, renderer);
}
std::optional<DocumentOutline::Target> AppStateDocumentViewerHost::pendingOutlineTarget() const {
    return m_state.viewers().pendingOutlineTarget();
}
void AppStateDocumentViewerHost::setPendingOutlineTarget(std::optional<DocumentOutline::Target> target) {
    m_state.viewers().setPendingOutlineTarget(std::move(target));
}
void AppStateDocumentViewerHost::jumpToDocumentLocation(const DocumentOutline::Target& target) {
    m_state.viewers().jumpToDocumentLocation(target);
}
std::optional<DocumentAnchorRequest> AppStateDocumentViewerHost::documentAnchorRequest() const {
    return m_state.viewers().documentAnchorRequest();
}
std::optional<DocumentWebJump> AppStateDocumentViewerHost::documentWebJump() const {
    return m_state.viewers().documentWebJump();
}
void AppStateDocumentViewerHost::requestMoveToTrash(CullingSource source) {
    m_state.fileActions().requestMoveToTrash(source);
}
bool AppStateDocumentViewerHost::canMoveToTrash(CullingSource source) const {
    return m_state.fileActions().canMoveToTrash(source);
}
void AppStateDocumentViewerHost::goBackFromViewer() { m_state.viewers().goBackFromViewer(); }
void AppStateDocumentViewerHost::showPreviousViewerItem() { m_state.browserViewing().showPreviousViewerItem(); }
void AppStateDocumentViewerHost::showNextViewerItem() { m_state.browserViewing().showNextViewerItem(); }
void AppStateDocumentViewerHost::revealInFileManager(const std::filesystem::path& url) {
    m_state.desktop().revealInFinder({QUrl::fromLocalFile(QString::fromStdString(url.string()))});
}

std::vector<DocumentViewerHost::Application> AppStateDocumentViewerHost::applicationsAbleToOpen(
    const std::filesystem::path& url) const {
    std::vector<Application> applications;
    for (auto& opener : m_desktop.openers(url.string()))
        applications.push_back({std::move(opener.desktopFileId), std::move(opener.displayName)});
    return applications;
}

void AppStateDocumentViewerHost::openFileWithApplication(const std::filesystem::path& url,
                                                         const std::string& applicationId) {
    launch(url, applicationId);
}

void AppStateDocumentViewerHost::openInDefaultApplication(const std::filesystem::path& url) {
    const auto opener = m_desktop.defaultOpener(url.string());
    if (!opener) {
        launchLog().write(LogLevel::error, "No default application opens the shown document");
        return;
    }
    launch(url, opener->desktopFileId);
}

void AppStateDocumentViewerHost::launch(const std::filesystem::path& url, const std::string& applicationId) {
    if (m_state.services().runtimeMode() == AppRuntimeMode::uiTesting) {
        m_launches.push_back({url, applicationId});
        if (launchRecorded) launchRecorded(m_launches.back());
        return;
    }
    // The viewer reports no launch failure: it is logged.
    std::string error;
    if (!m_desktop.open(url.string(), applicationId, &error))
        launchLog().write(LogLevel::error, "Opening the shown document with " + applicationId + " failed: " + error);
}

}  // namespace tovrin
