/*
 * Turns a selection into the plain values the viewer works with: the key of a content load, the
 * renderer, a loaded document's text and a short file summary. No state is kept between calls, and
 * they can come in any order. Paths are standardized before they are compared, so two spellings of
 * one file give equal load keys. In the summary, a failed status query gives no result, while a
 * failed size query only drops the size.
 */
#include "Tovrin/documentviewer/document_viewer_values.h"

#include "Tovrin/files/standardized_path.h"

#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>
#include <cctype>

namespace tovrin {

std::filesystem::path standardizedFileURL(const std::filesystem::path& url) {
    return std::filesystem::path(standardizedPath(url.native()));
}

DocumentLoadKey DocumentLoadKey::forSelection(const std::optional<FileItem>& item,
                                              const std::optional<ViewerRetrievalState>& retrieval) {
    DocumentLoadKey key;
    if (item) key.url = standardizedFileURL(item->url);
    const std::optional<std::filesystem::path> retrieved =
        retrieval ? std::optional(standardizedFileURL(retrieval->url)) : std::nullopt;
    // Both sides are optionals: a record for /a/./b matches an item at /a/b, while a file without
    // a record compares a path with nullopt and gives false.
    key.isRetrieving = retrieved == key.url;
    return key;
}

const char* rawValue(TextState::Kind kind) {
    switch (kind) {
    case TextState::Kind::idle: return "idle";
    case TextState::Kind::loading: return "loading";
    case TextState::Kind::loaded: return "loaded";
    case TextState::Kind::failed: return "failed";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind lacks its case.
    return "idle";
}

const char* rawValue(FileLaunchKind kind) {
    switch (kind) {
    case FileLaunchKind::ordinary: return "ordinary";
    case FileLaunchKind::runsWhenOpened: return "runsWhenOpened";
    case FileLaunchKind::link: return "link";
    }
    return "ordinary";
}

std::optional<DocumentRenderer> effectiveDocumentRenderer(const std::optional<FileItem>& item) {
    if (!item) return std::nullopt;
    if (item->documentRenderer) return item->documentRenderer;
    std::string extension(pathExtension(item->url.native()));
    // tolower is undefined for negative values, so each byte goes in as unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return documentRendererForFile(extension, std::nullopt);
}

QString documentText(const LoadedTextDocument& document) {
    if (const RichTextDocument* rich = document.richTextDocument()) return rich->plainText();
    return document.text();
}

std::optional<std::string> documentFileSummary(const std::filesystem::path& url) {
    std::error_code error;
    const auto status = std::filesystem::status(url, error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    std::vector<std::string> parts;
    const QString description =
        QMimeDatabase().mimeTypeForFile(QFileInfo(QString::fromStdString(url.string()))).comment();
    if (!description.isEmpty()) parts.push_back(description.toStdString());
    // Pipes, devices and folders are not asked for a size.
    if (std::filesystem::is_regular_file(status)) {
        const auto size = std::filesystem::file_size(url, error);
        // Decimal units, as the desktop's file managers show sizes.
        if (!error) parts.push_back(QLocale().formattedDataSize(qint64(size), 1, QLocale::DataSizeSIFormat).toStdString());
    }
    if (parts.empty()) return std::nullopt;
    return parts.size() == 1 ? parts.front() : parts.front() + " · " + parts.back();
}

}  // namespace tovrin
