/*
 * Fits a text document to the width of its view while letting wide tables keep their columns. scan
 * collects measured tables and the boxes outside tables, decide compares the tables' natural
 * widths with the room for text, and apply writes the result into the document's formats. Wide
 * mode makes the document wider than the readable width but holds text and boxes to it; narrow
 * mode undoes that. The scan and the last applied width are kept between calls to avoid needless
 * edits.
 */
#include "Tovrin/documentrendering/document_readable_layout.h"

#include "Tovrin/core/stored_preference.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <set>

namespace tovrin {
namespace {

// The right margin a root block had before wide mode added to it.
constexpr int kBaseRightMarginKey = QTextFormat::UserProperty + 0x7104;

// Margins are given per side, but border and padding are single values that count on both sides:
// margins 4 and 4, border 1 and padding 6 take 22.
double horizontalInsets(const QTextFrameFormat& format) {
    return format.leftMargin() + format.rightMargin() + 2 * format.border() + 2 * format.padding();
}

// Recurses through the frame tree. Tables are gathered at any depth, boxes only while no table
// encloses them, since a box in a cell is bounded by the cell rather than the page.
void collect(QTextFrame* frame, bool insideTable, std::vector<QTextTable*>& tables, std::vector<QTextFrame*>& boxes) {
    for (QTextFrame* child : frame->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (table) tables.push_back(table);
        else if (!insideTable) boxes.push_back(child);
        collect(child, insideTable || table, tables, boxes);
    }
}

// The insets of a box and of every box around it up to the root.
double nestedInsets(QTextFrame* box, QTextFrame* root) {
    double insets = 0;
    for (QTextFrame* frame = box; frame && frame != root; frame = frame->parentFrame())
        insets += horizontalInsets(frame->frameFormat());
    return insets;
}

// Each block that lies directly in the root frame (not in a table or box).
template <typename F>
void forEachRootBlock(QTextDocument& document, F&& f) {
    QTextFrame* root = document.rootFrame();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        if (cursor.currentFrame() == root) f(cursor);
    }
}

}  // namespace

std::string_view DocumentReadableLayout::keyName(int key) {
    switch (key) {
    case naturalWidthKey: return "com.tovrin.table-natural-width";
    case preferredWidthKey: return "com.tovrin.table-preferred-width";
    case columnWidthKey: return "com.tovrin.table-column-width";
    default: return {};
    }
}

double DocumentReadableLayout::Scan::widestNaturalWidth() const {
    double widest = 0;
    for (const auto& table : tables) widest = std::max(widest, table.naturalWidth);
    return widest;
}

DocumentReadableLayout::Scan DocumentReadableLayout::scan(const QTextDocument& document) {
    std::vector<QTextTable*> tables;
    std::vector<QTextFrame*> boxes;
    collect(document.rootFrame(), false, tables, boxes);
    Scan scan;
    for (QTextTable* table : tables) {
        const auto natural = numberOf(table->format().property(naturalWidthKey));
        // A table without a measured natural width is left out, so apply does not touch its
        // format.
        if (!natural) continue;
        const double preferred = numberOf(table->format().property(preferredWidthKey)).value_or(*natural);
        scan.tables.push_back({table, *natural, std::max(*natural, preferred)});
    }
    // Text without measured tables stays in the narrow mode: nothing more to know.
    if (scan.tables.empty()) return scan;
    for (const auto& entry : scan.tables) {
        auto& cells = scan.cells[entry.table];
        for (int row = 0; row < entry.table->rows(); ++row)
            for (int column = 0; column < entry.table->columns(); ++column) {
                const QTextTableCell cell = entry.table->cellAt(row, column);
                if (cell.row() != row || cell.column() != column) continue;  // a merged cell, met once
                if (const auto width = numberOf(cell.format().property(columnWidthKey)))
                    cells.push_back({column, *width});
            }
    }
    scan.boxes = std::move(boxes);
    return scan;
}

// With availableWidth 600, inset 20 and margin 10, readableWidth is 560 and contentWidth 540. A
// table of natural width 700 and preferred width 900 does not fit, so containerWidth becomes 20 +
// 900 = 920. A table of natural width 500 fits and has no say, whatever its preferred width.
DocumentReadableLayout::Widths DocumentReadableLayout::decide(const Scan& scan, double availableWidth, double inset,
                                                              double margin) {
    Widths widths;
    const double readable = availableWidth - 2 * inset;
    widths.readableWidth = readable <= 1 ? 1 : readable;
    widths.contentWidth = widths.readableWidth - 2 * margin;
    widths.containerWidth = widths.readableWidth;
    if (scan.tables.empty() || !(widths.contentWidth < scan.widestNaturalWidth())) return widths;
    widths.wide = true;
    double widest = 0;
    for (const auto& table : scan.tables)
        if (widths.contentWidth < table.naturalWidth) widest = std::max(widest, table.preferredWidth);
    widths.containerWidth = std::max(widths.readableWidth, 2 * margin + widest);
    return widths;
}

