// The preview commands of tovrin-dev, run as built: the timeline of a join,
// a refusal, the clock's file and the player's events.
#include "Tovrin/composition/composition_test_form.h"
#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin::test {
namespace {

// Runs the built tool as a separate process, so the tests see only its exit code, its output and
// the files it leaves. A test usually builds a composition file first and then passes its path and
// an occurrence id to a preview command.
class CompositionPreviewCommandTest : public ::testing::Test {
protected:
    ToolResult run(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt) {
        // Qt's offscreen platform lets the tool start on a machine without a display.
        return runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, m_folder.path(), input);
    }

    // The composition "composition build" makes of the inputs, written to a
    // file; probed, its sources are small pattern clips (a 64 × 32 canvas).
    std::pair<std::string, Json> built(const std::vector<std::string>& inputs, bool probed = false) {
        std::vector<std::string> args{"composition", "build"};
        // Each input needs its own --input flag, so flag and value are added in pairs.
        for (const auto& input : inputs) args.insert(args.end(), {"--input", input});
        const auto result = run(args);
        // An EXPECT is used because gtest's ASSERT macros return without a value and cannot stand
        // in a function that returns one.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        Json form = json::parse(result.out);
        if (probed)
            for (auto& source : form["sources"])
                source["capabilities"] = json::parse(R"({"hasVideo": true, "hasAudio": true, "displaySize": {"width": 64, "height": 32}})");
        // The counter keeps a second composition in the same test from overwriting the first;
        // numbering begins at 1.
        const auto path = m_folder / ("composition-" + std::to_string(++m_files) + ".json");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the tool opens it.
        std::ofstream(path) << form.dump();
        return {path.string(), form};
    }

    TempFolder m_folder;
    int m_files = 0;
};

