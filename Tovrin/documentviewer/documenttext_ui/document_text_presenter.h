#pragma once
// Puts a document into the text view and remembers what it put there, so
// asking again for the same content does nothing: the same plain text at
// the same size, or the same rich document object. A new size for the same
// plain text only changes the font; a rich document whose text equals the
// shown one keeps the selection. Markdown pictures get their cell (the
// placeholder box until the picture pass delivers) before they are shown.
//
//   DocumentTextPresenter presenter;                                     // one per view
//   if (presenter.presentPlain(text, snapshot, view, 13)) layoutIsStale();
//   presenter.presentRich(rich, snapshot.color(TovrinColorRole::documentBlockFill), view);
//
// Main thread.

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/documentrendering/rich_text_document.h"

#include <QColor>
#include <QString>

#include <memory>
#include <variant>

namespace tovrin {

class DocumentTextView;

class DocumentTextPresenter {
public:
    // In the snapshot's monospaced content font at textSize points and its primary text colour.
    bool presentPlain(const QString& text, const AppKitDesignSnapshot& snapshot, DocumentTextView& view,
                      double textSize);
    // A copy of the document, its pictures drawn by a cell with this placeholder colour.
    bool presentRich(const RichTextDocument& document, const QColor& placeholder, DocumentTextView& view);

private:
    struct Plain {
        QString text;
        double textSize = 0;
    };
    std::variant<std::monostate, std::shared_ptr<const QTextDocument>, Plain> m_applied;
};

}  // namespace tovrin
