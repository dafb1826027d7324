/*
 * Examines real files and checks the type facts that come back: media made by ffmpeg, images,
 * hand-written bytes, folders, FIFOs and paths that do not exist. The fixture keeps one directory
 * of generated media for the suite, while hand-written files and copies go into a directory of the
 * test's own. A wrapped asset lets a test step in once the tracks are loaded, and an inotify watch
 * counts how often a file is opened. Freshness tells how far an examination got: the name, the
 * file's type, or its content.
 */
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/files.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "media_fixtures.h"

#include "tests/support/wait_deadline.h"

#include <gmock/gmock.h>

#include <QImageWriter>

#include <fcntl.h>
#include <future>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ffmpeg;
using testing::kAudioSource;
using testing::kVideoSource;

// Generated media, shared by the cases of one process; each file is made by
// ffmpeg the first time a case asks for it.
class FileTypeInspectionTest : public ::testing::Test {
protected:
    // The directory is held by pointer so that it lives from the set-up to the tear-down of the
    // suite; file() dereferences it and must not be called outside that span.
    static void SetUpTestSuite() { s_dir = new testing::TempDir; }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // Returns the path at once if the file is there already. Otherwise the name picks the recipe
    // and, through its extension, the output format, unless the recipe forces one with -f:
    // really-mp4.mov holds MP4 data under a .mov name. A name without a recipe makes recipes.at()
    // throw std::out_of_range. Tests share the result, so one that needs to alter a file has to
    // copy it first.
    static std::filesystem::path file(const std::string& name) {
        const auto path = *s_dir / name;
        if (std::filesystem::exists(path)) return path;
        const std::string audio = std::string(kAudioSource) + " -t 0.4";
        const std::string av = std::string(kVideoSource) + " " + kAudioSource + " -t 0.4 -c:v libx264 -c:a aac";
        // The two -map options of two-video.mp4 keep both pictures, as ffmpeg would otherwise pick
        // a single video stream; the test then expects their common codec to be listed once.
        const std::map<std::string, std::string> recipes = {
            {"movie.mp4", av + " -brand isom"},
            {"movie.mov", av + " -f mov"},
            {"really-mp4.mov", av + " -brand isom -f mp4"},
            {"sound.mov", audio + " -c:a aac -f mov"},
            {"song.m4a", audio + " -c:a aac"},
            {"isom.m4a", audio + " -c:a aac -f mp4 -brand isom"},
            {"tone.wav", audio},
            {"tone.aiff", audio},
            {"tone.mp3", audio + " -c:a libmp3lame -id3v2_version 3 -metadata title=Tone"},
            {"two-video.mp4",
             std::string(kVideoSource) + " -f lavfi -i testsrc=size=16x16:rate=5 -t 0.4 -map 0 -map 1 -c:v libx264"},
            {"mpeg4.mov", std::string(kVideoSource) + " -t 0.4 -c:v mpeg4 -f mov"},
            {"clip.webm", std::string(kVideoSource) + " " + kAudioSource + " -t 0.4 -c:v libvpx-vp9 -c:a libopus"},
            {"webm-named.mkv",
             std::string(kVideoSource) + " " + kAudioSource + " -t 0.4 -c:v libvpx-vp9 -c:a libopus -f webm"},
            {"voice.webm", audio + " -c:a libopus"},
            {"clip.mkv", av},
            {"tone.ogg", audio + " -ar 44100 -c:a libvorbis"},
            {"tone.opus", audio + " -c:a libopus"},
            {"tone.flac", audio + " -c:a flac"},
        };
        return ffmpeg(recipes.at(name), path);
    }

    static testing::TempDir* s_dir;
};
testing::TempDir* FileTypeInspectionTest::s_dir = nullptr;

struct MediaCase {
    const char* file;
    MediaKind kind;
    std::vector<std::string> video;
    std::vector<std::string> audio;
    bool hasVideo;
    bool hasAudio;
    const char* container;
    const char* shortLabel;
};