// A join preview takes the padding from each side of the cut: with 2 s, the end of a.mov (13 to 15
// of 10 to 15) and then the start of b.mov. That makes 4 s in all, with the second segment at
// offset 2.
TEST_F(CompositionPreviewCommandTest, PrintsTheJoinPreviewAndAnswersAtTimes) {
    const auto [file, form] = built({"timed:/m/a.mov:10:15", "timed:/m/b.mov:0:3"});
    // Occurrences are addressed by id, so the ids are read back from the built form.
    const std::string first = form["occurrences"][0]["id"].get<std::string>();
    const auto join = run({"composition", "preview", file, "--occurrence", first, "--join", "--padding", "2", "--at", "0",
                           "--at", "4"});
    ASSERT_EQ(join.exitCode, 0) << join.err;
    const auto out = json::parse(join.out);
    EXPECT_EQ(out["duration"], 4);
    ASSERT_EQ(out["segments"].size(), 2u);
    EXPECT_EQ(out["segments"][0]["url"], "/m/a.mov");
    EXPECT_EQ(out["segments"][0]["sourceRange"], json::parse(R"({"start": 13.0, "end": 15.0})"));
    EXPECT_EQ(out["segments"][1]["offset"], 2);
    EXPECT_EQ(out["pictured"], false);
    EXPECT_EQ(out["outputMedia"], "video");
    EXPECT_TRUE(out["canvas"].contains("width"));
    ASSERT_EQ(out["at"].size(), 2u);
    // The second answer is for time 4, the very end of the preview, and with no picture in play
    // its image is null.
    EXPECT_EQ(out["at"][1]["imageURL"], nullptr);

    const std::string last = form["occurrences"][1]["id"].get<std::string>();
    // The last occurrence has nothing after it to join with, so the command fails and names
    // invalidRange on the error stream.
    const auto refused = run({"composition", "preview", file, "--occurrence", last, "--join", "--padding", "2"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("invalidRange"), std::string::npos) << refused.err;
    // A padding of 0 is turned down under a different name, missingSource, so the two refusals can
    // be told apart.
    const auto badPadding = run({"composition", "preview", file, "--occurrence", first, "--padding", "0"});
    EXPECT_NE(badPadding.err.find("missingSource"), std::string::npos) << badPadding.err;
}

TEST_F(CompositionPreviewCommandTest, TheClockIsHeldUntilALineArrivesThenRemoved) {
    // The single newline on standard input is what ends the hold. The tool then reports the
    // release as its second event and exits.
    const auto held = run({"composition", "preview-clock", "--duration", "2.5", "--hold"}, std::string("\n"));
    ASSERT_EQ(held.exitCode, 0) << held.err;
    const auto events = jsonLines(held.out);
    ASSERT_EQ(events.size(), 2u);
    // The size is a 44-byte WAV header plus 40000 bytes of sound, which is 16000 bytes for each of
    // the 2.5 seconds.
    EXPECT_EQ(events[0]["size"], 40044);
    const std::filesystem::path directory = events[0]["directory"].get<std::string>();
    EXPECT_TRUE(directory.filename().string().starts_with("Tovrin-merge-preview-"));
    EXPECT_EQ(events[0]["url"], (directory / "clock.wav").string());
    EXPECT_EQ(events[1]["released"], true);
    // The folder was named in the first event, so its absence now shows that releasing the clock
    // removed the folder and not just the file in it.
    EXPECT_FALSE(std::filesystem::exists(directory));

    const auto refused = run({"composition", "preview-clock", "--duration", "0"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("invalidRange"), std::string::npos) << refused.err;
}

// The events of one kind, in order.
std::vector<Json> eventsOf(const std::vector<Json>& events, const std::string& kind) {
    std::vector<Json> found;
    for (const auto& e : events)
        if (e["event"] == kind) found.push_back(e);
    return found;
}

// Padding 1 takes one second from each clip, so the end event and the last reported time must both
// be 2. With the virtual clock the run does not depend on a sound device.
TEST_F(CompositionPreviewCommandTest, PlaysAGeneratedJoinWithAVirtualClock) {
    const auto a = makePatternClip(m_folder, "a.mp4", PatternClip{1, 30, 3});
    const auto b = makePatternClip(m_folder, "b.mp4", PatternClip{2, 30, 3});
    // Marking the sources as probed gives them video, sound and a 64 by 32 size, which matches the
    // generated clips instead of the made-up paths used elsewhere.
    const auto [file, form] = built({"timed:" + a.string() + ":0:3", "timed:" + b.string() + ":0:3"}, true);
    const std::string first = form["occurrences"][0]["id"].get<std::string>();
    const auto played =
        run({"composition", "preview-play", file, "--occurrence", first, "--join", "--padding", "1", "--virtual-clock"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto events = jsonLines(played.out);
    const auto states = eventsOf(events, "state");
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0]["state"], "preparing");
    EXPECT_EQ(states[1]["state"], "ready");
    EXPECT_TRUE(eventsOf(events, "error").empty());
    ASSERT_EQ(eventsOf(events, "end").size(), 1u);
    EXPECT_EQ(eventsOf(events, "end")[0]["seconds"], 2);
    // Frames from the first segment, then from the second, none black.
    std::vector<int> segments;
    // Black frames become -1. Since the list must start at 0 and be sorted, a single black frame
    // anywhere would break the checks below; ending at 1 then shows that both segments were drawn.
    for (const auto& frame : eventsOf(events, "frame")) segments.push_back(frame["black"] ? -1 : frame["segment"].get<int>());
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front(), 0);
    EXPECT_EQ(segments.back(), 1);
    EXPECT_TRUE(std::is_sorted(segments.begin(), segments.end()));
    const auto seconds = eventsOf(events, "seconds");
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(seconds.back()["seconds"], 2);
}

TEST_F(CompositionPreviewCommandTest, AMissingFileIsReportedInOneSentence) {
    const auto [file, form] = built({"timed:" + (m_folder / "gone.mp4").string() + ":0:3"});
    const std::string only = form["occurrences"][0]["id"].get<std::string>();
    const auto played = run({"composition", "preview-play", file, "--occurrence", only, "--padding", "2", "--virtual-clock"});
    // A source that cannot be opened does not fail the command: it still exits with 0, and the
    // problem appears as one error event followed by a return to the idle state.
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto errors = eventsOf(jsonLines(played.out), "error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["message"], "Preview is unavailable. Confirm the source files are available and try again.");
    EXPECT_EQ(eventsOf(jsonLines(played.out), "state").back()["state"], "idle");
}

}  // namespace
}  // namespace tovrin::test
