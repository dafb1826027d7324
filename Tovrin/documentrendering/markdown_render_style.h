#pragma once
// The fonts, colours and base size of one Markdown render. Every size the
// renderer uses is a multiple of baseFontSize (B); the three fonts are
// already at B. The widgets layer builds it from the design snapshot
// (markdownRenderStyleFromSnapshot) and hands it down as a plain value.
//
//   MarkdownRenderStyle style;
//   style.baseFontSize = 13;
//   style.body = QFont("DejaVu Sans");
//   style.body.setPointSizeF(13);
//
// A value: any thread (QFont and QColor are implicitly shared and copied per thread).

#include <QColor>
#include <QFont>

namespace tovrin {

struct MarkdownRenderStyle {
    double baseFontSize = 13;  // B, points
    QFont body;                // body text, list markers, table body rows, table of contents
    QFont emphasized;          // headings and the table header row
    QFont monospaced;          // code blocks, front matter, inline code
    QColor primaryText;        // ordinary text
    QColor secondaryText;      // text inside quotes, list markers, front matter
    QColor separator;          // quote bars, rules, table borders
    QColor blockFill;          // code and front matter boxes, table header cells
    // Link runs: the text view underlines them in this colour, as a desktop
    // text view draws its links (a QTextDocument built by hand has no link look).
    QColor linkText;

    friend bool operator==(const MarkdownRenderStyle&, const MarkdownRenderStyle&) = default;
};

}  // namespace tovrin