TEST_F(FileTypeInspectionTest, MediaFilesGiveTracksCodecsAndContainers) {
    // Kind and content are separate: sound.mov is examined as a video yet has no picture, so
    // hasVideo is false and the label adds "Audio only". isom.m4a gets the same addition because
    // its container is recognised as MP4, while song.m4a is a plain M4A.
    const std::vector<MediaCase> cases = {
        {"movie.mp4", MediaKind::video, {"H.264"}, {"AAC"}, true, true, "MP4", "MP4"},
        {"movie.mov", MediaKind::video, {"H.264"}, {"AAC"}, true, true, "QuickTime Movie", "QuickTime Movie"},
        {"really-mp4.mov", MediaKind::video, {"H.264"}, {"AAC"}, true, true, "MP4", "MP4 (.mov)"},
        {"sound.mov", MediaKind::video, {}, {"AAC"}, false, true, "QuickTime Movie", "QuickTime Movie (Audio only)"},
        {"song.m4a", MediaKind::audio, {}, {"AAC"}, false, true, "M4A", "M4A"},
        {"isom.m4a", MediaKind::audio, {}, {"AAC"}, false, true, "MP4", "MP4 (Audio only)"},
        {"tone.wav", MediaKind::audio, {}, {"PCM"}, false, true, "WAV", "WAV"},
        {"tone.aiff", MediaKind::audio, {}, {"PCM"}, false, true, "AIFF", "AIFF"},
        {"tone.mp3", MediaKind::audio, {}, {"MP3"}, false, true, "MP3", "MP3"},
        {"two-video.mp4", MediaKind::video, {"H.264"}, {}, true, false, "MP4", "MP4"},
        {"mpeg4.mov", MediaKind::video, {"MPEG-4"}, {}, true, false, "QuickTime Movie", "QuickTime Movie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto facts = FileTypeFacts::inspect(file(c.file), c.kind, std::nullopt);
        EXPECT_EQ(facts.broadKind, c.kind);
        EXPECT_EQ(facts.videoCodecs, c.video);
        EXPECT_EQ(facts.audioCodecs, c.audio);
        EXPECT_EQ(facts.hasVideoTrack, c.hasVideo);
        EXPECT_EQ(facts.hasAudioTrack, c.hasAudio);
        ASSERT_TRUE(facts.detectedContainer.has_value());
        EXPECT_EQ(facts.detectedContainer->displayName, c.container);
        EXPECT_EQ(facts.shortFormatLabel(), c.shortLabel);
        EXPECT_EQ(facts.freshness, FileTypeFreshness::contentInspected);
        EXPECT_TRUE(facts.systemTypeIdentifier.has_value());
        // With no revision passed in, inspect() reads one from the file, so its size must equal
        // the size on disk.
        ASSERT_TRUE(facts.revision.has_value());
        EXPECT_EQ(facts.revision->size, static_cast<std::int64_t>(std::filesystem::file_size(file(c.file))));
    }
}

// From the name to the facts the inspector shows, as the browser takes a file:
// the kind from the one classifier, then the examination for that kind.
TEST_F(FileTypeInspectionTest, WebMMatroskaOggAndFlacAreMediaWithTheirContainers) {
    struct Case {
        const char* file;
        MediaKind kind;
        std::vector<std::string> video;
        std::vector<std::string> audio;
        std::optional<std::string> container;
        const char* shortLabel;
        const char* description;
    };
    testing::TempDir dir;
    const auto words = testing::writeBytes(dir / "words.webm", "plain words, not a movie\n");
    const std::vector<Case> cases = {
        {"clip.webm", MediaKind::video, {"VP9"}, {"Opus"}, "WebM video", "WebM video", "WebM video"},
        {"webm-named.mkv", MediaKind::video, {"VP9"}, {"Opus"}, "WebM video", "WebM video (.mkv)",
         "WebM video (file named .mkv)"},
        {"voice.webm", MediaKind::video, {}, {"Opus"}, "WebM video", "WebM video (Audio only)",
         "WebM video (Audio only)"},
        {"clip.mkv", MediaKind::video, {"H.264"}, {"AAC"}, "Matroska video", "Matroska video", "Matroska video"},
        {"tone.ogg", MediaKind::audio, {}, {"Vorbis"}, "Ogg Vorbis audio", "Ogg Vorbis audio", "Ogg Vorbis audio"},
        {"tone.opus", MediaKind::audio, {}, {"Opus"}, "Opus audio", "Opus audio", "Opus audio"},
        {"tone.flac", MediaKind::audio, {}, {"FLAC"}, "FLAC audio", "FLAC audio", "FLAC audio"},
        {"movie.mp4", MediaKind::video, {"H.264"}, {"AAC"}, "MP4", "MP4", "MP4"},
        {"song.m4a", MediaKind::audio, {}, {"AAC"}, "M4A", "M4A", "M4A"},
        // Named as a video but nothing FFmpeg can open: a video without a container, as a broken .mp4 is.
        {"words.webm", MediaKind::video, {}, {}, std::nullopt, ".WEBM", "WebM video (.webm)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = std::string(c.file) == "words.webm" ? words : file(c.file);
        // The kind handed to inspect() is the classifier's answer, not the table's, so the two
        // steps are checked as a chain: voice.webm is classified as a video by its name, and the
        // tracks then reveal that it holds only sound.
        const MediaClassification classified = classifyMediaKind(path.native(), std::nullopt, false);
        EXPECT_EQ(classified.kind, c.kind);
        const auto facts = FileTypeFacts::inspect(path, classified.kind, std::nullopt);
        EXPECT_EQ(facts.broadKind, c.kind);
        EXPECT_EQ(facts.videoCodecs, c.video);
        EXPECT_EQ(facts.audioCodecs, c.audio);
        EXPECT_EQ(facts.detectedContainer ? std::optional(facts.detectedContainer->displayName) : std::nullopt,
                  c.container);
        EXPECT_EQ(facts.shortFormatLabel(), c.shortLabel);
        EXPECT_EQ(facts.formatDescription(), c.description);
        // Without a container the freshness rises no higher than metadataRead: words.webm has a
        // type by its name but no content that could be recognised.
        EXPECT_EQ(facts.freshness,
                  c.container ? FileTypeFreshness::contentInspected : FileTypeFreshness::metadataRead);
    }
}

TEST_F(FileTypeInspectionTest, ImagesGiveTheDecoderTypeAndNoTracks) {
    testing::TempDir dir;
    const auto png = FileTypeFacts::inspect(testing::writeImage(dir / "red.png", "PNG"), MediaKind::image, std::nullopt);
    ASSERT_TRUE(png.detectedContainer.has_value());
    EXPECT_EQ(png.detectedContainer->displayName, "PNG");
    EXPECT_EQ(png.systemTypeIdentifier, "public.png");
    EXPECT_THAT(png.videoCodecs, IsEmpty());
    // Empty, not false: an image is not examined for tracks, so there is no answer to give.
    EXPECT_EQ(png.hasVideoTrack, std::nullopt);
    EXPECT_EQ(png.hasAudioTrack, std::nullopt);
    EXPECT_EQ(png.freshness, FileTypeFreshness::contentInspected);

    const auto jpegNamedPng =
        FileTypeFacts::inspect(testing::writeImage(dir / "photo.png", "JPEG"), MediaKind::image, std::nullopt);
    EXPECT_EQ(jpegNamedPng.shortFormatLabel(), "JPEG (.png)");
    EXPECT_EQ(jpegNamedPng.formatDescription(), "JPEG (file named .png)");

    for (const auto& [name, format, display] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"scan.tif", "TIFF", "TIFF"}, {"web.webp", "WEBP", "WebP"}, {"icon.bmp", "BMP", "BMP"},
             {"anim.gif", "GIF", "GIF"}}) {
        SCOPED_TRACE(name);
        // Qt lists its writable formats in lower case, so the name is lowered before the search. A
        // format without a writer is skipped, because its test file could not be made.
        if (!QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower())) continue;  // no writer plugin
        const auto facts = FileTypeFacts::inspect(testing::writeImage(dir / name, format), MediaKind::image, std::nullopt);
        ASSERT_TRUE(facts.detectedContainer.has_value());
        EXPECT_EQ(facts.detectedContainer->displayName, display);
        EXPECT_EQ(facts.shortFormatLabel(), display);
    }

    // HEIF brands come from libheif's reading of the ftyp box.
    const std::string heicBox("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24);
    const auto heic = FileTypeFacts::inspect(testing::writeBytes(dir / "photo.jpg", heicBox), MediaKind::image,
                                             std::nullopt);
    ASSERT_TRUE(heic.detectedContainer.has_value());
    EXPECT_EQ(heic.detectedContainer->typeIdentifier, "public.heic");
    EXPECT_EQ(heic.shortFormatLabel(), "HEIC (.jpg)");
    const std::string avifBox("\0\0\0\x18" "ftypavif\0\0\0\0mif1avif", 24);
    const auto avif = FileTypeFacts::inspect(testing::writeBytes(dir / "photo.avif", avifBox), MediaKind::image,
                                             std::nullopt);
    ASSERT_TRUE(avif.detectedContainer.has_value());
    EXPECT_EQ(avif.detectedContainer->displayName, "HEIF");

    // Not an image at all: facts from the name with the content type.
    const auto text = FileTypeFacts::inspect(testing::writeBytes(dir / "fake.png", "plain words here\n"),
                                             MediaKind::image, std::nullopt);
    EXPECT_EQ(text.detectedContainer, std::nullopt);
    EXPECT_EQ(text.freshness, FileTypeFreshness::metadataRead);
    EXPECT_EQ(text.systemTypeIdentifier, "public.png");
}

