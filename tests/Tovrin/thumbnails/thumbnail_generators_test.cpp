// The real generators on fixtures made here (a video with a rotation in its
// display matrix, a JPEG with EXIF orientation 6, an MP3 with a cover, a PDF,
// and broken or hostile files), the launched stream's cancellation, the file
// icon, and the default service end to end.
#include "Tovrin/thumbnails/thumbnail_generators.h"

#include "Tovrin/thumbnails/thumbnail_file_icon.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_thumbnail_generator_tests");

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Opaque colours as 0xAARRGGBB, the layout of QRgb.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kBlue = 0xff0000ff;

// Colours survive lossy coding only roughly.
bool near(QRgb actual, QRgb expected) {
    // Each channel may differ by up to 59, and alpha is not compared. Red and blue differ by 255
    // in two channels, so the tolerance cannot confuse them.
    return std::abs(qRed(actual) - qRed(expected)) < 60 && std::abs(qGreen(actual) - qGreen(expected)) < 60 &&
           std::abs(qBlue(actual) - qBlue(expected)) < 60;
}

// The fixtures are built once and shared by the whole suite, so a test must not change or remove
// them.
class ThumbnailGenerators : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_platformIcons = IconThemeState::now();  // before any icon is drawn
        // Has to exist before the first path() or quoted() call, as both go through this pointer.
        s_folder = new test::TempFolder;
        // A red frame with a blue band along its top; the container's display matrix turns it a quarter.
        ffmpeg("-f lavfi -i color=c=red:size=320x240:rate=25:duration=2 -vf drawbox=x=0:y=0:w=320:h=60:color=blue:t=fill "
               "-c:v libx264 -pix_fmt yuv420p " + quoted("plain.mp4"));
        // Stream copy keeps the coded frames as they are and adds only the rotation, so an upright
        // thumbnail shows that the generator applied it.
        ffmpeg("-i " + quoted("plain.mp4") + " -c copy -metadata:s:v:0 rotate=90 " + quoted("rotated.mp4"));
        // WebM and Matroska picture the same way.
        ffmpeg("-i " + quoted("plain.mp4") + " -c:v libvpx-vp9 -deadline realtime " + quoted("plain.webm"));
        ffmpeg("-i " + quoted("plain.mp4") + " -c copy " + quoted("plain.mkv"));

        // Stored 640 × 320, red left and blue right; orientation 6 shows it turned clockwise.
        QImage stored(640, 320, QImage::Format_RGB32);
        stored.fill(kBlue);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is written below.
        QPainter(&stored).fillRect(0, 0, 320, 320, kRed);
        QImageWriter exif(QString::fromStdString(path("o6.jpg").string()), "jpeg");
        // Stored as the EXIF orientation; the pixels themselves are not turned.
        exif.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(exif.write(stored));

        // Larger than every bucket used here, so each of its thumbnails has to be scaled down.
        QImage large(2400, 1800, QImage::Format_RGB32);
        large.fill(kRed);
        ASSERT_TRUE(large.save(QString::fromStdString(path("large.jpg").string()), "JPEG"));

        QImage cover(300, 300, QImage::Format_RGB32);
        cover.fill(kBlue);
        ASSERT_TRUE(cover.save(QString::fromStdString(path("cover.png").string()), "PNG"));
        // The picture goes in as an attached cover and not as a video track to play, beside one
        // second of tone.
        ffmpeg("-f lavfi -i sine=frequency=440:duration=1 -i " + quoted("cover.png") +
               " -map 0:a -map 1:v -c:a libmp3lame -c:v png -disposition:v:0 attached_pic -id3v2_version 3 " +
               quoted("cover.mp3"));
        ffmpeg("-f lavfi -i sine=frequency=440:duration=1 -i " + quoted("cover.png") +
               " -map 0:a -map 1:v -c:a flac -c:v png -disposition:v:0 attached_pic " + quoted("cover.flac"));

        {
            QPdfWriter pdf(QString::fromStdString(path("doc.pdf").string()));
            pdf.setPageSize(QPageSize(QPageSize::A4));
            // Declared after the writer and so destroyed before it, which ends the page before the
            // writer goes. Only the upper half is painted; the lower half stays bare for the check
            // of the paper colour.
            QPainter painter(&pdf);
            painter.fillRect(QRect(0, 0, pdf.width(), pdf.height() / 2), kRed);
        }

        // Broken and hostile files.
        std::string video;
        ASSERT_EQ(readFile(path("plain.mp4"), video), std::error_code());
        // ffmpeg puts an MP4's index at the end by default, so the first two fifths hold a
        // plausible beginning without the table needed to find its frames.
        std::ofstream(path("truncated.mp4"), std::ios::binary) << video.substr(0, video.size() * 2 / 5);
        // Each temporary stream creates its file and closes it at once, leaving zero bytes under a
        // name that selects a real generator.
        for (const char* name : {"empty.jpg", "empty.mp4", "empty.mp3", "empty.pdf"}) std::ofstream{path(name)};
        std::ofstream(path("broken.pdf")) << "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\ntrailer\n";
        std::ofstream(path("notes.txt")) << "plain text";
        // With no writer around, a plain open for reading would block here, so a generator has to
        // refuse the file by its type first.
        ASSERT_EQ(::mkfifo(path("fifo.jpg").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(path("segment.ts").c_str(), 0600), 0);
        // An HLS playlist under a video's name. A demuxer that goes by content would follow it to
        // the segment, named once relative to the playlist and once by absolute file: path.
        std::ofstream(path("playlist.mp4")) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nsegment.ts\n"
                                               "#EXTINF:1.0,\nfile:" << path("segment.ts").string() << "\n#EXT-X-ENDLIST\n";
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string quoted(const std::string& name) { return test::shellQuote(path(name).string()); }
    // Runs through the shell, which is why file names pass through quoted(). Any exit status other
    // than 0 fails the suite's setup and prints the command.
    static void ffmpeg(const std::string& args) {
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static fs::path path(const std::string& name) { return s_folder->path() / name; }
    // A FIFO that some process holds open for reading accepts a writer.
    static bool hasReader(const fs::path& fifo) {
        // O_NONBLOCK makes the open return at once with ENXIO when nobody reads, where a plain
        // open would wait for a reader. Any other error counts as a reader, so an unexpected
        // failure shows up in the test.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd >= 0 || errno != ENXIO;
    }

    // What the process's other themed icons see: the theme, where it is
    // looked for, and whether the symbols' camera ("camera-photo") comes from it.
    struct IconThemeState {
        QString name;
        QStringList searchPaths;
        bool hasCamera = false;
        static IconThemeState now() {
            // Reads the process-wide settings of QIcon, so two snapshots compare equal only if
            // nothing changed them in between or they were put back.
            return {QIcon::themeName(), QIcon::themeSearchPaths(), QIcon::hasThemeIcon(QStringLiteral("camera-photo"))};
        }
        bool operator==(const IconThemeState&) const = default;
    };

    static test::TempFolder* s_folder;
    static IconThemeState s_platformIcons;
};
test::TempFolder* ThumbnailGenerators::s_folder = nullptr;
ThumbnailGenerators::IconThemeState ThumbnailGenerators::s_platformIcons;

TEST_F(ThumbnailGenerators, PicturesComeUprightWithinTheBucket) {
    struct Case {
        const char* file;
        ThumbnailSizeBucket bucket;
        QSize size;
        // A negative x means that the colour is not expected in this picture and its check is
        // skipped.
        QPoint redAt, blueAt;  // as fractions of 100 of the width and height
    } const cases[] = {
        // The band on top turns to the left, as the ffmpeg tool shows it.
        {"rotated.mp4", ThumbnailSizeBucket::grid, {240, 320}, {80, 50}, {5, 50}},
        {"rotated.mp4", ThumbnailSizeBucket::galleryStrip, {150, 200}, {80, 50}, {5, 50}},
        // Left turns to the top.
        {"o6.jpg", ThumbnailSizeBucket::grid, {180, 360}, {50, 20}, {50, 80}},
        {"o6.jpg", ThumbnailSizeBucket::galleryPreview, {320, 640}, {50, 20}, {50, 80}},  // never enlarged
        {"large.jpg", ThumbnailSizeBucket::galleryPreview, {1920, 1440}, {50, 50}, {-1, -1}},
        {"large.jpg", ThumbnailSizeBucket::galleryStrip, {267, 200}, {50, 50}, {-1, -1}},
        {"cover.mp3", ThumbnailSizeBucket::grid, {300, 300}, {-1, -1}, {50, 50}},
        {"cover.mp3", ThumbnailSizeBucket::galleryStrip, {200, 200}, {-1, -1}, {50, 50}},
        // The band stays on top.
        {"plain.webm", ThumbnailSizeBucket::grid, {320, 240}, {50, 80}, {50, 5}},
        {"plain.mkv", ThumbnailSizeBucket::grid, {320, 240}, {50, 80}, {50, 5}},
        {"cover.flac", ThumbnailSizeBucket::grid, {300, 300}, {-1, -1}, {50, 50}},
        {"doc.pdf", ThumbnailSizeBucket::grid, {254, 360}, {50, 20}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + thumbnailSizeBucketName(c.bucket));
        const fs::path file = path(c.file);
        // The empty stop token can never request a stop, so a missing image here means that the
        // generation itself failed.
        const std::optional<QImage> image =
            generateThumbnailImage(thumbnailGeneratorKind(file), file, thumbnailPixelSize(c.bucket), {});
        ASSERT_TRUE(image);
        // Sizes are rounded to whole pixels: large.jpg in a strip 200 high is 2400 / 1800 × 200 =
        // 266.7, so 267; the A4 page at 360 high is 210 / 297 × 360 = 254.5, given as 254 because
        // the page is laid out in whole units.
        EXPECT_EQ(image->size(), c.size);
        EXPECT_LE(image->width(), thumbnailPixelSize(c.bucket).width());
        EXPECT_LE(image->height(), thumbnailPixelSize(c.bucket).height());
        const auto at = [&](QPoint percent) {
            // Scaling by width - 1 keeps 100 percent inside the image: 80 percent of a width of
            // 240 reads column 80 × 239 / 100 = 191.
            return image->pixel(percent.x() * (image->width() - 1) / 100, percent.y() * (image->height() - 1) / 100);
        };
        if (c.redAt.x() >= 0) {
            EXPECT_TRUE(near(at(c.redAt), kRed)) << std::hex << at(c.redAt);
        }
        if (c.blueAt.x() >= 0) {
            EXPECT_TRUE(near(at(c.blueAt), kBlue)) << std::hex << at(c.blueAt);
        }
    }
    // The PDF's paper is white, not transparent.
    const auto page = generateThumbnailImage(ThumbnailGeneratorKind::pdfPage, path("doc.pdf"), {480, 360}, {});
    ASSERT_TRUE(page);
    // Nine tenths down is well within the unpainted half, and the comparison is exact, alpha
    // included.
    EXPECT_EQ(page->pixel(page->width() / 2, page->height() * 9 / 10), 0xffffffffu);
}

TEST_F(ThumbnailGenerators, BrokenAndHostileFilesEndWithoutAnImageOrAnyReadPastTheRefusal) {
    for (const char* name : {"truncated.mp4", "empty.jpg", "empty.mp4", "empty.mp3", "empty.pdf", "broken.pdf",
                             "fifo.jpg", "playlist.mp4", "notes.txt", "missing.jpg"}) {
        SCOPED_TRACE(name);
        const auto started = std::chrono::steady_clock::now();
        const fs::path file = path(name);
        // The generator is the one the name selects, so notes.txt goes in with kind none and must
        // come back empty as well.
        EXPECT_FALSE(generateThumbnailImage(thumbnailGeneratorKind(file), file, {480, 360}, {}));
        // The limit applies to each file, so one that stalls a decoder is reported under its own
        // name.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
    // The FIFO itself and the segment the playlist names were never opened.
    EXPECT_FALSE(hasReader(path("fifo.jpg")));
    EXPECT_FALSE(hasReader(path("segment.ts")));
    // The same files through the other generators are refused as well.
    for (const ThumbnailGeneratorKind kind : {ThumbnailGeneratorKind::picture, ThumbnailGeneratorKind::videoFrame,
                                              ThumbnailGeneratorKind::audioCover, ThumbnailGeneratorKind::pdfPage}) {
        // Naming the kind directly goes round the choice by extension, so each generator has to do
        // its own refusing.
        EXPECT_FALSE(generateThumbnailImage(kind, path("fifo.jpg"), {480, 360}, {}));
        EXPECT_FALSE(generateThumbnailImage(kind, path("playlist.mp4"), {480, 360}, {}));
    }
    EXPECT_FALSE(hasReader(path("fifo.jpg")));
    EXPECT_FALSE(hasReader(path("segment.ts")));
    // Stopped before it starts: nothing.
    std::stop_source stop;
    stop.request_stop();
    // This file gives a picture in the test above, so only the stop request can explain an empty
    // result.
    EXPECT_FALSE(generateThumbnailImage(ThumbnailGeneratorKind::picture, path("o6.jpg"), {480, 360}, stop.get_token()));
}

TEST_F(ThumbnailGenerators, TheKindComesFromTheName) {
    const std::pair<const char*, ThumbnailGeneratorKind> cases[] = {
        {"/m/a.JPG", ThumbnailGeneratorKind::picture},  {"/m/a.heic", ThumbnailGeneratorKind::picture},
        {"/m/b.mov", ThumbnailGeneratorKind::videoFrame}, {"/m/c.m4a", ThumbnailGeneratorKind::audioCover},
        {"/m/d.PDF", ThumbnailGeneratorKind::pdfPage},  {"/m/e.html", ThumbnailGeneratorKind::none},
        {"/m/f.svg", ThumbnailGeneratorKind::none},     {"/m/g.zip", ThumbnailGeneratorKind::none},
        {"/m/h.md", ThumbnailGeneratorKind::none},      {"/m/noextension", ThumbnailGeneratorKind::none},
        {"/m/i.webm", ThumbnailGeneratorKind::videoFrame}, {"/m/j.MKV", ThumbnailGeneratorKind::videoFrame},
        {"/m/k.flac", ThumbnailGeneratorKind::audioCover}, {"/m/l.opus", ThumbnailGeneratorKind::audioCover},
        {"/m/m.ogg", ThumbnailGeneratorKind::audioCover},  {"/m/n.m3u", ThumbnailGeneratorKind::none},
    };
    // Upper-case extensions count like lower-case ones (.JPG, .PDF, .MKV). Kind none covers names
    // without an extension as well as formats left to the icon, such as svg and html.
    for (const auto& [file, kind] : cases) EXPECT_EQ(thumbnailGeneratorKind(file), kind) << file;
}

TEST_F(ThumbnailGenerators, ALaunchedStreamDeliversInOrderAndDropsEverythingOnceCancelled) {
    TaskLauncher launcher(1);
    std::vector<std::string> seen;
    // Both callbacks write to seen without a lock, which holds only because deliveries arrive on
    // this thread, while it turns the event loop.
    ThumbnailRepresentationStream::Sink sink{
        [&](ThumbnailRepresentation r) { seen.push_back(r.isFinal ? "final" : "rough"); },
        [&] { seen.push_back("finished"); },
    };
    {
        LaunchedThumbnailStream stream(launcher, "test", [](const LaunchedThumbnailStream::Yield& yield, std::stop_token) {
            // The second value is isFinal, which the sink turns into "rough" or "final".
            yield({QImage(2, 2, QImage::Format_RGB32), false});
            yield({QImage(4, 4, QImage::Format_RGB32), true});
            // Thrown on the launcher's side after two yields: the exception must neither escape
            // nor swallow them, and the sink still hears that the stream finished.
            throw std::runtime_error("a failing producer still ends its stream");
        });
        stream.start(sink);
        EXPECT_TRUE(seen.empty());  // never from inside start
        const auto deadline = std::chrono::steady_clock::now() + test::eventWait();
        while (seen.size() < 3 && std::chrono::steady_clock::now() < deadline) test::awaitEvents();
        // Exact equality checks the order and also that nothing was delivered twice.
        EXPECT_EQ(seen, (std::vector<std::string>{"rough", "final", "finished"}));
    }

    seen.clear();
    // Declared outside the block below because the producer may still be running when its stream
    // has been destroyed. Atomic, since the producer's thread sets them and this one polls.
    std::atomic<bool> stopped{false};
    std::atomic<bool> running{false};
    {
        LaunchedThumbnailStream stream(launcher, "test", [&](const LaunchedThumbnailStream::Yield& yield, std::stop_token stop) {
            running = true;
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);  // a decoder polling its interrupt flag
            // Yields after the stop on purpose: this late picture is what the cancelled stream has
            // to drop.
            yield({QImage(2, 2, QImage::Format_RGB32), true});
            stopped = true;
        });
        stream.start(sink);
        while (!running) std::this_thread::sleep_for(1ms);
        // Comes after the producer has reported that it runs, so the cancellation meets work in
        // progress and not a task that has yet to start.
        stream.cancel();
    }
    const auto deadline = std::chrono::steady_clock::now() + test::eventWait();
    while (!stopped && std::chrono::steady_clock::now() < deadline) test::awaitEvents();
    EXPECT_TRUE(stopped);
    // A delivery already posted to the event loop would arrive only when the loop turns, so a few
    // more turns come before the check that nothing was seen.
    for (int i = 0; i < 10; ++i) test::awaitEvents(1);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ThumbnailGenerators, TheFileIconFillsTheBucketFromTheIconTheme) {
    // Of these names only notes.txt exists in the folder; the icon needs no file behind it.
    for (const char* name : {"notes.txt", "archive.zip", "page.html", "noextension"}) {
        SCOPED_TRACE(name);
        const QImage icon = thumbnailFileIcon(path(name), {240, 180});
        // The size is asked for in points and the image has twice as many pixels each way.
        ASSERT_EQ(icon.size(), QSize(480, 360));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);  // margins stay clear
        int painted = 0;
        // Every eighth pixel each way gives 60 × 45 = 2700 samples, of which more than 100 must
        // show something.
        for (int y = 0; y < icon.height(); y += 8)
            for (int x = 0; x < icon.width(); x += 8) painted += qAlpha(icon.pixel(x, y)) > 0;
        EXPECT_GT(painted, 100);
    }
    // Reading the name only: a FIFO's icon opens nothing.
    EXPECT_EQ(thumbnailFileIcon(path("fifo.jpg"), {140, 100}).size(), QSize(280, 200));
    EXPECT_FALSE(hasReader(path("fifo.jpg")));
}

