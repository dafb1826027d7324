/*
 * Renders a parsed MarkdownDocument into a QTextDocument, block by block, with a cursor that moves
 * forward. render() turns each block's container into quote boxes and a left indent, then hands
 * the content to the Builder method for its type. The Builder keeps the cursor, the open quote
 * boxes and the fresh flag, which tells whether an empty block is waiting to be used; enterQuotes
 * comes before a block is written, and leave after a box or table. Tables are measured first, and
 * the same runs are then inserted, with the widths left on the formats as properties for the
 * readable layout.
 */
#include "Tovrin/documentrendering/markdown_renderer.h"

#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/documentrendering/document_readable_layout.h"
#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/documentrendering/detail/markdown_render_runs.h"

#include <QFontMetricsF>
#include <QTextBlockFormat>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

namespace tovrin {

using detail::MarkdownRenderRun;

namespace {

using Level = MarkdownDocument::Container::Level;

// One quote box the blocks of a quote share, made where a block of that
// quote first needs it.
struct QuoteBoxSpec {
    // enterQuotes compares this to tell a quote that goes on from another one at the same depth.
    int quoteId = 0;
    // The list indent gathered since the next box outwards, relative to that box's cell.
    double leftMargin = 0;
};

struct ContainerSpec {
    std::vector<QuoteBoxSpec> quotes;  // outermost first
    double listIndent = 0;             // L, left after the last quote box
};

// Walks the levels from the outside in. With base 10, list, quote, list gives one box with left
// margin 16 and a remaining indent of 16; the indent restarts at 0 because what follows is placed
// relative to the box.
ContainerSpec containerBlocks(const MarkdownDocument::Container& container, double base) {
    ContainerSpec spec;
    for (const Level& level : container.levels) {
        if (level.kind == Level::Kind::list) {
            spec.listIndent += 1.6 * base;
        } else if (spec.quotes.size() < std::size_t(MarkdownRenderer::kMaxQuoteBoxes)) {
            spec.quotes.push_back({level.quoteId, spec.listIndent});
            spec.listIndent = 0;
        } else {
            // 0.8 * base is the left padding and 3 the left border that enterQuotes gives a box,
            // so these numbers must change together.
            spec.listIndent += 0.8 * base + 3;  // as far as a box of its own would move it
        }
    }
    return spec;
}

// Tables stand outside quote boxes: every level moves them right.
double tableIndent(const MarkdownDocument::Container& container, double base) {
    // With base 10, a quote inside a list gives 16 + 12 = 28.
    double indent = 0;
    for (const Level& level : container.levels) indent += (level.kind == Level::Kind::list ? 1.6 : 1.2) * base;
    return indent;
}

QTextBlockFormat paragraphFormat(double spaceBefore, double headIndent, double firstLineIndent) {
    QTextBlockFormat format;
    format.setTopMargin(spaceBefore);
    format.setLeftMargin(headIndent);
    format.setTextIndent(firstLineIndent - headIndent);
    // LineDistanceHeight adds kLineSpacing between lines; it does not set the height of the line
    // itself.
    format.setLineHeight(MarkdownRenderer::kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

QTextCharFormat plainFormat(const QFont& font, const QColor& colour) {
    QTextCharFormat format;
    // FontPropertiesAll writes every property of the font, also those never set on it, so that
    // none is taken from the format or default font around the text.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(colour);
    return format;
}

}  // namespace

// ---- Building the document

struct MarkdownRenderer::Box {
    int quoteId = 0;
    // Owned by the document; kept so that leave() can find the position behind the box.
    QTextFrame* frame = nullptr;
};

// The state of one render() call. It refers to the renderer, its style and the document, so it
// must not outlive them.
struct MarkdownRenderer::Builder {
    const MarkdownRenderer& renderer;
    const MarkdownRenderStyle& style;
    const double base;
    QTextDocument& document;
    QTextCursor cursor;
    // The cursor's block holds nothing yet: the next block is written into it.
    bool fresh = true;
    // insertBox sets it for code boxes as well. -1 matches no cursor position, so before the first
    // box block formats are simply replaced.
    int cellStart = -1;  // the first position of the quote cell last entered
    std::vector<Box> quotes;  // the quote boxes the cursor is inside, outermost first

    Builder(const MarkdownRenderer& r, QTextDocument& d)
        : renderer(r), style(r.m_style), base(r.m_style.baseFontSize), document(d), cursor(&d) {}

    // The char format of the cursor's block; the first block of a quote's
    // cell shares it with the cell, whose bar and padding stay.
    void setBlockCharFormat(const QTextCharFormat& charFormat) {
        if (cursor.position() == cellStart) cursor.mergeBlockCharFormat(charFormat);
        else cursor.setBlockCharFormat(charFormat);
    }

    // A new document, a new cell and the place behind a frame each begin with an empty block.
    // Inserting another there would leave a blank line, so the waiting block is reformatted
    // instead; that also overwrites a spacer's format.
    void beginBlock(const QTextBlockFormat& format, const QTextCharFormat& charFormat) {
        if (fresh) {
            cursor.setBlockFormat(format);
            setBlockCharFormat(charFormat);
            fresh = false;
        } else {
            cursor.insertBlock(format, charFormat);
        }
    }

    // QTextDocument keeps a block before every frame; an unused one is made
    // as small as a block can be.
    void prepareForFrame() {
        // A block that already holds content serves as the block before the frame, and must not be
        // shrunk.
        if (!fresh) return;
        QTextBlockFormat spacer;
        spacer.setLineHeight(1, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(spacer);
        QTextCharFormat tiny;
        tiny.setFontPointSize(1);
        // A frame that comes first in a quote makes the cell's first block the spacer. Going
        // through setBlockCharFormat merges the tiny font there and keeps the quote's bar.
        setBlockCharFormat(tiny);
    }

    // Leaves a frame: the cursor moves to the block after it, which is empty.
    void leave(QTextFrame* frame) {
        // lastPosition() is still inside the frame; one further is the block QTextDocument keeps
        // behind it.
        cursor.setPosition(frame->lastPosition() + 1);
        fresh = true;
    }

    // Puts the cursor inside exactly the wanted quote boxes.
    void enterQuotes(const std::vector<QuoteBoxSpec>& wanted) {
        // With boxes 1, 2 open and 1, 3 wanted, common is 1: box 2 is left and box 3 opened inside
        // box 1. An empty list leaves every box.
        std::size_t common = 0;
        while (common < quotes.size() && common < wanted.size() && quotes[common].quoteId == wanted[common].quoteId)
            ++common;
        // Innermost first, since leaving a box puts the cursor in the cell around it, where the
        // next box is then left or opened.
        while (quotes.size() > common) {
            leave(quotes.back().frame);
            quotes.pop_back();
        }
        for (std::size_t i = common; i < wanted.size(); ++i) {
            QTextTableFormat format;
            format.setLeftMargin(wanted[i].leftMargin);
            format.setTopMargin(0.35 * base);
            QTextTableCellFormat cell;
            cell.setLeftBorder(3);
            cell.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cell.setLeftBorderBrush(style.separator);
            cell.setLeftPadding(0.8 * base);
            quotes.push_back({wanted[i].quoteId, insertBox(format, cell)});
        }
    }

    // A box is a one-cell table (QTextDocument inserts plain frames in time
    // growing with the frames before them, tables not). It carries natural
    // and preferred widths of 0: it fits any width, and the readable layout
    // gives it the readable width when a wide table widens the document.
    // The cursor ends in the box's cell.
    QTextTable* insertBox(QTextTableFormat format, QTextTableCellFormat cellFormat) {
        prepareForFrame();
        format.setBorder(0);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 100)});
        format.setProperty(DocumentReadableLayout::naturalWidthKey, 0.0);
        format.setProperty(DocumentReadableLayout::preferredWidthKey, 0.0);
        QTextTable* table = cursor.insertTable(1, 1, format);
        QTextTableCell cell = table->cellAt(0, 0);
        // The wanted properties are laid over the format the cell already has, so that what Qt
        // stored there is not lost.
        QTextTableCellFormat merged = cell.format().toTableCellFormat();
        const auto properties = cellFormat.properties();
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) merged.setProperty(it.key(), it.value());
        // A quote box keeps the bar it asked for, a code box gets none. The other three borders
        // are cleared after the merge, so a caller cannot set them.
        if (!cellFormat.hasProperty(QTextFormat::TableCellLeftBorder)) merged.setLeftBorder(0);
        merged.setTopBorder(0);
        merged.setRightBorder(0);
        merged.setBottomBorder(0);
        cell.setFormat(merged);
        cursor = cell.firstCursorPosition();
        // The cell's first block shares its format with the cell, so setBlockCharFormat must
        // recognise this position.
        cellStart = cursor.position();
        fresh = true;
        return table;
    }

