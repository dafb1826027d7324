#pragma once
// What the document viewer reads of the application state and writes back:
// the selected item, the cloud retrieval record, the shared find session,
// the type facts of a file, and the outline, outline position and reading
// statistics the inspector shows. The application state serves it; tests
// and tools serve a fixed selection.
//
//   class Host final : public DocumentViewerHost { ... };
//   DocumentViewerController viewer(host);
//   host.select(item);
//   viewer.hostChanged();   // after every change of the selection or the record
//
// Main thread only.

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/documentviewer/document_presentation.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/files/document_outline.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"

#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class DocumentViewerHost {
public:
    virtual ~DocumentViewerHost() = default;

    virtual std::optional<FileItem> selectedItem() const = 0;
    virtual std::optional<ViewerRetrievalState> viewerRetrievalState() const = 0;
    // The application's one find session of the main window's viewer (a
    // quick viewer serves its own).
    virtual DocumentFindSession& documentFind() = 0;
    // From the facts cache, the listing or the name; never fails, reads nothing.
    virtual FileTypeFacts fileTypeFacts(const std::filesystem::path& url) const = 0;

    // Setting an equal value notifies nobody.
    virtual void setDocumentOutline(std::optional<DocumentOutline> outline) = 0;
    virtual void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> target) = 0;
    virtual void setDocumentReadingStats(std::optional<DocumentReadingStats> stats) = 0;
    // Whether the inspector's pages section is open: a PDF without bookmarks opens it.
    virtual void setInspectorPagesExpanded(bool) {}

    // A link activated in a document: the link policy decides and acts.
    virtual void performDocumentLinkAction(const QUrl& link, const std::filesystem::path& documentURL) = 0;

    // ---- What the viewer's view reads and asks for (none of it needed by the controller)
    virtual ViewerMode viewerMode() const { return ViewerMode::document; }
    virtual double documentTextSize() const { return 13; }

    // ---- The presentation choices (the application state's, application-wide)
    // Whether renderer r shows raw: the five kinds with a choice by the
    // stored set; every other renderer true. Setting it for those five
    // stores the set; for any other renderer it does nothing.
    virtual bool showsRawDocument(DocumentRenderer renderer) const {
        return !DocumentPresentation::isSwitchableRenderer(renderer);
    }
    virtual void setShowsRawDocument(bool /*raw*/, DocumentRenderer) {}
    // A place in the document to go to once it is rendered; the viewer
    // clears it before it jumps there.
    virtual std::optional<DocumentOutline::Target> pendingOutlineTarget() const { return std::nullopt; }
    virtual void setPendingOutlineTarget(std::optional<DocumentOutline::Target>) {}
    virtual void jumpToDocumentLocation(const DocumentOutline::Target&) {}
    virtual std::optional<DocumentAnchorRequest> documentAnchorRequest() const { return std::nullopt; }
    virtual std::optional<DocumentWebJump> documentWebJump() const { return std::nullopt; }
    // The Move to Trash confirmation for the shown file.
    virtual void requestMoveToTrash(CullingSource) {}
    // False while a confirmation is pending or a deletion runs, and for a folder.
    virtual bool canMoveToTrash(CullingSource) const { return false; }
    virtual void goBackFromViewer() {}
    virtual void showPreviousViewerItem() {}
    virtual void showNextViewerItem() {}
    virtual void revealInFileManager(const std::filesystem::path&) {}
    // The applications that can open the file, the default one first (desktop-file id, name).
    struct Application {
        std::string id;
        std::string name;
        friend bool operator==(const Application&, const Application&) = default;
    };
    virtual std::vector<Application> applicationsAbleToOpen(const std::filesystem::path&) const { return {}; }
    virtual void openFileWithApplication(const std::filesystem::path&, const std::string& /*applicationId*/) {}
    // The desktop's default application for the file (its launch risk already judged ordinary).
    virtual void openInDefaultApplication(const std::filesystem::path&) {}
};

}  // namespace tovrin
