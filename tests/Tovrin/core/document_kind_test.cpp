/*
 * Pins how a path, an optional content type and a directory flag become a media kind and, for
 * documents, a renderer. Tables of literal cases go through classifyMediaKind, while other tests
 * call the lookups that take a bare extension, and one table is run through both routes to hold
 * them to the same answers. The paths are plain strings that no test creates on disk.
 * classifyMediaKind accepts extensions in either case, but documentRendererForFile expects a key
 * already in lower case.
 */
#include "Tovrin/core/core.h"
#include "Tovrin/files/document_kind.h"

#include <gtest/gtest.h>

#include <cctype>

#include <optional>
#include <string>

namespace tovrin {
namespace {

// One row holds the three inputs of classifyMediaKind followed by the two results expected of it.
// An empty renderer is an expectation too: in these rows it goes with each kind other than
// document.
struct ClassifyCase {
    const char* path;
    std::optional<const char*> mimeType;
    bool isDirectory;
    MediaKind kind;
    std::optional<DocumentRenderer> renderer;
};

TEST(DocumentKind, ClassifiesByExtensionThenContentType) {
    using R = DocumentRenderer;
    // Several rows differ in one input to show which one decides. server.log is a document with
    // text/plain but other without a content type, page.htm stays a web document although
    // image/png is claimed, and scan.tif is other even with image/tiff, so an image content type
    // does not make an image.
    const ClassifyCase cases[] = {
        {"Photo.JPG", std::nullopt, false, MediaKind::image, std::nullopt},
        {"/a/b/shot.heif", std::nullopt, false, MediaKind::image, std::nullopt},
        {"scan.tif", "image/tiff", false, MediaKind::other, std::nullopt},
        {"anim.gif", "image/gif", false, MediaKind::other, std::nullopt},
        {"clip.MOV", std::nullopt, false, MediaKind::video, std::nullopt},
        {"clip.m4v", "text/plain", false, MediaKind::video, std::nullopt},  // content type never decides media
        {"sound.aif", "audio/x-aiff", false, MediaKind::audio, std::nullopt},  // audio/* in the MIME database
        {"sound.aiff", std::nullopt, false, MediaKind::audio, std::nullopt},
        {"notes.md", std::nullopt, false, MediaKind::document, R::nativeMarkdown},
        {"events.ndjson", std::nullopt, false, MediaKind::document, R::nativeJSONLines},
        {"table.tsv", std::nullopt, false, MediaKind::document, R::nativeDelimitedText},
        {"page.htm", "image/png", false, MediaKind::document, R::isolatedWeb},
        {"paper.pdf", std::nullopt, false, MediaKind::document, R::isolatedWeb},
        {"letter.RTF", std::nullopt, false, MediaKind::document, R::nativeRTF},
        {"feed.xml", std::nullopt, false, MediaKind::document, R::nativeXML},
        {"server.log", "text/plain", false, MediaKind::document, R::nativeText},
        {"server.log", std::nullopt, false, MediaKind::other, std::nullopt},
        {"README", "text/html", false, MediaKind::document, R::isolatedWeb},
        {"README", "application/xhtml+xml", false, MediaKind::document, R::nativeText},  // XML inherits text
        {"scan", "application/pdf", false, MediaKind::document, R::isolatedWeb},
        {"memo", "text/rtf", false, MediaKind::document, R::nativeRTF},  // an alias of application/rtf
        {"Info.plist", "application/xml", false, MediaKind::document, R::nativeText},
        {"main.cpp", "text/x-c++src", false, MediaKind::document, R::nativeText},
        {"data.bin", "application/octet-stream", false, MediaKind::other, std::nullopt},
        {"weird", "not/a-type", false, MediaKind::other, std::nullopt},
        {"Holiday.mov", std::nullopt, true, MediaKind::folder, std::nullopt},
        {"Holiday.mov", "inode/directory", false, MediaKind::folder, std::nullopt},
        {"Bundle.app", std::nullopt, false, MediaKind::other, std::nullopt},
        {".md", std::nullopt, false, MediaKind::other, std::nullopt},  // a hidden file, no extension
        {"archive.tar.txt", std::nullopt, false, MediaKind::document, R::nativeText},
        {"dir.jpg/file", std::nullopt, false, MediaKind::other, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the failing row, with "-" for a missing content type, because the expectations
        // below print only results and not the path that led to them.
        SCOPED_TRACE(std::string(c.path) + " " + (c.mimeType ? *c.mimeType : "-"));
        // The content type is dereferenced only when present, since reading an empty optional is
        // undefined. Spelling out the optional in one branch gives the conditional a common type
        // with std::nullopt.
        const auto mime = c.mimeType ? std::optional<std::string_view>(*c.mimeType) : std::nullopt;
        const MediaClassification result = classifyMediaKind(c.path, mime, c.isDirectory);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.renderer, c.renderer);
    }
}

TEST(DocumentKind, VideoAndAudioBeyondTheNamedSetsFollowTheMimeDatabase) {
    // Only the last extension counts, so archive.webm.zip is judged by zip, and webm without a dot
    // has no extension at all. Both come out as other.
    const std::pair<const char*, MediaKind> cases[] = {
        {"clip.webm", MediaKind::video},     {"Film.MKV", MediaKind::video},     {"clip.ogv", MediaKind::video},
        {"broadcast.mts", MediaKind::video}, {"old.avi", MediaKind::video},      {"tone.ogg", MediaKind::audio},
        {"tone.oga", MediaKind::audio},      {"voice.opus", MediaKind::audio},   {"tone.flac", MediaKind::audio},
        {"sound.mka", MediaKind::audio},     {"sound.aifc", MediaKind::audio},
        // Playlists name other files, whether the database calls them text or audio.
        {"list.m3u", MediaKind::other},      {"list.m3u8", MediaKind::other},    {"radio.pls", MediaKind::other},
        {"show.asx", MediaKind::other},      {"player.pla", MediaKind::other},
        // The database's first choice for ".ts" is a text catalogue, not a transport stream.
        {"app.ts", MediaKind::other},
        {"archive.webm.zip", MediaKind::other}, {"clip.weba", MediaKind::other}, {"webm", MediaKind::other},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(classifyMediaKind(path, std::nullopt, false).kind, kind) << path;
        // Asked twice: the kept answer is the same.
        EXPECT_EQ(classifyMediaKind(path, std::nullopt, false).kind, kind) << path;
        // pathExtension keeps the case it finds, so Film.MKV yields MKV and has to become mkv
        // before the direct lookup. An empty answer from that lookup is read as other, which makes
        // the two routes comparable.
        std::string extension(pathExtension(path));
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // and char may be signed.
        for (auto& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(mediaKindOfExtension(extension).value_or(MediaKind::other), kind) << path;
    }
    // The named sets keep their kinds; documents are none of these.
    EXPECT_EQ(mediaKindOfExtension("mp4"), MediaKind::video);
    EXPECT_EQ(mediaKindOfExtension("heif"), MediaKind::image);
    EXPECT_EQ(mediaKindOfExtension("json"), std::nullopt);
    EXPECT_EQ(mediaKindOfExtension(""), std::nullopt);
    // A folder named like a video is still a folder.
    EXPECT_EQ(classifyMediaKind("Trip.webm", std::nullopt, true).kind, MediaKind::folder);
}

TEST(DocumentKind, ForFileTakesTheTableBeforeTheContentType) {
    // A known extension wins over a contradicting content type: json with text/html stays JSON.
    // mdown with text/markdown ends as plain text, not as the Markdown renderer that notes.md
    // gets, and yaml without a content type gets no renderer.
    EXPECT_EQ(documentRendererForFile("json", "text/html"), DocumentRenderer::nativeJSON);
    EXPECT_EQ(documentRendererForFile("mdown", "text/markdown"), DocumentRenderer::nativeText);
    EXPECT_EQ(documentRendererForFile("yaml", std::nullopt), std::nullopt);
    // The caller lower-cases; an upper-case key is not in the table.
    EXPECT_EQ(documentRendererForFile("PDF", std::nullopt), std::nullopt);
}

TEST(DocumentKind, RawStringsRoundTripExactly) {
    const std::pair<DocumentRenderer, const char*> all[] = {
        {DocumentRenderer::nativeText, "nativeText"},
        {DocumentRenderer::nativeRTF, "nativeRTF"},
        {DocumentRenderer::nativeJSON, "nativeJSON"},
        {DocumentRenderer::nativeJSONLines, "nativeJSONLines"},
        {DocumentRenderer::nativeMarkdown, "nativeMarkdown"},
        {DocumentRenderer::nativeDelimitedText, "nativeDelimitedText"},
        {DocumentRenderer::nativeXML, "nativeXML"},
        {DocumentRenderer::isolatedWeb, "isolatedWeb"},
    };
    // Both directions run from the same pair, so changing a string on one side alone fails here.
    for (const auto& [renderer, raw] : all) {
        EXPECT_STREQ(documentRendererRaw(renderer), raw);
        EXPECT_EQ(documentRendererFromRaw(raw), renderer);
    }
    // Matching is exact. A capital first letter or an empty string gives no renderer instead of
    // falling back to a default.
    EXPECT_EQ(documentRendererFromRaw("NativeText"), std::nullopt);
    EXPECT_EQ(documentRendererFromRaw(""), std::nullopt);
}

TEST(DocumentKind, PathExtension) {
    // A leading dot marks a hidden name and a final dot has nothing after it, so both give an
    // empty extension. A trailing slash is ignored, as x.md/ still gives md.
    const std::pair<const char*, const char*> cases[] = {
        {"a.b.c", "c"}, {"noext", ""}, {".hidden", ""}, {"trail.", ""}, {"dir/x.MP4", "MP4"}, {"x.md/", "md"},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(pathExtension(path), extension) << path;
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

TEST(DocumentKind, VisualExtensionSetsAreTheOnesClassificationReads) {
    // Equality fails on an extra member as well as on a missing one, so a change to either set has
    // to be made here too. tif is absent, in agreement with scan.tif being other above.
    const MediaExtensionSet expectedImages{"jpg", "jpeg", "png", "heic", "heif", "tiff"};
    const MediaExtensionSet expectedVideos{"mp4", "mov", "m4v"};
    EXPECT_EQ(mediaKindImageExtensions(), expectedImages);
    EXPECT_EQ(mediaKindVideoExtensions(), expectedVideos);
    // One definition: every member classifies as its kind, upper case included.
    for (auto extension : mediaKindImageExtensions()) {
        std::string upper(extension);
        for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(classifyMediaKind("a." + std::string(extension), std::nullopt, false).kind, MediaKind::image);
        EXPECT_EQ(classifyMediaKind("a." + upper, std::nullopt, false).kind, MediaKind::image);
    }
    for (auto extension : mediaKindVideoExtensions())
        EXPECT_EQ(classifyMediaKind("a." + std::string(extension), std::nullopt, false).kind, MediaKind::video);
    // Equal addresses show that the accessor returns a reference to one lasting set and not to a
    // new one on each call.
    EXPECT_EQ(&mediaKindImageExtensions(), &mediaKindImageExtensions());
}

}  // namespace
}  // namespace tovrin
