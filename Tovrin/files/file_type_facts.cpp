/*
 * Builds the starting facts of a file from its name and turns finished facts into labels, codec
 * names and a hash. inferred() makes the record that the inspection methods later fill with
 * container, codecs and track flags. Both label methods trust a detected container first and fall
 * back to the extension, with the long description trying the system type in between. Codec names
 * come from two fixed tables, and a code found in neither is shown as its own text or as hex.
 */
#include "Tovrin/files/file_type_facts.h"

#include "Tovrin/files/detail/ascii_case.h"
#include "Tovrin/files/detail/hash_combine.h"
#include "Tovrin/files/detail/type_database.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace tovrin {
namespace {

// Packs the first character into the highest byte, so "avc1" becomes 0x61766331. The array
// parameter takes exactly four characters plus the terminator, so a literal of another length does
// not compile.
constexpr std::uint32_t fourCC(const char (&text)[5]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

struct CodecRow {
    std::uint32_t code;
    const char* name;
};

// Several codes may share one name. Keep the array size equal to the number of rows: a surplus
// element would hold code 0 and a null name, and looking up 0 would build a string from that null.
constexpr std::array<CodecRow, 16> kVideoCodecs{{
    {fourCC("av01"), "AV1"},
    {fourCC("avc1"), "H.264"},
    {fourCC("dmb1"), "Motion JPEG"},
    {fourCC("jpeg"), "Motion JPEG"},
    {fourCC("hvc1"), "HEVC"},
    {fourCC("muxa"), "HEVC"},
    {fourCC("mp4v"), "MPEG-4"},
    {fourCC("vp09"), "VP9"},
    {fourCC("ap4h"), "Apple ProRes"},
    {fourCC("ap4x"), "Apple ProRes"},
    {fourCC("apch"), "Apple ProRes"},
    {fourCC("apcn"), "Apple ProRes"},
    {fourCC("apco"), "Apple ProRes"},
    {fourCC("apcs"), "Apple ProRes"},
    {fourCC("aprh"), "Apple ProRes"},
    {fourCC("aprn"), "Apple ProRes"},
}};

// Padding is part of the code: "aac " is 0x61616320, with the space as its last byte.
constexpr std::array<CodecRow, 12> kAudioCodecs{{
    {fourCC("ac-3"), "AC-3"},
    {fourCC("ec-3"), "E-AC-3"},
    {fourCC("alac"), "ALAC"},
    {fourCC("flac"), "FLAC"},
    {fourCC("lpcm"), "PCM"},
    {fourCC("opus"), "Opus"},
    {fourCC("aac "), "AAC"},
    {fourCC("aace"), "AAC"},
    {fourCC("aach"), "AAC"},
    {fourCC("aacl"), "AAC"},
    {fourCC("aacp"), "AAC"},
    {fourCC(".mp3"), "MP3"},
}};

}  // namespace

FileTypeFacts FileTypeFacts::inferred(const std::filesystem::path& path, MediaKind kind,
                                      std::optional<FileRevision> revision,
                                      const std::optional<std::string>& systemTypeIdentifier) {
    FileTypeFacts facts;
    facts.broadKind = kind;
    const std::string ext = path.filename().extension().string();
    // A name ending in a bare dot gives the extension ".", of size 1, and stays without a declared
    // extension, which keeps that field never empty. "clip.MOV" gives ".MOV" and is stored as
    // "mov". A name such as ".mov" has no extension by the rules of std::filesystem.
    if (ext.size() > 1) {
        facts.declaredExtension = detail::asciiLower(ext.substr(1));
        if (auto type = detail::typeForExtension(*facts.declaredExtension)) facts.extensionTypeIdentifier = type->identifier;
    }
    facts.systemTypeIdentifier = systemTypeIdentifier;
    facts.revision = std::move(revision);
    facts.freshness = systemTypeIdentifier ? FileTypeFreshness::metadataRead : FileTypeFreshness::inferred;
    return facts;
}

bool FileTypeFacts::isAudioOnly() const {
    // Comparing whole optionals makes an absent flag fail the test, so a file whose tracks were
    // not examined is not called audio only.
    if (hasVideoTrack != std::optional<bool>(false) || hasAudioTrack != std::optional<bool>(true)) return false;
    // These names are enough by themselves, even when no container was detected.
    if (declaredExtension == "mp4" || declaredExtension == "mov" || declaredExtension == "m4v") return true;
    if (!detectedContainer) return false;
    const std::string& container = detectedContainer->typeIdentifier;
    // WebM, Matroska and the other movie containers the MIME database names video.
    return container == detail::kTypeMpeg4Movie || container == detail::kTypeQuickTimeMovie ||
           container.starts_with("video/");
}

namespace {

// A container that lists no expected extensions never counts as a mismatch, nor does a file
// without an extension. The test is an exact match against the lower-case declared extension.
bool extensionUnexpected(const FileTypeFacts& facts) {
    return facts.detectedContainer && facts.declaredExtension && !facts.detectedContainer->expectedExtensions.empty() &&
           !facts.detectedContainer->expectedExtensions.contains(*facts.declaredExtension);
}

}  // namespace

std::string FileTypeFacts::shortFormatLabel() const {
    if (detectedContainer) {
        const std::string& name = detectedContainer->displayName;
        // The mismatch is tested before the sound-only case, so a file that is both shows just its
        // odd extension.
        if (extensionUnexpected(*this)) return name + " (." + *declaredExtension + ")";
        if (isAudioOnly()) return name + " (Audio only)";
        return name;
    }
    if (!declaredExtension) return "Unknown format";
    return "." + detail::asciiUpper(*declaredExtension);
}

std::string FileTypeFacts::formatDescription() const {
    if (detectedContainer) {
        const std::string& name = detectedContainer->displayName;
        if (extensionUnexpected(*this)) return name + " (file named ." + *declaredExtension + ")";
        if (isAudioOnly()) return name + " (Audio only)";
        return name;
    }
    if (systemTypeIdentifier) {
        const auto type = detail::typeForIdentifier(*systemTypeIdentifier);
        // The generic data and item types tell the reader nothing about the format, so they fall
        // through to the extension, as does a type without a description.
        if (type && type->identifier != detail::kTypeData && type->identifier != detail::kTypeItem) {
            const auto description = detail::localizedDescription(*type);
            if (description && !description->empty())
                return declaredExtension ? *description + " (." + *declaredExtension + ")" : *description;
        }
    }
    if (!declaredExtension) return "No file extension";
    return detail::asciiUpper(*declaredExtension) + " (by file extension)";
}

std::string FileTypeFacts::videoCodecName(std::uint32_t mediaSubtype) {
    for (const auto& row : kVideoCodecs)
        if (row.code == mediaSubtype) return row.name;
    return fourCharacterCodeText(mediaSubtype);
}

std::string FileTypeFacts::audioCodecName(std::uint32_t mediaSubtype) {
    for (const auto& row : kAudioCodecs)
        if (row.code == mediaSubtype) return row.name;
    return fourCharacterCodeText(mediaSubtype);
}

// Unpacks the highest byte first, the reverse of fourCC(), so 0x61616320 reads "aac " and is
// trimmed to "aac". Trimming comes before the printable test, so a tab at either end does no harm
// but one in the middle forces hex. Four spaces leave nothing to show and give "0x20202020".
std::string FileTypeFacts::fourCharacterCodeText(std::uint32_t code) {
    const std::array<unsigned char, 4> bytes{static_cast<unsigned char>(code >> 24),
                                             static_cast<unsigned char>(code >> 16),
                                             static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b < 0x80; });
    if (ascii) {
        std::string text(bytes.begin(), bytes.end());
        const auto first = text.find_first_not_of(" \t");
        if (first != std::string::npos) {
            text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
            if (!containsNonPrintableCharacter(text)) return text;
        }
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return hex;
}

bool FileTypeFacts::containsNonPrintableCharacter(std::string_view text) {
    // Any byte outside printable ASCII starts or continues a scalar outside 0x20...0x7E.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b > 0x7E;
    });
}

