// tovrin-dev timeline, run as built: a hover decoded then read from disk,
// a warming session, a key, a trim, and the refusals.
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

// The clip is made once for the suite, and its tests share the folder, so files that one test
// leaves there are visible to the next.
class TimelineCommand : public ::testing::Test {
protected:
    // The folder has to exist first, since video() reads s_folder. The clip is 8 s of 640x360 at
    // 25 frames a second, with a keyframe at least every 50 frames, or 2 s.
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder;
        test::runFfmpeg("-f lavfi -i testsrc2=size=640x360:rate=25:duration=8 -c:v libx264 -preset ultrafast -g 50 " +
                        test::shellQuote(video().string()));
    }
    static void TearDownTestSuite() { delete s_folder; }
    static std::filesystem::path video() { return s_folder->path() / "clip.mp4"; }
    test::ToolResult run(std::vector<std::string> args) const {
        return test::runTovrinDev(args, {}, s_folder->path());
    }
    std::string caches() const { return (s_folder->path() / "caches").string(); }

    static test::TempFolder* s_folder;
};
test::TempFolder* TimelineCommand::s_folder = nullptr;

TEST_F(TimelineCommand, ThumbAnswersOneHoverDecodedThenFromDisk) {
    const auto out = s_folder->path() / "hover.jpg";
    const auto first = run({"timeline", "thumb", video().string(), "--width", "400", "--at", "4", "--dir", caches(),
                            "--out", out.string()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto json = nlohmann::json::parse(first.out);
    EXPECT_EQ(json.at("bucketCount"), 50);
    // 4 s is half of the 8 s, which falls between two buckets: 0.5 * 49 is 24.5. The tolerance of
    // 0.6 accepts either 24 or 25, as the clip's measured length may tip the rounding.
    EXPECT_NEAR(double(json.at("bucketIndex")), 24.5, 0.6);  // the middle of 50 buckets
    EXPECT_EQ(json.at("source"), "decoded");
    EXPECT_EQ(json.at("width"), 320);
    EXPECT_EQ(json.at("height"), 180);
    EXPECT_EQ(std::string(json.at("cacheKey")).size(), 64u);
    EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), QSize(320, 180));
    // A second process with the same arguments shares nothing with the first but the folder, so
    // its answer must come from disk under the same key.
    const auto again = run({"timeline", "thumb", video().string(), "--width", "400", "--at", "4", "--dir", caches()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(nlohmann::json::parse(again.out).at("source"), "disk");
    EXPECT_EQ(nlohmann::json::parse(again.out).at("cacheKey"), json.at("cacheKey"));

    const auto warm = run({"timeline", "warm", video().string(), "--width", "100", "--dir", caches()});
    ASSERT_EQ(warm.exitCode, 0) << warm.err;
    const auto counts = nlohmann::json::parse(warm.out);
    EXPECT_EQ(counts.at("completed"), true);
    // Each of the 24 buckets ends either stored now or skipped; the sum holds however they divide.
    EXPECT_EQ(int(counts.at("stored")) + int(counts.at("skipped")), 24);
    EXPECT_EQ(counts.at("failed"), 0);

    // The runs above filled the folder, which is why bytesBefore is above zero. A limit of 0 then
    // has to empty it.
    const auto trim = run({"timeline", "trim", "--dir", caches(), "--limit-bytes", "0"});
    ASSERT_EQ(trim.exitCode, 0) << trim.err;
    const auto trimmed = nlohmann::json::parse(trim.out);
    EXPECT_GT(trimmed.at("bytesBefore"), 0);
    EXPECT_EQ(trimmed.at("bytesAfter"), 0);
}

TEST_F(TimelineCommand, KeyPrintsTheTextAndNameAndFailuresExitNonZero) {
    const auto key = run({"timeline", "key", video().string(), "--buckets", "24", "--index", "12", "--duration", "60"});
    ASSERT_EQ(key.exitCode, 0) << key.err;
    const auto json = nlohmann::json::parse(key.out);
    const std::string text = json.at("keyText");
    // The time in the key is that of the bucket: index 12 of 24 over 60 s is 60 * 12 / 23, or
    // 31.304348, so that the last index falls on the end.
    EXPECT_TRUE(text.starts_with("v1|" + std::string(json.at("fingerprint")) + "|24|12|31.304348|320|sdr")) << text;
    EXPECT_EQ(json.at("fileName"), std::string(json.at("cacheKey")) + ".jpg");

    // The playlist has a video's extension and names a video that can be decoded, so a tool that
    // followed it would succeed and fail this test.
    const auto playlist = s_folder->path() / "list.mp4";
    std::ofstream(playlist) << "#EXTM3U\n#EXTINF:4,\n" << video().string() << "\n";
    // In the last row the index equals the bucket count; 23 is the highest valid one for 24
    // buckets.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"timeline", "thumb", playlist.string(), "--width", "400", "--at", "1"},
          {"timeline", "thumb", (s_folder->path() / "missing.mp4").string(), "--width", "400", "--at", "1"},
          {"timeline", "thumb", video().string(), "--width", "0", "--at", "1"},
          {"timeline", "key", video().string(), "--buckets", "24", "--index", "24", "--duration", "60"}}) {
        const auto refused = run(args);
        EXPECT_NE(refused.exitCode, 0) << args[2] << " " << args[4];
        // The tool's own prefix on the error output tells a refusal from a crash, which would also
        // exit non-zero.
        EXPECT_NE(refused.err.find("tovrin-dev: "), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace tovrin
