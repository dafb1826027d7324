/*
 * Picks a generator for a file from its name and runs it on a worker thread to get at most one
 * image within a pixel box. generatedRepresentations fixes the kind and the box when it is called,
 * then hands a producer to a launcher; that producer calls generateThumbnailImage, which branches
 * by kind. Failures along the way become nullopt, so the stream ends without an image. The two
 * launchers are the only state shared between calls.
 */
#include "Tovrin/thumbnails/thumbnail_generators.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/pdfdocument/pdf_document_file.h"
#include "Tovrin/thumbnails/attached_cover_picture.h"
#include "Tovrin/thumbnails/thumbnail_request_key.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tovrin {
namespace {

// Never destroyed: a decode that does not end (a renderer spinning on a
// hostile page) must not keep the process from exiting by a join. Qt PDF
// renders one page at a time in a process anyway, so PDFs have a thread of
// their own: a page that never finishes holds up only other PDFs.
TaskLauncher& thumbnailPool(ThumbnailGeneratorKind kind) {
    static TaskLauncher* const pictures = new TaskLauncher(4);
    static TaskLauncher* const pages = new TaskLauncher(1);
    return kind == ThumbnailGeneratorKind::pdfPage ? *pages : *pictures;
}

// At least 1 even for an empty box. The longer side alone does not bound both dimensions, so
// callers pass the decoded picture through fitted as well.
int longerSide(QSize box) { return std::max(1, std::max(box.width(), box.height())); }

// Folds a null QImage into nullopt, so a failed decode has a single form for callers.
std::optional<QImage> fitted(std::optional<QImage> image, QSize box) {
    if (!image || image->isNull()) return std::nullopt;
    return fittedWithin(std::move(*image), box);
}

std::optional<QImage> videoFrame(const std::filesystem::path& file, QSize box, const std::stop_token& stop) {
    // Scaled once, by the decoder, within the box as shown.
    FfmpegVisualThumbnailDecoder decoder(file, box);
    try {
        return fitted(decoder.frame(kVideoThumbnailSeconds, true, stop).image, box);
    } catch (const std::exception&) {
        return std::nullopt;  // not a video, broken, or stopped
    }
}

std::optional<QImage> audioCover(const std::filesystem::path& file, QSize box) {
    const std::optional<QByteArray> cover = attachedCoverPictureData(file);
    if (!cover) return std::nullopt;
    return fitted(decodeOrientedImageData(*cover, longerSide(box)), box);
}

std::optional<QImage> pdfFirstPage(const std::filesystem::path& file, QSize box) {
    const std::unique_ptr<PdfDocumentFile> pdf = PdfDocumentFile::open(file);
    // The page count is checked first because page 0 is rendered next.
    if (!pdf || pdf->pageCount() < 1) return std::nullopt;  // a locked PDF gives no image
    // This kind does not go through fitted: staying within the box rests on renderPageFitting.
    QImage page = pdf->renderPageFitting(0, box);
    if (page.isNull()) return std::nullopt;
    return page;
}

}  // namespace

const char* thumbnailGeneratorKindName(ThumbnailGeneratorKind kind) {
    switch (kind) {
    case ThumbnailGeneratorKind::picture: return "picture";
    case ThumbnailGeneratorKind::videoFrame: return "videoFrame";
    case ThumbnailGeneratorKind::audioCover: return "audioCover";
    case ThumbnailGeneratorKind::pdfPage: return "pdfPage";
    case ThumbnailGeneratorKind::none: return "none";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new kind is not handled above.
    return "none";
}

ThumbnailGeneratorKind thumbnailGeneratorKind(const std::filesystem::path& file) {
    const std::string& path = file.native();
    switch (classifyMediaKind(path, std::nullopt, false).kind) {
    case MediaKind::image: return ThumbnailGeneratorKind::picture;
    case MediaKind::video: return ThumbnailGeneratorKind::videoFrame;
    case MediaKind::audio: return ThumbnailGeneratorKind::audioCover;
    case MediaKind::document: {
        std::string extension(pathExtension(path));
        // Lowers ASCII letters only, whatever the locale, so "Report.PDF" counts as a PDF.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
        return extension == "pdf" ? ThumbnailGeneratorKind::pdfPage : ThumbnailGeneratorKind::none;
    }
    case MediaKind::folder:
    case MediaKind::other: return ThumbnailGeneratorKind::none;
    }
    return ThumbnailGeneratorKind::none;
}

std::optional<QImage> generateThumbnailImage(ThumbnailGeneratorKind kind, const std::filesystem::path& file,
                                             QSize pixelBox, std::stop_token stop) {
    if (pixelBox.isEmpty() || stop.stop_requested()) return std::nullopt;
    std::optional<QImage> image;
    switch (kind) {
    case ThumbnailGeneratorKind::picture: image = fitted(decodeOrientedImage(file, longerSide(pixelBox)), pixelBox); break;
    case ThumbnailGeneratorKind::videoFrame: image = videoFrame(file, pixelBox, stop); break;
    case ThumbnailGeneratorKind::audioCover: image = audioCover(file, pixelBox); break;
    case ThumbnailGeneratorKind::pdfPage: image = pdfFirstPage(file, pixelBox); break;
    case ThumbnailGeneratorKind::none: break;
    }
    // Only videoFrame receives the token; the other kinds run to their end, and a picture finished
    // after a stop is dropped here.
    if (stop.stop_requested()) return std::nullopt;
    return image;
}

std::unique_ptr<ThumbnailRepresentationStream> generatedRepresentations(const std::filesystem::path& file,
                                                                        QSize pointSize) {
    const ThumbnailGeneratorKind kind = thumbnailGeneratorKind(file);
    const QSize pixelBox = pointSize * kThumbnailScale;
    // The stream keeps a reference to the launcher, which holds because the launchers are never
    // destroyed. The producer captures by value, since it can still be running after the stream is
    // gone.
    return std::make_unique<LaunchedThumbnailStream>(
        thumbnailPool(kind), std::string("thumbnail-") + thumbnailGeneratorKindName(kind),
        [kind, file, pixelBox](const LaunchedThumbnailStream::Yield& yield, std::stop_token stop) {
            if (std::optional<QImage> image = generateThumbnailImage(kind, file, pixelBox, stop))
                yield({std::move(*image), true});
        });
}

QImage fittedWithin(QImage image, QSize box) {
    if (image.isNull() || box.isEmpty()) return image;
    if (image.width() <= box.width() && image.height() <= box.height()) return image;
    // The tighter side decides: 3000 × 4000 in 480 × 360 gives min(0.16, 0.09) = 0.09, so 270 ×
    // 360.
    const double scale = std::min(double(box.width()) / image.width(), double(box.height()) / image.height());
    // The clamp keeps very thin pictures from vanishing: 10000 × 5 in 480 × 360 scales by 0.048,
    // its height rounds to 0 and is raised to 1.
    const QSize size(std::clamp(int(std::lround(image.width() * scale)), 1, box.width()),
                     std::clamp(int(std::lround(image.height() * scale)), 1, box.height()));
    // The aspect is already in size, along with the one pixel minimum, so Qt is told not to work
    // it out again.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace tovrin