TEST_F(FileTypeInspectionTest, DocumentsFoldersAndUnreadableFiles) {
    testing::TempDir dir;
    // The %PDF- signature is enough to recognise the format; the rest need not be a complete
    // document. The .txt of the name then turns up as a note in the label.
    const auto pdf = FileTypeFacts::inspect(testing::writeBytes(dir / "paper.txt", "%PDF-1.4\n"), MediaKind::document,
                                            std::nullopt);
    ASSERT_TRUE(pdf.detectedContainer.has_value());
    EXPECT_EQ(pdf.detectedContainer->displayName, "PDF");
    EXPECT_EQ(pdf.freshness, FileTypeFreshness::contentInspected);
    EXPECT_EQ(pdf.shortFormatLabel(), "PDF (.txt)");
    EXPECT_EQ(pdf.hasVideoTrack, std::nullopt);

    const auto text = FileTypeFacts::inspect(testing::writeBytes(dir / "notes.txt", "hello\n"), MediaKind::document,
                                             std::nullopt);
    EXPECT_EQ(text.detectedContainer, std::nullopt);
    EXPECT_EQ(text.systemTypeIdentifier, "text/plain");
    EXPECT_EQ(text.freshness, FileTypeFreshness::metadataRead);

    std::filesystem::create_directory(dir / "Album.photos");
    // A folder keeps the part after the dot as its declared extension, but its type is
    // public.folder whatever the name suggests.
    const auto folder = FileTypeFacts::inspect(dir / "Album.photos", MediaKind::folder, std::nullopt);
    EXPECT_EQ(folder.systemTypeIdentifier, "public.folder");
    EXPECT_EQ(folder.declaredExtension, "photos");
    EXPECT_EQ(folder.freshness, FileTypeFreshness::metadataRead);
    EXPECT_EQ(folder.detectedContainer, std::nullopt);

    // A video whose content has no tracks: no flags; the header shows nothing either.
    const auto noTracks = FileTypeFacts::inspect(testing::writeBytes(dir / "clip.mp4", "not a movie at all"),
                                                 MediaKind::video, std::nullopt);
    EXPECT_EQ(noTracks.hasVideoTrack, std::nullopt);
    EXPECT_EQ(noTracks.hasAudioTrack, std::nullopt);
    EXPECT_EQ(noTracks.detectedContainer, std::nullopt);
    EXPECT_EQ(noTracks.freshness, FileTypeFreshness::metadataRead);
    // Same, but the header carries a brand: still inspected.
    const auto brandOnly = FileTypeFacts::inspect(
        testing::writeBytes(dir / "cut.mp4", std::string("\0\0\0\x18" "ftypisom\0\0\0\0", 16)), MediaKind::video,
        std::nullopt);
    // A recognised header is enough for contentInspected: the container is known although no track
    // could be loaded, and the track flag stays empty.
    EXPECT_EQ(brandOnly.hasVideoTrack, std::nullopt);
    ASSERT_TRUE(brandOnly.detectedContainer.has_value());
    EXPECT_EQ(brandOnly.freshness, FileTypeFreshness::contentInspected);

    // Nothing can be read from disk, so type and revision are both empty and the freshness stays
    // at inferred, but the name still yields mp4.
    const auto missing = FileTypeFacts::inspect(dir / "gone.mp4", MediaKind::video, std::nullopt);
    EXPECT_EQ(missing.systemTypeIdentifier, std::nullopt);
    EXPECT_EQ(missing.revision, std::nullopt);
    EXPECT_EQ(missing.freshness, FileTypeFreshness::inferred);
    EXPECT_EQ(missing.declaredExtension, "mp4");
}

