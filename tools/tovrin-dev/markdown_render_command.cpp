// Markdown rendered as the document viewer renders it, from outside:
// `document render FILE` runs the presentation model (opening first for a
// long file) and prints what the rendered QTextDocument holds; and the two
// rendered views in the ui shot gallery.
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/event_wait.h"
#include "tests/support/markdown_render_fixtures.h"

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/documentrendering/document_readable_layout.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentrendering/markdown_renderer.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"
#include "Tovrin/documentviewer/markdown_presentation_model.h"
#include "Tovrin/documentviewer/markdownstyle_ui/markdown_render_style_snapshot.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <condition_variable>
#include <map>
#include <mutex>

namespace tovrin::dev::markdown_render_cli {
namespace {

// Renders Markdown through the viewer's own model and reads the finished QTextDocument back, so
// that the output reflects what is in the document and not what the parser intended. The command
// starts the render, runs events until its completion callback fires, then describes a private
// copy, optionally lays that copy out and saves it as HTML, and prints JSON last. The gallery
// entries share the style snapshot and show documents in a text view. Objects are created in
// dependency order, launcher before model, because destruction runs the other way.
MarkdownRenderStyle snapshotStyle(double base) {
    return MarkdownRenderStyles::fromSnapshot(AppKitDesignSnapshot::capture(TovrinDesignContext()), base);
}

// Walks the frame tree depth first. A table comes before the tables nested in it, and a box table
// that is itself left out is still searched, so a Markdown table inside a box is found.
std::vector<QTextTable*> tablesIn(QTextFrame* frame) {
    std::vector<QTextTable*> tables;
    for (QTextFrame* child : frame->childFrames()) {
        // Markdown tables, not the one-cell tables of boxes: their cells carry column widths.
        if (auto* table = qobject_cast<QTextTable*>(child);
            table && table->cellAt(0, 0).format().hasProperty(DocumentReadableLayout::columnWidthKey))
            tables.push_back(table);
        for (QTextTable* inner : tablesIn(child)) tables.push_back(inner);
    }
    return tables;
}

// What the rendered document holds, read back from its formats.
Json describe(const QTextDocument& document, const MarkdownRenderStyle& style) {
    // Matches a number with an optional task box, a lone task box, or a bullet, each with its
    // trailing space. For "3. ☑ Pack" it captures "3. ☑ ", so number and state are reported
    // together.
    static const QRegularExpression marker(QStringLiteral("^(\\d+\\. (\u2610 |\u2611 )?|\u2610 |\u2611 |\u2022 )"));
    Json headings = Json::array();
    Json markers = Json::array();
    Json contents = Json::array();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const auto first = block.begin();
        // An empty block has no fragment to ask, so a default format stands in and the tests below
        // find no anchor, link or marker colour.
        const QTextCharFormat firstFormat = first.atEnd() ? QTextCharFormat() : first.fragment().charFormat();
        if (format.headingLevel() > 0) {
            // The anchor is the first name on the heading's first fragment; value(0) gives an
            // empty string when there is none.
            headings.push_back({{"level", format.headingLevel()},
                                {"text", block.text().toStdString()},
                                {"anchor", firstFormat.anchorNames().value(0).toStdString()}});
            continue;
        }
        const auto match = marker.match(block.text());
        // Text alone would not do, since an ordinary paragraph may begin with "2. ". A marker must
        // also be indented and drawn in the secondary colour.
        if (match.hasMatch() && format.leftMargin() > 0 && firstFormat.foreground().color() == style.secondaryText) {
            // The text indent is relative to the left margin, so the sum is where the first line
            // starts. With a margin of 24 and an indent of -18 the marker begins at 6 and wrapped
            // lines at 24.
            markers.push_back({{"marker", match.captured(0).toStdString()},
                               {"headIndent", format.leftMargin()},
                               {"firstLineIndent", format.leftMargin() + format.textIndent()}});
            continue;
        }
        // A contents entry is one link to an anchor of the document over the whole block.
        if (!first.atEnd() && firstFormat.anchorHref().startsWith(u'#') &&
            first.fragment().length() == block.length() - 1)
            contents.push_back({{"title", block.text().toStdString()},
                                {"href", firstFormat.anchorHref().toStdString()},
                                {"indent", format.leftMargin()}});
    }
    Json tables = Json::array();
    for (QTextTable* table : tablesIn(document.rootFrame())) {
        // Widths are read from the cells of the first row, the same row whose property marks the
        // table as a Markdown table.
        Json columns = Json::array();
        for (int j = 0; j < table->columns(); ++j)
            columns.push_back(table->cellAt(0, j).format().doubleProperty(DocumentReadableLayout::columnWidthKey));
        tables.push_back({{"rows", table->rows()},
                          {"columns", table->columns()},
                          {"naturalWidth", table->format().doubleProperty(DocumentReadableLayout::naturalWidthKey)},
                          {"preferredWidth", table->format().doubleProperty(DocumentReadableLayout::preferredWidthKey)},
                          {"columnWidths", columns}});
    }
    return {{"blockCount", document.blockCount()},
            {"headings", headings},
            {"tables", tables},
            {"listMarkers", markers},
            {"tableOfContents", contents}};
}

// Milliseconds of each interval the sink saw, by name, in order of beginning.
Json intervalTimes(const MemoryTraceSink& sink) {
    std::map<std::uint64_t, const TraceEvent*> begun;
    Json times = Json::array();
    // Held in a local because the map stores pointers into it; the events have to stay put until
    // the loop is done.
    const auto events = sink.events();
    for (const TraceEvent& event : events) {
        if (event.phase == 'b') begun[event.id] = &event;
        if (event.phase != 'e') continue;
        const auto found = begun.find(event.id);
        if (found == begun.end()) continue;
        // The row is written when the end event arrives, with its name taken from the begin event.
        // Timestamps are in microseconds: 1500 to 4000 gives 2.5 ms.
        times.push_back({{"name", found->second->name},
                         {"milliseconds", double(event.timestampUs - found->second->timestampUs) / 1000.0}});
        // Dropping the finished pair lets the same id be used by a later interval.
        begun.erase(found);
    }
    return times;
}

int renderCommand(Arguments& a) {
    const std::string file = a.positional(1, "document render FILE [--base-size B] [--width W] [--html OUT.html]")[0];
    const double base = a.optionalDouble("base-size").value_or(13);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(base >= 1 && base <= 200)) throw CommandError("--base-size takes 1 to 200 points", 2);
    const auto width = a.optionalInt("width");
    if (width && *width <= 0) throw CommandError("--width takes a positive number of points", 2);

