#include "Tovrin/documentviewer/document_find_session.h"

namespace tovrin {

void DocumentFindSession::setDocument(std::optional<std::filesystem::path> documentURL,
                                      std::optional<DocumentRenderer> renderer) {
    if (documentURL == m_documentURL && renderer == m_renderer) return;
    m_documentURL = std::move(documentURL);
    m_renderer = renderer;
    m_query.clear();
}

}  // namespace tovrin