    // The cursor is a parameter because table cells are filled through cursors of their own, while
    // headings and paragraphs use the Builder's.
    void insertRuns(QTextCursor& at, const std::vector<MarkdownRenderRun>& runs, const QColor& colour,
                    const std::optional<QString>& anchorName) {
        for (const MarkdownRenderRun& run : runs) {
            QTextCharFormat format = plainFormat(run.font, colour);
            if (run.attributes.intents & InlineAttributes::strikethrough) format.setFontStrikeOut(true);
            // A link around an image wins as the target, and the image URL is kept in its own
            // property. An image without a link points to its own URL, so a run that embedImages
            // leaves alone still works as a link.
            std::optional<QString> href = run.attributes.link;
            if (run.attributes.imageURL) {
                format.setProperty(MarkdownImages::kImageURLProperty, QUrl(*run.attributes.imageURL));
                if (!href) href = run.attributes.imageURL;
            }
            if (href) {
                format.setAnchor(true);
                format.setAnchorHref(*href);
                format.setFontUnderline(true);
                format.setForeground(style.linkText);
            }
            // Set after the link, so that a linked run in a heading is both a link and a target.
            if (anchorName) {
                format.setAnchor(true);
                // One name as a string: anchorNames() reads it as {name}, and a
                // string list property hashes alike for every heading, which
                // makes each new heading format a linear search of the others.
                format.setProperty(QTextFormat::AnchorName, *anchorName);
            }
            at.insertText(run.text, format);
        }
    }

