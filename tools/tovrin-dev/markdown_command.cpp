// Markdown and document outlines from outside: the blocks our parser makes of
// a file, the outline of a Markdown, HTML or PDF file, what a clicked link
// does, and the anchor names headings get.
#include "command_registry.h"

#include "Tovrin/documentrendering/documentrendering.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"

#include <QFile>
#include <QUrl>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Four developer commands print as JSON what the document code makes of its input: the parsed
// blocks of a Markdown file, the outline of a file, the action behind a link, and the anchor names
// of headings. Text files pass through one reader, then the parser or outline builder, and the
// small converters below turn the resulting values into JSON from the inside out, spans within
// cells within blocks. Variants are visited by type, and an absent optional becomes null or a
// left-out key. Failures leave as CommandError, with 2 for wrong usage and 1 for a file that
// cannot be used.
std::string utf8(const QString& text) { return text.toStdString(); }

// The file's text as the viewer decodes it; CommandError (exit 1) when it
// cannot be read.
QString documentText(const std::string& file) {
    // The nativeText renderer is passed whatever the file holds, so the blocks command and the
    // HTML and Markdown outlines all start from the same decoding.
    const TextDocumentLoad load = LoadedTextDocument::read(file, DocumentRenderer::nativeText);
    if (!load) throw CommandError(file + ": " + load.failure().description(), 1);
    return load.document().text();
}

// Gives the plain text once and describes styling beside it as spans with a start and a length, so
// overlapping attributes need no nesting. Link and imageURL keys appear just on spans that have
// them.
Json attributedJson(const InlineText& text) {
    Json spans = Json::array();
    for (const InlineText::Span& span : text.spans()) {
        Json intents = Json::array();
        // Walks the intent mask bit by bit from the lowest. With intents 5 it tries 1, 2 and 4 and
        // keeps 1 and 4. The cast back to 16 bits makes the shift after 0x8000 give 0, and the
        // test for 0 ends the loop there; without it a mask with the top bit set would never
        // finish. A bit without a name is left out.
        for (std::uint16_t bit = 1; bit != 0 && bit <= span.attributes.intents; bit = std::uint16_t(bit << 1))
            if (span.attributes.intents & bit)
                if (const char* name = inlineIntentName(InlineAttributes::Intent(bit))) intents.push_back(name);
        Json out = {{"start", span.start}, {"length", span.length}, {"intents", intents}};
        if (span.attributes.link) out["link"] = utf8(*span.attributes.link);
        if (span.attributes.imageURL) out["imageURL"] = utf8(*span.attributes.imageURL);
        spans.push_back(std::move(out));
    }
    return {{"text", utf8(text.text())}, {"spans", spans}};
}

const char* alignmentName(MarkdownDocument::Table::Alignment alignment) {
    switch (alignment) {
    case MarkdownDocument::Table::Alignment::left: return "left";
    case MarkdownDocument::Table::Alignment::center: return "center";
    case MarkdownDocument::Table::Alignment::right: return "right";
    }
    // Reached just for a value outside the three enumerators, which then reads as left.
    return "left";
}

// Keeps one entry per cell in column order, so a cell lines up with the entry of the same index in
// the table's alignments.
Json rowJson(const std::vector<InlineText>& cells) {
    Json out = Json::array();
    for (const InlineText& cell : cells) out.push_back(attributedJson(cell));
    return out;
}

