/*
 * Opens a PDF through one file descriptor and renders its pages onto white images. open checks the
 * descriptor and the header before Qt PDF sees the file, then hands descriptor, device and
 * document together to the object. The document reads from the device and the device from the
 * descriptor, so they are released in that order, on failure as well as in the destructor.
 * renderPageFitting works out a pixel size and leaves the drawing to renderPage.
 */
#include "Tovrin/pdfdocument/pdf_document_file.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <string_view>

namespace tovrin {

const char* pdfOpenErrorName(PdfOpenError error) {
    switch (error) {
    case PdfOpenError::notRegularFile: return "notRegularFile";
    case PdfOpenError::unreadable: return "unreadable";
    case PdfOpenError::invalidFormat: return "invalidFormat";
    case PdfOpenError::passwordProtected: return "passwordProtected";
    case PdfOpenError::unsupportedSecurity: return "unsupportedSecurity";
    }
    // Covers values outside the enumeration, such as the 0 of a PdfOpenError initialised with {},
    // since the enumerators start at 1.
    return "invalidFormat";
}

namespace {

// Readers accept the header anywhere in the first kilobyte.
bool hasPdfHeader(int fd) {
    std::array<char, 1024> head{};
    ssize_t n;
    do {
        // pread leaves the descriptor's offset alone, so the QFile opened on it later still starts
        // at the beginning. A read interrupted by a signal is repeated.
        n = ::pread(fd, head.data(), head.size(), 0);
    } while (n < 0 && errno == EINTR);
    // Catches a failed read (-1) as well as a file too short to hold the five-character marker.
    if (n < 5) return false;
    return std::string_view(head.data(), std::size_t(n)).find("%PDF-") != std::string_view::npos;
}

}  // namespace

std::unique_ptr<PdfDocumentFile> PdfDocumentFile::open(const std::filesystem::path& file, PdfOpenError* error) {
    // Callers may pass no error pointer; the reason is then dropped and the null result alone
    // tells of the failure.
    const auto fail = [error](PdfOpenError why) {
        if (error) *error = why;
        return std::unique_ptr<PdfDocumentFile>();
    };
    std::error_code openError;
    // From here on the descriptor is ours: each failing path must close it, until the constructed
    // object takes it over.
    const int fd = openRegularFileForReading(file, openError);
    if (fd < 0) return fail(PdfOpenError::notRegularFile);
    // Qt PDF keeps some memory of every load that fails: what is plainly
    // not a PDF never reaches it.
    if (!hasPdfHeader(fd)) {
        ::close(fd);
        return fail(PdfOpenError::invalidFormat);
    }
    auto device = std::make_unique<QFile>();
    // DontCloseHandle leaves closing to this class, so the descriptor is closed exactly once.
    if (!device->open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        ::close(fd);
        return fail(PdfOpenError::unreadable);
    }
    // A random-access device loads synchronously (the path form would open
    // the file again by name, which could by then be something else).
    auto document = std::make_unique<QPdfDocument>();
    // load keeps using the device after it returns, so the device must outlive the document.
    document->load(device.get());
    if (document->status() != QPdfDocument::Status::Ready) {
        // The error has to be read before the document that holds it is destroyed.
        const QPdfDocument::Error why = document->error();
        document.reset();
        device.reset();
        ::close(fd);
        switch (why) {
        case QPdfDocument::Error::IncorrectPassword: return fail(PdfOpenError::passwordProtected);
        case QPdfDocument::Error::UnsupportedSecurityScheme: return fail(PdfOpenError::unsupportedSecurity);
        case QPdfDocument::Error::FileNotFound: return fail(PdfOpenError::unreadable);
        default: return fail(PdfOpenError::invalidFormat);
        }
    }
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<PdfDocumentFile>(new PdfDocumentFile(fd, std::move(device), std::move(document)));
}

PdfDocumentFile::PdfDocumentFile(int fd, std::unique_ptr<QFile> device, std::unique_ptr<QPdfDocument> document)
    : m_fd(fd), m_device(std::move(device)), m_document(std::move(document)) {}

PdfDocumentFile::~PdfDocumentFile() {
    m_document.reset();  // it reads from the device until closed
    m_device.reset();
    ::close(m_fd);
}

int PdfDocumentFile::pageCount() const { return m_document->pageCount(); }

QSizeF PdfDocumentFile::pagePointSize(int page) const {
    // Qt numbers pages from 0, so pageCount() itself is already out of range.
    if (page < 0 || page >= pageCount()) return {};
    return m_document->pagePointSize(page);
}

QImage PdfDocumentFile::renderPage(int page, QSize pixelSize) {
    if (page < 0 || page >= pageCount() || pixelSize.isEmpty()) return {};
    const QImage drawn = m_document->render(page, pixelSize);
    if (drawn.isNull()) return {};
    // Pages leave what they do not paint transparent; paper is white.
    QImage paper(drawn.size(), QImage::Format_RGB32);
    if (paper.isNull()) return {};
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, drawn);
    painter.end();
    return paper;
}

QImage PdfDocumentFile::renderPageFitting(int page, QSize box) {
    const QSizeF points = pagePointSize(page);
    // Written as negated comparisons so that NaN sides are refused along with zero and the
    // negative sides of a default QSizeF.
    if (box.isEmpty() || !(points.width() > 0) || !(points.height() > 0)) return {};
    // The smaller ratio keeps both sides inside the box: a 612 × 792 page in 480 × 360 scales by
    // 360 / 792 and becomes 278 × 360.
    const double scale = std::min(box.width() / points.width(), box.height() / points.height());
    // The lower bound keeps a very thin page from rounding to 0 pixels, which renderPage would
    // answer with a null image.
    const QSize size(std::clamp(int(std::lround(points.width() * scale)), 1, box.width()),
                     std::clamp(int(std::lround(points.height() * scale)), 1, box.height()));
    return renderPage(page, size);
}

}  // namespace tovrin