std::optional<DocumentReadableLayout::Widths> DocumentReadableLayout::apply(QTextDocument& document,
                                                                           double availableWidth, double inset) {
    // Written as a negation so that NaN is turned away along with zero and negative widths.
    if (!(availableWidth > 0)) return std::nullopt;
    // The scan points at tables and frames of one document, so another document needs a new one,
    // and the width applied to the former says nothing about it.
    if (!m_scan || m_scanned != &document) {
        m_scan = scan(document);
        m_scanned = &document;
        m_appliedReadableWidth.reset();
    }
    const Widths widths = decide(*m_scan, availableWidth, inset, document.documentMargin());
    const double q = widths.contentWidth;
    QTextCursor edit(&document);
    // Groups the changes below into one edit; the early returns have to end the block as well.
    edit.beginEditBlock();
    if (widths.wide) {
        if (m_appliedReadableWidth == widths.readableWidth) {
            edit.endEditBlock();
            return std::nullopt;
        }
        for (const auto& entry : m_scan->tables) {
            QTextTableFormat format = entry.table->format();
            QList<QTextLength> columns;
            if (q < entry.naturalWidth) {
                // No width of its own: the columns' widths make the table's.
                format.setWidth(QTextLength());
                // Columns with no measured cell keep a variable width. Where several cells of a
                // column carry a width, the one in the lowest row wins.
                columns = QList<QTextLength>(entry.table->columns(), QTextLength());
                for (const auto& cell : m_scan->cells[entry.table])
                    columns[cell.column] = QTextLength(QTextLength::FixedLength, cell.width);
            } else {
                // A table that fits is held to the text's width, as the document around it is now
                // wider. The list of columns stays empty, which clears earlier constraints.
                format.setWidth(QTextLength(QTextLength::FixedLength, std::max(q - horizontalInsets(format), 1.0)));
            }
            format.setColumnWidthConstraints(columns);
            entry.table->setFormat(format);
        }
        for (QTextFrame* box : m_scan->boxes) {
            QTextFrameFormat format = box->frameFormat();
            // Subtracts the box's own insets and those of the boxes around it: with q 540 and 30
            // in all, the box gets 510.
            format.setWidth(QTextLength(QTextLength::FixedLength,
                                        std::max(q - nestedInsets(box, document.rootFrame()), 1.0)));
            box->setFrameFormat(format);
        }
        // Added to the right margin, this keeps text wrapping at the readable width inside the
        // wider document: 920 - 560 = 360.
        const double extra = widths.containerWidth - widths.readableWidth;
        forEachRootBlock(document, [&](QTextCursor& cursor) {
            QTextBlockFormat format = cursor.blockFormat();
            // Saved once, so a second pass does not add to a margin already enlarged: base 8 with
            // extra 360 gives 368, and a later extra of 300 gives 308.
            if (!format.hasProperty(kBaseRightMarginKey)) format.setProperty(kBaseRightMarginKey, format.rightMargin());
            format.setRightMargin(format.doubleProperty(kBaseRightMarginKey) + extra);
            cursor.setBlockFormat(format);
        });
        document.setTextWidth(widths.containerWidth);
        m_appliedReadableWidth = widths.readableWidth;
    } else {
        if (!m_appliedReadableWidth) {
            edit.endEditBlock();
            return std::nullopt;
        }
        for (const auto& entry : m_scan->tables) {
            QTextTableFormat format = entry.table->format();
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setColumnWidthConstraints({});
            entry.table->setFormat(format);
        }
        for (QTextFrame* box : m_scan->boxes) {
            QTextFrameFormat format = box->frameFormat();
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            box->setFrameFormat(format);
        }
        forEachRootBlock(document, [](QTextCursor& cursor) {
            QTextBlockFormat format = cursor.blockFormat();
            if (!format.hasProperty(kBaseRightMarginKey)) return;
            format.setRightMargin(format.doubleProperty(kBaseRightMarginKey));
            // Removed so that the next wide pass saves the margin afresh.
            format.clearProperty(kBaseRightMarginKey);
            cursor.setBlockFormat(format);
        });
        document.setTextWidth(widths.readableWidth);
        m_appliedReadableWidth.reset();
    }
    edit.endEditBlock();
    return widths;
}

// Needed once the document's tables or boxes change, because the cached scan keeps pointers to
// them and their old widths.
void DocumentReadableLayout::invalidate() {
    m_scan.reset();
    m_scanned.clear();
    m_appliedReadableWidth.reset();
}

}  // namespace tovrin
