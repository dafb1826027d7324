// The viewer's presentation of loaded documents: the table choice and its two
// controls, the displayed document per renderer and Rendered/Raw, the
// fallback notices over files read by the real loader, and through the
// controller the progressive Markdown render (its request, banner and
// outline, superseded renders, the pending outline jump) with a parse that
// can be held.
#include "Tovrin/documentviewer/document_presentation.h"
#include "Tovrin/documentviewer/document_viewer_controller.h"

#include "Tovrin/documentrendering/structured_document_formatter.h"
#include "Tovrin/files/document_kind.h"

#include "tests/support/event_wait.h"
#include "tests/support/markdown_render_fixtures.h"
#include "tests/support/temp_folder.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Basis = DelimiterDetection::Basis;

// Tests what the viewer shows at three depths. DocumentTableChoice, DocumentTableControls and
// DocumentPresentation are first driven directly with literal text, then DocumentFallbacks writes
// real files and reads them through LoadedTextDocument. Last, a DocumentViewerController runs
// against PresentationHost, whose fields the tests set and inspect. There ParseHold blocks the
// Markdown parse so that the states between loading and the finished render can be observed; a
// test sets the hold before opening the file and releases it before waiting for the whole render.
const QString kTab = QStringLiteral("\t");

// ---- The table choice

struct PrepareCase {
    const char* name;
    QString text;
    const char* file;
    DocumentRenderer renderer;
    std::optional<QString> separator;  // none: the choice stays empty
    // The defaults let rows without a separator end there: for those the loop compares the whole
    // choice and does not read these fields.
    Basis basis = Basis::fallback;
    std::int64_t fieldCount = 0;
    QString extension;
};