    // Code blocks and front matter: one filled box, one block per line.
    void codeBox(const std::vector<QuoteBoxSpec>& boxes, double listIndent, const QStringList& lines, const QFont& font,
                 const QColor& colour) {
        enterQuotes(boxes);
        QTextTableFormat format;
        format.setTopMargin(0.4 * base);
        format.setBottomMargin(0.4 * base);
        format.setLeftMargin(listIndent);
        QTextTableCellFormat cell;
        cell.setBackground(style.blockFill);
        cell.setPadding(0.7 * base);
        QTextTable* frame = insertBox(format, cell);
        const QTextBlockFormat lineFormat = paragraphFormat(0, 0, 0);
        const QTextCharFormat charFormat = plainFormat(font, colour);
        // The first line uses the cell's empty block and each later one inserts a block. An empty
        // line still gets its block, so blank lines in code keep their height.
        for (const QString& line : lines) {
            beginBlock(lineFormat, charFormat);
            if (!line.isEmpty()) cursor.insertText(detail::shownText(line), charFormat);
        }
        leave(frame);
    }

    void heading(const MarkdownDocument::Heading& heading, const ContainerSpec& spec,
                 const std::optional<QString>& anchorName) {
        enterQuotes(spec.quotes);
        QFont font = style.emphasized;
        font.setPointSizeF(headingSize(heading.level, base));
        // Levels 1 and 2 have a full base size of space above, deeper ones 0.6 of it: 13 against
        // 7.8 for base 13.
        QTextBlockFormat format =
            paragraphFormat(heading.level <= 2 ? base : 0.6 * base, spec.listIndent, spec.listIndent);
        format.setHeadingLevel(heading.level);
        beginBlock(format, plainFormat(font, style.primaryText));
        insertRuns(cursor, detail::markdownRenderRuns(heading.text, font, style.monospaced), style.primaryText,
                   anchorName);
    }

