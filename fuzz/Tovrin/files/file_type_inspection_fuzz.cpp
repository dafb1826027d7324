// The type of any file in a folder from its first bytes: the container
// sniffers, the inspection of images, documents and other files (media files
// through the demuxer, now and then), the labels shown for the facts, and the
// codec and four-character code names.
// Input: a byte choosing the kind, a byte choosing the name, four bytes of a
// code, then the file's content.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/qt_fuzz_application.h"

#include "Tovrin/files/detected_container_format.h"
#include "Tovrin/files/file_type_facts.h"

#include <fstream>

using namespace tovrin;

TOVRIN_FUZZ_QT_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    static const MediaKind kKinds[] = {MediaKind::image,    MediaKind::document, MediaKind::other, MediaKind::image,
                                       MediaKind::document, MediaKind::other,    MediaKind::folder, MediaKind::video,
                                       MediaKind::image,    MediaKind::document, MediaKind::other, MediaKind::audio};
    static const char* const kNames[] = {"file",       "clip.mp4", "clip.MOV", "song.m4a", "paper.pdf", "photo.jpg",
                                         "photo.HEIC", "take.wav", "take.aac", "notes.txt", "x.tar.gz", ".hidden",
                                         "clip.webm",  "tone.opus"};
    static const char* const kSystemTypes[] = {"public.mpeg-4", "com.apple.quicktime-movie", "public.mp3", "bogus"};
    const unsigned kindChoice = input.choice(12);
    const unsigned nameChoice = input.choice(14);
    const std::uint32_t code = input.u32();
    const MediaKind kind = kKinds[kindChoice];

    const std::filesystem::path path = fuzz::temporaryFolder() / kNames[nameChoice];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string_view content = input.rest();
        out.write(content.data(), std::streamsize(content.size()));
    }

    (void)DetectedContainerFormat::sniffDocument(path);
    (void)DetectedContainerFormat::sniffTimeBased(path, kSystemTypes[code % 4], code & 4, code & 8);
    (void)DetectedContainerFormat::sniffTimeBased(path, std::nullopt, code & 16, code & 32);
    const FileTypeFacts facts = FileTypeFacts::inspect(path, kind, std::nullopt);
    TOVRIN_FUZZ_CHECK(facts.revision.has_value());
    TOVRIN_FUZZ_CHECK(!facts.shortFormatLabel().empty() && !facts.formatDescription().empty());

    const std::string fourCC = FileTypeFacts::fourCharacterCodeText(code);
    TOVRIN_FUZZ_CHECK(!FileTypeFacts::containsNonPrintableCharacter(fourCC));
    TOVRIN_FUZZ_CHECK(!FileTypeFacts::videoCodecName(code).empty() && !FileTypeFacts::audioCodecName(code).empty());
    const std::string brand(reinterpret_cast<const char*>(&code), 4);
    if (const auto format = DetectedContainerFormat::forBrand(brand)) TOVRIN_FUZZ_CHECK(!format->displayName.empty());
    (void)DetectedContainerFormat::forTypeIdentifier(fourCC);
    return 0;
}