    // Has to come before the application is constructed, since Qt picks its platform plugin there.
    preferOffscreenWithoutDisplay();
    // QGuiApplication takes argc by reference and needs it and argv to live as long as the
    // application does, hence the statics.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    const TextDocumentLoad load = LoadedTextDocument::read(file, DocumentRenderer::nativeMarkdown);
    if (!load) throw CommandError(load.failure().description(), 1);
    const QString source = load.document().text();

    auto sink = std::make_shared<MemoryTraceSink>();
    const DocumentOpenPerformance performance(sink);
    // Declared before the model that uses it, so the model is destroyed first.
    TaskLauncher launcher(2);
    MarkdownPresentationModel model(launcher, {}, performance);
    bool openingFirst = false;
    // Connected before render is called, so that no early change is missed. The flag is set just
    // when an opening appears while there is no whole render yet, and it stays set after the whole
    // one lands.
    QObject::connect(&model, &ObservableObject::changed, [&](PropertyId id) {
        if (id == MarkdownPresentationProperty::opening && model.opening() && !model.rendered()) openingFirst = true;
    });
    const MarkdownRenderStyle style = snapshotStyle(base);
    bool done = false;
    // The absolute path makes the result independent of the directory the command runs in. The
    // callback sets the flag that the loop waits for, and the model's rendered result is read
    // after that.
    model.render(source, style, std::filesystem::absolute(file), base, {}, [&] { done = true; });
    while (!done) awaitEvents();
    const auto& rendered = *model.rendered();

