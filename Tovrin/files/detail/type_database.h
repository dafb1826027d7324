#pragma once
// Our type database: a table of the public type identifiers the catalogue
// names, and shared-mime-info (through QMimeDatabase) for every other type,
// whose identifier is its MIME name. Read-only after first use; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::detail {

inline constexpr const char* kTypeItem = "public.item";
inline constexpr const char* kTypeData = "public.data";
inline constexpr const char* kTypeFolder = "public.folder";
inline constexpr const char* kTypePng = "public.png";
inline constexpr const char* kTypeJpeg = "public.jpeg";
inline constexpr const char* kTypeHeic = "public.heic";
inline constexpr const char* kTypeHeif = "public.heif";
inline constexpr const char* kTypeTiff = "public.tiff";
inline constexpr const char* kTypeGif = "com.compuserve.gif";
inline constexpr const char* kTypeWebP = "org.webmproject.webp";
inline constexpr const char* kTypeBmp = "com.microsoft.bmp";
inline constexpr const char* kTypePdf = "com.adobe.pdf";
inline constexpr const char* kTypeMpeg4Movie = "public.mpeg-4";
inline constexpr const char* kTypeQuickTimeMovie = "com.apple.quicktime-movie";
inline constexpr const char* kTypeAppleProtectedMpeg4Video = "com.apple.protected-mpeg-4-video";
inline constexpr const char* kTypeMpeg4Audio = "public.mpeg-4-audio";
inline constexpr const char* kTypeMp3 = "public.mp3";
inline constexpr const char* kTypeWav = "com.microsoft.waveform-audio";
inline constexpr const char* kTypeAiff = "public.aiff-audio";
inline constexpr const char* kTypeRawImage = "public.camera-raw-image";

struct TypeRef {
    std::string identifier;
    std::string mimeName;  // canonical MIME name; empty for public.item
};

// The type of an identifier (table identifiers case-insensitively, else a
// MIME name); nullopt when neither knows it.
std::optional<TypeRef> typeForIdentifier(std::string_view identifier);
// The registered type of a filename extension that conforms to data.
std::optional<TypeRef> typeForExtension(std::string_view extension);
// The type the extension of a path names, or public.folder for a directory;
// nullopt when the path cannot be read. Reads no content.
std::optional<TypeRef> contentTypeForPath(const std::filesystem::path& path);
// The type of an image decoder's format name ("png", "jpeg", "heif", ...).
std::optional<TypeRef> typeForImageFormat(std::string_view format);
// The video or audio type the MIME database's magic finds in a file's first
// bytes (Matroska and WebM, Ogg, FLAC, ...); nullopt for any other type.
std::optional<TypeRef> timeBasedTypeForContent(std::string_view header);

std::optional<std::string> localizedDescription(const TypeRef& type);
std::optional<std::string> preferredFilenameExtension(const TypeRef& type);
std::vector<std::string> filenameExtensionTags(const TypeRef& type);
bool conformsToRawImage(const TypeRef& type);

}  // namespace tovrin::detail
