#pragma once
// Paints a query's syntax presentation onto a line edit as text formats of
// its layout, sent as an input-method event with no preedit: the text, the
// cursor, the selection and the undo history stay as they are, editing or not.
//
//   paintQuerySyntax(*field, presentation, AppKitDesignSnapshot::capture(tovrinDesign(field)));

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/searchresults/model/query_syntax_presentation.h"

#include <QTextCharFormat>

class QLineEdit;

namespace tovrin {

// The text format of one style: the emphasised font, the muted colour or the
// underline in the error colour.
QTextCharFormat querySyntaxFormat(QuerySyntaxStyle style, const AppKitDesignSnapshot& snapshot);

// Every earlier format is replaced, so painting the same twice gives the same.
void paintQuerySyntax(QLineEdit& field, const QuerySyntaxPresentation& presentation, const AppKitDesignSnapshot& snapshot);

}  // namespace tovrin
