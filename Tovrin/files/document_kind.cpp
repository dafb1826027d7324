/*
 * Sorts files into media kinds and picks the renderer for documents, from the path's extension, an
 * optional MIME type and a directory flag; no file is opened. classifyMediaKind drives the rest:
 * folders first, then the fixed extension sets, then the MIME database for other audio and video
 * extensions, and last the document renderer. The document table is consulted before that database
 * lookup, so its extensions stay documents. Lookups expect lower-case extensions, and only
 * classifyMediaKind lowers them. The tables are fixed after construction, while the cache of
 * database answers grows under a mutex.
 */
#include "Tovrin/files/document_kind.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tovrin {
namespace {

constexpr std::array<std::pair<DocumentRenderer, const char*>, 8> kRendererNames{{
    {DocumentRenderer::nativeText, "nativeText"},
    {DocumentRenderer::nativeRTF, "nativeRTF"},
    {DocumentRenderer::nativeJSON, "nativeJSON"},
    {DocumentRenderer::nativeJSONLines, "nativeJSONLines"},
    {DocumentRenderer::nativeMarkdown, "nativeMarkdown"},
    {DocumentRenderer::nativeDelimitedText, "nativeDelimitedText"},
    {DocumentRenderer::nativeXML, "nativeXML"},
    {DocumentRenderer::isolatedWeb, "isolatedWeb"},
}};

// Built once on first use (function-local statics are thread-safe), read-only after.
const MediaExtensionSet& audioExtensions() {
    static const MediaExtensionSet set{"mp3", "m4a", "aac", "wav", "aiff"};
    return set;
}
const std::unordered_map<std::string_view, DocumentRenderer>& documentExtensions() {
    // The keys are views of string literals, which live as long as the program; a key built at run
    // time could dangle.
    static const std::unordered_map<std::string_view, DocumentRenderer> table{
        {"pdf", DocumentRenderer::isolatedWeb},
        {"html", DocumentRenderer::isolatedWeb},
        {"htm", DocumentRenderer::isolatedWeb},
        {"rtf", DocumentRenderer::nativeRTF},
        {"json", DocumentRenderer::nativeJSON},
        {"jsonl", DocumentRenderer::nativeJSONLines},
        {"ndjson", DocumentRenderer::nativeJSONLines},
        {"md", DocumentRenderer::nativeMarkdown},
        {"markdown", DocumentRenderer::nativeMarkdown},
        {"csv", DocumentRenderer::nativeDelimitedText},
        {"tsv", DocumentRenderer::nativeDelimitedText},
        {"xml", DocumentRenderer::nativeXML},
        {"txt", DocumentRenderer::nativeText},
    };
    return table;
}

const QMimeDatabase& mimeDatabase() {
    static const QMimeDatabase database;  // QMimeDatabase is thread-safe
    return database;
}

// "Conforms": the same type, or one that inherits it (aliases resolved by the
// MIME database). An unknown name conforms only to itself.
bool conformsTo(std::string_view mimeType, const char* parent) {
    if (mimeType == parent) return true;
    const QMimeType type = mimeDatabase().mimeTypeForName(QString::fromUtf8(mimeType.data(), qsizetype(mimeType.size())));
    if (!type.isValid()) return false;
    return type.inherits(QString::fromLatin1(parent));
}

// Playlists the MIME database files under audio without making them text:
// lists of other files, never media themselves.
constexpr std::array<const char*, 3> kPlaylistTypes{"audio/x-scpls", "audio/x-ms-asx", "audio/x-iriver-pla"};

std::optional<MediaKind> lookUpTimeBasedKind(std::string_view extension) {
    // Asks about an invented name such as "x.mkv" by extension alone, so no file needs to exist.
    const QMimeType type = mimeDatabase().mimeTypeForFile(
        QStringLiteral("x.") + QString::fromUtf8(extension.data(), qsizetype(extension.size())),
        QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    const QString name = type.name();
    // Text playlists such as M3U carry an audio name, so this test must come before the prefix
    // tests below.
    if (type.inherits(QStringLiteral("text/plain"))) return std::nullopt;
    for (const char* playlist : kPlaylistTypes)
        if (name == QLatin1String(playlist)) return std::nullopt;
    if (name.startsWith(QLatin1String("video/"))) return MediaKind::video;
    if (name.startsWith(QLatin1String("audio/"))) return MediaKind::audio;
    return std::nullopt;
}

// Listings ask once per file: the answers are kept per extension. Real
// extensions are few; past the bound further ones are looked up each time.
std::optional<MediaKind> timeBasedKindOfExtension(std::string_view extension) {
    constexpr std::size_t kKeptExtensions = 4096;
    static std::mutex mutex;
    static std::unordered_map<std::string, std::optional<MediaKind>> kept;
    {
        std::lock_guard lock(mutex);
        // A stored nullopt is an answer too: an extension known not to be audio or video is not
        // looked up again.
        if (const auto found = kept.find(std::string(extension)); found != kept.end()) return found->second;
    }
    // The lookup runs without the lock so that it does not hold up other threads. Two threads may
    // both look up the same new extension; emplace then keeps the first entry, and both computed
    // the same answer.
    const std::optional<MediaKind> kind = lookUpTimeBasedKind(extension);
    std::lock_guard lock(mutex);
    if (kept.size() < kKeptExtensions) kept.emplace(std::string(extension), kind);
    return kind;
}

bool isAsciiLowercase(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

const MediaExtensionSet& mediaKindImageExtensions() {
    // This set alone decides what counts as an image: "gif" is not in it and, with no MIME type
    // given, ends as MediaKind::other.
    static const MediaExtensionSet set{"jpg", "jpeg", "png", "heic", "heif", "tiff"};
    return set;
}

const MediaExtensionSet& mediaKindVideoExtensions() {
    static const MediaExtensionSet set{"mp4", "mov", "m4v"};
    return set;
}

const MediaExtensionSet& mediaKindAudioExtensions() { return audioExtensions(); }

const MediaExtensionSet& mediaKindDocumentExtensions() {
    // Derived from the renderer table, so an extension added there appears here as well.
    static const MediaExtensionSet set = [] {
        MediaExtensionSet keys;
        for (const auto& [extension, renderer] : documentExtensions()) keys.insert(extension);
        return keys;
    }();
    return set;
}

const char* documentRendererRaw(DocumentRenderer renderer) {
    for (const auto& [r, raw] : kRendererNames)
        if (r == renderer) return raw;
    return "nativeText";
}

std::optional<DocumentRenderer> documentRendererFromRaw(std::string_view raw) {
    for (const auto& [r, name] : kRendererNames)
        if (raw == name) return r;
    return std::nullopt;
}

// The extension outranks the MIME type: "txt" with text/html still gives nativeText. The JSON,
// Markdown, delimited text and XML renderers can be reached by extension only, since the MIME
// tests yield just isolatedWeb, nativeRTF or nativeText.
std::optional<DocumentRenderer> documentRendererForFile(std::string_view extensionLowercase,
                                                        const std::optional<std::string_view>& mimeType) {
    const auto& table = documentExtensions();
    if (auto it = table.find(extensionLowercase); it != table.end()) return it->second;
    if (!mimeType) return std::nullopt;
    // HTML and RTF also inherit text/plain, so they are tested first.
    if (conformsTo(*mimeType, "application/pdf") || conformsTo(*mimeType, "text/html"))
        return DocumentRenderer::isolatedWeb;
    if (conformsTo(*mimeType, "application/rtf")) return DocumentRenderer::nativeRTF;
    if (conformsTo(*mimeType, "text/plain")) return DocumentRenderer::nativeText;
    return std::nullopt;
}

// Returns a view into path, so the caller's text must outlive it. "/a/b.tar.gz/" gives "gz";
// ".profile" and "name." give an empty result.
std::string_view pathExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return path.substr(dot + 1);
}

MediaClassification classifyMediaKind(std::string_view path, const std::optional<std::string_view>& mimeType,
                                      bool isDirectory) {
    // A directory named "trip.mp4" is a folder, so this comes before the extension is looked at.
    if (isDirectory) return {MediaKind::folder, std::nullopt};
    if (mimeType && conformsTo(*mimeType, "inode/directory")) return {MediaKind::folder, std::nullopt};

    const std::string_view written = pathExtension(path);
    // Declared at this level because extension may point into it until the last lookup; the copy
    // is made only when the written extension has capitals.
    std::string lowered;
    std::string_view extension = written;
    if (!isAsciiLowercase(written)) {
        lowered.assign(written);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        extension = lowered;
    }

    // Document extensions give nullopt here and so reach the renderer lookup below.
    if (auto kind = mediaKindOfExtension(extension)) return {*kind, std::nullopt};
    if (auto renderer = documentRendererForFile(extension, mimeType)) return {MediaKind::document, renderer};
    return {MediaKind::other, std::nullopt};
}

// The fixed sets answer first. "mkv" is in none of them nor in the document table, so the MIME
// database decides and gives video; "pdf" stops at the document table. Upper-case input would miss
// the sets.
std::optional<MediaKind> mediaKindOfExtension(std::string_view extensionLowercase) {
    if (extensionLowercase.empty()) return std::nullopt;
    if (mediaKindImageExtensions().contains(extensionLowercase)) return MediaKind::image;
    if (mediaKindVideoExtensions().contains(extensionLowercase)) return MediaKind::video;
    if (audioExtensions().contains(extensionLowercase)) return MediaKind::audio;
    // The document table's extensions name documents whatever else the database says.
    if (documentExtensions().contains(extensionLowercase)) return std::nullopt;
    return timeBasedKindOfExtension(extensionLowercase);
}

}  // namespace tovrin