// The case name is written for every block, and the visit then adds the fields of the content
// type. A content type without a branch here still compiles and yields its case, levels and marker
// alone, so a new type with fields needs its own branch.
Json blockJson(const MarkdownDocument::Block& block) {
    Json out = {{"case", markdownContentCaseName(block.content)}};
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, MarkdownDocument::FrontMatter>) {
                Json lines = Json::array();
                for (const QString& line : content.lines) lines.push_back(utf8(line));
                out["lines"] = lines;
            } else if constexpr (std::is_same_v<T, MarkdownDocument::Heading>) {
                out["level"] = content.level;
                out["text"] = attributedJson(content.text);
            } else if constexpr (std::is_same_v<T, MarkdownDocument::Paragraph>) {
                out["text"] = attributedJson(content.text);
            } else if constexpr (std::is_same_v<T, MarkdownDocument::CodeBlock>) {
                // Null means the code block names no language, which stays distinct from a
                // language that is present but empty.
                out["language"] = content.language ? Json(utf8(*content.language)) : Json(nullptr);
                out["code"] = utf8(content.code);
            } else if constexpr (std::is_same_v<T, MarkdownDocument::Table>) {
                Json alignments = Json::array();
                for (const auto alignment : content.alignments) alignments.push_back(alignmentName(alignment));
                Json rows = Json::array();
                for (const auto& row : content.rows) rows.push_back(rowJson(row));
                out["alignments"] = alignments;
                // The header row is kept apart from the body, so the first element of rows is the
                // first body row.
                out["header"] = rowJson(content.header);
                out["rows"] = rows;
            }
        },
        block.content);
    // One element per container level in the order the block stores them: a quote with id 2 that
    // holds a list gives [{"quote": 2}, "list"]. The id lets a reader tell two neighbouring quotes
    // apart, while list levels carry none.
    Json levels = Json::array();
    for (const auto& level : block.container.levels) {
        if (level.kind == MarkdownDocument::Container::Level::Kind::quote) levels.push_back({{"quote", level.quoteId}});
        else levels.push_back("list");
    }
    out["levels"] = levels;
    // The key is written even when the block has no marker, as null, so a reader can tell a block
    // without a marker from one whose marker has neither number nor task.
    if (const auto& marker = block.container.marker) {
        Json m = Json::object();
        m["ordinal"] = marker->ordinal ? Json(*marker->ordinal) : Json(nullptr);
        // Three outcomes: null for an item that is no task, otherwise open or done. The first test
        // asks whether a task is present at all, not which state it has.
        m["task"] = !marker->task ? Json(nullptr)
                    : *marker->task == MarkdownDocument::ListMarker::Task::open ? Json("open") : Json("done");
        out["marker"] = m;
    } else {
        out["marker"] = nullptr;
    }
    return out;
}

// The single key of the object names the kind of target, so a page target with index 4 gives
// {"page": 4}. The last branch takes whatever alternative is left and reads its seconds, so a
// further alternative without that member fails to compile instead of being mislabelled.
Json targetJson(const DocumentOutline::Target& target) {
    return std::visit(
        [](const auto& t) -> Json {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DocumentOutline::Anchor>) return {{"anchor", t.name}};
            else if constexpr (std::is_same_v<T, DocumentOutline::Page>) return {{"page", t.index}};
            else if constexpr (std::is_same_v<T, DocumentOutline::HtmlFragment>) return {{"htmlFragment", t.fragment}};
            else return {{"mediaTime", t.seconds}};
        },
        target);
}

// Entries stay a flat list in outline order; nesting shows in each level alone. The page count is
// null when the outline has none.
Json outlineJson(const DocumentOutline& outline) {
    Json entries = Json::array();
    for (const auto& entry : outline.entries)
        entries.push_back({{"title", entry.title},
                           {"level", entry.level},
                           {"target", targetJson(entry.target)},
                           {"position", entry.position}});
    return {{"entries", entries}, {"pageCount", outline.pageCount ? Json(*outline.pageCount) : Json(nullptr)}};
}

// --kind, else by the extension (.pdf, .html/.htm/.xhtml; Markdown otherwise).
std::string outlineKind(const Arguments& a, const std::string& file) {
    // An explicit kind wins over the extension, so a Markdown file with an unusual name can still
    // be forced. An unknown word is refused and does not fall back to the extension.
    if (const auto kind = a.value("kind")) {
        if (*kind != "markdown" && *kind != "html" && *kind != "pdf")
            throw CommandError("--kind takes markdown|html|pdf", 2);
        return *kind;
    }
    // Lower-cased before comparing, so NOTES.HTM counts as html. A file without an extension ends
    // up as markdown.
    const std::string extension = QString::fromStdString(std::string(pathExtension(file))).toLower().toStdString();
    if (extension == "pdf") return "pdf";
    if (extension == "html" || extension == "htm" || extension == "xhtml") return "html";
    return "markdown";
}

}  // namespace

