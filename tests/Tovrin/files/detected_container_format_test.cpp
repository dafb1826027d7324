/*
 * Checks how DetectedContainerFormat turns a type identifier, a four-character brand or a file's
 * leading bytes into a format with a name and expected extensions. The sniffing tests compare
 * against the same names that the identifier and brand tests pin down. They run on small files,
 * many made by the ftyp, ebml and ogg builders, and vary the system type and the track flags to
 * show which source wins. The last tests cover FIFOs, which must not block, and equality and
 * hashing.
 */
#include "Tovrin/files/files.h"

#include "media_fixtures.h"

#include "tests/support/wait_deadline.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <unordered_set>
#include <unistd.h>

namespace tovrin {
namespace {

using ::testing::IsEmpty;
using Exts = std::set<std::string>;

struct CatalogueCase {
    const char* identifier;
    const char* displayName;
    Exts extensions;
};

TEST(DetectedContainerFormatTest, CatalogueRowsKeepNamesExtensionsAndTheIdentifierAsPassed) {
    const std::vector<CatalogueCase> cases = {
        {"public.png", "PNG", {"png"}},
        {"PUBLIC.PNG", "PNG", {"png"}},
        {"public.jpeg", "JPEG", {"jpg", "jpeg"}},
        {"public.heic", "HEIC", {"heic", "heif"}},
        {"public.heif", "HEIF", {"heif", "heic"}},
        {"public.heif-standard", "HEIF", {"heif", "heic"}},
        {"public.tiff", "TIFF", {"tif", "tiff"}},
        {"com.compuserve.gif", "GIF", {"gif"}},
        {"org.webmproject.webp", "WebP", {"webp"}},
        {"com.microsoft.bmp", "BMP", {"bmp"}},
        {"com.adobe.pdf", "PDF", {"pdf"}},
        {"public.mpeg-4", "MP4", {"mp4", "m4v", "m4a"}},
        {"com.apple.quicktime-movie", "QuickTime Movie", {"mov", "qt"}},
        {"com.apple.protected-mpeg-4-video", "M4V", {"m4v", "mp4"}},
        {"com.apple.m4v-video", "M4V", {"m4v", "mp4"}},
        {"Com.Apple.M4V-Video", "M4V", {"m4v", "mp4"}},
        {"public.mpeg-4-audio", "M4A", {"m4a", "mp4"}},
        {"public.mp3", "MP3", {"mp3"}},
        {"com.microsoft.waveform-audio", "WAV", {"wav"}},
        {"public.aiff-audio", "AIFF", {"aif", "aiff"}},
        {"public.aac-audio", "AAC", {"aac", "m4a"}},
    };
    // The lookup ignores case but hands the spelling back unchanged: PUBLIC.PNG yields the name
    // PNG and the extension png, with PUBLIC.PNG as its typeIdentifier.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto format = DetectedContainerFormat::forTypeIdentifier(c.identifier);
        EXPECT_EQ(format.typeIdentifier, c.identifier);
        EXPECT_EQ(format.displayName, c.displayName);
        EXPECT_EQ(format.expectedExtensions, c.extensions);
    }
}

// An unrecognised identifier gives a format rather than an error: it serves as its own display
// name, and the empty set means that no extension is expected.
TEST(DetectedContainerFormatTest, UnknownIdentifierNamesItselfWithNoExtensions) {
    for (const char* id : {"com.example.unheard-of", "x-nothing/at-all", ""}) {
        const auto format = DetectedContainerFormat::forTypeIdentifier(id);
        EXPECT_EQ(format.displayName, id);
        EXPECT_THAT(format.expectedExtensions, IsEmpty());
    }
}

TEST(DetectedContainerFormatTest, OtherKnownTypesUseTheirDescriptionAndLowerCasedTags) {
    const auto text = DetectedContainerFormat::forTypeIdentifier("text/plain");
    EXPECT_EQ(text.typeIdentifier, "text/plain");
    // The exact description is left open; it must only be non-empty and differ from the
    // identifier.
    EXPECT_NE(text.displayName, "text/plain");
    EXPECT_FALSE(text.displayName.empty());
    EXPECT_TRUE(text.expectedExtensions.contains("txt"));

    // A camera raw type conforms to the raw image type and keeps its tags.
    const auto raw = DetectedContainerFormat::forTypeIdentifier("image/x-canon-cr2");
    EXPECT_NE(raw.displayName, "image/x-canon-cr2");
    EXPECT_TRUE(raw.expectedExtensions.contains("cr2"));
    for (const auto& ext : raw.expectedExtensions) EXPECT_EQ(ext, QString::fromStdString(ext).toLower().toStdString());
}

// Case and trailing spaces count: "qt  " is QuickTime, while "qt" and "QT  " give nothing. Several
// brands can share a format, as heix and hevc do for HEIC. 3gp4 has none, which is why the
// sniffing test below can use it to reach the system type.
TEST(DetectedContainerFormatTest, BrandsMatchExactlyWithTheirSpaces) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"qt  ", "QuickTime Movie"}, {"qt", std::nullopt},      {"QT  ", std::nullopt},
        {"M4A ", "M4A"},             {"M4B ", "M4A"},           {"M4A", std::nullopt},
        {"m4a ", std::nullopt},      {"M4V ", "M4V"},           {"heic", "HEIC"},
        {"heix", "HEIC"},            {"hevc", "HEIC"},          {"hevx", "HEIC"},
        {"mif1", "HEIF"},            {"msf1", "HEIF"},          {"heif", "HEIF"},
        {"avif", "HEIF"},            {"isom", "MP4"},           {"iso2", "MP4"},
        {"mp41", "MP4"},             {"mp42", "MP4"},           {"avc1", "MP4"},
        {"dash", "MP4"},             {"3gp4", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& [brand, name] : cases) {
        SCOPED_TRACE(std::string("'") + brand + "'");
        const auto format = DetectedContainerFormat::forBrand(brand);
        ASSERT_EQ(format.has_value(), name.has_value());
        if (name) {
            EXPECT_EQ(format->displayName, *name);
        }
    }
    // Two identifiers share the name M4V, so the name check above can't tell which one the brand
    // chose; this line does.
    EXPECT_EQ(DetectedContainerFormat::forBrand("M4V ")->typeIdentifier, "com.apple.m4v-video");
}

