#pragma once
// The document viewer's values the application state holds: find in the
// open document, and (from document rendering) jumps to an anchor or into a
// web-rendered page, each stamped with a sequence number that only grows so
// repeating a jump still moves, and the reading statistics of the open
// document.
//
//   DocumentFindSession find;
//   find.setDocument("/Notes/a.md", DocumentRenderer::nativeMarkdown);   // binds find to the document
//   find.setDocument(std::nullopt, std::nullopt);                       // no document viewer in front
//
// Main thread only.

#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/documentrendering/document_reading_stats.h"
#include "Tovrin/files/document_kind.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// Find in the document viewer, bound to one document at a time. Starts
// bound to none, with an empty query.
class DocumentFindSession {
public:
    const std::optional<std::filesystem::path>& documentURL() const { return m_documentURL; }
    const std::optional<DocumentRenderer>& renderer() const { return m_renderer; }
    const std::string& query() const { return m_query; }
    void setQuery(std::string query) { m_query = std::move(query); }

    // The same document and renderer change nothing; another one (or none)
    // starts over with an empty query.
    void setDocument(std::optional<std::filesystem::path> documentURL, std::optional<DocumentRenderer> renderer);

private:
    std::optional<std::filesystem::path> m_documentURL;
    std::optional<DocumentRenderer> m_renderer;
    std::string m_query;
};

}  // namespace tovrin
