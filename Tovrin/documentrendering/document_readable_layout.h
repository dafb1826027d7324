#pragma once
// A readable line length beside wide tables. When every table of a document
// fits the visible width, everything wraps at that width. When a table needs
// more, the document becomes as wide as its widest such table (the view then
// scrolls sideways), those tables keep their own column widths, and every
// other line still wraps at the visible (readable) width: blocks of the root
// frame get a right margin of the extra width, boxes (frames) outside tables
// a fixed width.
//
//   DocumentReadableLayout layout;
//   if (const auto applied = layout.apply(document, viewport.width(), 0))
//       edit->setLineWrapMode(applied->wide ? QTextEdit::FixedPixelWidth : QTextEdit::WidgetWidth);
//
// The widths come from properties the Markdown renderer sets; plain and rich
// text without them never leaves the narrow mode. Main thread (it changes the
// formats of a shown document).

#include <QPointer>
#include <QTextDocument>
#include <QTextFormat>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

class QTextFrame;
class QTextTable;

namespace tovrin {

class DocumentReadableLayout {
public:
    // On a table's format: the least width at which no word of a cell breaks,
    // and the width at which every column has its preferred width (points).
    static constexpr int naturalWidthKey = QTextFormat::UserProperty + 0x7101;   // "com.tovrin.table-natural-width"
    static constexpr int preferredWidthKey = QTextFormat::UserProperty + 0x7102; // "com.tovrin.table-preferred-width"
    // On a cell's format: the preferred width of the cell's column.
    static constexpr int columnWidthKey = QTextFormat::UserProperty + 0x7103;    // "com.tovrin.table-column-width"
    // The name of a key above, for logs and the command line; empty for any other.
    static std::string_view keyName(int key);

    struct Scan {
        struct Table {
            QTextTable* table = nullptr;
            double naturalWidth = 0;
            double preferredWidth = 0;  // never below naturalWidth
        };
        struct Cell {
            int column = 0;
            double width = 0;
        };
        std::vector<Table> tables;               // each once, in document order
        std::map<QTextTable*, std::vector<Cell>> cells;  // per table, the cells that carry a column width
        std::vector<QTextFrame*> boxes;          // frames outside tables, outer before inner
        double widestNaturalWidth() const;       // 0 without tables
    };
    static Scan scan(const QTextDocument& document);

    struct Widths {
        bool wide = false;
        double readableWidth = 0;   // R: where ordinary lines end
        double contentWidth = 0;    // Q: R less the document margin on both sides
        double containerWidth = 0;  // the document's text width: R, or more in wide mode
        friend bool operator==(const Widths&, const Widths&) = default;
    };
    // The pure decision for an available width W, the view's inset i and the
    // document margin p: R = W − 2i (at least 1), Q = R − 2p; wide when a
    // table's natural width exceeds Q, the container then 2p plus the largest
    // preferred width of the tables that do not fit (at least R).
    static Widths decide(const Scan& scan, double availableWidth, double inset, double margin);

    // Scans when needed and applies the mode W calls for. Gives the widths
    // when it changed the document, nothing when W is 0 or less or nothing
    // had to change (the same readable width again, or narrow with nothing
    // applied).
    std::optional<Widths> apply(QTextDocument& document, double availableWidth, double inset);
    // The next apply scans and applies again (call it when the text changed).
    void invalidate();

    const std::optional<Scan>& lastScan() const { return m_scan; }
    std::optional<double> appliedReadableWidth() const { return m_appliedReadableWidth; }

private:
    std::optional<Scan> m_scan;
    QPointer<QTextDocument> m_scanned;
    std::optional<double> m_appliedReadableWidth;
};

}  // namespace tovrin
