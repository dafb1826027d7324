/*
 * Turns the marked image runs of a rendered QTextDocument into single object characters, and draws
 * decoded pictures in their place. embedImages collects the runs, asks the policy about each,
 * reads the size from the picture's header and stores path, device, size, text and resource name
 * as properties of the new character's format. Layout and drawing rebuild the attachment from
 * those properties, so sizes are known before a picture is decoded. The decoded image reaches
 * drawObject through the document's resources, under the attachment's name; until setPicture has
 * put it there, a placeholder box is drawn.
 */
#include "Tovrin/documentrendering/markdown_images.h"

#include "Tovrin/files/image_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovrin {
namespace {

// These ids must differ from kImageURLProperty (UserProperty + 0x7110): format() clears that one
// and sets these on the same format.
constexpr int kPathProperty = QTextFormat::UserProperty + 0x7111;
constexpr int kDeviceProperty = QTextFormat::UserProperty + 0x7112;
constexpr int kNaturalSizeProperty = QTextFormat::UserProperty + 0x7113;
constexpr int kAltTextProperty = QTextFormat::UserProperty + 0x7114;
constexpr const char* kResourceScheme = "tovrin-markdown-image";

// Positions are those of the document when the runs were collected; an edit before a run makes its
// position stale.
struct ImageRun {
    int position = 0;
    int length = 0;
    QUrl url;
};

// The image runs in document order: neighbouring fragments of one block
// that carry the same URL are one run.
std::vector<ImageRun> imageRuns(const QTextDocument& document) {
    std::vector<ImageRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bool continues = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QVariant value = fragment.charFormat().property(MarkdownImages::kImageURLProperty);
            // A format without the property gives an invalid QVariant, which fails this test too.
            // Ending the run here makes the same URL after plain text a picture of its own.
            if (value.metaType() != QMetaType::fromType<QUrl>()) {
                continues = false;
                continue;
            }
            const QUrl url = value.toUrl();
            // continues is true only after a run was added in this block, so runs.back() exists.
            // Fragments at 10 (length 3) and 13 (length 4) with one URL become the run 10 to 17.
            if (continues && runs.back().url == url && runs.back().position + runs.back().length == fragment.position())
                runs.back().length += fragment.length();
            else
                runs.push_back({fragment.position(), fragment.length(), url});
            continues = true;
        }
    }
    return runs;
}

// The device of the document's folder: "/home/me/notes/read.md" asks about "/home/me/notes". stat
// follows links, so a linked folder counts as the volume it leads to.
std::optional<std::uint64_t> folderDevice(const std::string& documentPath) {
    auto components = MarkdownImagePolicy::pathComponents(documentPath);
    if (!components.empty()) components.pop_back();
    struct stat status {};
    if (::stat(MarkdownImagePolicy::joinedPath(components).c_str(), &status) != 0) return std::nullopt;
    return std::uint64_t(status.st_dev);
}

// The oriented size of the open picture, within the pixel limit.
std::optional<QSize> headerSize(int fd) {
    // The handle stays open when file goes away, because the callers own fd: decodePicture still
    // rewinds it and decodes from it.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return std::nullopt;
    const auto properties = readImageProperties(file);
    const auto size = properties ? orientedPixelSize(*properties) : std::nullopt;
    // The limit is tested before the narrowing to int: with both sides at least 1 and a product of
    // at most 100,000,000, each side fits.
    if (!size || !MarkdownImages::withinPixelLimit(size->width, size->height)) return std::nullopt;
    return QSize(int(size->width), int(size->height));
}

// The width the line of position offers: the table column's fixed width in
// a cell, else the text width less the block's margins and indent.
double availableWidth(QTextDocument* document, int position) {
    const QTextBlock block = document->findBlock(position);
    // No cursor here: placing one lays the line out, which asks this size again.
    if (auto* table = qobject_cast<QTextTable*>(document->frameAt(position))) {
        const QTextTableFormat format = table->format();
        const auto constraints = format.columnWidthConstraints();
        const QTextTableCell cell = table->cellAt(position);
        // A column of fixed width 200 with padding 6 offers 188. A percentage column has no width
        // of its own here and falls through to the text width.
        if (cell.isValid() && cell.column() < constraints.size() &&
            constraints[cell.column()].type() == QTextLength::FixedLength)
            return constraints[cell.column()].rawValue() - 2 * format.cellPadding();
    }
    const double width = document->textWidth();
    if (width <= 0) return 1e9;  // no width set: nothing to fit to
    const QTextBlockFormat format = block.blockFormat();
    // A hanging first line has a negative text indent, which adds room: 600 wide, document margin
    // 4, left margin 20.8 and text indent -15.6 give 586.8.
    return width - 2 * document->documentMargin() - format.leftMargin() - format.rightMargin() - format.textIndent() -
           format.indent() * document->indentWidth();
}

}  // namespace