// Builds the start of an MP4-family file: a size field, the box type, the brand and four zero
// bytes, 16 bytes in all for a four-character brand. The lengths are passed because the literals
// hold NULs. The first literal is split after \x18 because f is a hex digit and would join the
// escape.
std::string ftyp(const std::string& brand) { return std::string("\0\0\0\x18" "ftyp", 8) + brand + std::string("\0\0\0\0", 4); }

// An EBML header whose document type is the given one.
std::string ebml(const std::string& docType) {
    // The length byte sets 0x80 to mark a one-byte size, so webm gives 0x84 and matroska 0x88. The
    // document type starts at offset 24, after 23 fixed bytes and that length, and so lies past
    // the first 16 bytes.
    return std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04\x42\xF3\x81\x08\x42\x82",
                       23) +
           char(0x80 | docType.size()) + docType + std::string("\x42\x87\x81\x04\x42\x85\x81\x02", 8);
}

// The first Ogg page with a codec header packet starting with the given bytes.
std::string ogg(const std::string& packet) {
    // The packet starts at offset 28, after 6 given and 22 zero bytes, so telling Opus from Vorbis
    // takes more than the first 16 bytes. The 0x01 bytes behind it are filler.
    return std::string("OggS\0\x02", 6) + std::string(22, '\0') + packet + std::string(16, '\x01');
}

// One sniffing case: the file's bytes and name, the system's type if there is one, which tracks
// exist, and the display name to expect, or none.
struct SniffCase {
    const char* name;
    std::string bytes;
    const char* fileName;
    std::optional<std::string> systemType;
    bool video;
    bool audio;
    std::optional<std::string> expected;
};

