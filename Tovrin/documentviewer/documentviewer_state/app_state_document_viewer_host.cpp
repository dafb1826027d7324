/*
 * Connects the document viewer to the application's models, mostly by passing a call to the one
 * model that owns the matter. The host owns none of those models, only references to them, so they
 * must outlive it. Outline, reading statistics and the inspector's pages state are written only
 * when they differ from what the model holds. Both ways of opening the document in another
 * application end in launch, which records the request in UI testing and otherwise asks the
 * desktop.
 */
#include "Tovrin/documentviewer/documentviewer_state/app_state_document_viewer_host.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_model.h"
#include "Tovrin/appstate/fileactions/file_actions_model.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_model.h"
#include "Tovrin/appstate/window/window_model.h"
// The whole state's areas, only for documentViewerModels.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

namespace tovrin {
namespace {

// Built on first use and then shared by every caller in this file.
const Logger& launchLog() {
    static const Logger log(kAppLogSubsystem, "DocumentViewer");
    return log;
}

// Fills only the functions left empty, so a test can replace one and keep the other defaults. The
// host calls all three without checking them, which relies on this step.
AppStateDocumentViewerHost::Desktop completed(AppStateDocumentViewerHost::Desktop desktop) {
    if (!desktop.openers) desktop.openers = &fileOpeners;
    if (!desktop.defaultOpener) desktop.defaultOpener = &defaultFileOpener;
    if (!desktop.open) desktop.open = &openFileWith;
    return desktop;
}

}  // namespace

DocumentViewerModels documentViewerModels(AppStateAreas& state) {
    // Filled by position, so the order here must follow the fields of DocumentViewerModels; a new
    // field needs its value at the same place. The references point into state, which must outlive
    // the result.
    return {state.viewers(),           state.window(),          state.desktop(),
            state.fileActions(),       state.browserItems(),    state.browserPresentation(),
            state.browserSelection(),  state.browserViewing(),  state.services().documentFind(),
            state.services().runtimeMode()};
}

AppStateDocumentViewerHost::AppStateDocumentViewerHost(DocumentViewerModels models, Desktop desktop)
    : m_models(std::move(models)), m_desktop(completed(std::move(desktop))) {}

std::optional<FileItem> AppStateDocumentViewerHost::selectedItem() const {
    return m_models.selection.selectedItem();
}
std::optional<ViewerRetrievalState> AppStateDocumentViewerHost::viewerRetrievalState() const {
    return m_models.viewers.viewerRetrievalState();
}
DocumentFindSession& AppStateDocumentViewerHost::documentFind() { return m_models.documentFind; }
FileTypeFacts AppStateDocumentViewerHost::fileTypeFacts(const std::filesystem::path& url) const {
    return m_models.browserItems.fileTypeFacts(url);
}
void AppStateDocumentViewerHost::setDocumentOutline(std::optional<DocumentOutline> outline) {
    // Compared first, so handing over an equal outline does not touch the model. Two absent
    // outlines are equal as well, so clearing twice writes once.
    if (m_models.viewers.documentOutline() != outline) m_models.viewers.setDocumentOutline(std::move(outline));
}
void AppStateDocumentViewerHost::setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> target) {
    // The same guard as for the outline: a target that is already current is not written again.
    if (m_models.viewers.documentOutlineCurrent() != target)
        m_models.viewers.setDocumentOutlineCurrent(std::move(target));
}
void AppStateDocumentViewerHost::setDocumentReadingStats(std::optional<DocumentReadingStats> stats) {
    if (m_models.viewers.documentReadingStats() != stats) m_models.viewers.setDocumentReadingStats(std::move(stats));
}
void AppStateDocumentViewerHost::setInspectorPagesExpanded(bool expanded) {
    if (m_models.window.isInspectorPagesExpanded() != expanded) m_models.window.setInspectorPagesExpanded(expanded);
}
void AppStateDocumentViewerHost::performDocumentLinkAction(const QUrl& link, const std::filesystem::path& documentURL) {
    m_models.viewers.performDocumentLinkAction(link, documentURL);
}

