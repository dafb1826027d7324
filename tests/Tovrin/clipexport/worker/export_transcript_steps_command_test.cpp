// The export transcript steps through the built tovrin-dev: a source's asset
// ID given once and kept across exports, a clip's sidecar, and the merged
// transcript of still images only.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

class TranscriptStepsCommandTest : public ::testing::Test {
protected:
    test::TempFolder folder;

    // The two command words go in front, so callers pass just the step and its arguments. The exit
    // code is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. Empty output is read as null, which keeps the parser from throwing on empty text.
    Json ok(std::vector<std::string> args) {
        args.insert(args.begin(), {"export", "transcript-steps"});
        const auto result = test::runTovrinDev(args, {}, folder.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out.empty() ? std::string("null") : result.out);
    }
    // The suffix is added after the media extension, as in talk.mov.transcript.json.
    Json sidecarOf(const fs::path& media) {
        return Json::parse(std::ifstream(media.string() + ".transcript.json"));
    }
};

TEST_F(TranscriptStepsCommandTest, TheSourceKeepsTheAssetIDItIsGivenAcrossExports) {
    const fs::path talk = folder / "talk.mov";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the tool starts. The steps work on transcripts and accept a source that is not real media.
    std::ofstream(talk) << "media";
    // A sidecar written before asset IDs: none.
    std::ofstream(talk.string() + ".transcript.json") << R"({"schemaVersion": 4, "engine": "pocketsphinx",
        "sourceURL": "talk.mov", "languageCode": "en-US", "createdAt": "2025-03-01T14:05:09Z", "durationSeconds": 6,
        "processingSeconds": 1, "fullText": "one two three", "segments": [
        {"index": 0, "startSeconds": 0, "durationSeconds": 2, "text": "one"},
        {"index": 1, "startSeconds": 2, "durationSeconds": 2, "text": "two"},
        {"index": 2, "startSeconds": 4, "durationSeconds": 2, "text": "three"}]})";

    // Loading gives the old sidecar an ID and writes it back. Without the write, each later export
    // would see a source that still has none.
    const Json loaded = ok({"load-source", talk.string()});
    const std::string assetID = loaded.at("document").at("assetID");
    EXPECT_TRUE(Uuid::parse(assetID));
    EXPECT_EQ(sidecarOf(talk).at("assetID"), assetID);

    // Two exports are needed: a single one could not tell a kept ID from one made anew for every
    // export.
    for (const char* name : {"first.mov", "second.mov"}) {
        SCOPED_TRACE(name);
        const fs::path output = folder / name;
        const Json written = ok({"clip", "--source", talk.string(), "--start", "1", "--end", "3", "--output", output.string()});
        EXPECT_EQ(written.at("sidecar"), output.string() + ".transcript.json");
        EXPECT_EQ(sidecarOf(output), written.at("document"));
        const Json& document = written.at("document");
        // The clip covers 1-3 s of the source. "one" (0-2) and "two" (2-4) overlap it and "three"
        // (4-6) does not. "two" starts at 2 - 1 = 1.0 in the clip's own time.
        ASSERT_EQ(document.at("segments").size(), 2u);
        EXPECT_EQ(document.at("segments")[1].at("startSeconds"), 1.0);
        EXPECT_EQ(document.at("origin")[0].at("sourceAssetID"), assetID);
        EXPECT_NE(document.at("assetID"), assetID);  // the clip is an asset of its own
    }

    // The last segment ends at 6 s, so a clip from 6.5 s has no words. The step still succeeds,
    // but reports a null sidecar and writes no file.
    const Json silent = ok({"clip", "--source", talk.string(), "--start", "6.5", "--end", "8", "--output",
                            (folder / "silent.mov").string()});
    EXPECT_EQ(silent.at("sidecar"), nullptr);
    EXPECT_FALSE(fs::exists(folder / "silent.mov.transcript.json"));
    // A source with neither media nor sidecar is no error either: the exit code is 0 and the
    // document null.
    EXPECT_EQ(ok({"load-source", (folder / "none.mov").string()}).at("document"), nullptr);
}

// The commands form a chain: build prints a plan, the plan is stored in a file, and both schedule
// and the transcript step read that file.
TEST_F(TranscriptStepsCommandTest, StillImagesOnlyMakeASilentTranscriptOfTheCompositionsLength) {
    for (const char* name : {"a.jpg", "b.png"}) std::ofstream(folder / name) << "picture";
    auto built = test::runTovrinDev({"composition", "build", "--input", "still:" + (folder / "a.jpg").string(), "--input",
                                     "still:" + (folder / "b.png").string(), "--sidecar"},
                                    {}, folder.path());
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::ofstream(folder / "plan.json") << built.out;
    const auto scheduled = test::runTovrinDev({"composition", "schedule", (folder / "plan.json").string()}, {}, folder.path());
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err;
    // The expected length is taken from the schedule of the same plan, so the test does not depend
    // on how long a still is shown.
    const double duration = Json::parse(scheduled.out).at("duration");

    const fs::path output = folder / "stills.mp4";
    const Json written = ok({"composition", "--plan", (folder / "plan.json").string(), "--output", output.string()});
    const Json& document = written.at("document");
    EXPECT_EQ(document.at("engine"), "silent-image-composition");
    EXPECT_EQ(document.at("durationSeconds"), duration);
    EXPECT_TRUE(document.at("segments").empty());
    // There are no segments, yet both pictures are still listed as the composition's origin.
    EXPECT_EQ(document.at("compositionOrigin").at("entries").size(), 2u);
    EXPECT_EQ(sidecarOf(output), document);
}

}  // namespace
}  // namespace tovrin