TEST_F(FileTypeInspectionTest, RevisionPassedInIsKeptOtherwiseRead) {
    // These values do not describe tone.wav, so getting them back unchanged shows that inspect()
    // does not replace a revision it was given.
    const FileRevision given{.identifier = 42, .size = 1, .modifiedDate = std::nullopt};
    EXPECT_EQ(FileTypeFacts::inspect(file("tone.wav"), MediaKind::audio, given).revision, given);
    const auto read = FileTypeFacts::readRevision(file("tone.wav"));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->identifier.has_value());
    EXPECT_TRUE(read->modifiedDate.has_value());
    EXPECT_EQ(FileTypeFacts::inspect(file("tone.wav"), MediaKind::audio, std::nullopt).revision, read);
    EXPECT_EQ(FileTypeFacts::readRevision(*s_dir / "nothing-here"), std::nullopt);
}

// Delegates to the real asset and lets a test act between the steps.
class ObservedAsset final : public MediaAsset {
public:
    // Opens the real asset at once and owns it; afterLoad may alter the tracks before the
    // examination sees them. Whatever the callback captures by reference has to outlive its last
    // call.
    ObservedAsset(const std::filesystem::path& path, std::function<void(std::vector<MediaTrack>&)> afterLoad)
        : m_inner(MediaAsset::open(path)), m_afterLoad(std::move(afterLoad)) {}
    std::optional<std::vector<MediaTrack>> loadTracks() override {
        auto tracks = m_inner->loadTracks();
        if (tracks) m_afterLoad(*tracks);
        return tracks;
    }

private:
    std::unique_ptr<MediaAsset> m_inner;
    std::function<void(std::vector<MediaTrack>&)> m_afterLoad;
};