    void paragraph(const MarkdownDocument::Paragraph& paragraph, const MarkdownDocument::Container& container,
                   const ContainerSpec& spec) {
        enterQuotes(spec.quotes);
        const double indent = spec.listIndent;
        const QColor& colour = spec.quotes.empty() ? style.primaryText : style.secondaryText;
        const auto& marker = container.marker;
        // Text outside lists stands further from the block before it than list text does: for base
        // 13, 4.55 against 1.95. The indent is also 0 directly inside a quote, so a marker is
        // tested as well.
        const double spaceBefore = (indent == 0 && !marker) ? 0.35 * base : 0.15 * base;
        double firstLine = indent;
        if (marker) {
            // The marker starts 1.2 * base left of the text: with base 10 in one list, the text
            // stands at 16 and the marker at 4. When a quote box has taken up the list's indent,
            // the indent is 0 and the result, -12, is raised to 0 so the marker stays inside the
            // box.
            firstLine = indent - 1.2 * base;
            if (firstLine <= 0) firstLine = 0;
        }
        beginBlock(paragraphFormat(spaceBefore, indent, firstLine), plainFormat(style.body, colour));
        // The marker is ordinary text at the start of the block, so it is part of what the
        // document's text and selections contain.
        if (marker) cursor.insertText(listMarkerText(*marker), plainFormat(style.body, style.secondaryText));
        insertRuns(cursor, detail::markdownRenderRuns(paragraph.text, style.body, style.monospaced), colour,
                   std::nullopt);
    }

    void tableOfContents(const DocumentOutline& outline) {
        enterQuotes({});
        // Indents count from the shallowest level present: entries of levels 2, 3 and 3 stand at
        // 0, 1.2 and 1.2 times the base.
        const int minimum = outline.minimumLevel();
        bool first = true;
        for (std::size_t i = 0; i < outline.entries.size(); ++i) {
            const auto& entry = outline.entries[i];
            const auto* anchor = std::get_if<DocumentOutline::Anchor>(&entry.target);
            if (!anchor) continue;
            // The outline's names must equal those render() gives the headings through uniqueName,
            // or the link finds no target.
            const QString link = u'#' + QString::fromStdString(anchor->name);
            // A name that does not form a valid URL in strict mode gets no entry, rather than a
            // link that cannot be parsed.
            if (!QUrl(link, QUrl::StrictMode).isValid()) continue;
            const double indent = 1.2 * base * (entry.level - minimum);
            beginBlock(paragraphFormat(i == 0 ? 0.35 * base : 0.1 * base, indent, indent),
                       plainFormat(style.body, style.primaryText));
            QTextCharFormat format = plainFormat(style.body, style.linkText);
            format.setAnchor(true);
            format.setAnchorHref(link);
            format.setFontUnderline(true);
            cursor.insertText(detail::shownText(QString::fromStdString(entry.title)), format);
            first = false;
        }
        // Every entry left out: the mark's block is still the block of this paragraph.
        if (first) beginBlock(paragraphFormat(0.35 * base, 0, 0), plainFormat(style.body, style.primaryText));
    }

    void thematicBreak(const ContainerSpec& spec) {
        enterQuotes(spec.quotes);
        // For base 13 the rule is 2.6 high; below base 5 the minimum of 1 applies.
        const double size = std::max(0.2 * base, 1.0);
        QTextBlockFormat format;
        format.setTopMargin(0.5 * base);
        format.setBottomMargin(0.5 * base);
        format.setLeftMargin(spec.listIndent);
        format.setLineHeight(size, QTextBlockFormat::FixedHeight);
        format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                           QTextLength(QTextLength::PercentageLength, 100));
        format.setBackground(style.separator);
        // The block has no text, but an empty line still takes its height from its font, so the
        // font is made as small as the rule.
        QFont font = style.body;
        font.setPointSizeF(size);
        beginBlock(format, plainFormat(font, style.primaryText));
    }

    void table(const MarkdownDocument::Table& table, const MarkdownDocument::Container& container);
};

