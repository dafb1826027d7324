/*
 * Decides whether a path counts as a PDF and, if it does, opens it once and sorts the outcome into
 * ready, locked or damaged. The type test runs first, so a file of another kind is never handed to
 * the PDF opener.
 */
#include "Tovrin/externalopen/document_failure_description.h"

#include "Tovrin/documentrendering/document_outline_builder.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"

#include <QFile>
#include <QString>
#include <QMimeDatabase>

namespace tovrin {

namespace {

bool isPDFFile(const std::filesystem::path& url) {
    // The name alone can settle it: "Report.PDF" returns here without its contents being looked
    // at, even if it is empty.
    if (QString::fromUtf8(pathExtension(url.native())).compare(u"pdf", Qt::CaseInsensitive) == 0) return true;
    static const QMimeDatabase database;
    return database.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(url.native())))
        .inherits(QStringLiteral("application/pdf"));
}

}  // namespace

DocumentFailureDescription::PDFOpening DocumentFailureDescription::pdfOpeningState(const std::filesystem::path& url) {
    if (!isPDFFile(url)) return {};
    PdfOpenError error{};
    const auto pdf = PdfDocumentFile::open(url, &error);
    if (!pdf) {
        const bool locked = error == PdfOpenError::passwordProtected || error == PdfOpenError::unsupportedSecurity;
        return {locked ? PDFOpeningState::locked : PDFOpeningState::damaged, std::nullopt};
    }
    return {PDFOpeningState::ready, DocumentOutlineBuilder::fromPDF(*pdf)};
}

}  // namespace tovrin