// A file starting with ID3 is MP3, or AAC when its name ends in .AAC, but only with audio and no
// video. An MPEG frame sync is eleven set bits: FF FB passes, while FF D0 fails because D0 begins
// with the bits 110.
TEST(DetectedContainerFormatTest, TimeBasedSniffingReadsBrandsChunksAndFrameSyncs) {
    // The WAVE tag fills bytes 8 to 11, so the cut to 11 bytes loses its last letter. Such a file
    // no longer counts as WAV by content, and the system type has to decide.
    const std::string riff = std::string("RIFF\x10\0\0\0WAVEfmt ", 16);
    // Recognised content wins over the name and the system type: isom in a.mov is MP4. When the
    // content settles nothing, the system type is used if there is a track, so 3gp4 gives MP4 with
    // tracks and nothing without. Brands, WAV and AIFF need no tracks, but a WebM document type
    // does.
    const std::vector<SniffCase> cases = {
        {"isom named mov", ftyp("isom"), "a.mov", std::nullopt, true, true, "MP4"},
        {"qt brand", ftyp("qt  "), "a.mp4", std::nullopt, true, false, "QuickTime Movie"},
        {"M4A brand", ftyp("M4A "), "a.m4a", std::nullopt, false, true, "M4A"},
        {"avif brand", ftyp("avif"), "a.bin", std::nullopt, false, false, "HEIF"},
        {"3gp with tracks takes system type", ftyp("3gp4"), "a.3gp", "public.mpeg-4", true, true, "MP4"},
        {"3gp without tracks", ftyp("3gp4"), "a.3gp", "public.mpeg-4", false, false, std::nullopt},
        {"wave without tracks", riff, "a.bin", std::nullopt, false, false, "WAV"},
        {"aiff", std::string("FORM\0\0\0\x10" "AIFFCOMM", 16), "a", std::nullopt, false, true, "AIFF"},
        {"aifc", std::string("FORM\0\0\0\x10" "AIFC", 12), "a", std::nullopt, false, false, "AIFF"},
        {"riff of 11 bytes", riff.substr(0, 11), "a.wav", std::nullopt, false, false, std::nullopt},
        {"riff of 11 bytes with tracks", riff.substr(0, 11), "a.wav", "com.microsoft.waveform-audio", false, true,
         "WAV"},
        {"three bytes", "ID3", "a.mp3", std::nullopt, false, true, std::nullopt},
        {"id3 audio only", "ID3\x03\0\0\0\0", "a.mp3", std::nullopt, false, true, "MP3"},
        {"id3 named AAC", "ID3\x03\0\0\0\0", "a.AAC", std::nullopt, false, true, "AAC"},
        {"id3 with video falls back", "ID3\x03\0\0\0\0", "a.mp4", "com.apple.quicktime-movie", true, true,
         "QuickTime Movie"},
        {"id3 without tracks", "ID3\x03\0\0\0\0", "a.mp3", std::nullopt, false, false, std::nullopt},
        {"frame sync", std::string("\xFF\xFB\x90\x00", 4), "a", std::nullopt, false, true, "MP3"},
        {"no frame sync", std::string("\xFF\xD0\x90\x00", 4), "a", std::nullopt, false, true, std::nullopt},
        {"non-ascii brand", ftyp("\xE9qt "), "a", std::nullopt, false, false, std::nullopt},
        {"empty file with tracks", "", "a.m4a", "public.mpeg-4-audio", false, true, "M4A"},
        // The MIME database's magic past the first 16 bytes: the Matroska document type, the Ogg codec header.
        {"webm named mp4", ebml("webm"), "a.mp4", "public.mpeg-4", true, true, "WebM video"},
        {"matroska", ebml("matroska"), "a.mkv", "video/x-matroska", true, false, "Matroska video"},
        {"webm without tracks", ebml("webm"), "a.webm", "video/webm", false, false, std::nullopt},
        {"ogg opus", ogg("OpusHead"), "a.ogg", "audio/ogg", false, true, "Opus audio"},
        {"ogg vorbis", ogg("\x01vorbis"), "a.opus", "audio/ogg", false, true, "Ogg Vorbis audio"},
        {"flac", std::string("fLaC\0\0\0\x22", 8), "a.bin", std::nullopt, false, true, "FLAC audio"},
        // Nothing the database knows: the system type.
        {"unknown header", "not a container at all", "a.webm", "video/webm", true, false, "WebM video"},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = testing::writeBytes(dir / c.fileName, c.bytes);
        const auto format = DetectedContainerFormat::sniffTimeBased(path, c.systemType, c.video, c.audio);
        ASSERT_EQ(format.has_value(), c.expected.has_value()) << (format ? format->displayName : "");
        if (c.expected) {
            EXPECT_EQ(format->displayName, *c.expected);
        }
        // Several rows reuse a name such as a.mp4, so each file is removed before the next is
        // written.
        std::filesystem::remove(path);
    }
}