void MarkdownRenderer::Builder::table(const MarkdownDocument::Table& table,
                                      const MarkdownDocument::Container& container) {
    const int columns = int(table.alignments.size());
    // Without columns nothing is written and the open quotes stay open; insertTable and the shares
    // below need at least one column.
    if (columns == 0) return;
    const double indent = tableIndent(container, base);
    // Every cell's runs, header first, measured and then inserted as they are.
    std::vector<std::vector<std::vector<MarkdownRenderRun>>> rows;
    rows.reserve(table.rows.size() + 1);
    const auto addRow = [&](const std::vector<InlineText>& cells, const QFont& font) {
        auto& row = rows.emplace_back();
        row.reserve(std::size_t(columns));
        // The number of alignments decides the columns: a short row is filled up with empty cells,
        // and surplus cells are dropped.
        for (int j = 0; j < columns; ++j)
            row.push_back(j < int(cells.size()) ? detail::markdownRenderRuns(cells[std::size_t(j)], font, style.monospaced)
                                                : std::vector<MarkdownRenderRun>{});
    };
    addRow(table.header, style.emphasized);
    for (const auto& cells : table.rows) addRow(cells, style.body);
    // Measured with the same fonts and runs as are inserted below, so the stored widths are those
    // of the text shown.
    const TableMeasurement measurement = renderer.measureRuns(rows, indent);

    // Closes every quote box. A later block of the same quote finds no open box and opens a new
    // one below the table.
    enterQuotes({});
    prepareForFrame();
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderBrush(style.separator);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0.45 * base);
    format.setLeftMargin(indent);
    format.setTopMargin(0.5 * base);
    format.setBottomMargin(0.5 * base);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setHeaderRowCount(1);
    // Shares of the text width in proportion to the preferred widths; the
    // readable layout gives wide tables fixed columns instead.
    double total = 0;
    // Columns whose preferred width plus kColumnExtra comes to 100 and 300 get 25 and 75 percent.
    for (double preferred : measurement.preferred) total += preferred + kColumnExtra;
    QList<QTextLength> constraints;
    constraints.reserve(columns);
    for (double preferred : measurement.preferred)
        constraints.append(QTextLength(QTextLength::PercentageLength, 100 * (preferred + kColumnExtra) / total));
    format.setColumnWidthConstraints(constraints);
    // These two properties tell the readable layout how wide the whole table is; the cells carry
    // their own column's width under columnWidthKey.
    format.setProperty(DocumentReadableLayout::naturalWidthKey, measurement.naturalWidth);
    format.setProperty(DocumentReadableLayout::preferredWidthKey, measurement.preferredWidth);
    QTextTable* textTable = cursor.insertTable(int(rows.size()), columns, format);

    for (int i = 0; i < int(rows.size()); ++i) {
        // Row 0 is the header because addRow was called for it first.
        const QFont& font = i == 0 ? style.emphasized : style.body;
        for (int j = 0; j < columns; ++j) {
            QTextTableCell cell = textTable->cellAt(i, j);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            // The cell's format is also the char format of its first block.
            cellFormat.setFont(font, QTextCharFormat::FontPropertiesAll);
            cellFormat.setForeground(style.primaryText);
            cellFormat.setProperty(DocumentReadableLayout::columnWidthKey,
                                   measurement.preferred[std::size_t(j)] + kColumnExtra);
            if (i == 0) cellFormat.setBackground(style.blockFill);
            // Set before the text goes in: the runs bring formats of their own, while an empty
            // cell keeps this font for its height.
            cell.setFormat(cellFormat);
            QTextBlockFormat blockFormat = paragraphFormat(0, 0, 0);
            switch (table.alignments[std::size_t(j)]) {
            case MarkdownTableAlignment::left: blockFormat.setAlignment(Qt::AlignLeft); break;
            case MarkdownTableAlignment::center: blockFormat.setAlignment(Qt::AlignHCenter); break;
            case MarkdownTableAlignment::right: blockFormat.setAlignment(Qt::AlignRight); break;
            }
            QTextCursor at = cell.firstCursorPosition();
            at.setBlockFormat(blockFormat);
            insertRuns(at, rows[std::size_t(i)][std::size_t(j)], style.primaryText, std::nullopt);
        }
    }
    // Moves the cursor behind the table; the cells were filled through other cursors, and the next
    // block belongs after it.
    leave(textTable);
}