// The separator has three sources: counting in the text, a sep= line, or a fallback. A .tsv name
// settles on the tab whatever the text holds, so "a,b,c" counts as 1 field in T.TSV while the same
// kind of line counts as 3 in t.csv. The extension is matched in any case but stored as written,
// hence "TSV" in that row.
TEST(DocumentTableChoice, PreparationDetectsPerRendererAndExtension) {
    const PrepareCase cases[] = {
        {"comma CSV", "a,b,c\n1,2,3\n4,5,6\n", "t.csv", DocumentRenderer::nativeDelimitedText, ",", Basis::detected, 3,
         "csv"},
        {"sep= line, any case", "\xEF\xBB\xBFSEP=;\na;b\n1;2\n", "t.csv", DocumentRenderer::nativeDelimitedText, ";",
         Basis::hint, 2, "csv"},
        {"TSV in capitals: tab without detection", "a,b,c\n1,2,3\n", "T.TSV", DocumentRenderer::nativeDelimitedText,
         kTab, Basis::fallback, 1, "TSV"},
        {"TSV ignores a sep= line", "sep=;\na\tb\n1\t2\n", "t.tsv", DocumentRenderer::nativeDelimitedText, kTab,
         Basis::fallback, 2, "tsv"},
        {"table-like plain text", "name|size\nriver|3\nlake|4\n", "notes.txt", DocumentRenderer::nativeText, "|",
         Basis::detected, 2, "txt"},
        {"prose falls back", "The river bends east.\nThe road climbs.\n", "notes.txt", DocumentRenderer::nativeText,
         ",", Basis::fallback, 1, "txt"},
        {"JSON gets no table", "[1,2]", "a.json", DocumentRenderer::nativeJSON, std::nullopt},
        {"Markdown gets no table", "a|b\n-|-\n1|2\n", "a.md", DocumentRenderer::nativeMarkdown, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentTableChoice table;
        table.prepare(c.text, c.file, c.renderer);
        if (!c.separator) {
            // Equality with a default choice shows that nothing was kept for these renderers,
            // neither the source nor the extension.
            EXPECT_EQ(table, DocumentTableChoice{});
            continue;
        }
        // The lines below dereference detection, so an empty one has to end the test here.
        ASSERT_TRUE(table.detection);
        EXPECT_EQ(table.detection->separator, *c.separator);
        EXPECT_EQ(table.detection->basis, c.basis);
        EXPECT_EQ(table.detection->fieldCount, c.fieldCount);
        EXPECT_EQ(table.fileExtension, c.extension);
        EXPECT_EQ(table.source, c.text);
        EXPECT_FALSE(table.rendered) << "nothing asked for a table yet";
    }
}

TEST(DocumentTableChoice, OverrideIsSetByAnotherSeparatorAndClearedByTheDetectedOne) {
    // The comma and the semicolon both cut each line into two fields, so either can draw a table.
    // Detection settles on the comma, which makes the semicolon a true override.
    const QString csv = QStringLiteral("a,b;x\n1,2;y\n3,4;z\n");
    DocumentTableChoice table;
    table.prepare(csv, "t.csv", DocumentRenderer::nativeDelimitedText);
    ASSERT_EQ(table.detection->separator, ",");

    table.setDelimiter(";");
    EXPECT_EQ(table.override, ";");
    EXPECT_EQ(table.effectiveSeparator(), ";");
    EXPECT_EQ(table.rendered, StructuredDocumentFormatter::delimitedTable(csv, u";"));

    // Picking the detected separator removes the override instead of storing a comma. For a
    // delimited file that also empties rendered, since the loader has already drawn that table.
    table.setDelimiter(",");
    EXPECT_FALSE(table.override);
    EXPECT_FALSE(table.rendered) << "the loader's own table returns";

    // Plain text with Table on: the detected separator keeps no override but the table stays drawn.
    const QString text = QStringLiteral("name|size\nriver|3\nlake|4\n");
    DocumentTableChoice plain;
    plain.prepare(text, "n.txt", DocumentRenderer::nativeText);
    // Plain text has no table from the loader, so the choice has to draw one itself even without
    // an override.
    plain.setShowsTextAsTable(true);
    plain.setDelimiter("|");
    EXPECT_FALSE(plain.override);
    EXPECT_EQ(plain.rendered, StructuredDocumentFormatter::delimitedTable(text, u"|"));

    // Table off with an override: drawn, yet plain text is shown as text.
    plain.setShowsTextAsTable(false);
    plain.setDelimiter(",");
    EXPECT_EQ(plain.override, ",");
    ASSERT_TRUE(plain.rendered);
    // The raw flag is true here because plain text has no rendered side; only showsTextAsTable
    // decides whether the table replaces the text.
    const auto shown = DocumentPresentation::displayedDocument(LoadedTextDocument::plain(text),
                                                               DocumentRenderer::nativeText, true, plain, std::nullopt);
    EXPECT_EQ(shown, LoadedTextDocument::plain(text));

    // A reload of the same file keeps both choices and redraws with the new text.
    const QString edited = text + QStringLiteral("sea|9\n");
    plain.prepare(edited, "n.txt", DocumentRenderer::nativeText);
    EXPECT_EQ(plain.override, ",");
    EXPECT_EQ(plain.rendered, StructuredDocumentFormatter::delimitedTable(edited, u","));
}

TEST(DocumentTableChoice, TableOfAHintedFileLeavesTheSepLineOut) {
    const QString text = QStringLiteral("sep=;\nriver;km\nSevern;354\n");
    DocumentTableChoice table;
    table.prepare(text, "t.csv", DocumentRenderer::nativeDelimitedText);
    // The hint makes the semicolon the detected separator, so the bar sets an override and the
    // semicolon clears it again. The comma then forces a new table, which must be cut from the
    // lines after the hint.
    table.setDelimiter("|");
    table.setDelimiter(";");
    EXPECT_FALSE(table.override);
    table.setDelimiter(",");
    ASSERT_TRUE(table.rendered);
    EXPECT_EQ(*table.rendered, StructuredDocumentFormatter::delimitedTable(u"river;km\nSevern;354\n", u","));
    EXPECT_FALSE(table.rendered->contains(u"sep="));
}

TEST(DocumentTableChoice, ATableOfAnyTextStaysWithinTheFormattersBounds) {
    // Past every limit, whichever separator is picked: a first row of 70 long
    // fields in each separator, then 2,100 short rows.
    QString text;
    const QString field = QString(60, u'x');
    // The runs for all separators share one line. Whichever is picked, its own 70 fields pass the
    // column count, and the runs of the others merge into fields far longer than 60 characters,
    // which strains the cell limit as well.
    for (const QString& separator : DocumentTableChoice::delimiterOptions())
        for (int column = 0; column < 70; ++column) text += field + separator;
    text += u'\n';
    // A comma, a tab, a semicolon and a bar appear once in each row, so a row splits into two
    // fields under any of these four.
    for (int row = 0; row < 2100; ++row) text += QStringLiteral("a,b\tc;d|e\n");
    DocumentTableChoice table;
    table.prepare(text, "big.txt", DocumentRenderer::nativeText);
    table.setShowsTextAsTable(true);
    for (const QString& separator : DocumentTableChoice::delimiterOptions()) {
        table.setDelimiter(separator);
        ASSERT_TRUE(table.rendered);
        const qsizetype lines = table.rendered->count(u'\n') + 1;
        // The margin of 8 leaves room for lines that are not records.
        EXPECT_LE(lines, StructuredDocumentFormatter::kTableRecordLimit + 8) << separator.toStdString();
        const qsizetype firstLine = table.rendered->indexOf(u'\n');
        // A column may take the cell limit plus three characters of spacing, so the bound is that
        // sum times the column limit.
        EXPECT_LE(firstLine, (StructuredDocumentFormatter::kTableCellCharacterLimit + 3) *
                                 StructuredDocumentFormatter::kTableColumnLimit);
    }
}

// An expected value written as {} is a default-made DocumentTableControls.
struct ControlsCase {
    const char* name;
    QString text;
    const char* file;
    std::optional<DocumentRenderer> renderer;
    bool showsRaw;
    bool textAsTable;
    DocumentTableControls expected;
};

// Plain text gets controls only when detection really found a table, so the prose row has none. A
// delimited file gets them even on the fallback basis, as the .tsv row shows, but loses them when
// shown raw. For plain text the raw flag takes nothing away: both table rows pass true.
TEST(DocumentTableControls, FollowRendererDetectionAndChoice) {
    const QString table = QStringLiteral("a,b\n1,2\n3,4\n");
    const QString prose = QStringLiteral("One line.\nAnother line.\n");
    const ControlsCase cases[] = {
        {"plain text that looks like a table", table, "a.txt", DocumentRenderer::nativeText, true, false,
         {false, true, false}},
        {"plain text shown as a table", table, "a.txt", DocumentRenderer::nativeText, true, true, {true, true, true}},
        {"plain prose: detection fell back", prose, "a.txt", DocumentRenderer::nativeText, true, false,
         {false, false, false}},
        {"delimited, rendered", table, "a.csv", DocumentRenderer::nativeDelimitedText, false, false,
         {true, false, true}},
        {"delimited, raw", table, "a.csv", DocumentRenderer::nativeDelimitedText, true, false, {false, false, false}},
        {"TSV: fallback basis, still a table", table, "a.tsv", DocumentRenderer::nativeDelimitedText, false, false,
         {true, false, true}},
        {"no renderer", table, "a.txt", std::nullopt, true, false, {}},
        {"JSON: no detection", table, "a.json", DocumentRenderer::nativeJSON, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentTableChoice choice;
        // prepare() needs a renderer, so a missing one is prepared as JSON, which leaves the
        // choice empty. forChoice() below still receives the empty optional.
        choice.prepare(c.text, c.file, c.renderer.value_or(DocumentRenderer::nativeJSON));
        choice.setShowsTextAsTable(c.textAsTable);
        EXPECT_EQ(DocumentTableControls::forChoice(choice, c.renderer, c.showsRaw), c.expected);
    }
}

// ---- Displayed document and fallback notices

RichTextDocument richText(const QString& text) {
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(text);
    // The pointer is moved in, so the RichTextDocument takes over ownership and the local is empty
    // afterwards.
    return RichTextDocument(std::move(document));
}

// Raw matters only to renderers with two sides. The plain text row passes true and still gets its
// table, and the RTF row passes true and still gets its rich text. For a delimited file raw wins
// over an override, and without raw the override's table wins over the loader's.
TEST(DocumentPresentation, DisplayedDocumentPerRendererAndChoice) {
    const auto json = LoadedTextDocument::structured("{\"a\":1}", "{\n  \"a\": 1\n}");
    // "loader table" is text that no formatter would make from this source, so the result tells
    // whether the loader's table or a newly drawn one was shown.
    const auto csv = LoadedTextDocument::structured("a;b\n1;2", "loader table");
    DocumentTableChoice overridden;
    overridden.prepare("a;b\n1;2", "t.csv", DocumentRenderer::nativeDelimitedText);
    // The text is split by semicolons, so the comma differs from the detected separator and makes
    // an override with its own table.
    overridden.setDelimiter(",");
    const auto markdown = LoadedTextDocument::plain("# Plan");
    const RichTextDocument rendered = richText("Plan");
    DocumentTableChoice asTable;
    asTable.prepare("a,b\n1,2\n3,4", "t.txt", DocumentRenderer::nativeText);
    asTable.setShowsTextAsTable(true);
    const auto rtf = LoadedTextDocument::richText(richText("rich"));

    struct Case {
        const char* name;
        LoadedTextDocument document;
        DocumentRenderer renderer;
        bool raw;
        DocumentTableChoice table;
        std::optional<RichTextDocument> markdown;
        // Empty means there is nothing to show yet, which is different from a document without
        // text.
        std::optional<LoadedTextDocument> expected;
    };
    const Case cases[] = {
        {"JSON rendered", json, DocumentRenderer::nativeJSON, false, {}, {}, LoadedTextDocument::plain(json.rendered())},
        {"JSON raw", json, DocumentRenderer::nativeJSON, true, {}, {}, LoadedTextDocument::plain(json.text())},
        {"JSON that failed to format", LoadedTextDocument::plain("{"), DocumentRenderer::nativeJSON, false, {}, {},
         LoadedTextDocument::plain("{")},
        {"delimited, the loader's table", csv, DocumentRenderer::nativeDelimitedText, false, {}, {},
         LoadedTextDocument::plain("loader table")},
        {"delimited, the override's table", csv, DocumentRenderer::nativeDelimitedText, false, overridden, {},
         LoadedTextDocument::plain(*overridden.rendered)},
        {"delimited raw, override or not", csv, DocumentRenderer::nativeDelimitedText, true, overridden, {},
         LoadedTextDocument::plain(csv.text())},
        {"Markdown raw", markdown, DocumentRenderer::nativeMarkdown, true, {}, rendered, markdown},
        {"Markdown before any rendering", markdown, DocumentRenderer::nativeMarkdown, false, {}, {}, std::nullopt},
        {"Markdown rendered", markdown, DocumentRenderer::nativeMarkdown, false, {}, rendered,
         LoadedTextDocument::richText(rendered)},
        {"plain text as a table", LoadedTextDocument::plain("a,b\n1,2\n3,4"), DocumentRenderer::nativeText, true,
         asTable, {}, LoadedTextDocument::plain(*asTable.rendered)},
        {"rich text as loaded", rtf, DocumentRenderer::nativeRTF, true, {}, {}, rtf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentPresentation::displayedDocument(c.document, c.renderer, c.raw, c.table, c.markdown),
                  c.expected);
    }
}

class DocumentFallbacks : public ::testing::Test {
protected:
    // Takes the renderer from the file name, reads the file with it, and keeps it in m_renderer
    // for the presentation calls that follow; the next load replaces it. The name must be one that
    // classifyMediaKind gives a renderer for, since the result is dereferenced unchecked.
    LoadedTextDocument load(const std::string& name, const std::string& bytes) {
        const fs::path path = m_folder / name;
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file is closed before it is read.
        std::ofstream(path, std::ios::binary) << bytes;
        const auto renderer = classifyMediaKind(path.native(), std::nullopt, false).renderer;
        const TextDocumentLoad loaded = LoadedTextDocument::read(path, *renderer);
        // An ASSERT would not compile here, because it returns without a value and this method has
        // to return a document.
        EXPECT_TRUE(loaded.ok()) << name;
        m_renderer = *renderer;
        return loaded.document();
    }
    test::TempFolder m_folder;
    DocumentRenderer m_renderer = DocumentRenderer::nativeText;
};

// One bad part turns the whole file into plain text: d.ndjson has good lines on both sides of {a:
// 2}, and b.json starts with a complete {}. Whitespace alone also ends up plain but earns no
// notice. In the two entity rows the text &e; must come out as written, not replaced by what the
// entity declares.
TEST_F(DocumentFallbacks, RefusedFilesShowTheirExactTextWithTheirNotice) {
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        std::optional<std::string> notice;  // with Raw off
    };
    const Case cases[] = {
        {"invalid JSON", "a.json", "{\"a\": [1, 2,, 3]}\n", DocumentPresentation::kInvalidJSON},
        {"a second top-level value", "b.json", "{} []", DocumentPresentation::kInvalidJSON},
        {"whitespace-only JSON", "c.json", " \n\t \r\n", std::nullopt},
        {"one bad JSON Lines line", "d.ndjson", "{\"a\": 1}\n{a: 2}\n[3]\n", DocumentPresentation::kInvalidJSONLines},
        {"malformed XML", "e.xml", "<a><b></a>", DocumentPresentation::kUnformattableXML},
        {"XML declaring an internal entity", "f.xml", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
         DocumentPresentation::kUnformattableXML},
        {"XML declaring an external entity", "g.xml",
         "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", DocumentPresentation::kUnformattableXML},
        {"plain text never", "h.txt", "{not json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedTextDocument document = load(c.file, c.bytes);
        ASSERT_EQ(document.kind(), LoadedTextDocument::Case::plain);
        EXPECT_EQ(DocumentPresentation::formatFallbackNotice(document, m_renderer, false), c.notice);
        EXPECT_EQ(DocumentPresentation::formatFallbackNotice(document, m_renderer, true), std::nullopt)
            << "Raw chosen: the same text without a notice";
        // A plain document holds a single text, so both settings must give the same bytes.
        for (const bool raw : {false, true}) {
            const auto shown = DocumentPresentation::displayedDocument(document, m_renderer, raw, {}, std::nullopt);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->text().toStdString(), c.bytes) << "exactly as written, no partial records";
        }
    }
}

TEST_F(DocumentFallbacks, FormattedFilesHaveNoNoticeAndSwitchBetweenBothTexts) {
    const std::string source = "{\"river\":\"Severn\",\"km\":354}";
    const LoadedTextDocument document = load("r.json", source);
    ASSERT_EQ(document.kind(), LoadedTextDocument::Case::structured);
    EXPECT_EQ(DocumentPresentation::formatFallbackNotice(document, m_renderer, false), std::nullopt);
    EXPECT_EQ(DocumentPresentation::displayedDocument(document, m_renderer, true, {}, std::nullopt)->text().toStdString(),
              source);
    // The keys stay in source order, river before km; sorting them would turn them round.
    EXPECT_EQ(DocumentPresentation::displayedDocument(document, m_renderer, false, {}, std::nullopt)->text(),
              QStringLiteral("{\n  \"river\": \"Severn\",\n  \"km\": 354\n}"));
}

// ---- Through the controller

class PresentationHost final : public DocumentViewerHost {
public:
    // The tests change these fields directly, and the controller reads them through the overrides
    // below. Setting a field sends no signal, so a test follows it with hostChanged() or
    // presentationChanged().
    std::optional<FileItem> item;
    DocumentFindSession find;
    std::optional<DocumentOutline> outline;
    DocumentRawRenderers raw;
    double textSize = 13;
    std::optional<DocumentOutline::Target> pending;
    // Each jump with whether the target was still pending at that moment.
    std::vector<std::pair<DocumentOutline::Target, bool>> jumps;

    std::optional<FileItem> selectedItem() const override { return item; }
    std::optional<ViewerRetrievalState> viewerRetrievalState() const override { return std::nullopt; }
    DocumentFindSession& documentFind() override { return find; }
    FileTypeFacts fileTypeFacts(const fs::path& url) const override {
        // With nothing selected the facts fall back to MediaKind::other.
        return FileTypeFacts::inferred(url, item ? item->mediaKind : MediaKind::other, std::nullopt, std::nullopt);
    }
    void setDocumentOutline(std::optional<DocumentOutline> value) override { outline = std::move(value); }
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target>) override {}
    void setDocumentReadingStats(std::optional<DocumentReadingStats>) override {}
    void performDocumentLinkAction(const QUrl&, const fs::path&) override {}
    double documentTextSize() const override { return textSize; }
    bool showsRawDocument(DocumentRenderer renderer) const override { return raw.showsRaw(renderer); }
    void setShowsRawDocument(bool shows, DocumentRenderer renderer) override { raw.set(shows, renderer); }
    std::optional<DocumentOutline::Target> pendingOutlineTarget() const override { return pending; }
    void setPendingOutlineTarget(std::optional<DocumentOutline::Target> target) override { pending = target; }
    void jumpToDocumentLocation(const DocumentOutline::Target& target) override {
        // Noting the pending state during the call is what tells clearing before the jump from
        // clearing after it, as both leave the same end state.
        jumps.emplace_back(target, pending.has_value());
    }

    // Only prepares the item; open() in the fixture is what tells the controller about it.
    void select(const fs::path& path) {
        const auto classified = classifyMediaKind(path.native(), std::nullopt, false);
        item = FileItem::placeholder(path, path.filename().string(), false, classified.kind, false, classified.renderer);
    }
};

