/*
 * Checks the facts kept about a file's type when they are inferred from a path's name or set by
 * hand: codec names, labels, the audio-only verdict, equality and hashes. Four-character literals
 * are packed into the integers that the codec lookups take, and tracked() fills in a container and
 * track flags as an examination would. Freshness ranks, file revisions and the numbering of a
 * document outline are checked beside them.
 */
#include "Tovrin/files/document_outline.h"
#include "Tovrin/files/files.h"

#include <gmock/gmock.h>

#include <unordered_set>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Packs the first character into the highest byte: code("avc1") is 0x61766331. The reference to
// char[5] admits only four characters plus the terminator. The cast to uint8_t keeps a negative
// char from spreading its sign bits over the higher bytes.
constexpr std::uint32_t code(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

TEST(FileTypeFactsTest, VideoCodecNamesByMediaSubtype) {
    // Codes match exactly, case included: "AVC1" is no known codec and comes back as its own text,
    // as does "hev1". The audio code "aac " is unknown to the video lookup, and the fallback trims
    // its trailing blank.
    const std::vector<std::pair<std::uint32_t, const char*>> cases = {
        {code("av01"), "AV1"},          {code("avc1"), "H.264"},        {code("dmb1"), "Motion JPEG"},
        {code("jpeg"), "Motion JPEG"},  {code("hvc1"), "HEVC"},         {code("muxa"), "HEVC"},
        {code("mp4v"), "MPEG-4"},       {code("vp09"), "VP9"},          {code("ap4h"), "Apple ProRes"},
        {code("ap4x"), "Apple ProRes"}, {code("apch"), "Apple ProRes"}, {code("apcn"), "Apple ProRes"},
        {code("apco"), "Apple ProRes"}, {code("apcs"), "Apple ProRes"}, {code("aprh"), "Apple ProRes"},
        {code("aprn"), "Apple ProRes"}, {code("hev1"), "hev1"},         {code("AVC1"), "AVC1"},
        {code("aac "), "aac"},
    };
    for (const auto& [subtype, name] : cases) EXPECT_EQ(FileTypeFacts::videoCodecName(subtype), name) << name;
}

TEST(FileTypeFactsTest, AudioCodecNamesByMediaSubtype) {
    // Audio has a lookup of its own: "aac " is known here and gives "AAC", while "avc1" falls back
    // to its text.
    const std::vector<std::pair<std::uint32_t, const char*>> cases = {
        {code("ac-3"), "AC-3"}, {code("ec-3"), "E-AC-3"}, {code("alac"), "ALAC"}, {code("flac"), "FLAC"},
        {code("lpcm"), "PCM"},  {code("opus"), "Opus"},   {code("aac "), "AAC"},  {code("aace"), "AAC"},
        {code("aach"), "AAC"},  {code("aacl"), "AAC"},    {code("aacp"), "AAC"},  {code(".mp3"), "MP3"},
        {code("samr"), "samr"}, {code("avc1"), "avc1"},
    };
    for (const auto& [subtype, name] : cases) EXPECT_EQ(FileTypeFacts::audioCodecName(subtype), name) << name;
}

TEST(FileTypeFactsTest, FourCharacterCodeTextTrimsOrFallsBackToHex) {
    // Blanks and tabs are trimmed at the ends only: 0x09616209 is tab, a, b, tab and gives "ab",
    // while the inner blank of "a b " stays. If nothing is left, or a byte outside printable ASCII
    // remains, the whole value is written as eight upper-case hex digits, leading zeros included.
    const std::vector<std::pair<std::uint32_t, const char*>> cases = {
        {code("avc1"), "avc1"},   {code(" ab "), "ab"},     {0x09616209u, "ab"},       {code("    "), "0x20202020"},
        {0u, "0x00000000"},       {0x61620063u, "0x61620063"}, {0x80616263u, "0x80616263"}, {0x7F616263u, "0x7F616263"},
        {0xFFFFFFFFu, "0xFFFFFFFF"}, {code("a b "), "a b"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FileTypeFacts::fourCharacterCodeText(value), text) << text;
}

TEST(FileTypeFactsTest, NonPrintableCharactersAreOutsideSpaceToTilde) {
    // The range is 0x20 to 0x7E: '~' is the last character inside and 0x7F the first beyond it.
    // The explicit length 3 keeps the NUL within the string, where a plain literal would end after
    // "a".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false}, {"abc ~", false}, {"a\tb", true}, {"caf\xC3\xA9", true}, {std::string("a\0b", 3), true},
        {"\x7F", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(FileTypeFacts::containsNonPrintableCharacter(text), expected);
}

TEST(FileTypeFactsTest, InferredFactsComeFromTheNameAlone) {
    const FileRevision revision{.identifier = 7, .size = 12, .modifiedDate = std::nullopt};
    const auto movie = FileTypeFacts::inferred("/media/Trip.MP4", MediaKind::video, revision, std::nullopt);
    EXPECT_EQ(movie.broadKind, MediaKind::video);
    EXPECT_EQ(movie.declaredExtension, "mp4");
    EXPECT_EQ(movie.extensionTypeIdentifier, "public.mpeg-4");
    EXPECT_EQ(movie.systemTypeIdentifier, std::nullopt);
    EXPECT_EQ(movie.detectedContainer, std::nullopt);
    EXPECT_THAT(movie.videoCodecs, IsEmpty());
    // The track flags stay empty rather than false, because a name cannot tell whether a track
    // exists. isAudioOnly() needs a definite false for the picture and so answers no.
    EXPECT_EQ(movie.hasVideoTrack, std::nullopt);
    EXPECT_EQ(movie.hasAudioTrack, std::nullopt);
    EXPECT_EQ(movie.revision, revision);
    EXPECT_EQ(movie.freshness, FileTypeFreshness::inferred);
    EXPECT_FALSE(movie.isAudioOnly());

    // Passing a system type is enough to raise the freshness from inferred to metadataRead; the
    // track flags are still unknown.
    const auto withSystem = FileTypeFacts::inferred("/media/Trip.mov", MediaKind::video, std::nullopt,
                                                    std::string("com.apple.quicktime-movie"));
    EXPECT_EQ(withSystem.freshness, FileTypeFreshness::metadataRead);
    EXPECT_EQ(withSystem.systemTypeIdentifier, "com.apple.quicktime-movie");
    EXPECT_FALSE(withSystem.isAudioOnly());

    const auto bare = FileTypeFacts::inferred("/media/README", MediaKind::document, std::nullopt, std::nullopt);
    EXPECT_EQ(bare.declaredExtension, std::nullopt);
    EXPECT_EQ(bare.extensionTypeIdentifier, std::nullopt);

    const auto unknown = FileTypeFacts::inferred("/media/a.zzqq", MediaKind::other, std::nullopt, std::nullopt);
    EXPECT_EQ(unknown.declaredExtension, "zzqq");
    EXPECT_EQ(unknown.extensionTypeIdentifier, std::nullopt);

    // The lookup ignores case, as JPG shows. The identifiers do not share one scheme: .txt gives
    // the MIME type text/plain among dotted names.
    const std::vector<std::pair<const char*, const char*>> extensionTypes = {
        {"a.png", "public.png"},      {"a.JPG", "public.jpeg"},
        {"a.heic", "public.heic"},    {"a.m4a", "public.mpeg-4-audio"},
        {"a.mp3", "public.mp3"},      {"a.wav", "com.microsoft.waveform-audio"},
        {"a.pdf", "com.adobe.pdf"},   {"a.txt", "text/plain"},
    };
    for (const auto& [name, identifier] : extensionTypes)
        EXPECT_EQ(FileTypeFacts::inferred(name, MediaKind::other, std::nullopt, std::nullopt).extensionTypeIdentifier,
                  identifier)
            << name;
}

FileTypeFacts tracked(const char* name, std::optional<std::string> container, std::optional<bool> video,
                      std::optional<bool> audio) {
    auto facts = FileTypeFacts::inferred(name, MediaKind::video, std::nullopt, std::nullopt);
    if (container) facts.detectedContainer = DetectedContainerFormat::forTypeIdentifier(*container);
    facts.hasVideoTrack = video;
    facts.hasAudioTrack = audio;
    // The condition asks whether the optionals hold a value, so video = false counts as inspected
    // too; an audio flag alone leaves the facts inferred.
    if (container || video) facts.freshness = FileTypeFreshness::contentInspected;
    return facts;
}

TEST(FileTypeFactsTest, AudioOnlyNeedsSoundWithoutPictureInAMovieNameOrContainer) {
    struct Case {
        const char* name;
        std::optional<std::string> container;
        std::optional<bool> video, audio;
        bool expected;
    };
    // Three things must hold: the picture flag is present and false, the sound flag is true, and
    // either the extension is .mov, .mp4 or .m4v or the container is public.mpeg-4 or
    // com.apple.quicktime-movie, spelled in lower case. So a .m4a is audio-only in an MP4
    // container but not in public.mpeg-4-audio, and an empty picture flag gives false.
    const std::vector<Case> cases = {
        {"a.mov", std::nullopt, false, true, true},
        {"a.MP4", std::nullopt, false, true, true},
        {"a.m4v", std::nullopt, false, true, true},
        {"a.m4a", "public.mpeg-4", false, true, true},
        {"a.m4a", "com.apple.quicktime-movie", false, true, true},
        {"a.m4a", "public.mpeg-4-audio", false, true, false},
        {"a.m4a", "PUBLIC.MPEG-4", false, true, false},
        {"a.m4a", std::nullopt, false, true, false},
        {"a.mov", std::nullopt, true, true, false},
        {"a.mov", std::nullopt, std::nullopt, true, false},
        {"a.mov", std::nullopt, false, false, false},
        {"a.mov", std::nullopt, false, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tracked(c.name, c.container, c.video, c.audio).isAudioOnly(), c.expected)
            << c.name << " " << c.container.value_or("-");
}

TEST(FileTypeFactsTest, LabelsPreferTheContainerAndNoteSurprisingExtensions) {
    struct Case {
        FileTypeFacts facts;
        const char* shortLabel;
        const char* description;
    };
    auto mp4AsMov = tracked("a.mov", "public.mpeg-4", true, true);
    auto mp4AsM4a = tracked("a.m4a", "public.mpeg-4", true, true);
    auto qtAudio = tracked("a.mov", "com.apple.quicktime-movie", false, true);
    auto qtAudioAsMp3 = tracked("a.mp3", "com.apple.quicktime-movie", false, true);
    auto fallback = tracked("a.weird", "com.example.thing", true, true);
    auto heic = FileTypeFacts::inferred("a.heic", MediaKind::image, std::nullopt, std::nullopt);
    auto none = FileTypeFacts::inferred("README", MediaKind::document, std::nullopt, std::nullopt);
    auto noneText = FileTypeFacts::inferred("README", MediaKind::document, std::nullopt, std::string("text/plain"));
    auto textNamed = FileTypeFacts::inferred("a.txt", MediaKind::document, std::nullopt, std::string("text/plain"));
    auto data = FileTypeFacts::inferred("a.xyz", MediaKind::other, std::nullopt, std::string("public.data"));
    auto item = FileTypeFacts::inferred("a.xyz", MediaKind::other, std::nullopt, std::string("public.item"));
    auto unknownSystem = FileTypeFacts::inferred("a.xyz", MediaKind::other, std::nullopt, std::string("com.x.y"));
    const std::string textDescription =
        DetectedContainerFormat::forTypeIdentifier("text/plain").displayName;  // the system's own text
    // The container names the format, and an unexpected extension is added in brackets; .m4a is
    // accepted for MP4, so mp4AsM4a has no such note. The note displaces "Audio only", as
    // qtAudioAsMp3 shows. A container without a known name appears as its identifier, and with no
    // container the label falls back to the extension.
    const std::vector<Case> cases = {
        {mp4AsMov, "MP4 (.mov)", "MP4 (file named .mov)"},
        {mp4AsM4a, "MP4", "MP4"},
        {qtAudio, "QuickTime Movie (Audio only)", "QuickTime Movie (Audio only)"},
        {qtAudioAsMp3, "QuickTime Movie (.mp3)", "QuickTime Movie (file named .mp3)"},
        {fallback, "com.example.thing", "com.example.thing"},
        {heic, ".HEIC", "HEIC (by file extension)"},
        {none, "Unknown format", "No file extension"},
        {data, ".XYZ", "XYZ (by file extension)"},
        {item, ".XYZ", "XYZ (by file extension)"},
        {unknownSystem, ".XYZ", "XYZ (by file extension)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.facts.shortFormatLabel(), c.shortLabel);
        EXPECT_EQ(c.facts.formatDescription(), c.description);
    }
    // A system type enriches the long description only; the short label keeps to container and
    // extension, hence "Unknown format" beside a proper description.
    EXPECT_EQ(noneText.shortFormatLabel(), "Unknown format");
    EXPECT_EQ(noneText.formatDescription(), textDescription);
    EXPECT_EQ(textNamed.shortFormatLabel(), ".TXT");
    EXPECT_EQ(textNamed.formatDescription(), textDescription + " (.txt)");
}

TEST(FileTypeFactsTest, EqualityComparesEveryFieldAndHashingFollows) {
    const auto base = tracked("a.mp4", "public.mpeg-4", true, true);
    auto same = base;
    EXPECT_EQ(base, same);
    EXPECT_EQ(std::hash<FileTypeFacts>{}(base), std::hash<FileTypeFacts>{}(same));

    std::vector<FileTypeFacts> variants;
    auto v = base;
    v.freshness = FileTypeFreshness::metadataRead;
    variants.push_back(v);
    v = base;
    // A revision whose fields are all empty is still a revision, so it differs from base, which
    // has none.
    v.revision = FileRevision{};
    variants.push_back(v);
    v = base;
    v.videoCodecs = {"H.264", "HEVC"};
    auto reordered = v;
    // Codec order matters: the same two names swapped make unequal facts.
    reordered.videoCodecs = {"HEVC", "H.264"};
    variants.push_back(v);
    variants.push_back(reordered);
    v = base;
    v.hasAudioTrack = std::nullopt;
    variants.push_back(v);
    v = base;
    v.broadKind = MediaKind::audio;
    variants.push_back(v);
    v = base;
    v.detectedContainer = std::nullopt;
    variants.push_back(v);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        EXPECT_NE(variants[i], base) << i;
        for (std::size_t j = i + 1; j < variants.size(); ++j) EXPECT_NE(variants[i], variants[j]) << i << "," << j;
    }
    std::unordered_set<FileTypeFacts> set(variants.begin(), variants.end());
    set.insert(base);
    set.insert(same);
    // The variants are all distinct, while base and same are equal and take one place together,
    // hence the + 1.
    EXPECT_EQ(set.size(), variants.size() + 1);
}

TEST(FileTypeFactsTest, FreshnessRawValuesOrderAndRange) {
    EXPECT_EQ(rawValue(FileTypeFreshness::inferred), 0);
    EXPECT_EQ(rawValue(FileTypeFreshness::metadataRead), 1);
    EXPECT_EQ(rawValue(FileTypeFreshness::contentInspected), 2);
    EXPECT_LT(FileTypeFreshness::inferred, FileTypeFreshness::metadataRead);
    EXPECT_LT(FileTypeFreshness::metadataRead, FileTypeFreshness::contentInspected);
    for (int raw : {0, 1, 2}) EXPECT_EQ(rawValue(*fileTypeFreshnessFromRaw(raw)), raw);
    // Numbers outside 0 to 2 give an empty optional, so a result must be checked before it is
    // dereferenced; the loop above can do without because its inputs are the three valid values.
    for (int raw : {-1, 3, 100}) EXPECT_EQ(fileTypeFreshnessFromRaw(raw), std::nullopt);
}

TEST(FileRevisionTest, EqualityPairsOptionalFieldsAndHashingFollows) {
    const auto now = std::chrono::system_clock::now();
    const FileRevision full{.identifier = 1, .size = 2, .modifiedDate = now};
    const std::nullopt_t none = std::nullopt;
    // An empty field equals only another empty one: {0, none, none} differs from {none, none,
    // none}, so zero is not taken for absence. The last two rows are one microsecond apart, so
    // times must not be rounded to seconds.
    const std::vector<FileRevision> distinct = {
        {none, none, none}, {1, none, none}, {0, none, none}, {none, 2, none}, {1, 2, none}, full,
        {1, 2, now + std::chrono::microseconds(1)},
    };
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = 0; j < distinct.size(); ++j) EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << j;
    EXPECT_EQ(FileRevision{}, FileRevision{});
    const FileRevision copy = full;
    EXPECT_EQ(std::hash<FileRevision>{}(copy), std::hash<FileRevision>{}(full));
    std::unordered_set<FileRevision> set(distinct.begin(), distinct.end());
    EXPECT_EQ(set.size(), distinct.size());
}

TEST(DocumentOutlineTest, InitNumbersPositionsInOrder) {
    // The last number of each entry is the position as given, here 9, -1 and 4. The constructor
    // overwrites it with the index, so callers need not number the entries.
    DocumentOutline outline({{"A", 1, DocumentOutline::MediaTime{0.5}, 9},
                             {"B", 2, DocumentOutline::Page{3}, -1},
                             {"C", 1, DocumentOutline::Anchor{"c"}, 4}},
                            12);
    ASSERT_EQ(outline.entries.size(), 3u);
    EXPECT_THAT((std::vector<int>{outline.entries[0].position, outline.entries[1].position, outline.entries[2].position}),
                ElementsAre(0, 1, 2));
    EXPECT_EQ(outline.entries[1].title, "B");
    EXPECT_EQ(outline.pageCount, 12);
    EXPECT_EQ(std::get<DocumentOutline::MediaTime>(outline.entries[0].target).seconds, 0.5);
}

}  // namespace
}  // namespace tovrin