// The reverse of format(): both must use the same property ids and types. The object type is
// tested first, since absent properties would read as an empty path and device 0.
std::optional<MarkdownImageAttachment> MarkdownImageAttachment::from(const QTextFormat& format) {
    if (!format.isCharFormat() || format.objectType() != kObjectType) return std::nullopt;
    MarkdownImageAttachment attachment;
    attachment.path = format.property(kPathProperty).toByteArray().toStdString();
    attachment.device = format.property(kDeviceProperty).toULongLong();
    attachment.naturalSize = format.property(kNaturalSizeProperty).toSize();
    attachment.altText = format.stringProperty(kAltTextProperty);
    attachment.resourceName = QUrl(format.stringProperty(QTextFormat::ImageName));
    return attachment;
}

// base is merged first so that what follows wins over it. Without clearing the image URL property,
// a second pass of imageRuns would take the attachment for a run again.
QTextImageFormat MarkdownImageAttachment::format(const QTextCharFormat& base) const {
    QTextImageFormat format;
    format.merge(base);
    format.setAnchor(false);
    format.clearProperty(QTextFormat::AnchorHref);
    format.clearProperty(QTextFormat::AnchorName);
    format.clearProperty(MarkdownImages::kImageURLProperty);
    // Replaces the image type a QTextImageFormat starts with, so that the layout asks the handler
    // registered for kObjectType instead of Qt's own image handler.
    format.setObjectType(kObjectType);
    format.setName(resourceName.toString());
    // The path as bytes, so that a name that is not UTF-8 survives.
    format.setProperty(kPathProperty, QByteArray::fromStdString(path));
    format.setProperty(kDeviceProperty, qulonglong(device));
    format.setProperty(kNaturalSizeProperty, naturalSize);
    format.setProperty(kAltTextProperty, altText);
    return format;
}

// Dividing avoids the overflow a product could have, and height > 0 is tested before it divides.
// For height 10,000 the quotient is 10,000: that width passes, 10,001 does not.
bool MarkdownImages::withinPixelLimit(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPixels / height;
}

std::optional<QSize> MarkdownImages::imagePixelSize(const std::string& path, std::uint64_t device) {
    // Through the descriptor check, so a file swapped after the policy's decision is not read.
    const int fd = MarkdownImagePolicy::openAllowedPicture(path, device, kMaxFileBytes);
    if (fd < 0) return std::nullopt;
    const auto size = headerSize(fd);
    ::close(fd);
    return size;
}

int MarkdownImages::embedImages(QTextDocument& document, const std::string& documentPath,
                                const MarkdownImagePolicy::FileSystem& fileSystem) {
    auto runs = imageRuns(document);
    if (runs.empty()) return 0;
    const auto device = folderDevice(documentPath);
    if (!device) return 0;
    // Cut while still in document order, so the first 200 runs stay although the loop below walks
    // backwards.
    if (runs.size() > std::size_t(kMaxImageRuns)) runs.resize(kMaxImageRuns);
    int embedded = 0;
    // From the last run back, so that replacing one never moves those still to come.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto decision = MarkdownImagePolicy::decide(run->url, documentPath, fileSystem);
        if (!decision.isDisplay()) continue;
        const auto size = imagePixelSize(decision.path, *device);
        if (!size) continue;
        QTextCursor cursor(&document);
        cursor.setPosition(run->position);
        cursor.setPosition(run->position + run->length, QTextCursor::KeepAnchor);
        QTextCursor first(&document);
        // QTextCursor::charFormat() describes the character before the cursor, so the run's first
        // character is read from one position further on.
        first.setPosition(run->position + 1);
        // The text is taken before insertText replaces it. The distance to rend() is the run's
        // place in document order: of three runs the last gets 3 and the first 1; skipped runs
        // leave gaps but no duplicates.
        const MarkdownImageAttachment attachment{
            decision.path, *device, *size, cursor.selectedText(),
            QUrl(QStringLiteral("%1:%2").arg(QLatin1String(kResourceScheme)).arg(std::distance(run, runs.rend())))};
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), attachment.format(first.charFormat()));
        ++embedded;
    }
    return embedded;
}