TEST(DetectedContainerFormatTest, DocumentSniffingReadsPdfBrandsThenTheImageHeader) {
    testing::TempDir dir;
    struct Case {
        const char* fileName;
        std::string bytes;
        std::optional<std::string> expected;
    };
    // Content decides, not the name: a PDF header in report.txt is a PDF, while the four bytes
    // %PDF alone are not enough even in short.pdf. Plain text and an empty file give no format.
    const std::vector<Case> cases = {
        {"report.txt", "%PDF-1.7\n%\xE2\xE3\n", "PDF"},
        {"short.pdf", "%PDF", std::nullopt},
        {"photo.bin", ftyp("heic"), "HEIC"},
        {"notes.txt", "just some words, nothing more\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const auto format = DetectedContainerFormat::sniffDocument(testing::writeBytes(dir / c.fileName, c.bytes));
        ASSERT_EQ(format.has_value(), c.expected.has_value()) << (format ? format->displayName : "");
        if (c.expected) {
            EXPECT_EQ(format->displayName, *c.expected);
        }
    }
    const auto png = DetectedContainerFormat::sniffDocument(testing::writeImage(dir / "picture.dat", "PNG"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->typeIdentifier, "public.png");
    const auto jpeg = DetectedContainerFormat::sniffDocument(testing::writeImage(dir / "picture2", "JPEG"));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->displayName, "JPEG");
    // A missing path and a folder give an empty result instead of throwing.
    EXPECT_FALSE(DetectedContainerFormat::sniffDocument(dir / "missing.pdf").has_value());
    EXPECT_FALSE(DetectedContainerFormat::sniffDocument(dir.path()).has_value());
}

TEST(DetectedContainerFormatTest, FifosAreNeverReadAndReturnPromptly) {
    testing::TempDir dir;
    const auto fifo = testing::makeFifo(dir / "x.mp4");
    // Opening a FIFO for reading normally waits for a writer, so the calls run on another thread
    // and the test waits for a limited time. Returning early would not end the wait by itself,
    // because a future from std::async blocks in its destructor until its task is done.
    auto result = std::async(std::launch::async, [&] {
        return std::pair(DetectedContainerFormat::sniffDocument(fifo),
                         DetectedContainerFormat::sniffTimeBased(fifo, std::nullopt, false, true));
    });
    if (result.wait_for(test::eventWait()) != std::future_status::ready) {
        // Unblock a reader stuck on the FIFO so the test can end.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails at once when the FIFO has no reader, so there may
        // be nothing to close.
        if (fd >= 0) ::close(fd);
        FAIL() << "sniffing a FIFO blocked";
    }
    const auto [document, timeBased] = result.get();
    EXPECT_FALSE(document.has_value());
    EXPECT_FALSE(timeBased.has_value());
}

TEST(DetectedContainerFormatTest, EqualityAndHashingCoverAllThreeFields) {
    const auto a = DetectedContainerFormat::forTypeIdentifier("public.mpeg-4");
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DetectedContainerFormat>{}(a), std::hash<DetectedContainerFormat>{}(b));
    // One missing extension is enough to make the values differ, though identifier and name are
    // the same.
    b.expectedExtensions.erase("m4a");
    EXPECT_NE(a, b);
    // The identifier keeps its spelling and counts in equality, so the two differ although they
    // name the same type.
    EXPECT_NE(DetectedContainerFormat::forTypeIdentifier("PUBLIC.MPEG-4"), a);
    std::unordered_set<DetectedContainerFormat> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace tovrin