// Holds every parse of a source at least `length` long until released.
class ParseHold {
public:
    // Nobody is notified here, so a parse that is already waiting goes on waiting. Set the hold
    // before the render starts.
    void hold(qsizetype length) {
        std::lock_guard lock(m_mutex);
        m_length = length;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            // The largest length lets later parses through as well, not only the ones waiting now.
            m_length = std::numeric_limits<qsizetype>::max();
        }
        // Notified after the lock is given up, so a woken thread can take the mutex at once.
        m_changed.notify_all();
    }
    void pass(qsizetype length) {
        std::unique_lock lock(m_mutex);
        // The condition is checked before sleeping and after each wake, so an unheld parse does
        // not wait and a spurious wake lets nothing through. After hold(100000), a source of
        // 100,000 waits and one of 99,999 passes.
        m_changed.wait(lock, [&] { return length < m_length; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_length = std::numeric_limits<qsizetype>::max();
};

class MarkdownPresentationTest : public ::testing::Test {
protected:
    MarkdownPresentationTest() {
        DocumentViewerController::Services services;
        services.markdownStyle = [](double size) { return test::fixedFontStyle(size); };
        // The lambda holds its own shared pointer, so the ParseHold stays alive for as long as the
        // operation does, even past the fixture's own member.
        services.markdownOperations.parse = [hold = m_hold](QStringView source) {
            hold->pass(source.size());
            return MarkdownDocument::parse(source);
        };
        m_viewer = std::make_unique<DocumentViewerController>(m_host, std::move(services));
        QObject::connect(m_viewer.get(), &ObservableObject::changed, [this](PropertyId id) {
            if (id != DocumentViewerProperty::markdown) return;
            // The banner can come and go between two looks at the controller, so once seen it
            // stays recorded until a test resets the flag.
            m_bannerSeen = m_bannerSeen || m_viewer->isShowingMarkdownBeginning();
            // Each rendering published, by its text size (the opening's changes repeat it).
            const auto& rendered = m_viewer->markdown().rendered();
            // A new rendering is recognised by its document pointer. m_lastRendered keeps the
            // previous document alive, so its address cannot be reused by the next one and hide
            // it.
            if (rendered && rendered->document.shared() != m_lastRendered) {
                m_lastRendered = rendered->document.shared();
                m_renderedSizes.push_back(rendered->textSize);
            }
        });
    }
    ~MarkdownPresentationTest() override {
        // A test that stops early may leave a parse waiting. Releasing it first lets that parse
        // finish, and the controller is then destroyed while the host and the lists its signal
        // handler writes to still exist.
        m_hold->release();
        m_viewer.reset();
    }

    fs::path write(const std::string& name, const QString& text) {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text.toStdString();
        return path;
    }
    // Returns once the text is loaded; a Markdown render may still be running, which
    // waitForWhole() covers. A failed ASSERT in here leaves only this helper, not the calling
    // test.
    void open(const fs::path& path) {
        m_host.select(path);
        m_viewer->appear();
        m_viewer->hostChanged();
        ASSERT_TRUE(test::runEventsUntil([&] { return m_viewer->textState().isLoaded(); }));
    }
    // Asks for an outline that belongs to the source of the current request, so neither an opening
    // nor the outline of an earlier file ends the wait. Without a request, as when raw is shown,
    // it runs until the time is up and returns false.
    bool waitForWhole() {
        return test::runEventsUntil([&] {
            const auto request = m_viewer->markdownRenderRequest();
            return request && m_viewer->markdown().currentOutline(request->source);
        });
    }

    // Exactly `bytes` UTF-8 bytes: a heading, paragraphs a blank line apart, a last line filling up.
    static QString markdownOf(qsizetype bytes) {
        QString text = QStringLiteral("# Plan\n\n");
        const QString paragraph = QStringLiteral("The river bends east below the old mill, where the road meets.\n\n");
        while (text.size() + paragraph.size() < bytes - 1) text += paragraph;
        // The text is ASCII, so characters and bytes agree. For 60,000 bytes the heading takes 8
        // and 937 paragraphs of 64 bring it to 59,976; 23 x and a newline fill the rest. The
        // strict comparison in the loop leaves room for at least one x, provided bytes is 10 or
        // more.
        text += QString(bytes - 1 - text.size(), u'x') + u'\n';
        return text;
    }

    test::TempFolder m_folder;
    PresentationHost m_host;
    std::shared_ptr<ParseHold> m_hold = std::make_shared<ParseHold>();
    // Declared after m_host, which the controller refers to, so it would be destroyed first even
    // without the reset in the destructor.
    std::unique_ptr<DocumentViewerController> m_viewer;
    bool m_bannerSeen = false;
    // Gets one entry per new rendering, in the order they were published.
    std::vector<double> m_renderedSizes;
    std::shared_ptr<const QTextDocument> m_lastRendered;
};

TEST_F(MarkdownPresentationTest, TheBannerShowsOnlyAboveTheThresholdAndLeavesWithTheWholeRender) {
    // 65,536 and 65,537 are one byte apart to catch an edge between them.
    for (const qsizetype bytes : {qsizetype(60'000), qsizetype(65'536), qsizetype(65'537), qsizetype(200'000)}) {
        SCOPED_TRACE(bytes);
        const QString source = markdownOf(bytes);
        ASSERT_EQ(source.toUtf8().size(), bytes);
        // The comparison is strict: a document of exactly the threshold is rendered in one go,
        // without an opening.
        const bool opens = bytes > MarkdownPresentationModel::kOpeningThreshold;
        m_bannerSeen = false;
        m_hold->hold(source.size());  // the whole waits; an opening does not
        open(write("doc" + std::to_string(bytes) + ".md", source));
        if (opens) {
            ASSERT_TRUE(test::runEventsUntil([&] { return m_viewer->isShowingMarkdownBeginning(); }));
            const auto banner = m_viewer->noticeBanner();
            ASSERT_TRUE(banner);
            EXPECT_EQ(banner->text, DocumentPresentation::kRenderingRest);
            EXPECT_EQ(banner->identifier, "viewer.document.rendering-rest");
            const auto shown = m_viewer->displayedDocument();
            ASSERT_TRUE(shown && shown->richTextDocument());
            EXPECT_LT(shown->richTextDocument()->plainText().size(), source.size()) << "the opening only";
            // The same host received an outline in the earlier rounds, so this also shows that
            // opening another file withdraws the old one.
            EXPECT_FALSE(m_host.outline) << "no outline until the whole is rendered";
        } else {
            EXPECT_FALSE(m_viewer->displayedDocument()) << "the loading indicator until the render lands";
        }
        m_hold->release();
        ASSERT_TRUE(waitForWhole());
        // For the short documents this is the check that no banner flashed up at any change along
        // the way.
        EXPECT_EQ(m_bannerSeen, opens);
        EXPECT_FALSE(m_viewer->noticeBanner());
        ASSERT_TRUE(m_host.outline);
        // markdownOf() writes a single heading, so there is one entry however long the text is.
        EXPECT_EQ(m_host.outline->entries.size(), 1u);
    }
}

TEST_F(MarkdownPresentationTest, ASupersededRenderNeverReplacesTheNewerOne) {
    const QString source = markdownOf(100'000);
    m_hold->hold(source.size());
    open(write("big.md", source));
    ASSERT_TRUE(test::runEventsUntil([&] { return m_viewer->isShowingMarkdownBeginning(); }));
    // A new text size while the whole is held: the first render is cancelled.
    m_host.textSize = 18;
    m_viewer->presentationChanged();
    // The request is replaced at once, while the parse for the first size is still blocked.
    ASSERT_EQ(m_viewer->markdownRenders().current()->textSize, 18);
    m_hold->release();
    ASSERT_TRUE(waitForWhole());
    // Further rounds of events give a late result of the first render the chance to arrive before
    // the list is compared.
    for (int i = 0; i < 20; ++i) test::awaitEvents(10);
    // The host starts at size 13, so a 13 in this list would be the superseded render.
    EXPECT_EQ(m_renderedSizes, std::vector<double>{18});
    EXPECT_FALSE(m_viewer->isShowingMarkdownBeginning());

    // A later size change keeps the old rendering on screen and shows no notice.
    m_host.textSize = 20;
    m_viewer->presentationChanged();
    EXPECT_FALSE(m_viewer->noticeBanner());
    EXPECT_TRUE(m_viewer->displayedDocument());
    ASSERT_TRUE(test::runEventsUntil([&] { return m_renderedSizes.back() == 20; }));
}

TEST_F(MarkdownPresentationTest, APendingOutlineTargetIsCarriedOutOnceAndClearedBeforeTheJump) {
    // "plan" is the anchor of the heading "# Plan". It is set before the file is opened, so the
    // target has to survive loading and rendering.
    m_host.pending = DocumentOutline::Anchor{"plan"};
    const fs::path path = write("plan.md", QStringLiteral("# Plan\n\nSome words.\n"));
    m_hold->hold(1);  // every parse waits: the target waits with it
    open(path);
    // Lets events run so that a jump made too early would show up in the checks below.
    for (int i = 0; i < 5; ++i) test::awaitEvents(10);
    EXPECT_TRUE(m_host.jumps.empty());
    EXPECT_TRUE(m_host.pending);
    m_hold->release();
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_host.jumps.empty(); }));
    ASSERT_EQ(m_host.jumps.size(), 1u);
    EXPECT_EQ(m_host.jumps[0].first, DocumentOutline::Target(DocumentOutline::Anchor{"plan"}));
    EXPECT_FALSE(m_host.jumps[0].second) << "cleared before the jump";
    EXPECT_FALSE(m_host.pending);
    m_viewer->presentationChanged();
    EXPECT_EQ(m_host.jumps.size(), 1u) << "used once";

    // Shown raw: the outline stays published, a new target waits.
    m_viewer->setShowsRaw(true);
    EXPECT_TRUE(m_host.raw.renderers.contains(DocumentRenderer::nativeMarkdown));
    // Raw needs no rendering, so there is no request, and the target set below has nothing to
    // trigger it.
    EXPECT_FALSE(m_viewer->markdownRenderRequest());
    EXPECT_TRUE(m_host.outline) << "the outline rendered earlier stays in the inspector";
    m_host.pending = DocumentOutline::Anchor{"plan"};
    m_viewer->presentationChanged();
    EXPECT_EQ(m_host.jumps.size(), 1u);
    EXPECT_TRUE(m_host.pending);
    // Rendered again: the same request renders nothing new, and the target is carried out.
    m_viewer->setShowsRaw(false);
    // Checked without running events: the rendering kept from before is enough, so the jump
    // happens inside setShowsRaw().
    EXPECT_EQ(m_host.jumps.size(), 2u);
    EXPECT_FALSE(m_host.pending);
}

