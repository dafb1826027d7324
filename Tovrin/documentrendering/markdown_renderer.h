#pragma once
// A parsed Markdown document as a QTextDocument for the read-only text view:
// sized headings carrying their anchor names, paragraphs with their inline
// attributes, quotes in a box with a bar on its left, code and front matter
// in filled boxes, hung list markers, task boxes, thematic breaks as ruled
// blocks, measured tables, image runs marked for the preview's picture pass,
// and a linked table of contents where a paragraph reads "[TOC]" (within
// kMaxContentsEntries entries for the whole document).
//
//   MarkdownRenderer renderer(style);
//   std::unique_ptr<QTextDocument> text = renderer.render(MarkdownDocument::parse(source));
//
// How the document is built:
// - a quote is a one-cell QTextTable whose cell draws only a left border in
//   `separator` (one table per run of blocks of one quote; a table inside a
//   quote stands outside its box, moved right by the quote's indent); quotes
//   deeper than kMaxQuoteBoxes are indented inside the sixth box;
// - a code block or front matter is a one-cell QTextTable filled with
//   `blockFill` (boxes are tables: QTextDocument inserts plain frames in
//   time growing with the frames before them); boxes carry natural and
//   preferred widths of 0, so the readable layout gives them the readable
//   width in a widened document;
// - a heading's characters carry QTextCharFormat::anchorNames() = {its
//   unique name} (the "com.tovrin.document-anchor" attribute of this text);
// - a link run is an anchor with the link as href; an image run carries
//   MarkdownImages::kImageURLProperty (the QUrl as written) and, unless it is
//   inside a link, an href to the image;
// - a table's format carries DocumentReadableLayout::naturalWidthKey and
//   preferredWidthKey, each cell's format columnWidthKey;
// - nothing is inserted after a table or a rule but what QTextDocument itself
//   needs (a block before a frame and at the end of a frame).
//
// Text widths come from the injected measure (QFontMetricsF in the
// application, a fixed-width fake in tests). Reads no files, follows no link,
// never fails. Any thread with a QGuiApplication (fonts); the document is
// made on the calling thread and belongs to it.

#include "Tovrin/documentrendering/markdown_document.h"
#include "Tovrin/documentrendering/markdown_render_style.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <vector>

namespace tovrin {

namespace detail {
struct MarkdownRenderRun;
}

class MarkdownRenderer {
public:
    // The advance width of `text` in `font`, in points, on one line.
    using Measure = std::function<double(QStringView text, const QFont& font)>;
    // QFontMetricsF::horizontalAdvance, keeping the metrics of the last font.
    static Measure fontMetricsMeasure();

    explicit MarkdownRenderer(MarkdownRenderStyle style, Measure measure = fontMetricsMeasure());

    // The whole document; undo is off and nothing else is set on it.
    std::unique_ptr<QTextDocument> render(const MarkdownDocument& document);
    // The render operation of the presentation model: a renderer of `style`
    // with the font metrics.
    static std::unique_ptr<QTextDocument> renderDocument(const MarkdownDocument& document,
                                                         const MarkdownRenderStyle& style);

    // "N. " for an ordinal, then "☐ " or "☑ " for a task; "• " for neither.
    static QString listMarkerText(const MarkdownDocument::ListMarker& marker);
    // 1.9, 1.55, 1.3, 1.15, 1.05 × B for levels 1 to 5; B otherwise.
    static double headingSize(int level, double base);
    // Whether a paragraph outside every quote and list is the table of contents.
    static bool isTableOfContentsMark(const InlineText& text);

    // A piece of a cell's text in one font, as the measure sees it.
    struct Segment {
        QString text;
        QFont font;
    };
    // The width of the widest word of the segments' text, each word stretched
    // over the characters glued to its end (up to white space, a surrogate or
    // the next word), raised to whole points; 0 without words.
    double longestWordWidth(const std::vector<Segment>& segments) const;
    // The whole width of the segments on one line, raised to whole points.
    double textWidth(const std::vector<Segment>& segments) const;
    // The total width of a table whose columns have these widths, moved
    // right by `indent`: indent + Σ (w + 11 + 0.9 × B + 1).
    double tableWidth(const std::vector<double>& columnWidths, double indent) const;

    struct TableMeasurement {
        std::vector<double> preferred;  // P: one per column
        std::vector<double> minimum;    // M: one per column
        double naturalWidth = 0;        // tableWidth(M)
        double preferredWidth = 0;      // tableWidth(P)
    };
    // The measurement of a table's cells (the header row first) in their
    // fonts; what renderTable writes on the table.
    TableMeasurement measureTable(const MarkdownDocument::Table& table, double indent) const;

    // Quote boxes nested deeper than this are indents inside the innermost
    // box: QTextDocument lays nested tables out in time doubling per level.
    static constexpr int kMaxQuoteBoxes = 6;
    // Entries of all tables of contents of one document together: each
    // "[TOC]" repeats the whole outline, so many of them in a long document
    // would grow the text with the square of its length. A mark that would
    // go past the budget stays its literal text.
    static constexpr qsizetype kMaxContentsEntries = 10'000;
    static constexpr double kLineSpacing = 2;        // points between the lines of every block
    static constexpr double kColumnExtra = 10 + 1;   // added to a preferred width in a column's width

private:
    struct Box;
    struct Builder;

    // rows[i][j]: the runs of row i's cell j, the header row first.
    TableMeasurement measureRuns(const std::vector<std::vector<std::vector<detail::MarkdownRenderRun>>>& rows,
                                 double indent) const;

    MarkdownRenderStyle m_style;
    Measure m_measure;
};

}  // namespace tovrin
