/*
 * Checks what is learned about a media file and when it is learned anew. The first test runs the
 * probe on small files made by ffmpeg; most of the cache tests then swap in a lambda, often a
 * counting one, so the number of calls tells a hit from a miss. The second fixture goes back to
 * real files and the default probe, and reads hits and stamps through lookup. An entry answers
 * while path, size and modification time match, so the tests change files on disk between two asks
 * and set dates by hand.
 */
#include "Tovrin/mergerender/merge_source_summaries.h"

#include "Tovrin/mergerender/merge_render_errors.h"

#include "tests/Tovrin/mergerender/merge_render_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace tovrin::test {
namespace {

class MergeSourceSummariesTest : public ::testing::Test {
protected:
    TempFolder folder;
};

// A summary is built here as video flag, sound flag and upright size. Because of -c copy the
// turned clip keeps its stored 48 × 32 picture, so 32 × 48 can come only from the matrix. A file
// without a video track answers 0 × 0.
TEST_F(MergeSourceSummariesTest, ProbeReadsTracksAndTheUprightPictureSize) {
    const std::string video = "-f lavfi -i testsrc=size=48x32:rate=10:duration=0.3";
    const std::string sound = "-f lavfi -i sine=sample_rate=8000:duration=0.3";
    const auto plain = ffmpeg(video + " " + sound + " -c:v libx264 -c:a aac", folder / "plain.mp4");
    // Copied with the legacy rotate tag, which writes a quarter-turn matrix.
    const auto turned = ffmpeg("-i " + quoted(plain.string()) + " -c copy -metadata:s:v:0 rotate=90", folder / "turned.mov");
    const auto silent = ffmpeg(video + " -c:v libx264", folder / "silent.mp4");
    const auto song = ffmpeg(sound + " -c:a aac", folder / "song.m4a");
    // A cover picture is no video track.
    const auto cover = ffmpeg(sound + " -f lavfi -i color=red:s=16x16:d=0.1 -frames:v 1 -map 0:a -map 1:v "
                              "-c:a aac -c:v mjpeg -disposition:v:0 attached_pic",
                              folder / "cover.m4a");
    struct Case {
        std::filesystem::path path;
        MergeSourceSummary summary;
    };
    const std::vector<Case> cases = {
        {plain, {true, true, {48, 32}}},
        {turned, {true, true, {32, 48}}},
        {silent, {true, false, {48, 32}}},
        {song, {false, true, {0, 0}}},
        {cover, {false, true, {0, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(probeMergeSource(c.path.string()), c.summary) << c.path.filename();
    // The name says movie but the bytes do not, so the extension alone must not be enough. Bad
    // content and a missing file raise the same error type.
    const auto text = ::tovrin::testing::writeBytes(folder / "notes.mp4", "not media");
    EXPECT_THROW(probeMergeSource(text.string()), MediaReadError);
    EXPECT_THROW(probeMergeSource((folder / "missing.mov").string()), MediaReadError);
}

TEST_F(MergeSourceSummariesTest, CacheAnswersWhileThePathSizeAndTimeMatch) {
    int probes = 0;
    // Takes the place of the real probe and never opens the path. It captures probes by reference,
    // so the counter is declared first and outlives the cache.
    MergeSourceSummaries summaries([&](const std::string&) {
        ++probes;
        return MergeSourceSummary{true, probes % 2 == 1, {640, 480}};
    });
    // The file has to exist although the probe ignores it, because size and date are taken from
    // the disk.
    const auto file = ::tovrin::testing::writeBytes(folder / "a.mov", "x");
    const std::string path = file.string();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string asked;
        int probes;
    };
    // The steps share one cache and one file and build on each other, so their order matters. The
    // expected count is a running total: it stays at 1 for three asks, becomes 2 when the file
    // grows from 1 to 2 bytes, and 3 when the date moves.
    const std::vector<Step> steps = {
        {"first ask probes", [] {}, path, 1},
        {"unchanged: cached", [] {}, path, 1},
        {"another spelling of the path: cached", [] {}, folder.path().string() + "//./a.mov", 1},
        {"a new size probes again", [&] { ::tovrin::testing::writeBytes(file, "xy"); }, path, 2},
        {"a new modification time probes again",
         [&] {
             // Entry 0 is the access time, which UTIME_OMIT leaves alone; entry 1 is the
             // modification time. The size stays at 2 bytes, so the date by itself must cause the
             // miss.
             struct timespec times[2] = {{0, UTIME_OMIT}, {1000000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         path, 3},
    };
    for (const auto& step : steps) {
        step.change();
        summaries.summary(step.asked);
        EXPECT_EQ(probes, step.probes) << step.what;
    }
}

TEST_F(MergeSourceSummariesTest, AFullCacheIsEmptiedBeforeTheNextEntry) {
    int probes = 0;
    MergeSourceSummaries summaries([&](const std::string&) {
        ++probes;
        return MergeSourceSummary{};
    });
    std::vector<std::string> paths;
    // The loop runs to the limit inclusive and so makes one file too many; the last path is kept
    // back to overflow the cache.
    for (std::size_t i = 0; i <= MergeSourceSummaries::kCacheLimit; ++i)
        paths.push_back(::tovrin::testing::writeBytes(folder / ("f" + std::to_string(i)), "x").string());
    for (std::size_t i = 0; i < MergeSourceSummaries::kCacheLimit; ++i) summaries.summary(paths[i]);
    EXPECT_EQ(summaries.cachedCount(), MergeSourceSummaries::kCacheLimit);
    // A hit in a full cache must not empty it, which is why this ask comes before the one that
    // overflows.
    summaries.summary(paths[0]);
    EXPECT_EQ(probes, 1024) << "still cached";
    // This is probe 1025. Asking for paths[0] again afterwards makes 1026, because its entry went
    // with the others.
    summaries.summary(paths.back());
    EXPECT_EQ(summaries.cachedCount(), 1u) << "emptied, then the new entry";
    summaries.summary(paths[0]);
    EXPECT_EQ(probes, 1026);
}

TEST_F(MergeSourceSummariesTest, AFailedProbeIsNotCached) {
    int probes = 0;
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit a probe that returns a summary.
    MergeSourceSummaries summaries([&](const std::string& path) -> MergeSourceSummary {
        ++probes;
        throw MediaReadError(path);
    });
    const auto file = ::tovrin::testing::writeBytes(folder / "a.mov", "x");
    EXPECT_THROW(summaries.summary(file.string()), MediaReadError);
    EXPECT_THROW(summaries.summary(file.string()), MediaReadError);
    // A remembered failure would have answered the second ask and left the count at 1.
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(summaries.cachedCount(), 0u);
}

// Sets the modification time of the file to seconds and nanoseconds since 1970.
void setModified(const std::filesystem::path& file, std::int64_t seconds, long nanoseconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    // ASSERT_EQ returns from this helper alone: the calling test is marked as failed but runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A stamp reads size/seconds.fraction, with the seconds counted from 978307200, the start of 2001
// in Unix time. For 978307205 s and 500000000 ns the three-byte file gives 3/5.5: five seconds,
// and a fraction without its trailing zeros. One nanosecond keeps its leading zeros, .000000001,
// and a whole second still shows .0. Dates before 2001 are negative, and large counts are written
// out without an exponent.
TEST_F(MergeSourceSummariesTest, TheStampIsTheSizeAndTheDateSinceTwoThousandOne) {
    const auto file = ::tovrin::testing::writeBytes(folder / "a.mov", "abc");
    struct Case {
        std::int64_t seconds;
        long nanoseconds;
        std::string stamp;
    };
    const std::vector<Case> cases = {
        {978307200, 0, "3/0.0"},
        {978307205, 500000000, "3/5.5"},
        {978307200 + 750000000, 0, "3/750000000.0"},
        {0, 0, "3/-978307200.0"},
        {978307201, 1, "3/1.000000001"},
    };
    for (const auto& c : cases) {
        setModified(file, c.seconds, c.nanoseconds);
        EXPECT_EQ(MergeSourceSummaries::stamp(file.string()), c.stamp) << c.seconds << "." << c.nanoseconds;
    }
    // A file that cannot be examined still gets a stamp, with -1 for both size and seconds,
    // instead of an exception.
    EXPECT_EQ(MergeSourceSummaries::stamp((folder / "missing.mov").string()), "-1/-1.0");
}

// The cache raises no error of its own for a missing file. It calls the probe and lets the probe's
// exception through unchanged, which the text added to the path makes visible.
TEST_F(MergeSourceSummariesTest, AnUnreadableFileGoesToTheProbe) {
    int probes = 0;
    MergeSourceSummaries summaries([&](const std::string& path) -> MergeSourceSummary {
        ++probes;
        throw MediaReadError(path + " is the probe's own");
    });
    const std::string missing = (folder / "missing.mov").string();
    try {
        summaries.summary(missing);
        ADD_FAILURE() << "a missing file has no summary";
    } catch (const MediaReadError& e) {
        EXPECT_EQ(std::string(e.what()), missing + " is the probe's own");
    }
    EXPECT_EQ(probes, 1);
    // The real probe names the file.
    MergeSourceSummaries real;
    EXPECT_THROW(real.summary(missing), MediaReadError);
    // A probe that throws is counted too.
    EXPECT_EQ(real.probeCount(), 1u);
}

// Real files through the real probe: one entry per standardised path.
class MergeSourceSummariesFilesTest : public MergeSourceSummariesTest {
protected:
    void SetUp() override {
        // The folder sub has to exist for the path sub/../clip.mp4 to lead to the clip on disk.
        std::filesystem::create_directories(folder / "sub");
        clip = ffmpeg("-f lavfi -i testsrc=size=48x32:rate=10:duration=0.3 -c:v libx264", folder / "clip.mp4");
        song = ffmpeg("-f lavfi -i sine=sample_rate=8000:duration=0.3 -c:a aac", folder / "song.m4a");
    }
    std::filesystem::path clip, song;
    // Built without an argument, so it uses the real probe. Each test has its own fixture object,
    // and the counts start from zero.
    MergeSourceSummaries summaries;
};

TEST_F(MergeSourceSummariesFilesTest, TwoFormsOfOnePathShareTheirEntry) {
    const auto first = summaries.lookup(folder.path().string() + "/./clip.mp4");
    const auto second = summaries.lookup(folder.path().string() + "/sub/../clip.mp4");
    EXPECT_FALSE(first.hit);
    EXPECT_TRUE(second.hit);
    EXPECT_EQ(second.summary, (MergeSourceSummary{true, false, {48, 32}}));
    EXPECT_EQ(second.stamp, first.stamp);
    EXPECT_EQ(summaries.probeCount(), 1u);
    EXPECT_EQ(summaries.cachedCount(), 1u);
}

TEST_F(MergeSourceSummariesFilesTest, AChangedFileReplacesItsEntry) {
    const std::string path = clip.string();
    const auto before = summaries.lookup(path);
    // A fixed date makes the stamp differ from that of the newly written file without waiting for
    // the clock to move.
    setModified(clip, 1700000000, 0);
    const auto touched = summaries.lookup(path);
    EXPECT_FALSE(touched.hit) << "a new modification date reads the file again";
    EXPECT_NE(touched.stamp, before.stamp);
    EXPECT_EQ(summaries.cachedCount(), 1u) << "the entry of the old stamp is replaced, not left behind";
    EXPECT_TRUE(summaries.lookup(path).hit);
    // Rewritten as another kind of file under the same name, with a new size.
    std::filesystem::copy_file(song, clip, std::filesystem::copy_options::overwrite_existing);
    // Copying changed the date as well. Setting it back to that of the cached entry leaves the
    // size as the one difference the stamp can show.
    setModified(clip, 1700000000, 0);
    const auto rewritten = summaries.lookup(path);
    EXPECT_FALSE(rewritten.hit);
    EXPECT_EQ(rewritten.summary, (MergeSourceSummary{false, true, {0, 0}}));
    EXPECT_EQ(summaries.cachedCount(), 1u);
    // The first ask, the new date and the new content were probed; the repeated ask in between was
    // a hit.
    EXPECT_EQ(summaries.probeCount(), 3u);
}

TEST_F(MergeSourceSummariesFilesTest, AFailedProbeKeepsTheOldEntry) {
    const std::string path = clip.string();
    const auto good = summaries.lookup(path);
    std::ifstream in(clip, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The date is saved with its nanoseconds, since the stamp contains them and a date rounded to
    // seconds could miss the old entry.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ::tovrin::testing::writeBytes(clip, "not media any more");
    EXPECT_THROW(summaries.summary(path), MediaReadError);
    EXPECT_EQ(summaries.cachedCount(), 1u);
    // The same bytes and date again: the old entry answers without a probe.
    ::tovrin::testing::writeBytes(clip, bytes);
    setModified(clip, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    const auto again = summaries.lookup(path);
    EXPECT_TRUE(again.hit);
    EXPECT_EQ(again.summary, good.summary);
    // The second probe is the one that threw; restoring the file needed no third.
    EXPECT_EQ(summaries.probeCount(), 2u);
}

TEST_F(MergeSourceSummariesFilesTest, TwoThreadsAskAtOnce) {
    constexpr int kRounds = 20;
    // The latch lets neither thread ask before both are running, which makes it likely that they
    // miss the same file together.
    std::latch start(2);
    // Each thread appends to its own vector, so the cache is the one object both of them change.
    // The vectors are read after the joins.
    std::vector<MergeSourceSummary> seen[2];
    auto ask = [&](int thread) {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            seen[thread].push_back(summaries.summary(clip.string()));
            seen[thread].push_back(summaries.summary(song.string()));
        }
    };
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    for (const auto& answers : seen) {
        ASSERT_EQ(answers.size(), 2u * kRounds);
        for (std::size_t i = 0; i < answers.size(); ++i)
            EXPECT_EQ(answers[i], (i % 2 == 0 ? MergeSourceSummary{true, false, {48, 32}}
                                              : MergeSourceSummary{false, true, {0, 0}}));
    }
    // A file both threads missed at once is read by both; never more.
    EXPECT_GE(summaries.probeCount(), 2u);
    // Two files times two threads is the upper bound. A later round finds the entries in place,
    // whichever thread stored them.
    EXPECT_LE(summaries.probeCount(), 4u);
    EXPECT_EQ(summaries.cachedCount(), 2u);
}

// The changed file already has an entry, so replacing it would not make the cache grow. At the
// limit the cache is emptied all the same, and the changed file is stored as the single entry.
TEST_F(MergeSourceSummariesTest, AFullCacheIsEmptiedForAChangedFileToo) {
    MergeSourceSummaries summaries([](const std::string&) { return MergeSourceSummary{}; });
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < MergeSourceSummaries::kCacheLimit; ++i)
        files.push_back(::tovrin::testing::writeBytes(folder / ("f" + std::to_string(i)), "x"));
    for (const auto& file : files) summaries.summary(file.string());
    ASSERT_EQ(summaries.cachedCount(), MergeSourceSummaries::kCacheLimit);
    ::tovrin::testing::writeBytes(files[7], "changed");
    summaries.summary(files[7].string());
    // The count is taken before the lookups below, because the miss on files[8] stores another
    // entry.
    EXPECT_EQ(summaries.cachedCount(), 1u);
    EXPECT_TRUE(summaries.lookup(files[7].string()).hit);
    EXPECT_FALSE(summaries.lookup(files[8].string()).hit);
}

}  // namespace
}  // namespace tovrin::test
