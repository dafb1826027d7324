/*
 * Names a media or document container from its content and describes it with a display name and
 * expected extensions. The sniffers read a short header, test fixed signatures in order and return
 * at the first match, then fall back to broader sources. Each successful route ends in
 * forTypeIdentifier, which looks in the catalogue first and asks the type database only when no
 * row matches. Nothing is cached, so each sniff reads the file again.
 */
#include "Tovrin/files/detected_container_format.h"

#include "Tovrin/files/detail/regular_file.h"
#include "Tovrin/files/detail/ascii_case.h"
#include "Tovrin/files/detail/type_database.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tovrin {
namespace {

// Unused slots in both arrays are nullptr, so loops over them test each entry first.
struct CatalogueRow {
    std::array<const char*, 2> identifiers;
    const char* displayName;
    std::array<const char*, 3> extensions;
};

const std::array<CatalogueRow, 17> kCatalogue{{
    {{detail::kTypePng}, "PNG", {"png"}},
    {{detail::kTypeJpeg}, "JPEG", {"jpg", "jpeg"}},
    {{detail::kTypeHeic}, "HEIC", {"heic", "heif"}},
    {{detail::kTypeHeif, "public.heif-standard"}, "HEIF", {"heif", "heic"}},
    {{detail::kTypeTiff}, "TIFF", {"tif", "tiff"}},
    {{detail::kTypeGif}, "GIF", {"gif"}},
    {{detail::kTypeWebP}, "WebP", {"webp"}},
    {{detail::kTypeBmp}, "BMP", {"bmp"}},
    {{detail::kTypePdf}, "PDF", {"pdf"}},
    {{detail::kTypeMpeg4Movie}, "MP4", {"mp4", "m4v", "m4a"}},
    {{detail::kTypeQuickTimeMovie}, "QuickTime Movie", {"mov", "qt"}},
    {{detail::kTypeAppleProtectedMpeg4Video, "com.apple.m4v-video"}, "M4V", {"m4v", "mp4"}},
    {{detail::kTypeMpeg4Audio}, "M4A", {"m4a", "mp4"}},
    {{detail::kTypeMp3}, "MP3", {"mp3"}},
    {{detail::kTypeWav}, "WAV", {"wav"}},
    {{detail::kTypeAiff}, "AIFF", {"aif", "aiff"}},
    {{"public.aac-audio"}, "AAC", {"aac", "m4a"}},
}};

struct BrandRow {
    std::array<const char*, 6> brands;
    const char* identifier;
};

// Brands are four characters, compared exactly. "M4V " leads to com.apple.m4v-video, the second
// identifier of the M4V row, so the format keeps that identifier and takes its name and extensions
// from the row.
const std::array<BrandRow, 6> kBrands{{
    {{"qt  "}, detail::kTypeQuickTimeMovie},
    {{"M4A ", "M4B "}, detail::kTypeMpeg4Audio},
    {{"M4V "}, "com.apple.m4v-video"},
    {{"heic", "heix", "hevc", "hevx"}, detail::kTypeHeic},
    {{"mif1", "msf1", "heif", "avif"}, detail::kTypeHeif},
    {{"isom", "iso2", "mp41", "mp42", "avc1", "dash"}, detail::kTypeMpeg4Movie},
}};

std::set<std::string> lowerTags(const detail::TypeRef& type) {
    std::set<std::string> out;
    for (const auto& tag : detail::filenameExtensionTags(type)) out.insert(detail::asciiLower(tag));
    return out;
}

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An ISO base media file starts with a 4-byte box size, then "ftyp" and the major brand at bytes 8
// to 11, hence the 12-byte minimum. With "ftypheic" at byte 4 the brand is "heic" and the result
// HEIC. Compatible brands further on are not consulted.
std::optional<DetectedContainerFormat> brandAt8(std::string_view header) {
    if (header.size() < 12 || header.substr(4, 4) != "ftyp") return std::nullopt;
    const std::string_view brand = header.substr(8, 4);
    return DetectedContainerFormat::forBrand(isAscii(brand) ? brand : std::string_view());
}

// Enough for the Matroska document type (within 64 bytes of the start) and
// the first Ogg page's codec header.
constexpr std::size_t kTimeBasedHeaderBytes = 128;

// Gives the extension without its dot: "Song.AAC" gives "aac", and "song." or ".aac" gives
// nothing.
std::string pathExtension(const std::filesystem::path& path) {
    const std::string ext = path.filename().extension().string();
    return ext.size() > 1 ? detail::asciiLower(ext.substr(1)) : std::string();
}

}  // namespace

