/*
 * Turns three kinds of document into flat lists of entries with a title, a level and a target.
 * Markdown headings come from the parsed blocks, HTML headings from a libxml2 tree searched with
 * XPath, and PDF bookmarks from a walk over Qt's bookmark model. Headings and bookmarks that lack
 * a title or a usable target are left out, and HTML that gives no tree yields an empty outline.
 */
#include "Tovrin/documentrendering/document_outline_builder.h"

#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"

#include <QPdfBookmarkModel>
#include <QPdfDocument>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <limits>
#include <memory>
#include <mutex>

namespace tovrin {

DocumentOutline DocumentOutlineBuilder::fromMarkdown(const MarkdownDocument& document) {
    std::vector<DocumentOutline::Entry> entries;
    // One table serves the whole loop: names already given out shape the later ones, so headings
    // must be taken in document order to get the names the renderer gives them.
    DocumentAnchor::UsedNames used;
    for (const MarkdownDocument::Block& block : document.blocks) {
        const auto* heading = std::get_if<MarkdownDocument::Heading>(&block.content);
        if (!heading) continue;
        const QString& text = heading->text.text();
        const auto name = DocumentAnchor::uniqueName(text, used);
        if (!name) continue;
        entries.push_back({text.trimmed().toStdString(), heading->level,
                           DocumentOutline::Anchor{name->toStdString()}, 0});
    }
    return DocumentOutline(std::move(entries), std::nullopt);
}

namespace {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

QString fromXml(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

}  // namespace

DocumentOutline DocumentOutlineBuilder::fromHTML(QStringView html) {
    static std::once_flag initialised;
    // Initialises libxml2 once, before the parsing below, so that two threads making the first
    // call do not race in its global setup.
    std::call_once(initialised, [] { xmlInitParser(); });
    const QByteArray utf8 = html.toUtf8();
    // htmlReadMemory takes the length as an int, so a larger size would be cut by the cast below.
    if (utf8.size() > std::numeric_limits<int>::max()) return DocumentOutline({}, std::nullopt);
    // Never XML_PARSE_HUGE: libxml2's own depth and size limits stand.
    const std::unique_ptr<xmlDoc, XmlDocFree> doc(
        htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    if (!doc) return DocumentOutline({}, std::nullopt);
    // The context and the result point into doc. Declared after it, they are freed before it, in
    // reverse order.
    const std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(doc.get()));
    if (!context) return DocumentOutline({}, std::nullopt);
    const std::unique_ptr<xmlXPathObject, XPathObjectFree> found(xmlXPathEvalExpression(
        reinterpret_cast<const xmlChar*>("//*[self::h1 or self::h2 or self::h3 or self::h4 or self::h5 or self::h6]"),
        context.get()));
    if (!found || !found->nodesetval) return DocumentOutline({}, std::nullopt);
    std::vector<DocumentOutline::Entry> entries;
    const xmlNodeSet& nodes = *found->nodesetval;
    for (int i = 0; i < nodes.nodeNr; ++i) {
        xmlNode* node = nodes.nodeTab[i];
        if (!node || node->type != XML_ELEMENT_NODE || !node->name) continue;
        bool isNumber = false;
        // The digit after the h is the level: "H2" becomes "h2", then "2", then 2.
        const int level = fromXml(node->name).toLower().mid(1).toInt(&isNumber);
        if (!isNumber) continue;
        const std::unique_ptr<xmlChar, XmlCharFree> id(xmlGetProp(node, reinterpret_cast<const xmlChar*>("id")));
        if (!id || !*id) continue;
        const std::unique_ptr<xmlChar, XmlCharFree> content(xmlNodeGetContent(node));
        const QString title = content ? fromXml(content.get()).simplified() : QString();
        if (title.isEmpty()) continue;
        entries.push_back({title.toStdString(), level,
                           DocumentOutline::HtmlFragment{fromXml(id.get()).toStdString()}, 0});
    }
    return DocumentOutline(std::move(entries), std::nullopt);
}

void DocumentOutlineBuilder::appendPDFEntries(const QPdfBookmarkModel& bookmarks, const QModelIndex& node, int level,
                                              std::vector<DocumentOutline::Entry>& entries, int limit, int pageCount) {
    // Our own stack: a bookmark tree is as deep as the file says.
    struct Frame {
        QModelIndex parent;
        int row = 0;
        int count = 0;
        int level = 1;
    };
    std::vector<Frame> stack{{node, 0, bookmarks.rowCount(node), level}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.row >= frame.count) {
            stack.pop_back();
            continue;
        }
        // Counts entries the caller had already put in, and is checked before each child, so a
        // full list ends the whole walk.
        if (int(entries.size()) >= limit) return;
        // Advances the row before going deeper, so the walk resumes at the next sibling once the
        // child's frame is popped.
        const QModelIndex child = bookmarks.index(frame.row++, 0, frame.parent);
        if (!child.isValid()) return;
        // Copied out because the push_back below may reallocate the stack, after which frame must
        // not be used.
        const int childLevel = frame.level;
        const QString title = bookmarks.data(child, int(QPdfBookmarkModel::Role::Title)).toString().trimmed();
        bool hasPage = false;
        const int page = bookmarks.data(child, int(QPdfBookmarkModel::Role::Page)).toInt(&hasPage);
        // Page indexes are 0-based: with 10 pages, 9 is accepted and 10 is refused.
        if (!title.isEmpty() && hasPage && page >= 0 && page < pageCount)
            entries.push_back({title.toStdString(), childLevel, DocumentOutline::Page{page}, 0});
        // Independent of the check above, so children of an untitled bookmark are still listed,
        // one level deeper than it.
        if (const int children = bookmarks.rowCount(child); children > 0)
            stack.push_back({child, 0, children, childLevel + 1});
    }
}

DocumentOutline DocumentOutlineBuilder::fromPDF(PdfDocumentFile& pdf) {
    QPdfBookmarkModel bookmarks;
    bookmarks.setDocument(&pdf.document());
    std::vector<DocumentOutline::Entry> entries;
    appendPDFEntries(bookmarks, QModelIndex(), 1, entries, kMaxPdfEntries, pdf.pageCount());
    return DocumentOutline(std::move(entries), pdf.pageCount());
}

}  // namespace tovrin
