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

#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/files/document_outline.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"

#include <QUrl>

#include <filesystem>
#include <optional>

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

    // A link activated in a document: the link policy decides and acts.
    virtual void performDocumentLinkAction(const QUrl& link, const std::filesystem::path& documentURL) = 0;
};

}  // namespace tovrin