DetectedContainerFormat DetectedContainerFormat::forTypeIdentifier(std::string_view typeIdentifier) {
    const std::string key = detail::asciiLower(typeIdentifier);
    for (const auto& row : kCatalogue) {
        for (const char* id : row.identifiers) {
            if (!id || key != id) continue;
            // The caller's spelling is kept: "PUBLIC.PNG" gets the name PNG but stays upper-case
            // as typeIdentifier.
            DetectedContainerFormat format{std::string(typeIdentifier), row.displayName, {}};
            for (const char* ext : row.extensions)
                if (ext) format.expectedExtensions.insert(ext);
            return format;
        }
    }
    // Outside the catalogue the identifier doubles as the name until the database offers something
    // better.
    DetectedContainerFormat format{std::string(typeIdentifier), std::string(typeIdentifier), {}};
    const auto type = detail::typeForIdentifier(typeIdentifier);
    if (!type) return format;
    format.expectedExtensions = lowerTags(*type);
    if (detail::conformsToRawImage(*type)) {
        format.displayName = detail::localizedDescription(*type).value_or("RAW Image");
        return format;
    }
    // Preference runs from the description to the upper-cased preferred extension; failing both,
    // the identifier stays.
    if (auto description = detail::localizedDescription(*type))
        format.displayName = *description;
    else if (auto ext = detail::preferredFilenameExtension(*type))
        format.displayName = detail::asciiUpper(*ext);
    return format;
}

std::optional<DetectedContainerFormat> DetectedContainerFormat::forBrand(std::string_view brand) {
    for (const auto& row : kBrands)
        for (const char* b : row.brands)
            if (b && brand == b) return forTypeIdentifier(row.identifier);
    return std::nullopt;
}

std::optional<DetectedContainerFormat> DetectedContainerFormat::sniffTimeBased(
    const std::filesystem::path& path, const std::optional<std::string>& systemTypeIdentifier, bool sawVideoTrack,
    bool sawAudioTrack) {
    const auto header = detail::readHeaderBytes(path, kTimeBasedHeaderBytes);
    // Four bytes are enough for the indexing of h below; each longer signature checks the size
    // itself.
    if (header && header->size() >= 4) {
        const std::string_view h = std::string_view(*header).substr(0, 16);
        if (auto format = brandAt8(h)) return format;
        if (h.size() >= 12 && h.substr(0, 4) == "RIFF" && h.substr(8, 4) == "WAVE") return forTypeIdentifier(detail::kTypeWav);
        if (h.size() >= 12 && h.substr(0, 4) == "FORM" && (h.substr(8, 4) == "AIFF" || h.substr(8, 4) == "AIFC"))
            return forTypeIdentifier(detail::kTypeAiff);
        // An MPEG audio frame opens with eleven set bits: 0xFF, then a byte of at least 0xE0. So
        // FF FB matches and FF D8, the start of a JPEG, does not.
        const bool mpegAudio =
            h.substr(0, 3) == "ID3" || (static_cast<unsigned char>(h[0]) == 0xFF && static_cast<unsigned char>(h[1]) > 0xDF);
        // These tests do not part AAC from MP3, so the file's extension decides.
        if (mpegAudio && sawAudioTrack && !sawVideoTrack)
            return forTypeIdentifier(pathExtension(path) == "aac" ? "public.aac-audio" : detail::kTypeMp3);
        // Matroska, WebM, Ogg, FLAC and the rest: the MIME database's magic,
        // which reads the Matroska document type and the Ogg stream header.
        // A header the rules above read (an ISO base media brand not listed,
        // MPEG audio beside a picture) keeps to the system type.
        const bool isoBaseMedia = h.size() >= 8 && h.substr(4, 4) == "ftyp";
        if ((sawVideoTrack || sawAudioTrack) && !isoBaseMedia && !mpegAudio)
            if (auto type = detail::timeBasedTypeForContent(*header)) return forTypeIdentifier(type->identifier);
    }
    // This also serves a file whose header could not be read, provided a track was seen.
    if ((sawVideoTrack || sawAudioTrack) && systemTypeIdentifier) return forTypeIdentifier(*systemTypeIdentifier);
    return std::nullopt;
}

std::optional<DetectedContainerFormat> DetectedContainerFormat::sniffDocument(const std::filesystem::path& path) {
    const auto header = detail::readHeaderBytes(path);
    if (header && header->size() >= 5) {
        if (header->compare(0, 5, "%PDF-") == 0) return forTypeIdentifier(detail::kTypePdf);
        if (auto format = brandAt8(*header)) return format;
    }
    // Opens the file a second time, so it runs only after the cheaper header tests fail.
    if (auto identifier = detail::imageSourceTypeIdentifier(path)) return forTypeIdentifier(*identifier);
    return std::nullopt;
}

// std::set iterates in sorted order, so equal formats combine their extensions in the same
// sequence and hash alike.
std::size_t hashValue(const DetectedContainerFormat& format) {
    std::size_t seed = std::hash<std::string>{}(format.typeIdentifier);
    auto combine = [&seed](std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(format.displayName));
    for (const auto& ext : format.expectedExtensions) combine(std::hash<std::string>{}(ext));
    return seed;
}

}  // namespace tovrin
