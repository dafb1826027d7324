#pragma once
// Markdown pictures in a QTextDocument: the image runs the renderer marked
// that the policy allows become attachments (one object character each,
// laid out and drawn by the cell), their sizes are read from the header
// through the picture's own descriptor within the byte and pixel limits, and
// the picture is decoded later from that descriptor.
//
//   MarkdownImages::embedImages(document, "/home/me/notes/read.md");   // on the rendering task
//   MarkdownImageCell::install(shownDocument, placeholderColour);      // the presenter
//   auto picture = MarkdownImages::decodePicture(*attachment, decoder);  // on a worker
//   if (picture) MarkdownImageCell::setPicture(shownDocument, *attachment, *picture, position);
//
// embedImages, imagePixelSize and decodePicture: any thread, on a document
// no other thread uses; the cell: the thread of its document.

#include "Tovrin/documentrendering/markdown_image_policy.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTextFormat>
#include <QAbstractTextDocumentLayout>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QTextDocument;

namespace tovrin {

// The picture an image run became: where it is, how large it is (EXIF
// quarter turns applied) and the run's text, kept on the object character's
// format, whose name is the document resource the decoded picture goes to.
struct MarkdownImageAttachment {
    std::string path;           // the policy's display path
    std::uint64_t device = 0;   // the document's volume, checked again on the descriptor
    QSize naturalSize;
    QString altText;
    QUrl resourceName;          // "tovrin-markdown-image:N", unique in its document

    // The object type of the attachments' formats.
    static constexpr int kObjectType = QTextFormat::UserObject + 0x7110;

    // The attachment a format carries; nothing for any other format.
    static std::optional<MarkdownImageAttachment> from(const QTextFormat& format);
    // base's character attributes with this attachment's properties.
    QTextImageFormat format(const QTextCharFormat& base) const;
};

struct MarkdownImages {
    // "com.tovrin.markdown-image": the character property the renderer puts on
    // an image run's alt text, holding the image's QUrl as the author wrote it;
    // the preview's picture pass turns allowed runs into attachments.
    static constexpr int kImageURLProperty = QTextFormat::UserProperty + 0x7110;
    static constexpr const char* kImageURLKey = "com.tovrin.markdown-image";

    static constexpr int kMaxImageRuns = 200;                 // image runs considered per document
    static constexpr std::int64_t kMaxFileBytes = 52'428'800;  // 50 MiB
    static constexpr std::int64_t kMaxPixels = 100'000'000;    // width × height
    static constexpr int kMaxDecodedSide = 2400;

    // Replaces each of the first 200 image runs (in document order) that the
    // policy allows and whose header gives a size within the limits by one
    // attachment character with the run's first character's attributes, less
    // its link and its image property. Every other run stays as it is: a
    // link with its text. Gives the number of attachments made.
    static int embedImages(QTextDocument& document, const std::string& documentPath,
                           const MarkdownImagePolicy::FileSystem& fileSystem = MarkdownImagePolicy::systemFileSystem());

    // Width and height as displayed (EXIF quarter turns applied), from the
    // header only; nothing when the file is not a regular file on device,
    // is over the byte limit, has no readable header, or its pixel count is
    // over the limit.
    static std::optional<QSize> imagePixelSize(const std::string& path, std::uint64_t device);
    // The pixel-count rule alone (inclusive).
    static bool withinPixelLimit(std::int64_t width, std::int64_t height);

    // Decodes an already opened picture upright, at most maxPixelSize on its
    // longer side; the descriptor stays the caller's.
    using PictureDecoder = std::function<std::optional<QImage>(int descriptor, int maxPixelSize)>;
    // The attachment's picture, upright, at most 2,400 pixels on its longer
    // side: the file opened again through the descriptor check (a regular
    // file on the attachment's device within the byte limit, no final link
    // followed, no blocking on a FIFO), its header within the pixel limit,
    // then decoded from that descriptor. Nothing otherwise.
    static std::optional<QImage> decodePicture(const MarkdownImageAttachment& attachment, const PictureDecoder& decode);
};

// Lays out and draws the attachments of one document: at the fitted size of
// the text column, the decoded picture when the document holds it as its
// resource, else a rounded box in the placeholder colour.
class MarkdownImageCell : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr double kMinOfferedWidth = 16;
    static constexpr double kCornerRadius = 4;

    // Scaled down to the available width, never up, never offered less than
    // 16 points; rounded half away from zero; 1 × 1 for an empty picture.
    static QSize fittedSize(QSize natural, double availableWidth);

    // Gives the document's attachments their cell, once: a document that
    // has one keeps it (and its colour).
    static void install(QTextDocument& document, const QColor& placeholder);
    static bool isInstalled(const QTextDocument& document);
    static bool hasPicture(const QTextDocument& document, const MarkdownImageAttachment& attachment);
    // Adds the picture as the document's resource and redraws the attachment at position.
    static void setPicture(QTextDocument& document, const MarkdownImageAttachment& attachment, const QImage& picture,
                           int position);

    QColor placeholder() const { return m_placeholder; }

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                    const QTextFormat& format) override;

private:
    MarkdownImageCell(const QColor& placeholder, QObject* parent);
    QColor m_placeholder;
};

}  // namespace tovrin
