// The document text view's headless rules from outside: the picture policy
// of a Markdown document and the readable layout of a loaded document.
#include "command_registry.h"

#include "Tovrin/documentrendering/document_readable_layout.h"
#include "Tovrin/documentrendering/documentrendering.h"
#include "Tovrin/documentrendering/markdown_image_policy.h"
#include "Tovrin/files/document_kind.h"

#include <QTextDocument>

#include <sys/stat.h>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Runs two document rules without a view and prints what they decide as JSON. The first checks
// that a document path exists, then puts each image source through the picture policy against it.
// The second loads a file, turns it into a QTextDocument and applies the readable layout at the
// given width. They share no state, and both throw a CommandError with 2 for a bad argument and 1
// for a document they cannot get at.
int imagePolicyCommand(Arguments& a) {
    const std::string document = a.required("document");
    if (document.empty() || document.front() != '/') throw CommandError("--document takes an absolute path", 2);
    struct stat status {};
    if (::stat(document.c_str(), &status) != 0) throw CommandError("cannot read " + document, 1);
    if (a.positional().empty()) throw CommandError("usage: document image-policy --document PATH SRC...", 2);
    Json results = Json::array();
    for (const auto& source : a.positional()) {
        const auto decision = MarkdownImagePolicy::decide(QUrl(QString::fromStdString(source)), document);
        results.push_back(decision.isDisplay()
                              ? Json{{"source", source}, {"decision", "display"}, {"path", decision.path}}
                              : Json{{"source", source}, {"decision", "link"}, {"reason", decision.reason}});
    }
    printJson({{"document", document}, {"results", results}});
    return 0;
}

// The width is checked before the file is read, so a bad width is reported even when the file is
// missing.
int layoutCommand(Arguments& a) {
    const std::string file = a.positional(1, "document layout --width W FILE")[0];
    const auto width = a.requiredInt("width");
    if (width <= 0) throw CommandError("--width takes a positive number of points", 2);
    const auto renderer = classifyMediaKind(file, std::nullopt, false).renderer;
    // A file that no renderer claims, or that belongs to the web view, is read as plain text, so
    // there is still a text to lay out.
    const TextDocumentLoad load = LoadedTextDocument::read(
        file, renderer && *renderer != DocumentRenderer::isolatedWeb ? *renderer : DocumentRenderer::nativeText);
    if (!load) throw CommandError(load.failure().description(), 1);
    const LoadedTextDocument& loaded = load.document();
    std::unique_ptr<QTextDocument> document;
    if (const auto* rich = loaded.richTextDocument()) {
        // The layout changes the document it is applied to, so it works on a clone and the loaded
        // one stays as read.
        document.reset(rich->textDocument().clone());
    } else {
        document = std::make_unique<QTextDocument>();
        // A structured document is measured in its rendered form, the others in the text as
        // loaded.
        document->setPlainText(loaded.kind() == LoadedTextDocument::Case::structured ? loaded.rendered()
                                                                                     : loaded.text());
    }
    DocumentReadableLayout layout;
    const auto applied = layout.apply(*document, double(width), 0);
    // Read after apply, which makes the scan; the dereference relies on that order.
    const auto& scan = *layout.lastScan();
    // An empty result from apply means nothing changed. The widths are then worked out from the
    // same scan, width and margin, so they are printed either way and "changed" tells the cases
    // apart.
    const auto widths = applied.value_or(
        DocumentReadableLayout::decide(scan, double(width), 0, document->documentMargin()));
    printJson({{"scan", {{"tables", scan.tables.size()},
                         {"widestTable", scan.widestNaturalWidth()},
                         {"mode", widths.wide ? "wide" : "narrow"}}},
               {"applied", {{"readableWidth", widths.readableWidth},
                            {"contentWidth", widths.contentWidth},
                            {"containerWidth", widths.containerWidth},
                            {"changed", applied.has_value()}}}});
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("document image-policy",
                   "The Markdown picture policy of --document PATH for each image SRC...: display with the resolved "
                   "path, or link with the reason",
                   {}, imagePolicyCommand);
TOVRIN_DEV_COMMAND("document layout",
                   "The readable layout of FILE at --width W points: the scan (tables, widest, mode) and the widths "
                   "applied",
                   {}, layoutCommand);