TEST_F(MarkdownPresentationTest, RawChoicePerRendererAndTableResetOnSelection) {
    struct Case {
        const char* file;
        const char* text;
        bool switchable;
    };
    const Case cases[] = {{"a.json", "[1]", true},       {"a.jsonl", "[1]", true}, {"a.md", "# A", true},
                          {"a.csv", "a,b\n1,2", true},   {"a.xml", "<a/>", true},  {"a.txt", "text", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        open(write(c.file, QString::fromUtf8(c.text)));
        EXPECT_EQ(m_viewer->hasPresentationChoice(), c.switchable);
        // A file without a choice counts as raw from the start, so a.txt reports true here and
        // still does after raw is switched off below.
        EXPECT_EQ(m_viewer->showsRaw(), !c.switchable);
        m_viewer->setShowsRaw(true);
        EXPECT_TRUE(m_viewer->showsRaw());
        // Holds for Markdown without waiting for a render, since raw text comes straight from the
        // loaded document.
        EXPECT_EQ(m_viewer->displayedDocument()->text(), QString::fromUtf8(c.text)) << "raw: exactly as written";
        m_viewer->setShowsRaw(false);
        EXPECT_EQ(m_viewer->showsRaw(), !c.switchable);
    }
    // Switching raw off removes the renderer's entry, so after the loop no choice is left behind
    // for later files.
    EXPECT_TRUE(m_host.raw.renderers.empty());

    const fs::path table = write("t.txt", QStringLiteral("a,b\n1,2\n3,4\n"));
    open(table);
    m_viewer->setShowsTextAsTable(true);
    // The text is detected as comma separated, so the semicolon is an override and there are two
    // choices to lose.
    m_viewer->setTableDelimiter(";");
    EXPECT_EQ(m_viewer->displayedDocument()->text(), *m_viewer->tableChoice().rendered);
    // Another file has to be selected in between. Preparing the same file again keeps both
    // choices, as the reload in the override test shows.
    open(write("other.txt", QStringLiteral("x")));
    open(table);
    EXPECT_FALSE(m_viewer->tableChoice().showsTextAsTable) << "a new selection starts Table off";
    EXPECT_FALSE(m_viewer->tableChoice().override);
}

}  // namespace
}  // namespace tovrin
