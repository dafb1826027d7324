#pragma once
// The outlines of shown documents: a Markdown document's headings (with the
// anchor names the renderer gives them), an HTML document's headings that
// carry an id, and a PDF's bookmarks.
//
//   DocumentOutline outline = DocumentOutlineBuilder::fromMarkdown(MarkdownDocument::parse(text));
//   // entries: {"Intro", 1, Anchor{"intro"}, 0}, ...
//   auto pdf = PdfDocumentFile::open(path);
//   DocumentOutline bookmarks = DocumentOutlineBuilder::fromPDF(*pdf);   // pageCount set
//
// Each call works on its own values; any thread (a PDF on the thread that
// holds its PdfDocumentFile).

#include "Tovrin/documentrendering/markdown_document.h"
#include "Tovrin/files/document_outline.h"

#include <QModelIndex>
#include <QStringView>

#include <vector>

class QPdfBookmarkModel;

namespace tovrin {

class PdfDocumentFile;

class DocumentOutlineBuilder {
public:
    DocumentOutlineBuilder() = delete;

    static constexpr int kMaxPdfEntries = 2000;

    // Every heading, inside quotes and lists too, whose text has a name
    // (DocumentAnchor::uniqueName with one table for the document): title
    // its trimmed text, target its anchor name. No page count.
    static DocumentOutline fromMarkdown(const MarkdownDocument& document);

    // h1 to h6 elements with a non-empty id and text, in document order:
    // title their text with white space runs as one space, target the id.
    // libxml2's forgiving HTML parser, which loads nothing from the network
    // and no external entity; a text it cannot read gives no entries.
    static DocumentOutline fromHTML(QStringView html);

    // The children of `node` in `bookmarks` and, depth first, their
    // children, each bookmark before its children, at `level` and deeper:
    // one entry per bookmark with a label and a page of the document (0-based
    // index as target). Walks on past bookmarks that give no entry; stops
    // once `entries` holds `limit`.
    static void appendPDFEntries(const QPdfBookmarkModel& bookmarks, const QModelIndex& node, int level,
                                 std::vector<DocumentOutline::Entry>& entries, int limit, int pageCount);

    // The bookmarks of the document from its root, at most kMaxPdfEntries,
    // with its page count.
    static DocumentOutline fromPDF(PdfDocumentFile& pdf);
};

}  // namespace tovrin