// ---- The renderer

MarkdownRenderer::Measure MarkdownRenderer::fontMetricsMeasure() {
    // Remembers the metrics of the last font, as neighbouring pieces of text often share one.
    // Copies of the returned function share this cache without a lock, so they must not run on two
    // threads at once.
    struct Cache {
        QFont font;
        std::optional<QFontMetricsF> metrics;
    };
    auto cache = std::make_shared<Cache>();
    return [cache](QStringView text, const QFont& font) {
        // The metrics are tested first: before the first call, font is a default QFont, which
        // could equal the one asked for while there are no metrics yet.
        if (!cache->metrics || !(cache->font == font)) {
            cache->font = font;
            cache->metrics.emplace(font);
        }
        return cache->metrics->horizontalAdvance(text.toString());
    };
}

MarkdownRenderer::MarkdownRenderer(MarkdownRenderStyle style, Measure measure)
    : m_style(std::move(style)), m_measure(std::move(measure)) {}

std::unique_ptr<QTextDocument> MarkdownRenderer::renderDocument(const MarkdownDocument& document,
                                                                const MarkdownRenderStyle& style) {
    return MarkdownRenderer(style).render(document);
}

std::unique_ptr<QTextDocument> MarkdownRenderer::render(const MarkdownDocument& document) {
    auto text = std::make_unique<QTextDocument>();
    // Nobody undoes the building of a document, so no undo step is recorded for the insertions.
    text->setUndoRedoEnabled(false);
    text->setDefaultFont(m_style.body);
    Builder builder(*this, *text);
    // Groups the insertions into one edit, so that the document reports its changes once, at
    // endEditBlock, and not after each block.
    builder.cursor.beginEditBlock();
    std::optional<DocumentOutline> outline;  // made when a "[TOC]" paragraph asks for it
    // Shared by all "[TOC]" marks of the document. Each list takes its number of entries off, so
    // many marks in a document with many headings cannot multiply the output without bound.
    qsizetype contentsBudget = kMaxContentsEntries;
    // Carries the names already given from heading to heading, so that two headings with the same
    // text get different anchors. Each heading must pass through uniqueName once, in document
    // order.
    DocumentAnchor::UsedNames used;
    const double base = m_style.baseFontSize;
    for (const MarkdownDocument::Block& block : document.blocks) {
        const ContainerSpec spec = containerBlocks(block.container, base);
        std::visit(
            [&](const auto& content) {
                using T = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<T, MarkdownDocument::FrontMatter>) {
                    QFont font = m_style.monospaced;
                    font.setPointSizeF(0.85 * base);
                    builder.codeBox(spec.quotes, spec.listIndent, QStringList(content.lines.begin(), content.lines.end()),
                                    font, m_style.secondaryText);
                } else if constexpr (std::is_same_v<T, MarkdownDocument::Heading>) {
                    builder.heading(content, spec, DocumentAnchor::uniqueName(content.text.text(), used));
                } else if constexpr (std::is_same_v<T, MarkdownDocument::Paragraph>) {
                    // Only a paragraph outside lists and quotes can be the mark; elsewhere "[TOC]"
                    // is plain text.
                    if (block.container.levels.empty() && isTableOfContentsMark(content.text)) {
                        if (!outline) outline = DocumentOutlineBuilder::fromMarkdown(document);
                        const auto entries = qsizetype(outline->entries.size());
                        // Without entries, or with more than the budget has left, control falls
                        // through and the mark is shown as an ordinary paragraph.
                        if (entries > 0 && entries <= contentsBudget) {
                            contentsBudget -= entries;
                            return builder.tableOfContents(*outline);
                        }
                    }
                    builder.paragraph(content, block.container, spec);
                } else if constexpr (std::is_same_v<T, MarkdownDocument::CodeBlock>) {
                    QFont font = m_style.monospaced;
                    font.setPointSizeF(0.95 * base);
                    // "a\n\nb" gives three lines, the middle one empty; empty code gives one empty
                    // line, so its box is still drawn.
                    builder.codeBox(spec.quotes, spec.listIndent, content.code.split(u'\n'), font,
                                    m_style.primaryText);
                } else if constexpr (std::is_same_v<T, MarkdownDocument::Table>) {
                    builder.table(content, block.container);
                } else {
                    // Takes every content type without a branch above, so a type added to the
                    // variant would be drawn as a rule until it gets one.
                    builder.thematicBreak(spec);
                }
            },
            block.content);
    }
    builder.cursor.endEditBlock();
    return text;
}

