#pragma once
// The one rule that classifies a file by kind. It looks at the name's
// extension: the named sets first, then the shared MIME database's type for
// it (video/* is video, audio/* audio, playlists neither), then documents,
// where the given MIME type counts too. It never opens the file; the
// content is the container sniff's (FileTypeFacts). Thread-safe.
//
//   auto c = classifyMediaKind("notes/Plan.md", std::nullopt, false);
//   // c.kind == MediaKind::document, c.renderer == DocumentRenderer::nativeMarkdown

#include "Tovrin/files/media_kind.h"

#include <optional>
#include <string_view>
#include <unordered_set>

namespace tovrin {

// Which document viewer shows a file. The raw strings are stored in a user
// preference and must never change.
enum class DocumentRenderer {
    nativeText = 1,
    nativeRTF,
    nativeJSON,
    nativeJSONLines,
    nativeMarkdown,
    nativeDelimitedText,
    nativeXML,
    isolatedWeb,
};

const char* documentRendererRaw(DocumentRenderer renderer);
// Exact match of a raw string; nullopt for anything else.
std::optional<DocumentRenderer> documentRendererFromRaw(std::string_view raw);

// extensionLowercase: the caller lower-cases it. mimeType: a MIME type name
// (aliases are resolved), or nullopt when unknown.
std::optional<DocumentRenderer> documentRendererForFile(std::string_view extensionLowercase,
                                                        const std::optional<std::string_view>& mimeType);

struct MediaClassification {
    MediaKind kind = MediaKind::other;
    // Present exactly when kind is document.
    std::optional<DocumentRenderer> renderer;

    friend bool operator==(const MediaClassification&, const MediaClassification&) = default;
};

using MediaExtensionSet = std::unordered_set<std::string_view>;

// The lower-case extensions classifyMediaKind names first: still images,
// videos, audio, and those that name a document by themselves. Built once,
// never changed. Video and audio are more than these sets: ask
// mediaKindOfExtension.
const MediaExtensionSet& mediaKindImageExtensions();
const MediaExtensionSet& mediaKindVideoExtensions();
const MediaExtensionSet& mediaKindAudioExtensions();
const MediaExtensionSet& mediaKindDocumentExtensions();

// The image, video or audio kind classifyMediaKind gives a lower-cased
// extension; nullopt for any other.
std::optional<MediaKind> mediaKindOfExtension(std::string_view extensionLowercase);

// path: a file path or name (only its last component's extension is read).
// isDirectory: as the caller determined it.
MediaClassification classifyMediaKind(std::string_view path, const std::optional<std::string_view>& mimeType,
                                      bool isDirectory);

// The extension of the last path component as written ("" when there is none;
// a leading dot alone does not start one).
std::string_view pathExtension(std::string_view path);

}  // namespace tovrin
