// The disk cache's keys, fingerprint, folder checks and trim on real temp
// files, and the FFmpeg decoder on videos made at test time.
#include "Tovrin/thumbnails/timeline_frame_decoding.h"
#include "Tovrin/thumbnails/timeline_thumbnail_disk_cache.h"
#include "Tovrin/thumbnails/timeline_thumbnail_request.h"
#include "Tovrin/torchscript/model_folder.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <future>
#include <regex>

namespace tovrin {
namespace {

using Cache = TimelineThumbnailDiskCache;

TEST(TimelineDiskCache, KeyTextAndNameFollowTheFingerprintAndTheBucket) {
    // Buckets spread over the duration with the last one at its end: 60 * 12 / 23 gives 31.304348,
    // and index 23 gives exactly 60. Without a fingerprint the session text takes its place behind
    // "ephemeral:".
    const std::string text = Cache::keyText("F", "S", 60, 12, 24);
    EXPECT_EQ(text, "v1|F|24|12|31.304348|320|sdr");
    EXPECT_EQ(Cache::keyText(std::nullopt, "0A1B-UUID", 60, 23, 24), "v1|ephemeral:0A1B-UUID|24|23|60.000000|320|sdr");
    const std::string key = Cache::cacheKey("F", "S", 60, 12, 24);
    EXPECT_EQ(key, sha256Hex(text));
    EXPECT_TRUE(Cache::isKeyFileName(key + ".jpg"));
    // The last name has the right length of 64 hex digits and fails for its capitals alone.
    for (const char* name : {"x.jpg", ".jpg", "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789.jpg"})
        EXPECT_FALSE(Cache::isKeyFileName(name)) << name;
    // Written in the C form whatever the process's locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // German numbers use a decimal comma, which would change the text and with it the hash, so
    // cached files would no longer be found.
    EXPECT_EQ(Cache::keyText("F", "S", 60, 12, 24), text);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(TimelineDiskCache, TheFingerprintChangesWithTheFileAndFollowsALink) {
    test::TempFolder folder;
    const auto file = folder.path() / "clip.mov";
    std::ofstream(file) << "12345";
    const auto first = Cache::fingerprint(file);
    ASSERT_TRUE(first);
    // The parts are a hex identity, the size in bytes (5 for "12345") and the modification time
    // with nine decimals.
    EXPECT_TRUE(std::regex_match(*first, std::regex("[0-9a-f]{16,32}\\|5\\|[0-9]+\\.[0-9]{9}"))) << *first;
    std::filesystem::create_symlink(file, folder.path() / "link.mov");
    EXPECT_EQ(Cache::fingerprint(folder.path() / "link.mov"), first);
    const struct timeval times[2] = {{1000, 250}, {1700000000, 123456}};
    // Only the times change here, the size stays 5. The 123456 microseconds come back as 123456000
    // nanoseconds in the text.
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    const auto touched = Cache::fingerprint(file);
    ASSERT_TRUE(touched);
    EXPECT_NE(touched, first);
    EXPECT_NE(touched->find("|5|1700000000.123456000"), std::string::npos) << *touched;
    std::ofstream(file, std::ios::app) << "6";
    EXPECT_NE(Cache::fingerprint(file), touched);
    EXPECT_FALSE(Cache::fingerprint(folder.path() / "missing.mov"));
    // A non-UTF-8 name is a name like any other.
    const auto odd = folder.path() / std::string("caf\xe9.mov");
    std::ofstream(odd) << "x";
    EXPECT_TRUE(Cache::fingerprint(odd));
}

TEST(TimelineDiskCache, FramesGoThroughTheFolderAsPrivateJpegs) {
    test::TempFolder folder;
    const auto made = Cache::makeCacheDirectory(folder.path() / "caches");
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, folder.path() / "caches" / "com.tovrin.mac" / "timeline-thumbnails");
    struct stat st{};
    ASSERT_EQ(::stat(made->c_str(), &st), 0);
    // Only the owner may enter the folder, and the stored file below is likewise readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const Cache cache(made);
    const std::string key = Cache::cacheKey("F", "S", 60, 1, 24);
    EXPECT_FALSE(cache.load(key));
    QImage frame(320, 180, QImage::Format_RGB888);
    frame.fill(Qt::blue);
    cache.store(frame, key);
    ASSERT_TRUE(cache.contains(key));
    ASSERT_EQ(::stat(cache.fileFor(key)->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto loaded = cache.load(key);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(320, 180));
    // An unreadable file is a miss, and the next store replaces it.
    std::ofstream(*cache.fileFor(key), std::ios::trunc) << "not a jpeg";
    // contains() goes by the file being there, while load() has to decode it, so the two disagree
    // on a damaged file.
    EXPECT_TRUE(cache.contains(key));
    EXPECT_FALSE(cache.load(key));
    cache.store(frame, key);
    EXPECT_TRUE(cache.load(key));
    // Text that is not a key gets no path at all, which keeps a key from naming a file outside the
    // folder.
    EXPECT_FALSE(cache.fileFor("../../etc/passwd"));
    cache.clear();
    EXPECT_FALSE(cache.contains(key));
    // clear() removes the entries but keeps the folder, so the cache can go on storing.
    EXPECT_TRUE(std::filesystem::is_directory(*made));
}

TEST(TimelineDiskCache, ALinkedOrForeignFolderIsRefused) {
    test::TempFolder folder;
    const auto elsewhere = folder.path() / "elsewhere";
    // The link's target holds a real folder of the expected name, so the link itself is the reason
    // for the refusal. The second case puts the link one level deeper.
    std::filesystem::create_directories(elsewhere / "timeline-thumbnails");
    const auto caches = folder.path() / "caches";
    std::filesystem::create_directories(caches);
    std::filesystem::create_directory_symlink(elsewhere, caches / "com.tovrin.mac");
    EXPECT_FALSE(Cache::makeCacheDirectory(caches));
    const auto caches2 = folder.path() / "caches2";
    std::filesystem::create_directories(caches2 / "com.tovrin.mac");
    std::filesystem::create_directory_symlink(elsewhere / "timeline-thumbnails", caches2 / "com.tovrin.mac" / "timeline-thumbnails");
    EXPECT_FALSE(Cache::makeCacheDirectory(caches2));
    const auto caches3 = folder.path() / "caches3";
    std::filesystem::create_directories(caches3 / "com.tovrin.mac" / "timeline-thumbnails");
    // Giving a folder to another user takes root or the matching capability, so the test has to
    // run with it.
    ASSERT_EQ(::chown((caches3 / "com.tovrin.mac").c_str(), ::geteuid() + 1, ::getegid()), 0);
    EXPECT_FALSE(Cache::makeCacheDirectory(caches3));
    // With the owner restored the same folder is accepted, which shows that ownership was what
    // counted.
    ASSERT_EQ(::chown((caches3 / "com.tovrin.mac").c_str(), ::geteuid(), ::getegid()), 0);
    EXPECT_TRUE(Cache::makeCacheDirectory(caches3));
}

TEST(TimelineDiskCache, TrimRemovesTheLeastRecentlyUsedKeyFilesOnlyPassingOverUnremovableOnes) {
    test::TempFolder folder;
    const auto made = Cache::makeCacheDirectory(folder.path());
    ASSERT_TRUE(made);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(*made / (Cache::cacheKey("F", "S", 60, i, 24) + ".jpg"));
        std::ofstream(files.back()) << std::string(100, 'x');
        // Access and modification time are both set, one second apart from file to file, so
        // files[0] is the oldest by either. The write is closed by then and cannot renew them.
        const struct timeval times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        ::utimes(files.back().c_str(), times);
    }
    std::ofstream(*made / "notes.txt") << std::string(1000, 'y');  // not a key: neither counted nor removed
    // A link with a key's name is not counted either: bytesBefore below is just the five files of
    // 100 bytes.
    std::filesystem::create_symlink("/etc/hostname", *made / (Cache::cacheKey("F", "S", 60, 9, 24) + ".jpg"));
    const Cache cache(made);
    // The callback does the removing and answers whether the file went. From 500 bytes, files[0]
    // fails and is passed over, then files 1, 2 and 3 bring the total to 400, 300 and 200. That is
    // within 250, so files[4] stays.
    const auto result = cache.trim(250, [&](const std::filesystem::path& file) {
        return file != files[0] && ::unlink(file.c_str()) == 0;  // the oldest cannot go
    });
    EXPECT_EQ(result.bytesBefore, 500);
    EXPECT_EQ(result.bytesAfter, 200);
    EXPECT_EQ(result.removed, 3);
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(std::filesystem::exists(files[std::size_t(i)])) << i;
    EXPECT_TRUE(std::filesystem::exists(files[4]));
    EXPECT_TRUE(std::filesystem::exists(*made / "notes.txt"));
    // The remaining 200 bytes are under the limit, so nothing is removed, not even files[0], which
    // could go this time.
    EXPECT_EQ(cache.trim(250).removed, 0);
}

// The real decoder on fixtures made with ffmpeg's lavfi sources.
class TimelineFfmpegDecoderTest : public ::testing::Test {
protected:
    // Turns the completion into a plain return value by blocking on a future, so a decoder that
    // did not call back would hang the test. The empty stop token can never ask for a stop.
    static std::vector<TimelineDecodedFrame> decode(const std::filesystem::path& file, std::vector<double> times) {
        auto decoder = makeFfmpegTimelineFrameDecoder(file);
        std::promise<std::vector<TimelineDecodedFrame>> done;
        decoder->decode(std::move(times), {}, [&done](std::vector<TimelineDecodedFrame> f) { done.set_value(std::move(f)); });
        return done.get_future().get();
    }
    test::TempFolder folder;
};

TEST_F(TimelineFfmpegDecoderTest, FramesComeNearTheirTimesAtMost320WideAndUpright) {
    const auto video = folder.path() / "wide.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=640x360:rate=25:duration=6 -c:v libx264 -preset ultrafast -g 50 " +
                    test::shellQuote(video.string()));
    // The times fall on and between keyframes, which come at least every 2 s. 5.96 is the very
    // last frame: 150 frames at 25 a second end with 149 / 25.
    const auto frames = decode(video, {0, 1.2, 1.5, 4.9, 5.96});
    ASSERT_EQ(frames.size(), 5u);
    for (const auto& f : frames) {
        ASSERT_FALSE(f.frame.isNull()) << f.requestedSeconds;
        EXPECT_EQ(f.frame.size(), QSize(320, 180));
    }
    // Turned a quarter by its display matrix: shown upright, still at most 320 wide.
    const auto turned = folder.path() / "turned.mp4";
    // The streams are copied, not encoded again, so the stored pictures stay 640x360 and the turn
    // lives in the metadata alone. Ignoring it would give a frame wider than high.
    test::runFfmpeg("-i " + test::shellQuote(video.string()) + " -c copy -metadata:s:v:0 rotate=90 " +
                    test::shellQuote(turned.string()));
    const auto upright = decode(turned, {1});
    ASSERT_FALSE(upright.front().frame.isNull());
    EXPECT_LT(upright.front().frame.width(), upright.front().frame.height());
    EXPECT_LE(upright.front().frame.width(), 320);
    // Beyond the end: nothing there, no crash.
    EXPECT_TRUE(decode(video, {30}).front().frame.isNull());
}

TEST_F(TimelineFfmpegDecoderTest, BrokenAndForeignFilesGiveNoFrames) {
    const auto video = folder.path() / "whole.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -c:v libx264 -preset ultrafast " +
                    test::shellQuote(video.string()));
    const auto cut = folder.path() / "cut.mp4";
    {
        std::ifstream in(video, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The first third is not enough: ffmpeg writes an mp4's index at the end unless told
        // otherwise, so the cut file has lost it.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    const auto playlist = folder.path() / "list.mp4";
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n" << video.string() << "\n#EXT-X-ENDLIST\n";
    for (const auto& file : {cut, playlist, folder.path() / "missing.mp4"}) {
        const auto frames = decode(file, {0.5, 2});
        // A file that cannot be read still answers with one entry per requested time, each holding
        // a null image, so callers can match results to their times.
        ASSERT_EQ(frames.size(), 2u);
        for (const auto& f : frames) EXPECT_TRUE(f.frame.isNull()) << file;
    }
}

}  // namespace
}  // namespace tovrin
