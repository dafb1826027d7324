/*
 * Turns a marked snippet into plain text with highlight runs, and such text into HTML. Run
 * positions count only the characters kept, not the markers.
 */
#include "Tovrin/searchresults/highlighted_snippet.h"

#include <algorithm>

namespace tovrin {

AttributedText highlightedSnippet(std::string_view snippet) {
    AttributedText out;
    const QString source = QString::fromUtf8(snippet.data(), qsizetype(snippet.size()));
    out.text.reserve(source.size());
    std::optional<qsizetype> open;
    for (QChar c : source) {
        if (c == QChar(0x01)) {
            // A second start inside an open run is ignored, so the run begins at the first.
            if (!open) open = out.text.size();
        } else if (c == QChar(0x02)) {
            // "a", start, "bc", end, "d" gives "abcd" with the run {1, 2}; an empty pair adds
            // none.
            if (open && out.text.size() > *open) out.highlights.push_back({*open, out.text.size() - *open});
            open.reset();
        } else {
            out.text.append(c);
        }
    }
    if (open && out.text.size() > *open) out.highlights.push_back({*open, out.text.size() - *open});
    return out;
}

QString AttributedText::toHtml(const QColor& accent) const {
    // One flag per UTF-16 unit merges overlapping or repeated runs, so the spans never nest.
    std::vector<bool> marked(std::size_t(text.size()), false);
    for (const Run& run : highlights)
        for (qsizetype i = std::max<qsizetype>(0, run.start); i < std::min(text.size(), run.start + run.length); ++i)
            marked[std::size_t(i)] = true;
    QString html;
    const QString open = QStringLiteral("<span style=\"color:%1; font-weight:600\">").arg(accent.name());
    bool inside = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (marked[std::size_t(i)] != inside) {
            html += inside ? QStringLiteral("</span>") : open;
            inside = !inside;
        }
        // Escaping one unit at a time keeps i aligned with the flags.
        html += QString(text[i]).toHtmlEscaped();
    }
    if (inside) html += QStringLiteral("</span>");
    return html;
}

}  // namespace tovrin