// The offscreen platform names no icon theme, so the type icons borrow
// Adwaita; the rest of the window, its symbols first, must go on seeing the
// platform's theme: a type icon drawn mid-session (a file the generators
// cannot picture, a generation that ran out of time) once left every symbol
// drawn after it as the tinted Adwaita icon instead of its own drawing.
TEST_F(ThumbnailGenerators, TheFileIconLeavesTheProcessIconThemeAsItWas) {
    // A precondition and not a result: on a platform with its own theme nothing would be borrowed,
    // and the comparison below would prove nothing.
    ASSERT_TRUE(s_platformIcons.name.isEmpty() || s_platformIcons.name == QLatin1String("hicolor"))
        << "the platform names a theme of its own: nothing to borrow";
    for (const char* name : {"notes.txt", "noextension", "clip.mp4", "take.wav"}) {
        SCOPED_TRACE(name);
        const QImage icon = thumbnailFileIcon(path(name), {60, 45});
        // Compared after each icon, so a theme left changed is reported under the name that caused
        // it.
        EXPECT_TRUE(IconThemeState::now() == s_platformIcons) << "theme now '" << QIcon::themeName().toStdString() << "'";
        // Still the borrowed theme's icon, not the sheet drawn when no theme has one.
        int sheet = 0;
        int painted = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                painted += qAlpha(icon.pixel(x, y)) > 0;
                sheet += icon.pixel(x, y) == 0xfff6f6f6;
            }
        // The icon is 120 × 90 = 10800 pixels. The sheet's exact shade may fill less than a
        // quarter of what is painted: with 4000 painted pixels, at most 999.
        EXPECT_GT(painted, 1000);
        EXPECT_LT(sheet, painted / 4);
    }
}