    // A copy, because the layout below changes the document it is applied to and the model's own
    // should stay as rendered.
    std::unique_ptr<QTextDocument> document(rendered.document.textDocument().clone());
    // Runs before any layout, so the description is the same with and without --width.
    Json result = describe(*document, style);
    result["file"] = file;
    result["baseSize"] = base;
    result["openingShownFirst"] = openingFirst;
    result["outlineEntries"] = rendered.outline->entries.size();
    result["intervals"] = intervalTimes(*sink);
    if (width) {
        DocumentReadableLayout layout;
        // The height reported below is read after this call and therefore belongs to the requested
        // width. When the layout returns nothing, the mode reads as narrow.
        const auto applied = layout.apply(*document, double(*width), 0);
        result["layout"] = {{"width", *width},
                            {"mode", applied && applied->wide ? "wide" : "narrow"},
                            {"height", document->size().height()}};
    }
    // Saved after the layout, so with --width the HTML carries the changes the layout made. A
    // failed write throws before the JSON is printed.
    if (const auto html = a.value("html")) {
        QFile out(QString::fromStdString(*html));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(document->toHtml().toUtf8()) < 0)
            throw CommandError("could not write " + *html, 1);
    }
    printJson(result);
    return 0;
}

// The view gets its own clone, so the caller's document may go away as soon as this returns, as
// the gallery's local one does.
std::unique_ptr<QWidget> viewOf(const QTextDocument& document) {
    auto view = std::make_unique<DocumentTextView>();
    view->showDocument(std::unique_ptr<QTextDocument>(document.clone()));
    return view;
}

// Holds the whole render of the opening view's source while the view is
// shown; once it goes, the held parse gives nothing to render.
struct RenderHold {
    std::mutex mutex;
    std::condition_variable released;
    bool holding = true;
    // The flag changes under the lock, so a waiter cannot miss it between testing and sleeping.
    // Calling it again does no harm.
    void release() {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }
};
struct RenderHoldRelease {
    std::shared_ptr<RenderHold> hold;
    ~RenderHoldRelease() { hold->release(); }
};

std::unique_ptr<QWidget> openingView(ViewFixture& fixture) {
    // Used both as the length asked of the fixture text and as the threshold in the parse
    // operation. The two must stay the same value, or the whole source could no longer be told
    // from its shorter opening.
    constexpr qsizetype kSize = 4 * 1024 * 1024;
    auto& launcher = fixture.make<TaskLauncher>(2);  // made first: it joins last
    auto hold = fixture.share<RenderHold>();
    MarkdownPresentationModel::Operations operations;
    // Stands in for the model's parser and captures the shared hold by value, so the hold lives as
    // long as the operation does.
    operations.parse = [hold](QStringView source) {
        if (source.size() >= kSize) {
            std::unique_lock lock(hold->mutex);
            // The predicate is tested before sleeping, so a parse that arrives after the release
            // does not wait at all.
            hold->released.wait(lock, [&] { return !hold->holding; });
            return MarkdownDocument();
        }
        return MarkdownDocument::parse(source);
    };
    auto& model = fixture.make<MarkdownPresentationModel>(launcher, operations);
    fixture.make<RenderHoldRelease>(RenderHoldRelease{hold});  // goes first
    const QString source = test::longMarkdown(kSize);
    model.render(source, snapshotStyle(13), std::nullopt, 13);
    // The view is built from the opening, so the model must report it as shown first; otherwise
    // the shot fails with an error instead of picturing something else.
    if (!test::runEventsUntil([&] { return model.isShowingOpening(source); }))
        throw CommandError("the opening did not land");
    return viewOf(model.currentDocument(source)->textDocument());
}

// Skips the model and calls the renderer directly, since nothing here depends on timing. The size
// 13 equals the default of --base-size.
const ViewGalleryEntry kMarkdown("document.preview.markdown",
                                 "The text view showing rendered Markdown: every construct, from front matter to "
                                 "a measured table",
                                 QSize(560, 900), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                     const auto document =
                                         MarkdownRenderer(snapshotStyle(13))
                                             .render(MarkdownDocument::parse(test::everyMarkdownConstruct()));
                                     return viewOf(*document);
                                 });

const ViewGalleryEntry kMarkdownOpening("document.preview.markdown-opening",
                                        "The text view showing the opening of a 4 MiB Markdown file before its "
                                        "whole render lands",
                                        QSize(560, 480), openingView);

}  // namespace
}  // namespace tovrin::dev::markdown_render_cli

TOVRIN_DEV_COMMAND("document render",
                   "Render a Markdown FILE as the viewer does (opening first for a long file) and print its blocks, "
                   "heading anchors, tables, list markers, contents, whether the opening came first and the "
                   "interval times: [--base-size B] [--width W] [--html OUT.html]",
                   {}, tovrin::dev::markdown_render_cli::renderCommand);
