// tovrin-dev document failure / pdf-state: the user's text for a document
// that failed to show, and what opening a file as a PDF finds.

#include "command_registry.h"

#include "Tovrin/documentviewer/pdf_check_race.h"
#include "Tovrin/externalopen/document_failure_description.h"

#include <limits>
#include <system_error>

namespace tovrin::dev {

TOVRIN_DEV_COMMAND("document failure",
                   "The message a document viewer shows when reading --path P failed with --errno N", {},
                   [](Arguments& a) {
    const std::int64_t number = a.requiredInt("errno");
    const std::string path = a.required("path");
    // A number no errno can be reads as an unknown failure.
    const std::error_code error =
        number >= 0 && number <= std::numeric_limits<int>::max()
            ? std::error_code(static_cast<int>(number), std::generic_category())
            : std::error_code(-1, std::iostream_category());
    printJson({{"errno", number}, {"path", path}, {"message", DocumentFailureDescription::message(error, path)}});
    return 0;
});

TOVRIN_DEV_COMMAND("document pdf-state",
                   "Open FILE as a PDF: notPDF, ready (with the outline entry count and page count), locked or "
                   "damaged", {}, [](Arguments& a) {
    const std::string file = a.positional(1, "document pdf-state FILE")[0];
    const DocumentFailureDescription::PDFOpening opening = DocumentFailureDescription::pdfOpeningState(file);
    Json out = {{"file", file}, {"state", rawValue(opening.state)}};
    if (opening.outline) {
        out["outlineEntries"] = opening.outline->entries.size();
        out["pageCount"] = opening.outline->pageCount ? Json(*opening.outline->pageCount) : Json(nullptr);
    }
    printJson(out);
    return 0;
});

}  // namespace tovrin::dev
