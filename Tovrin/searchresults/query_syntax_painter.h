#pragma once
// Paints a query's syntax presentation onto a line edit as text formats of
// its layout, sent as an input-method event with no preedit: the text, the
// cursor, the selection and the undo history stay as they are, editing or not.
//
//   paintQuerySyntax(*field, presentation, AppKitDesignSnapshot::capture(tovrinDesign(field)));

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/searchresults/model/query_syntax_presentation.h"

class QLineEdit;

namespace tovrin {

// Every earlier format is replaced, so painting the same twice gives the same.
void paintQuerySyntax(QLineEdit& field, const QuerySyntaxPresentation& presentation, const AppKitDesignSnapshot& snapshot);

}  // namespace tovrin