std::optional<QImage> MarkdownImages::decodePicture(const MarkdownImageAttachment& attachment,
                                                    const PictureDecoder& decode) {
    const int fd = MarkdownImagePolicy::openAllowedPicture(attachment.path, attachment.device, kMaxFileBytes);
    if (fd < 0) return std::nullopt;
    std::optional<QImage> picture;
    // Reading the header moved the descriptor's offset, so it is rewound for the decoder. A 6000 ×
    // 4000 picture is asked for at 2400, an 800 × 600 one at 800.
    if (const auto size = headerSize(fd); size && ::lseek(fd, 0, SEEK_SET) == 0)
        picture = decode(fd, std::min(kMaxDecodedSide, std::max(size->width(), size->height())));
    ::close(fd);
    // A null image counts as a failure, since hasPicture and drawObject treat a null resource as
    // no picture.
    if (picture && picture->isNull()) picture.reset();
    return picture;
}

MarkdownImageCell::MarkdownImageCell(const QColor& placeholder, QObject* parent)
    : QObject(parent), m_placeholder(placeholder) {}

// 1000 × 500 in a width of 400 becomes 400 × 200. The width cannot round to 0, because at least 16
// is offered, but the height can: 2000 × 1 in 400 gives 0.2, raised to 1.
QSize MarkdownImageCell::fittedSize(QSize natural, double availableWidth) {
    if (natural.width() <= 0 || natural.height() <= 0) return {1, 1};
    const double scale = std::min(1.0, std::max(availableWidth, kMinOfferedWidth) / natural.width());
    return {int(std::round(natural.width() * scale)), std::max(1, int(std::round(natural.height() * scale)))};
}

void MarkdownImageCell::install(QTextDocument& document, const QColor& placeholder) {
    if (isInstalled(document)) return;
    // The document is the cell's parent and deletes it. The handler belongs to the document's
    // present layout, which is also the one isInstalled asks.
    document.documentLayout()->registerHandler(MarkdownImageAttachment::kObjectType,
                                               new MarkdownImageCell(placeholder, &document));
}

bool MarkdownImageCell::isInstalled(const QTextDocument& document) {
    return dynamic_cast<MarkdownImageCell*>(
               document.documentLayout()->handlerForObject(MarkdownImageAttachment::kObjectType)) != nullptr;
}

bool MarkdownImageCell::hasPicture(const QTextDocument& document, const MarkdownImageAttachment& attachment) {
    return !document.resource(QTextDocument::ImageResource, attachment.resourceName).value<QImage>().isNull();
}

void MarkdownImageCell::setPicture(QTextDocument& document, const MarkdownImageAttachment& attachment,
                                   const QImage& picture, int position) {
    // The resource goes in before the redraw is asked for, so that drawObject finds it. The fitted
    // size does not change, as it comes from naturalSize.
    document.addResource(QTextDocument::ImageResource, attachment.resourceName, picture);
    document.markContentsDirty(position, 1);
}

// Called during layout, so it works from the format alone and reads no file.
QSizeF MarkdownImageCell::intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) {
    const auto attachment = MarkdownImageAttachment::from(format);
    if (!attachment) return {1, 1};
    return fittedSize(attachment->naturalSize, availableWidth(document, positionInDocument));
}

void MarkdownImageCell::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                                   const QTextFormat& format) {
    const auto attachment = MarkdownImageAttachment::from(format);
    const QImage picture = attachment ? document->resource(QTextDocument::ImageResource, attachment->resourceName)
                                            .value<QImage>()
                                      : QImage();
    // The painter is shared with the rest of the document's drawing, so the hints set here are
    // undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (!picture.isNull()) {
        painter->drawImage(rect, picture);
    } else {
        QPainterPath box;
        box.addRoundedRect(rect, kCornerRadius, kCornerRadius);
        painter->fillPath(box, m_placeholder);
    }
    painter->restore();
}

}  // namespace tovrin