TEST_F(FileTypeInspectionTest, CancellationAtEachOfTheThreePoints) {
    std::stop_source before;
    before.request_stop();
    // First point: a stop before anything is read leaves just what the name gives, without even a
    // revision.
    const auto atStart = FileTypeFacts::inspect(file("movie.mp4"), MediaKind::video, std::nullopt, before.get_token());
    EXPECT_EQ(atStart.freshness, FileTypeFreshness::inferred);
    EXPECT_EQ(atStart.systemTypeIdentifier, std::nullopt);
    EXPECT_EQ(atStart.revision, std::nullopt);

    bool loaded = false;
    ObservedAsset untouched(file("movie.mp4"), [&](auto&) { loaded = true; });
    // Second point: handing the stopped token straight to inspectMedia() gets past the earlier
    // check in inspect(). The file's type is read, then the stop is noticed before loadTracks() is
    // called, so loaded stays false and the flags stay empty.
    const auto afterType = FileTypeFacts::inspectMedia(untouched, file("movie.mp4"), MediaKind::video, std::nullopt,
                                                       before.get_token());
    EXPECT_FALSE(loaded);
    EXPECT_EQ(afterType.systemTypeIdentifier, "public.mpeg-4");
    EXPECT_EQ(afterType.freshness, FileTypeFreshness::metadataRead);
    EXPECT_EQ(afterType.hasVideoTrack, std::nullopt);
    EXPECT_EQ(afterType.detectedContainer, std::nullopt);

    std::stop_source during;
    // Third point: the stop arrives inside loadTracks(), when the tracks are there but none has
    // been looked at. The flags are then false rather than empty, although movie.mp4 has both
    // tracks, so false after a stop does not mean that a track is absent.
    ObservedAsset cancelling(file("movie.mp4"), [&](auto&) { during.request_stop(); });
    const auto beforeTracks = FileTypeFacts::inspectMedia(cancelling, file("movie.mp4"), MediaKind::video,
                                                          std::nullopt, during.get_token());
    EXPECT_EQ(beforeTracks.hasVideoTrack, false);
    EXPECT_EQ(beforeTracks.hasAudioTrack, false);
    EXPECT_THAT(beforeTracks.videoCodecs, IsEmpty());
    EXPECT_THAT(beforeTracks.audioCodecs, IsEmpty());
    EXPECT_EQ(beforeTracks.freshness, FileTypeFreshness::contentInspected);
}

