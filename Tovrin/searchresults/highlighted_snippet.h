#pragma once
// Text with highlighted runs, and the snippet form in which full-text hits
// and tag matches mark them (each run between U+0001 and U+0002).

#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>
#include <vector>

namespace tovrin {

struct AttributedText {
    struct Run {
        qsizetype start = 0;  // UTF-16 positions in text
        qsizetype length = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };
    QString text;
    std::vector<Run> highlights;  // in the order they were set; may repeat

    // Rich text for a label: highlighted runs in `accent` and semibold.
    QString toHtml(const QColor& accent) const;
    friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

// The snippet without its markers, each marked run highlighted. A start
// without an end highlights to the end; a stray end is dropped.
AttributedText highlightedSnippet(std::string_view snippet);

}  // namespace tovrin