TEST_F(ThumbnailGenerators, TheDefaultServiceGivesUprightFramesAndIconsForWhatItCannotPicture) {
    ThumbnailService service;
    // Turns the asynchronous request into a plain call: it keeps the waiter while the event loop
    // turns until the answer or the deadline. An empty result can mean either an empty answer or
    // none, which the check on answered tells apart.
    const auto ask = [&](const std::string& name, ThumbnailSizeBucket bucket) {
        std::optional<QImage> result;
        bool answered = false;
        // Every item claims MediaKind::other, even the video that gets a frame below, so the
        // generator is not chosen by this field.
        FileItem file = FileItem::placeholder(path(name), name, false, MediaKind::other, false, std::nullopt);
        ThumbnailWaiter waiter = service.thumbnail(file, bucket, [&](std::optional<QImage> image) {
            answered = true;
            result = std::move(image);
        });
        const auto deadline = std::chrono::steady_clock::now() + test::eventWait();
        while (!answered && std::chrono::steady_clock::now() < deadline) test::awaitEvents();
        EXPECT_TRUE(answered);
        return result;
    };
    const std::optional<QImage> frame = ask("rotated.mp4", ThumbnailSizeBucket::grid);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(240, 320));
    // The lookup must repeat the key that the request was stored under; for items made as above,
    // the last part is 0.
    const ThumbnailRequestKey frameKey{path("rotated.mp4"), ThumbnailSizeBucket::grid, 0};
    ASSERT_TRUE(service.cachedThumbnail(frameKey));
    EXPECT_TRUE(service.cachedThumbnail(frameKey)->isFinal);

    // Three ways to end as an icon: a FIFO that is refused, a name without a generator, and a
    // video whose generation yields nothing.
    for (const char* name : {"fifo.jpg", "notes.txt", "truncated.mp4"}) {
        SCOPED_TRACE(name);
        const std::optional<QImage> icon = ask(name, ThumbnailSizeBucket::galleryStrip);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), QSize(280, 200));
        const auto shown = service.cachedThumbnail({path(name), ThumbnailSizeBucket::galleryStrip, 0});
        ASSERT_TRUE(shown);
        // The icon is kept in the cache, but marked as not final, unlike the frame above.
        EXPECT_FALSE(shown->isFinal);
    }
    EXPECT_FALSE(hasReader(path("fifo.jpg")));
    // Totals for the four requests: one frame and three icons, so the failed generations do not
    // count as generated.
    EXPECT_EQ(service.statistics().generated, 1);
    EXPECT_EQ(service.statistics().icons, 3);
}

}  // namespace
}  // namespace tovrin
