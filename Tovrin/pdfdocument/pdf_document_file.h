#pragma once
// A PDF document opened from a regular file with Qt PDF: its pages, their
// sizes and their pictures. Qt PDF runs no script and fills no form, and the
// document is read through our own descriptor, so nothing but the file itself
// is read.
//
//   PdfOpenError why{};
//   if (auto pdf = PdfDocumentFile::open(path, &why))
//       QImage first = pdf->renderPageFitting(0, {480, 360});   // on white, aspect kept
//
// One object per thread: make, use and destroy it on the same thread (any).
// Rendering cannot be interrupted; callers that must not wait for a
// pathological page race it against a limit.

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <filesystem>
#include <memory>

class QFile;
class QPdfDocument;

namespace tovrin {

enum class PdfOpenError {
    notRegularFile = 1,   // missing, a folder, a FIFO, a device or a socket
    unreadable,           // the descriptor could not be read
    invalidFormat,        // not a PDF, or damaged beyond repair
    passwordProtected,    // needs a password to open
    unsupportedSecurity,  // encrypted with a scheme Qt PDF does not know
};

const char* pdfOpenErrorName(PdfOpenError error);

class PdfDocumentFile {
public:
    // The document, loaded at once without an event loop; nullptr with
    // *error set (when given) when it cannot be opened.
    static std::unique_ptr<PdfDocumentFile> open(const std::filesystem::path& file, PdfOpenError* error = nullptr);
    ~PdfDocumentFile();
    PdfDocumentFile(const PdfDocumentFile&) = delete;
    PdfDocumentFile& operator=(const PdfDocumentFile&) = delete;

    int pageCount() const;
    // In points; empty for a page that does not exist.
    QSizeF pagePointSize(int page) const;
    // The page at exactly pixelSize, drawn over white; a null image for a
    // page that does not exist or an empty size.
    QImage renderPage(int page, QSize pixelSize);
    // The page at the largest size that fits box with its aspect kept (each
    // side at least 1 pixel), over white.
    QImage renderPageFitting(int page, QSize box);

    // For views and models of Qt PDF (bookmarks, search) over the same document.
    QPdfDocument& document() { return *m_document; }

private:
    PdfDocumentFile(int fd, std::unique_ptr<QFile> device, std::unique_ptr<QPdfDocument> document);

    int m_fd;
    std::unique_ptr<QFile> m_device;
    std::unique_ptr<QPdfDocument> m_document;
};

}  // namespace tovrin