// A number and a task box can stand together: ordinal 3 with a finished task gives "3. ☑ ". The
// bullet appears when there is neither.
QString MarkdownRenderer::listMarkerText(const MarkdownDocument::ListMarker& marker) {
    QString text;
    if (marker.ordinal) text = QString::number(*marker.ordinal) + QStringLiteral(". ");
    if (marker.task) text += marker.task == MarkdownDocument::ListMarker::Task::done ? u"\u2611 " : u"\u2610 ";
    if (!marker.ordinal && !marker.task) text = QStringLiteral("\u2022 ");
    return text;
}

// For base 13, level 1 gives 24.7 and level 2 20.15. Any level outside 1 to 5 has the size of body
// text, and heading() sets it apart by the emphasized font.
double MarkdownRenderer::headingSize(int level, double base) {
    switch (level) {
    case 1: return 1.9 * base;
    case 2: return 1.55 * base;
    case 3: return 1.3 * base;
    case 4: return 1.15 * base;
    case 5: return 1.05 * base;
    default: return base;
    }
}

bool MarkdownRenderer::isTableOfContentsMark(const InlineText& text) {
    // The mark must be the whole paragraph: " [toc] " counts, "See [TOC]" does not.
    return QStringView(text.text()).trimmed().compare(u"[TOC]", Qt::CaseInsensitive) == 0;
}

// ---- Table measurement

double MarkdownRenderer::textWidth(const std::vector<Segment>& segments) const {
    // line runs on across segments, since a change of font does not end a line; only a line
    // separator does. Each piece is measured in its own font.
    double widest = 0;
    double line = 0;
    for (const Segment& segment : segments) {
        QStringView rest(segment.text);
        for (qsizetype at = rest.indexOf(QChar::LineSeparator); at >= 0; at = rest.indexOf(QChar::LineSeparator)) {
            line += m_measure(rest.first(at), segment.font);
            widest = std::max(widest, line);
            line = 0;
            rest = rest.sliced(at + 1);
        }
        if (!rest.isEmpty()) line += m_measure(rest, segment.font);
    }
    // The last line has no separator behind it and is compared here. Rounding up keeps a column
    // from being a fraction too narrow for its text.
    return std::ceil(std::max(widest, line));
}

