#include "Tovrin/documentviewer/document_viewer_values.h"

#include "Tovrin/files/standardized_path.h"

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
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return documentRendererForFile(extension, std::nullopt);
}

QString documentText(const LoadedTextDocument& document) {
    if (const RichTextDocument* rich = document.richTextDocument()) return rich->plainText();
    return document.text();
}

}  // namespace tovrin