// Every field that operator== compares goes in. Each list is followed by its length, which marks
// where it ends: one video codec "AAC" and no audio mixes name, 1, 0, while the same name as audio
// mixes 0, name, 1.
std::size_t hashValue(const FileTypeFacts& facts) {
    std::size_t seed = std::hash<std::string_view>{}(mediaKindName(facts.broadKind));
    detail::hashCombineOptional(seed, facts.declaredExtension);
    detail::hashCombineOptional(seed, facts.extensionTypeIdentifier);
    detail::hashCombineOptional(seed, facts.systemTypeIdentifier);
    detail::hashCombineOptional(seed, facts.detectedContainer);
    for (const auto& name : facts.videoCodecs) detail::mixHash(seed, std::hash<std::string>{}(name));
    detail::mixHash(seed, facts.videoCodecs.size());
    for (const auto& name : facts.audioCodecs) detail::mixHash(seed, std::hash<std::string>{}(name));
    detail::mixHash(seed, facts.audioCodecs.size());
    detail::hashCombineOptional(seed, facts.hasVideoTrack);
    detail::hashCombineOptional(seed, facts.hasAudioTrack);
    detail::hashCombineOptional(seed, facts.revision);
    detail::mixHash(seed, static_cast<std::size_t>(rawValue(facts.freshness)));
    return seed;
}

}  // namespace tovrin
