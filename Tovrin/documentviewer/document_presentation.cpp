/*
 * Decides which text the viewer puts on screen for a loaded document and which table controls and
 * notices go with it. A DocumentTableChoice is prepared from the loaded text, keeps the detected
 * separator beside the user's own pick, and redraws its table after each change to either.
 * displayedDocument then combines that state with the Rendered/Raw choice and any Markdown
 * rendering, while formatFallbackNotice explains a file that stayed plain. A change to the table's
 * inputs has to end in refreshRenderedTable, because displayedDocument takes the drawn table as it
 * finds it.
 */
#include "Tovrin/documentviewer/document_presentation.h"

#include "Tovrin/documentrendering/structured_document_formatter.h"

#include <QFile>

namespace tovrin {

namespace {

const QString kTab = QStringLiteral("\t");
const QString kComma = QStringLiteral(",");

// The source after a leading "sep=" line, else the whole source.
QStringView hintStripped(const QString& source) {
    // bodyStart is an offset into source, and the returned view borrows source's characters, so
    // source must outlive it.
    const auto directive = DelimiterDetection::separatorDirective(source);
    return directive ? QStringView(source).sliced(directive->bodyStart) : QStringView(source);
}

// As the loader reads it, so both pick the same separator.
QString extensionOf(const std::filesystem::path& url) {
    const std::string_view extension = pathExtension(url.native());
    return QFile::decodeName(QByteArray(extension.data(), static_cast<qsizetype>(extension.size())));
}

bool isBlank(const QString& text) {
    // Empty text counts as blank too, since the loop finds no character to object to.
    for (const QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

}  // namespace

// ---- The table

const std::array<QString, 4>& DocumentTableChoice::delimiterOptions() {
    static const std::array<QString, 4> options{kComma, kTab, QStringLiteral(";"), QStringLiteral("|")};
    return options;
}

QString DocumentTableChoice::effectiveSeparator() const {
    // An override wins even over a confident detection. The comma is reached only before any
    // detection exists.
    if (override) return *override;
    if (detection) return detection->separator;
    return kComma;
}

void DocumentTableChoice::prepare(const QString& text, const std::filesystem::path& url, DocumentRenderer renderer) {
    // For other renderers the choice is left exactly as it was, not emptied; clearing it is the
    // caller's job when the selection changes.
    if (renderer != DocumentRenderer::nativeText && renderer != DocumentRenderer::nativeDelimitedText) return;
    source = text;
    fileExtension = extensionOf(url);
    if (fileExtension.compare(u"tsv", Qt::CaseInsensitive) == 0) {
        // A TSV file is tab-separated whatever its first line says.
        const DelimiterDetection::Shape shape = DelimiterDetection::measure(DelimiterDetection::sample(text), kTab);
        // The fallback basis also keeps the "Show As" picker away when such a file is shown as
        // plain text, because forChoice offers it only for other bases.
        detection = DelimiterDetection::Result{kTab, DelimiterDetection::Basis::fallback, shape.fieldCount,
                                               shape.consistency};
    } else {
        detection = DelimiterDetection::detect(text, fileExtension);
    }
    refreshRenderedTable();
}

void DocumentTableChoice::refreshRenderedTable() {
    // With neither an override nor the Table choice no table is kept, and displayedDocument uses
    // the document's own rendering for delimited files.
    if (!source || (!override && !showsTextAsTable)) {
        rendered.reset();
        return;
    }
    rendered = StructuredDocumentFormatter::delimitedTable(hintStripped(*source), effectiveSeparator());
}

void DocumentTableChoice::setShowsTextAsTable(bool table) {
    showsTextAsTable = table;
    refreshRenderedTable();
}

void DocumentTableChoice::setDelimiter(const QString& separator) {
    // With ";" detected, picking "," stores an override; picking ";" again removes it, so a reload
    // that detects another separator is followed instead of being held to the old one.
    if (detection && separator == detection->separator)
        override.reset();
    else
        override = separator;
    refreshRenderedTable();
}

DocumentTableControls DocumentTableControls::forChoice(const DocumentTableChoice& table,
                                                       std::optional<DocumentRenderer> renderer, bool showsRaw) {
    DocumentTableControls controls;
    if (!renderer || !table.detection) return controls;
    // A delimited file is a table unless Raw is chosen; plain text is one only when the user asked
    // for it.
    controls.tableShown = *renderer == DocumentRenderer::nativeDelimitedText ? !showsRaw : table.showsTextAsTable;
    controls.showsModePicker =
        *renderer == DocumentRenderer::nativeText && table.detection->basis != DelimiterDetection::Basis::fallback;
    controls.showsDelimiterMenu = controls.tableShown;
    return controls;
}

// ---- What is shown

bool DocumentPresentation::isSwitchableRenderer(DocumentRenderer renderer) {
    switch (renderer) {
    case DocumentRenderer::nativeJSON:
    case DocumentRenderer::nativeJSONLines:
    case DocumentRenderer::nativeMarkdown:
    case DocumentRenderer::nativeDelimitedText:
    case DocumentRenderer::nativeXML: return true;
    case DocumentRenderer::nativeText:
    case DocumentRenderer::nativeRTF:
    case DocumentRenderer::isolatedWeb: return false;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new renderer is not listed.
    return false;
}

std::optional<LoadedTextDocument> DocumentPresentation::displayedDocument(
    const LoadedTextDocument& document, DocumentRenderer renderer, bool showsRaw, const DocumentTableChoice& table,
    const std::optional<RichTextDocument>& markdown) {
    using Case = LoadedTextDocument::Case;
    // A switchable kind that loaded as plain text, such as refused JSON, skips this branch and is
    // returned unchanged at the end, unless it is Markdown.
    if (isSwitchableRenderer(renderer) && document.kind() == Case::structured) {
        if (showsRaw) return LoadedTextDocument::plain(document.text());
        return LoadedTextDocument::plain(table.rendered ? *table.rendered : document.rendered());
    }
    if (renderer == DocumentRenderer::nativeMarkdown) {
        if (showsRaw || document.kind() != Case::plain) return document;
        if (!markdown) return std::nullopt;
        return LoadedTextDocument::richText(*markdown);
    }
    if (renderer == DocumentRenderer::nativeText && table.showsTextAsTable && table.rendered)
        return LoadedTextDocument::plain(*table.rendered);
    return document;
}

std::optional<std::string> DocumentPresentation::formatFallbackNotice(const LoadedTextDocument& document,
                                                                      DocumentRenderer renderer, bool showsRaw) {
    if (showsRaw || document.kind() != LoadedTextDocument::Case::plain) return std::nullopt;
    // An empty or whitespace-only file has nothing to explain, so it gets no notice even though
    // its formatter produced nothing.
    if (isBlank(document.text())) return std::nullopt;
    switch (renderer) {
    case DocumentRenderer::nativeXML: return kUnformattableXML;
    case DocumentRenderer::nativeJSONLines: return kInvalidJSONLines;
    case DocumentRenderer::nativeJSON: return kInvalidJSON;
    default: return std::nullopt;
    }
}

}  // namespace tovrin