TEST_F(FileTypeInspectionTest, TrackWithoutDescriptionsIsSeenButUnnamed) {
    // Drops the descriptions of the sound track only. The flag rests on the track being there and
    // the codec name on its description, so hasAudioTrack stays true while audioCodecs is empty.
    ObservedAsset failing(file("movie.mp4"), [](std::vector<MediaTrack>& tracks) {
        for (auto& t : tracks)
            if (t.type == MediaTrack::Type::audio) t.formatDescriptions = std::nullopt;
    });
    const auto facts = FileTypeFacts::inspectMedia(failing, file("movie.mp4"), MediaKind::video, std::nullopt);
    EXPECT_EQ(facts.hasAudioTrack, true);
    EXPECT_THAT(facts.audioCodecs, IsEmpty());
    EXPECT_THAT(facts.videoCodecs, ElementsAre("H.264"));
}

TEST_F(FileTypeInspectionTest, FifosReturnPromptlyWithoutContent) {
    testing::TempDir dir;
    const auto movie = testing::makeFifo(dir / "x.mp4");
    const auto notes = testing::makeFifo(dir / "notes");
    // Runs on another thread because a plain open of a FIFO for reading blocks until a writer
    // opens it, and a blocked call could not be timed from this one.
    auto result = std::async(std::launch::async, [&] {
        return std::pair(FileTypeFacts::inspect(movie, MediaKind::video, std::nullopt),
                         FileTypeFacts::inspect(notes, MediaKind::other, std::nullopt));
    });
    // A future from std::async waits for its task when destroyed, so leaving through FAIL() with a
    // stuck worker would hang. Opening the write end lets a reader waiting in open() continue;
    // O_NONBLOCK makes that call fail at once when nobody is reading.
    if (result.wait_for(test::eventWait()) != std::future_status::ready) {
        for (const auto& p : {movie, notes}) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        FAIL() << "inspecting a FIFO blocked";
    }
    const auto [m, n] = result.get();
    EXPECT_EQ(m.hasVideoTrack, std::nullopt);
    EXPECT_EQ(m.detectedContainer, std::nullopt);
    EXPECT_EQ(m.systemTypeIdentifier, "public.mpeg-4");
    EXPECT_EQ(m.freshness, FileTypeFreshness::metadataRead);
    EXPECT_EQ(n.detectedContainer, std::nullopt);
    EXPECT_EQ(n.declaredExtension, std::nullopt);
}

// Counts open() calls on one file through inotify.
class OpenWatch {
public:
    // IN_NONBLOCK lets opens() find the queue empty instead of waiting. The watch sees only opens
    // after its construction, so it has to be set up after the file is prepared and before the
    // call under test.
    explicit OpenWatch(const std::filesystem::path& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Reads until the queue is empty, so a second call counts only the opens since the first.
    int opens() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) return count;
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->mask & IN_OPEN) ++count;
                // Events vary in length: each is a fixed header followed by len bytes of name, so
                // the step must include both.
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int m_fd;
};

