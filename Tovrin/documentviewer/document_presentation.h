#pragma once
// How the document viewer presents a loaded text document: the Rendered/Raw
// choice of the five structured kinds, the text it actually shows (the
// formatted or the exact text, a redrawn table, the Markdown rendering), the
// notice for a JSON, JSON Lines or XML file its formatter refused, and the
// table state of delimited and table-like plain text (`DocumentTableChoice`).
//
//   DocumentTableChoice table;
//   table.prepare(text, path, DocumentRenderer::nativeText);
//   table.setShowsTextAsTable(true);              // table.rendered holds the drawn table
//   auto shown = DocumentPresentation::displayedDocument(document, renderer, raw, table, markdown);
//   auto notice = DocumentPresentation::formatFallbackNotice(document, renderer, raw);
//
// Every table goes through StructuredDocumentFormatter::delimitedTable, so
// whatever the text or separator it stays within that table's bounds; the
// notices are fixed texts, never file content. Values and pure functions;
// any thread.

#include "Tovrin/documentrendering/delimiter_detection.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentrendering/rich_text_document.h"
#include "Tovrin/files/document_kind.h"

#include <QString>

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace tovrin {

// The table the viewer can show for a plain-text or delimited document, for
// one selected file: emptied when the selection changes, prepared after each
// load (the user's two choices survive a reload of the same file).
struct DocumentTableChoice {
    std::optional<QString> source;
    QString fileExtension;  // as written in the name
    std::optional<DelimiterDetection::Result> detection;
    // The separator the user picked, only while it differs from the detected one.
    std::optional<QString> override;
    bool showsTextAsTable = false;
    // The table with the effective separator, only while the override or
    // the Table choice asks for it.
    std::optional<QString> rendered;

    // The "Delimiter" menu's options in their order: comma, tab, semicolon, pipe.
    static const std::array<QString, 4>& delimiterOptions();

    // The override, else the detected separator, else a comma.
    QString effectiveSeparator() const;
    // After a successful load: for nativeText and nativeDelimitedText only,
    // the source, extension and detection (tab without detection for "tsv"
    // in any case); the two choices kept, the table redrawn when asked for.
    void prepare(const QString& text, const std::filesystem::path& url, DocumentRenderer renderer);
    // Restores the invariant on `rendered`.
    void refreshRenderedTable();
    // The "Show As" picker.
    void setShowsTextAsTable(bool table);
    // The "Delimiter" picker: the detected separator clears the override.
    void setDelimiter(const QString& separator);

    friend bool operator==(const DocumentTableChoice&, const DocumentTableChoice&) = default;
};

// Which table controls the viewer offers for renderer r.
struct DocumentTableControls {
    bool tableShown = false;       // what the "Delimiter" menu's presence follows
    bool showsModePicker = false;  // "Show As": plain text whose detection is not a fallback
    bool showsDelimiterMenu = false;
    friend bool operator==(const DocumentTableControls&, const DocumentTableControls&) = default;

    // Nothing without a renderer or a detection; showsRaw is the raw test of r.
    static DocumentTableControls forChoice(const DocumentTableChoice& table, std::optional<DocumentRenderer> renderer,
                                           bool showsRaw);
};

class DocumentPresentation {
public:
    DocumentPresentation() = delete;

    static constexpr const char* kRenderingRest = "Showing the beginning. Rendering the rest of this document…";
    static constexpr const char* kInvalidJSON = "This JSON isn’t valid, so it’s shown exactly as written.";
    static constexpr const char* kInvalidJSONLines =
        "A line in this file isn’t valid JSON, so it’s shown exactly as written.";
    static constexpr const char* kUnformattableXML =
        "Tovrin can’t format this XML: it isn’t well-formed, is very large, or declares entities. It’s shown "
        "exactly as written.";
    static constexpr const char* kPresentationTitle = "Document Presentation";
    static constexpr const char* kShowAsTitle = "Show As";
    static constexpr const char* kTextChoice = "Text";
    static constexpr const char* kTableChoice = "Table";
    static constexpr const char* kDelimiterTitle = "Delimiter";

    // JSON, JSON Lines, Markdown, delimited text and XML: the kinds with a
    // Rendered/Raw choice (every other renderer counts as raw).
    static bool isSwitchableRenderer(DocumentRenderer renderer);

    // The document to show; nothing while a rendered Markdown document has
    // no rendering yet (the loading indicator shows). markdown is the
    // presentation model's rendering of the loaded text, if any.
    static std::optional<LoadedTextDocument> displayedDocument(const LoadedTextDocument& document,
                                                               DocumentRenderer renderer, bool showsRaw,
                                                               const DocumentTableChoice& table,
                                                               const std::optional<RichTextDocument>& markdown);

    // Why a JSON, JSON Lines or XML file is shown exactly as written: only
    // when it loaded as plain text (its formatter refused it), is not blank
    // and Raw is not chosen for its kind.
    static std::optional<std::string> formatFallbackNotice(const LoadedTextDocument& document,
                                                           DocumentRenderer renderer, bool showsRaw);
};

// The Rendered/Raw choice held in memory, as the application state answers
// it: the switchable kinds in the set are raw, every other renderer always.
// For hosts without an application state (tools, tests).
struct DocumentRawRenderers {
    std::set<DocumentRenderer> renderers;

    bool showsRaw(DocumentRenderer renderer) const {
        return !DocumentPresentation::isSwitchableRenderer(renderer) || renderers.contains(renderer);
    }
    void set(bool raw, DocumentRenderer renderer) {
        if (!DocumentPresentation::isSwitchableRenderer(renderer)) return;
        if (raw)
            renderers.insert(renderer);
        else
            renderers.erase(renderer);
    }
};

}  // namespace tovrin