// Shows the parser's result before any rendering: the whole file is read and parsed, and blocks
// are printed in document order. An empty block list prints as an empty array.
TOVRIN_DEV_COMMAND("document blocks",
                   "The blocks of the Markdown FILE as JSON: content case, level, text with attribute spans, "
                   "container levels, list marker and task, table alignments and cells",
                   {}, [](Arguments& a) {
    const std::string file = a.positional(1, "document blocks FILE")[0];
    const MarkdownDocument document = MarkdownDocument::parse(documentText(file));
    Json blocks = Json::array();
    for (const auto& block : document.blocks) blocks.push_back(blockJson(block));
    printJson({{"blocks", blocks}});
    return 0;
});

TOVRIN_DEV_COMMAND("document outline",
                   "The outline of FILE [--kind markdown|html|pdf] (default: by the extension): each entry's title, "
                   "level, target and position, and the page count",
                   {}, [](Arguments& a) {
    const std::string file = a.positional(1, "document outline FILE [--kind markdown|html|pdf]")[0];
    const std::string kind = outlineKind(a, file);
    // PDF is handled before the text is read, because it is opened by its own reader and not
    // decoded as text.
    if (kind == "pdf") {
        // Filled in by the open call, so that the message can name the reason for a failure.
        PdfOpenError why{};
        const auto pdf = PdfDocumentFile::open(file, &why);
        if (!pdf) throw CommandError(file + ": " + pdfOpenErrorName(why), 1);
        printJson(outlineJson(DocumentOutlineBuilder::fromPDF(*pdf)));
        return 0;
    }
    const QString text = documentText(file);
    // The Markdown branch parses with the same function as the blocks command, so the two outputs
    // can be compared for one file.
    printJson(outlineJson(kind == "html" ? DocumentOutlineBuilder::fromHTML(text)
                                         : DocumentOutlineBuilder::fromMarkdown(MarkdownDocument::parse(text))));
    return 0;
});

// Asks the link policy for its decision and prints it without carrying it out. The document is
// used as a path alone; this command does not read the file.
TOVRIN_DEV_COMMAND("document link",
                   "What clicking HREF in the document at --document PATH does: the action and its target, "
                   "fragment or message (nothing is opened)",
                   {}, [](Arguments& a) {
    const std::string href = a.positional(1, "document link --document PATH HREF")[0];
    const std::string document = a.required("document");
    // Tolerant mode lets QUrl accept and correct slightly malformed input, such as an unescaped
    // space in HREF.
    const DocumentLinkPolicy::Action action =
        DocumentLinkPolicy::action(QUrl(QString::fromStdString(href), QUrl::TolerantMode), document);
    Json out = {{"action", documentLinkActionName(action)}};
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, DocumentLinkPolicy::NavigateWithinDocument>) {
                out["fragment"] = utf8(value.fragment);
            } else if constexpr (std::is_same_v<T, DocumentLinkPolicy::OpenInTovrin>) {
                out["target"] = value.target.string();
                // Null says that the link opens the target without naming a place in it.
                out["fragment"] = value.fragment ? Json(utf8(*value.fragment)) : Json(nullptr);
            } else if constexpr (std::is_same_v<T, DocumentLinkPolicy::RevealInFileManager>) {
                out["target"] = value.target.string();
            } else if constexpr (std::is_same_v<T, DocumentLinkPolicy::OpenExternally>) {
                out["target"] = utf8(value.target.toString());
            } else {
                // The remaining alternative must have a message. An action added to the policy
                // without one stops the build here until it gets a branch.
                out["message"] = utf8(value.message);
            }
        },
        action);
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("document slug",
                   "The anchor names one fresh table gives the headings TEXT... in order (null for a text without "
                   "a name)",
                   {}, [](Arguments& a) {
    if (a.positional().empty()) throw CommandError("usage: document slug TEXT...", 2);
    // One table serves the whole command line, so a name given to an earlier text is taken for the
    // later ones. For "Setup" "Setup" the second call already sees the first name in use and has
    // to return another. The order of the arguments therefore matters, and a table per text would
    // hide every collision.
    DocumentAnchor::UsedNames used;
    Json names = Json::array();
    for (const std::string& text : a.positional()) {
        const auto name = DocumentAnchor::uniqueName(QString::fromStdString(text), used);
        // A text without a name keeps its place as null, so names[i] always belongs to the text at
        // position i.
        names.push_back(name ? Json(utf8(*name)) : Json(nullptr));
    }
    printJson({{"names", names}});
    return 0;
});
