#include "Tovrin/mergerender/merge_source_summaries.h"

#include "Tovrin/mergerender/merge_render_errors.h"

#include "tests/Tovrin/mergerender/merge_render_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace tovrin::test {
namespace {

class MergeSourceSummariesTest : public ::testing::Test {
protected:
    TempFolder folder;
};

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
    const auto text = ::tovrin::testing::writeBytes(folder / "notes.mp4", "not media");
    EXPECT_THROW(probeMergeSource(text.string()), MediaReadError);
    EXPECT_THROW(probeMergeSource((folder / "missing.mov").string()), MediaReadError);
}

TEST_F(MergeSourceSummariesTest, CacheAnswersWhileThePathSizeAndTimeMatch) {
    int probes = 0;
    MergeSourceSummaries summaries([&](const std::string&) {
        ++probes;
        return MergeSourceSummary{true, probes % 2 == 1, {640, 480}};
    });
    const auto file = ::tovrin::testing::writeBytes(folder / "a.mov", "x");
    const std::string path = file.string();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string asked;
        int probes;
    };
    const std::vector<Step> steps = {
        {"first ask probes", [] {}, path, 1},
        {"unchanged: cached", [] {}, path, 1},
        {"another spelling of the path: cached", [] {}, folder.path().string() + "//./a.mov", 1},
        {"a new size probes again", [&] { ::tovrin::testing::writeBytes(file, "xy"); }, path, 2},
        {"a new modification time probes again",
         [&] {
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
    for (std::size_t i = 0; i <= MergeSourceSummaries::kCacheLimit; ++i)
        paths.push_back(::tovrin::testing::writeBytes(folder / ("f" + std::to_string(i)), "x").string());
    for (std::size_t i = 0; i < MergeSourceSummaries::kCacheLimit; ++i) summaries.summary(paths[i]);
    EXPECT_EQ(summaries.cachedCount(), MergeSourceSummaries::kCacheLimit);
    summaries.summary(paths[0]);
    EXPECT_EQ(probes, 1024) << "still cached";
    summaries.summary(paths.back());
    EXPECT_EQ(summaries.cachedCount(), 1u) << "emptied, then the new entry";
    summaries.summary(paths[0]);
    EXPECT_EQ(probes, 1026);
}

TEST_F(MergeSourceSummariesTest, AFailedProbeIsNotCached) {
    int probes = 0;
    MergeSourceSummaries summaries([&](const std::string& path) -> MergeSourceSummary {
        ++probes;
        throw MediaReadError(path);
    });
    const auto file = ::tovrin::testing::writeBytes(folder / "a.mov", "x");
    EXPECT_THROW(summaries.summary(file.string()), MediaReadError);
    EXPECT_THROW(summaries.summary(file.string()), MediaReadError);
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(summaries.cachedCount(), 0u);
}

}  // namespace
}  // namespace tovrin::test