double MarkdownRenderer::longestWordWidth(const std::vector<Segment>& segments) const {
    // Joined first, because a word can cross segments, as when half of it is bold; the word
    // positions below are offsets into this joined text.
    QString text;
    for (const Segment& segment : segments) text += segment.text;
    if (text.isEmpty()) return 0;
    std::vector<std::pair<qsizetype, qsizetype>> words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = -1;
    for (qsizetype at = finder.position(); at >= 0; at = finder.toNextBoundary()) {
        const auto reasons = finder.boundaryReasons();
        // One boundary can end a word and start the next, so the end is handled before start is
        // set again.
        if ((reasons & QTextBoundaryFinder::EndOfItem) && start >= 0) {
            words.emplace_back(start, at);
            start = -1;
        }
        if (reasons & QTextBoundaryFinder::StartOfItem) start = at;
    }
    double widest = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        auto [from, to] = words[w];
        // A word is stretched over the punctuation behind it, as far as a space, a surrogate or
        // the next word: in "foo, bar" the first word grows from 0–3 to 0–4 and includes the
        // comma.
        const qsizetype limit = w + 1 < words.size() ? words[w + 1].first : text.size();
        while (to < limit && !text[to].isSpace() && !text[to].isSurrogate()) ++to;
        // The width of [from, to) through the segments it crosses.
        double width = 0;
        qsizetype offset = 0;
        for (const Segment& segment : segments) {
            // Cuts the word to this segment: for the word 2–6 over segments of lengths 4 and 5,
            // characters 2–4 of the first and 0–2 of the second are measured.
            const qsizetype begin = std::max(from, offset);
            const qsizetype end = std::min(to, offset + segment.text.size());
            if (begin < end) width += m_measure(QStringView(segment.text).sliced(begin - offset, end - begin), segment.font);
            offset += segment.text.size();
            if (offset >= to) break;
        }
        widest = std::max(widest, std::ceil(width));
    }
    return widest;
}

double MarkdownRenderer::tableWidth(const std::vector<double>& columnWidths, double indent) const {
    double width = indent;
    // Twice 0.45 * base is the cell padding and 1 the border that table() sets, so a change there
    // must be made here as well. With base 10, each column adds 10 to its text and kColumnExtra.
    for (double column : columnWidths) width += (column + kColumnExtra) + 2 * 0.45 * m_style.baseFontSize + 1;
    return width;
}

MarkdownRenderer::TableMeasurement MarkdownRenderer::measureTable(const MarkdownDocument::Table& table,
                                                                  double indent) const {
    // Builds the rows as Builder::table does, header first and filled up to the number of
    // alignments, so that both give the same widths for the same indent.
    const std::size_t columns = table.alignments.size();
    std::vector<std::vector<std::vector<MarkdownRenderRun>>> rows;
    const auto addRow = [&](const std::vector<InlineText>& cells, const QFont& font) {
        auto& row = rows.emplace_back();
        for (std::size_t j = 0; j < columns; ++j)
            row.push_back(j < cells.size() ? detail::markdownRenderRuns(cells[j], font, m_style.monospaced)
                                           : std::vector<MarkdownRenderRun>{});
    };
    addRow(table.header, m_style.emphasized);
    for (const auto& cells : table.rows) addRow(cells, m_style.body);
    return measureRuns(rows, indent);
}

MarkdownRenderer::TableMeasurement MarkdownRenderer::measureRuns(
    const std::vector<std::vector<std::vector<detail::MarkdownRenderRun>>>& rows, double indent) const {
    TableMeasurement measurement;
    // The first row sets the number of columns. Without rows, both widths come to the indent
    // alone.
    const std::size_t columns = rows.empty() ? 0 : rows.front().size();
    measurement.preferred.assign(columns, 0);
    measurement.minimum.assign(columns, 0);
    const double cap = 20 * m_style.baseFontSize;
    std::vector<Segment> segments;
    for (const auto& row : rows)
        for (std::size_t j = 0; j < columns && j < row.size(); ++j) {
            segments.clear();
            for (const MarkdownRenderRun& run : row[j]) segments.push_back({run.text, run.font});
            const double whole = textWidth(segments);
            const double word = longestWordWidth(segments);
            // A column prefers its longest line up to the cap, but never less than its longest
            // word. With base 10 the cap is 200: a text of 350 with words up to 80 gives 200, one
            // with a word of 260 gives 260, and a text of 120 stays 120.
            const double preferred = std::max(word, std::min(whole, cap));
            measurement.preferred[j] = std::max(measurement.preferred[j], preferred);
            measurement.minimum[j] = std::max(measurement.minimum[j], word);
        }
    // The natural width is built from the longest words, so it is the narrowest table in which no
    // measured word has to break; the preferred width uses the capped line widths.
    measurement.naturalWidth = tableWidth(measurement.minimum, indent);
    measurement.preferredWidth = tableWidth(measurement.preferred, indent);
    return measurement;
}

}  // namespace tovrin
