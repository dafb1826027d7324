// Any bytes as a file named ".pdf": the PDF check opens it through Qt PDF
// and says ready, locked or damaged, never notPDF (the name says PDF); a
// ready file's outline holds at most 2,000 entries, each aimed at a page the
// document has.
// Input: the file's bytes.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/qt_fuzz_application.h"

#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/externalopen/document_failure_description.h"

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tovrin;

TOVRIN_FUZZ_QT_APPLICATION()

// Qt PDF 6.4 keeps pdfium's state of failed loads and of looked-up bookmark
// pages (tests/support/qtpdf_bookmarks_lsan.supp); not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Pdf.so\n"; }

namespace {

// One file per process, rewritten for each input.
const std::string& scratchFile() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/tovrin-pdf-opening-" + std::to_string(::getpid()) +
               ".pdf";
    }();
    return path;
}

struct RemoveAtExit {
    ~RemoveAtExit() { ::unlink(scratchFile().c_str()); }
} removeAtExit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string_view bytes = input.rest();
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    using State = DocumentFailureDescription::PDFOpeningState;
    const auto opening = DocumentFailureDescription::pdfOpeningState(scratchFile());
    TOVRIN_FUZZ_CHECK(opening.state != State::notPDF);
    TOVRIN_FUZZ_CHECK(opening.outline.has_value() == (opening.state == State::ready));
    if (!opening.outline) return 0;
    const int pages = opening.outline->pageCount.value_or(0);
    TOVRIN_FUZZ_CHECK(pages >= 0);
    TOVRIN_FUZZ_CHECK(opening.outline->entries.size() <= std::size_t(DocumentOutlineBuilder::kMaxPdfEntries));
    for (const auto& entry : opening.outline->entries) {
        const auto* page = std::get_if<DocumentOutline::Page>(&entry.target);
        TOVRIN_FUZZ_CHECK(page && page->index >= 0 && page->index < pages);
    }
    return 0;
}
