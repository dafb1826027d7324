#include "Tovrin/searchresults/query_syntax_painter.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>

namespace tovrin {

void paintQuerySyntax(QLineEdit& field, const QuerySyntaxPresentation& presentation, const AppKitDesignSnapshot& snapshot) {
    const QString text = field.text();
    QList<QInputMethodEvent::Attribute> attributes;
    // Positions are relative to the cursor.
    const int cursor = field.cursorPosition();
    for (const QuerySyntaxStyledRange& run : presentation.styledRanges(text.size())) {
        QTextCharFormat format;
        switch (run.style) {
        case QuerySyntaxStyle::emphasized: format.setFont(snapshot.font(TovrinTypographyRole::bodyEmphasized)); break;
        case QuerySyntaxStyle::muted: format.setForeground(snapshot.color(TovrinColorRole::secondaryText)); break;
        case QuerySyntaxStyle::errorUnderline:
            format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            format.setUnderlineColor(snapshot.color(TovrinColorRole::error));
            break;
        }
        attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, int(run.start) - cursor,
                                                       int(run.length), format));
    }
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(&field, &event);
}

}  // namespace tovrin