TEST_F(FileTypeInspectionTest, ResolveLeavesPlaceholdersAndNonFilesUntouched) {
    testing::TempDir dir;
    const auto path = dir / "cloud.mp4";
    std::filesystem::copy_file(file("movie.mp4"), path);
    TaskLauncher launcher(2);
    {
        OpenWatch watch(path);
        // Makes just this path count as a cloud placeholder until the block ends; the second block
        // then resolves the same path as an ordinary file. Here resolve() has to answer from the
        // name alone, which the open count of zero confirms.
        CloudPlaceholder::ScopedOverride placeholder([&](const std::filesystem::path& p) { return p == path; });
        const auto facts = FileTypeFacts::resolve(launcher, path, MediaKind::video, std::nullopt);
        EXPECT_EQ(facts.freshness, FileTypeFreshness::inferred);
        EXPECT_EQ(facts.systemTypeIdentifier, std::nullopt);
        EXPECT_EQ(facts.declaredExtension, "mp4");
        EXPECT_EQ(watch.opens(), 0);
    }
    {
        OpenWatch watch(path);
        const auto facts = FileTypeFacts::resolve(launcher, path, MediaKind::video, std::nullopt);
        EXPECT_EQ(facts, FileTypeFacts::inspect(path, MediaKind::video, std::nullopt));
        EXPECT_EQ(facts.videoCodecs, std::vector<std::string>{"H.264"});
        EXPECT_GT(watch.opens(), 0);  // the watch does see opens
    }
    const auto relative = FileTypeFacts::resolve(launcher, "cloud.mp4", MediaKind::video, std::nullopt);
    EXPECT_EQ(relative.freshness, FileTypeFreshness::inferred);
}

TEST_F(FileTypeInspectionTest, PlaylistsCannotMakeTheExaminationOpenOtherFiles) {
    testing::TempDir dir;
    const auto target = dir / "secret.wav";
    std::filesystem::copy_file(file("tone.wav"), target);
    // Each text is a playlist that points at target, two of them under a movie name. A demuxer
    // that followed one would report the sound of tone.wav, so the open count of zero and the
    // empty audio facts have to hold together.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"list.mp4", "ffconcat version 1.0\nfile '" + target.string() + "'\n"},
        {"play.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile://" + target.string() + "\n#EXT-X-ENDLIST\n"},
        {"play.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + target.string() + "\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto playlist = testing::writeBytes(dir / c.name, c.text);
        // Created after copy_file() and before inspect(), so that the open made by the copy itself
        // is not counted.
        OpenWatch watch(target);
        const auto facts = FileTypeFacts::inspect(playlist, MediaKind::video, std::nullopt);
        EXPECT_EQ(watch.opens(), 0);
        EXPECT_EQ(facts.hasAudioTrack, std::nullopt);
        EXPECT_THAT(facts.audioCodecs, IsEmpty());
    }
}

TEST_F(FileTypeInspectionTest, DecoderLibraryMessagesGoToTheLogSink) {
    std::mutex mutex;
    std::vector<LogRecord> records;
    LogSink::setCapture([&](const LogRecord& r) {
        // Log records may arrive from whichever thread is logging, so the list is guarded here and
        // again when it is read below.
        std::lock_guard lock(mutex);
        records.push_back(r);
    });
    // A movie cut short after its header box: the demuxer complains.
    const auto bytes = [&] {
        std::ifstream in(file("movie.mp4"), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        // Forty bytes keep the start of the header, where the brand stands, and cut off what the
        // demuxer needs to find tracks.
        return all.substr(0, 40);
    }();
    testing::TempDir dir;
    const auto facts = FileTypeFacts::inspect(testing::writeBytes(dir / "cut.mp4", bytes), MediaKind::video, std::nullopt);
    // Removed before the first ASSERT, which may leave the function early: the callback refers to
    // records and mutex, and both would be gone by then.
    LogSink::setCapture(nullptr);
    EXPECT_EQ(facts.hasVideoTrack, std::nullopt);
    ASSERT_TRUE(facts.detectedContainer.has_value());  // the brand is still in the header
    std::lock_guard lock(mutex);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().category, "FFmpeg");
    EXPECT_EQ(records.front().subsystem, kAppLogSubsystem);
    EXPECT_FALSE(records.front().line.empty());
}

}  // namespace
}  // namespace tovrin
