#include "Tovrin/searchresults/query_syntax_painter.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>

#include <algorithm>

namespace tovrin {

QTextCharFormat querySyntaxFormat(QuerySyntaxStyle style, const AppKitDesignSnapshot& snapshot) {
    QTextCharFormat format;
    switch (style) {
    case QuerySyntaxStyle::emphasized: format.setFont(snapshot.font(TovrinTypographyRole::bodyEmphasized)); break;
    case QuerySyntaxStyle::muted: format.setForeground(snapshot.color(TovrinColorRole::secondaryText)); break;
    case QuerySyntaxStyle::errorUnderline:
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setUnderlineColor(snapshot.color(TovrinColorRole::error));
        break;
    }
    return format;
}

void paintQuerySyntax(QLineEdit& field, const QuerySyntaxPresentation& presentation, const AppKitDesignSnapshot& snapshot) {
    const std::vector<QuerySyntaxStyledRange> runs = presentation.styledRanges(field.text().size());
    // The line edit's layout loses part of overlapping ranges (an underline
    // over a muted qualifier stops where the qualifier ends), so the runs are
    // cut at every boundary and each piece carries the merge of the runs over
    // it, later ones winning.
    std::vector<std::int64_t> cuts;
    for (const QuerySyntaxStyledRange& run : runs) {
        cuts.push_back(run.start);
        cuts.push_back(run.start + run.length);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QList<QInputMethodEvent::Attribute> attributes;
    const int cursor = field.cursorPosition();  // attribute positions are relative to it
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        QTextCharFormat merged;
        bool covered = false;
        for (const QuerySyntaxStyledRange& run : runs) {
            if (run.start <= cuts[i] && cuts[i + 1] <= run.start + run.length) {
                merged.merge(querySyntaxFormat(run.style, snapshot));
                covered = true;
            }
        }
        if (covered)
            attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, int(cuts[i]) - cursor,
                                                           int(cuts[i + 1] - cuts[i]), merged));
    }
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(&field, &event);
}

}  // namespace tovrin