ViewerMode AppStateDocumentViewerHost::viewerMode() const { return m_models.presentation.viewerMode(); }
double AppStateDocumentViewerHost::documentTextSize() const { return m_models.viewers.documentTextSize(); }
bool AppStateDocumentViewerHost::showsRawDocument(DocumentRenderer renderer) const {
    return m_models.viewers.showsRawDocument(renderer);
}
void AppStateDocumentViewerHost::setShowsRawDocument(bool raw, DocumentRenderer renderer) {
    // Passed on without a comparison, unlike the outline setters, so setting the same value again
    // still reaches the model.
    m_models.viewers.setShowsRawDocument(raw, renderer);
}
std::optional<DocumentOutline::Target> AppStateDocumentViewerHost::pendingOutlineTarget() const {
    return m_models.viewers.pendingOutlineTarget();
}
void AppStateDocumentViewerHost::setPendingOutlineTarget(std::optional<DocumentOutline::Target> target) {
    // Also without a comparison; an absent target is handed on like any other value.
    m_models.viewers.setPendingOutlineTarget(std::move(target));
}
void AppStateDocumentViewerHost::jumpToDocumentLocation(const DocumentOutline::Target& target) {
    m_models.viewers.jumpToDocumentLocation(target);
}
std::optional<DocumentAnchorRequest> AppStateDocumentViewerHost::documentAnchorRequest() const {
    return m_models.viewers.documentAnchorRequest();
}
std::optional<DocumentWebJump> AppStateDocumentViewerHost::documentWebJump() const {
    return m_models.viewers.documentWebJump();
}
void AppStateDocumentViewerHost::requestMoveToTrash(CullingSource source) {
    m_models.fileActions.requestMoveToTrash(source);
}
bool AppStateDocumentViewerHost::canMoveToTrash(CullingSource source) const {
    return m_models.fileActions.canMoveToTrash(source);
}
void AppStateDocumentViewerHost::goBackFromViewer() { m_models.viewers.goBackFromViewer(); }
void AppStateDocumentViewerHost::showPreviousViewerItem() { m_models.viewing.showPreviousViewerItem(); }
void AppStateDocumentViewerHost::showNextViewerItem() { m_models.viewing.showNextViewerItem(); }
void AppStateDocumentViewerHost::revealInFileManager(const std::filesystem::path& url) {
    // fromLocalFile takes the text as a path, not as a URL, so a file named "a#b.txt" keeps its
    // whole name instead of losing "#b.txt" to a fragment. The model takes a list, here of one.
    m_models.desktop.revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(url.string()))});
}

std::vector<DocumentViewerHost::Application> AppStateDocumentViewerHost::applicationsAbleToOpen(
    const std::filesystem::path& url) const {
    std::vector<Application> applications;
    // The returned list is a temporary that lives through the loop, so its strings can be moved
    // out. The order is kept, and each desktop file id becomes the id that openFileWithApplication
    // expects back.
    for (auto& opener : m_desktop.openers(url.string()))
        applications.push_back({std::move(opener.desktopFileId), std::move(opener.displayName)});
    return applications;
}

void AppStateDocumentViewerHost::openFileWithApplication(const std::filesystem::path& url,
                                                         const std::string& applicationId) {
    launch(url, applicationId);
}

void AppStateDocumentViewerHost::openInDefaultApplication(const std::filesystem::path& url) {
    // Looked up before launch and in every run mode, so UI testing records the real application's
    // id, and records nothing when there is no default.
    const auto opener = m_desktop.defaultOpener(url.string());
    if (!opener) {
        launchLog().write(LogLevel::error, "No default application opens the shown document");
        return;
    }
    launch(url, opener->desktopFileId);
}

void AppStateDocumentViewerHost::launch(const std::filesystem::path& url, const std::string& applicationId) {
    // Returns before the desktop is asked, so both kinds of open stay without effect outside the
    // application in this mode.
    if (m_models.runtimeMode == AppRuntimeMode::uiTesting) {
        m_launches.push_back({url, applicationId});
        // Called after the launch is stored, so a callback that reads launches() finds it there.
        // The argument refers to the stored element, so a callback that keeps it beyond the call
        // should copy it: a later launch may move the list.
        if (launchRecorded) launchRecorded(m_launches.back());
        return;
    }
    // The viewer reports no launch failure: it is logged.
    std::string error;
    // The error text is read only when the open returns false. The caller gets no result either
    // way, so the log is the only trace of a failure.
    if (!m_desktop.open(url.string(), applicationId, &error))
        launchLog().write(LogLevel::error, "Opening the shown document with " + applicationId + " failed: " + error);
}

}  // namespace tovrin
