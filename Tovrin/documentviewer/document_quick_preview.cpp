/*
 * Gathers what a quick preview shows of a file in two stages. describe works from the name and the
 * file's status alone; read starts from that result and, for text-like documents, adds either the
 * first lines or a note saying why the load failed. Web documents, pictures and other kinds stop
 * after the first stage.
 */
#include "Tovrin/documentviewer/document_quick_preview.h"

#include "Tovrin/documentviewer/document_viewer_values.h"
#include "Tovrin/externalopen/document_failure_description.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/shown_file_name.h"

#include <QFile>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace tovrin {

DocumentQuickPreviewContent DocumentQuickPreviewContent::describe(const std::filesystem::path& url) {
    DocumentQuickPreviewContent content;
    content.url = url;
    content.name = shownFileNameText(url);
    static const QMimeDatabase database;
    // By name only: the file's bytes are read by the loader alone.
    const QMimeType type = database.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(url.native())),
                                                    QMimeDatabase::MatchExtension);
    content.typeDescription = type.comment();
    content.iconName = type.iconName();
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file shows its target's size. Folders,
    // devices and missing files keep byteCount and sizeText empty.
    if (::stat(url.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        content.byteCount = status.st_size;
        content.sizeText = QString::fromStdString(formatByteCount(status.st_size));
    }
    const auto kind = classifyMediaKind(url.native(), std::nullopt, false);
    content.hasPicture = kind.kind == MediaKind::image || kind.kind == MediaKind::video ||
                         type.inherits(QStringLiteral("application/pdf"));
    return content;
}

DocumentQuickPreviewContent DocumentQuickPreviewContent::read(const std::filesystem::path& url) {
    DocumentQuickPreviewContent content = describe(url);
    const auto kind = classifyMediaKind(url.native(), std::nullopt, false);
    const bool textLike = kind.kind == MediaKind::document && kind.renderer &&
                          *kind.renderer != DocumentRenderer::isolatedWeb;
    if (!textLike) return content;
    // Plain text: the source as written, never formatted or rendered.
    const TextDocumentLoad load = LoadedTextDocument::read(url, DocumentRenderer::nativeText);
    if (!load) {
        content.note = QString::fromStdString(DocumentFailureDescription::message(load.failure(), url));
        return content;
    }
    const QString text = documentText(load.document());
    qsizetype start = 0;
    // "a\nb" gives "a" and "b". "a\n" gives "a" and an empty line, because start may equal the
    // size once; empty text likewise gives one empty line.
    while (start <= text.size() && content.lines.size() < kLineLimit) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        QString line = text.mid(start, end - start);
        // Strips the carriage return of a CRLF ending before the length is measured, so it doesn't
        // count towards the limit.
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.size() > kLineLengthLimit) line = line.left(kLineLengthLimit) + QStringLiteral("…");
        content.lines.push_back(line);
        // Without this, a last line that has no newline would move start past the end only after
        // one needless step.
        if (end >= text.size()) break;
        start = end + 1;
    }
    return content;
}

}  // namespace tovrin
