// The built tovrin-dev over media made at test time: the summaries of the
// shared cache (tracks, upright size, stamp, hits, probes) and the merge
// review's model with its real checks after each step of a script; the
// detail panels' states.
#include "tests/Tovrin/files/media_fixtures.h"
#include "tests/support/tool_runner.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using ::tovrin::testing::ffmpeg;

// Two lifetimes meet here: the media under s_home are built once for the suite, while m_scratch
// belongs to a single test and holds its review, script and panel files. The helpers chain:
// review() runs composition build and saves its output, and reviewed() runs composition review
// over such a file and hands back the parsed list of states.
class CompositionReviewCommandTest : public ::testing::Test {
protected:
    // Encoding is slow compared with the checks, so the files are made once and shared. A test may
    // set a modification time, as the summary test does, but must leave the content alone, since
    // the other tests rely on its lengths and sizes.
    static void SetUpTestSuite() {
        s_home = new test::TempFolder;
        fs::create_directories(folder());
        // Both sources last 2 s, which bounds the time ranges the tests may ask for. The 48 by 32
        // frame is deliberately not square, so that a swap of width and height shows.
        const std::string video = "-f lavfi -i testsrc=size=48x32:rate=10:duration=2";
        const std::string sound = "-f lavfi -i sine=sample_rate=8000:duration=2";
        ffmpeg(video + " " + sound + " -c:v libx264 -c:a aac", folder() / "walk.mp4");
        ffmpeg(video + " -c:v libx264", folder() / "silent.mp4");
        // The streams are copied and just the rotation is added, so the stored frames stay 48 by
        // 32 while the upright size becomes 32 by 48. It reads walk.mp4, which therefore has to be
        // made first.
        ffmpeg("-i " + ::tovrin::testing::quoted((folder() / "walk.mp4").string()) +
                   " -c copy -metadata:s:v:0 rotate=90",
               folder() / "turned.mov");
        ffmpeg(sound + " -c:a aac", folder() / "tone.m4a");
        // The file carries a real video stream, one 16 by 16 picture marked as an attached cover.
        // It separates "has a video stream" from "has video", which the summary must answer with
        // false.
        ffmpeg(sound + " -f lavfi -i color=red:s=16x16:d=0.1 -frames:v 1 -map 0:a -map 1:v -c:a aac -c:v mjpeg "
                       "-disposition:v:0 attached_pic",
               folder() / "covered.m4a");
        ffmpeg("-f lavfi -i color=c=teal:s=40x30 -frames:v 1", folder() / "cover.png");
    }
    static void TearDownTestSuite() {
        delete s_home;
        s_home = nullptr;
    }
    // Dereferences s_home, so it works just between the suite's set-up and tear-down.
    static fs::path folder() { return s_home->path() / "Media"; }
    static std::string media(const char* name) { return (folder() / name).string(); }

    // HOME points at the fixture's own folder, which keeps the tool away from the user's real one
    // and is why the media folder is later printed as "~/Media".
    test::ToolResult run(const std::vector<std::string>& args) {
        return test::runTovrinDev(args, {{"HOME", s_home->path().string()}}, m_scratch.path());
    }
    std::string write(const char* name, const Json& value) {
        const auto path = m_scratch / name;
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before the path reaches the tool.
        std::ofstream(path) << value.dump();
        return path.string();
    }
    // A review of the inputs built by composition build, with its intent.
    std::string review(const std::vector<std::string>& inputs, const char* intent) {
        std::vector<std::string> args = {"composition", "build"};
        for (const auto& input : inputs) args.insert(args.end(), {"--input", input});
        const auto built = run(args);
        // An EXPECT is used because an ASSERT needs a function returning void; the test goes on
        // after a failed build, with the tool's error text in the report.
        EXPECT_EQ(built.exitCode, 0) << built.err;
        // The name is fixed, so a second call within one test would overwrite the first review.
        return write("review.json", {{"intent", intent}, {"composition", json::parse(built.out)}});
    }
    Json reviewed(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"composition", "review"};
        all.insert(all.end(), args.begin(), args.end());
        const auto result = run(all);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // A failed run gives an empty array. Callers therefore assert the number of steps first,
        // which ends the test before it indexes into states that are not there.
        return result.exitCode == 0 ? json::parse(result.out) : Json::array();
    }

    test::TempFolder m_scratch;
    static test::TempFolder* s_home;
};
test::TempFolder* CompositionReviewCommandTest::s_home = nullptr;

TEST_F(CompositionReviewCommandTest, SummariesComeFromTheSharedCacheWithTheirStamps) {
    struct Case {
        const char* name;
        bool hasVideo, hasAudio;
        double width, height;
    };
    // The order matters: the paths are passed in this order and the answers are compared by
    // position.
    const std::vector<Case> cases = {
        {"tone.m4a", false, true, 0, 0},
        {"silent.mp4", true, false, 48, 32},
        {"turned.mov", true, true, 32, 48},
        {"covered.m4a", false, true, 0, 0},  // a cover picture is no video
    };
    std::vector<std::string> args = {"composition", "summary"};
    for (const auto& c : cases) {
        // 100.25 s after 2001-01-01 00:00:00 UTC.
        struct timespec times[2] = {{0, UTIME_OMIT}, {978307300, 250000000}};
        // The modification time goes into the stamp, so it is fixed before the tool runs; the
        // access time is left as it is. A quarter second is exact in binary and prints as .25
        // without rounding noise.
        ASSERT_EQ(::utimensat(AT_FDCWD, media(c.name).c_str(), times, 0), 0);
        args.push_back(media(c.name));
    }
    // Two rounds over four files give eight answers: indices 0 to 3 are probed and 4 to 7 come
    // from the cache.
    args.insert(args.end(), {"--repeat", "2"});
    const auto result = run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = json::parse(result.out);
    EXPECT_EQ(out["probes"], 4) << "the second round is answered from the cache";
    EXPECT_EQ(out["cached"], 4);
    ASSERT_EQ(out["answers"].size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        // Index 5, for example, is the second round's answer for cases[1], silent.mp4, and must be
        // a hit because 5 >= 4.
        const Case& c = cases[i % 4];
        const Json& answer = out["answers"][i];
        SCOPED_TRACE(std::string(c.name) + " round " + answer["round"].dump());
        EXPECT_EQ(answer["path"], media(c.name));
        EXPECT_EQ(answer["hit"], i >= 4);
        EXPECT_EQ(answer["hasVideo"], c.hasVideo);
        EXPECT_EQ(answer["hasAudio"], c.hasAudio);
        EXPECT_EQ(answer["displaySize"], (Json{{"width", c.width}, {"height", c.height}}));
        // The stamp is the size in bytes, a slash and the modification time in seconds since
        // 2001-01-01 UTC. The size is read from the file because the encoder's output length is
        // not fixed.
        EXPECT_EQ(answer["stamp"], std::to_string(fs::file_size(media(c.name))) + "/100.25");
    }

    // One good path does not rescue the command: a missing file makes it exit with 1, and the
    // message gives the file name without its folder.
    const auto missing = run({"composition", "summary", media("tone.m4a"), media("gone.mov")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("sourceMissing: gone.mov can no longer be found."), std::string::npos) << missing.err;
    // A repeat count of zero is a usage error and exits with 2, distinct from the 1 of a missing
    // source.
    EXPECT_EQ(run({"composition", "summary", media("tone.m4a"), "--repeat", "0"}).exitCode, 2);
}

TEST_F(CompositionReviewCommandTest, AReviewIsCheckedAfterEveryStep) {
    // The ranges are 0 to 1.5 and 0.5 to 2, so 1.5 s each, which makes the total of 00:03 expected
    // below.
    const auto file = review({"timed:" + media("walk.mp4") + ":0:1.5", "timed:" + media("silent.mp4") + ":0.5:2"},
                             "selectedMoments");
    // A step with arguments is an object and a step without is a bare string. Five steps give six
    // states, since the state on opening is printed first.
    const auto script = write("script.json", Json::array({Json{{"command", {{"setCanvas", "square"}}}}, "undo",
                                                          "toggleForceAsk", "bumpRulesRevision", "undo"}));
    // The window size is written with a multiplication sign. The escape takes exactly four hex
    // digits, so the 600 after it is not swallowed.
    const Json steps = reviewed({"--review", file, "--script", script, "--window", "900\u00D7600"});
    ASSERT_EQ(steps.size(), 6u);
    const Json& open = steps[0];
    EXPECT_EQ(open["title"], "Merge 2 Moments");
    EXPECT_EQ(open["total"], "Total 00:03");
    EXPECT_EQ(open["summary"], "2 entries \u00B7 2 source files");
    EXPECT_EQ(open["outputMode"], "Web Playback");
    EXPECT_EQ(open["sourceStatusMessage"], nullptr);
    EXPECT_EQ(open["destinationText"], folder().string());
    // The same folder appears twice: in full as the destination text, and shortened with a tilde
    // in the row because it lies under HOME.
    EXPECT_EQ(open["destinationRowText"], "~/Media");
    // The sheet follows the given window, here 40 narrower and 30 lower than 900 by 600. The run
    // without a window further down gets 980 by 800.
    EXPECT_EQ(open["sheetSize"], (Json{{"width", 860.0}, {"height", 570.0}}));
    EXPECT_EQ(open["showsImages"], false);
    ASSERT_EQ(open["sections"].size(), 1u);
    EXPECT_EQ(open["sections"][0]["entries"].size(), 2u);
    EXPECT_EQ(open["mergeEnabled"], true);
    EXPECT_EQ(open["firstFailing"], nullptr);

    struct Expected {
        const char* action;
        const char* rowText;
        std::size_t undoDepth, redoDepth;
    };
    // The depths trace the history: setCanvas adds an undo step, undo moves it to redo, and
    // toggleForceAsk adds a new step, which drops the redo. bumpRulesRevision leaves both depths
    // alone, so the last undo takes back the toggle and the row shows the folder again.
    const std::vector<Expected> expected = {
        {"setCanvas", "~/Media", 1, 0},
        {"undo", "~/Media", 0, 1},
        {"toggleForceAsk", "Choose a folder after Merge", 1, 0},
        {"bumpRulesRevision", "Choose a folder after Merge", 1, 0},
        {"undo", "~/Media", 0, 1},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // steps[0] is the state on opening, so the result of action i is at i + 1.
        const Json& step = steps[i + 1];
        SCOPED_TRACE(expected[i].action);
        EXPECT_EQ(step["action"], expected[i].action);
        EXPECT_EQ(step["destinationRowText"], expected[i].rowText);
        EXPECT_EQ(step["undoDepth"], expected[i].undoDepth);
        EXPECT_EQ(step["redoDepth"], expected[i].redoDepth);
        EXPECT_EQ(step["mergeEnabled"], true) << "both checks were in again";
    }
    // Index 3 is the state after toggleForceAsk. The long text, the row text and the button title
    // have to change together.
    EXPECT_EQ(steps[3]["destinationText"], "Choose a folder before the merge starts");
    EXPECT_EQ(steps[3]["changeDestinationTitle"], "Use Default");
}

TEST_F(CompositionReviewCommandTest, FailedChecksKeepMergeDisabled) {
    const auto file = review({"timed:" + media("walk.mp4") + ":0:1.5", "timed:" + media("silent.mp4") + ":0.5:2"},
                             "selectedMoments");
    // The file is present and readable; the option makes its probe fail. The status names the
    // file, and firstFailing names the check that keeps Merge off.
    const Json probed = reviewed({"--review", file, "--fail-probe", media("silent.mp4")});
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0]["sourceStatusMessage"], "silent.mp4 could not be read.");
    EXPECT_EQ(probed[0]["mergeEnabled"], false);
    EXPECT_EQ(probed[0]["firstFailing"], "noSourceError");
    // Without that file's Moment the sources are checked again and pass.
    const std::string second = probed[0]["sections"][0]["entries"][1];
    const auto script = write("remove.json", Json::array({Json{{"command", {{"remove", {{"id", second}}}}}}}));
    // The probe of silent.mp4 is still set to fail in this run. Merge can be enabled after the
    // removal because that file is no longer a source, not because its probe recovered.
    const Json removed = reviewed({"--review", file, "--fail-probe", media("silent.mp4"), "--script", script});
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[1]["sourceStatusMessage"], nullptr);
    EXPECT_EQ(removed[1]["mergeEnabled"], true);

    // The sources pass in this run, so the first failing check is the destination's.
    const Json destination = reviewed({"--review", file, "--fail-destination"});
    ASSERT_EQ(destination.size(), 1u);
    EXPECT_EQ(destination[0]["destinationText"],
              "Output destination settings are unavailable. Try again after reconnecting the library.");
    EXPECT_EQ(destination[0]["firstFailing"], "destinationSet");
    EXPECT_EQ(destination[0]["sheetSize"], (Json{{"width", 980.0}, {"height", 800.0}})) << "no window: the largest";
}

TEST_F(CompositionReviewCommandTest, ImagesOverSoundShowSoundAndImages) {
    // A sound and a still under completeSoundtrack give the layout of images over sound, with two
    // sections instead of the one of selectedMoments.
    const auto file = review({"timed:" + media("tone.m4a") + ":0:2:whole", "still:" + media("cover.png")},
                             "completeSoundtrack");
    std::stringstream text;
    // The entry ids are made by composition build, and review() returns just a path, so the file
    // is read back to learn the image's id for the script.
    text << std::ifstream(file).rdbuf();
    const auto built = json::parse(text.str());
    std::string image;
    for (const auto& occurrence : built["composition"]["occurrences"])
        if (occurrence["content"]["kind"] == "still") image = occurrence["id"];
    const auto script = write("remove.json", Json::array({Json{{"command", {{"remove", {{"id", image}}}}}}}));
    const Json steps = reviewed({"--review", file, "--script", script});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]["showsImages"], true);
    ASSERT_EQ(steps[0]["sections"].size(), 2u);
    EXPECT_EQ(steps[0]["sections"][0]["heading"], "Sound");
    EXPECT_EQ(steps[0]["sections"][1]["heading"], "Images");
    EXPECT_EQ(steps[0]["sections"][1]["entries"], Json::array({image}));
    EXPECT_EQ(steps[0]["mergeEnabled"], true);
    // Every image gone: still two sections, with the note.
    EXPECT_EQ(steps[1]["showsImages"], true);
    // The section has to stay when its last image goes, since the layout follows the chosen
    // behavior and not the number of images.
    EXPECT_EQ(steps[1]["sections"][1]["entries"], Json::array());
    EXPECT_EQ(steps[1]["sections"][1]["noImagesNote"], true);
}

TEST_F(CompositionReviewCommandTest, EditingStepsPrintRowsArrangementCommandsAndTheDetail) {
    // The same picture is given twice, so the two image rows can be told apart by id but not by
    // name.
    const auto file = review({"timed:" + media("walk.mp4") + ":0:2:whole", "still:" + media("cover.png"),
                              "still:" + media("cover.png")},
                             "completeSoundtrack");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    const auto built = json::parse(text.str());
    std::vector<std::string> images;
    std::string video;
    // The conditional yields a reference either to a new string at the end of images or to video,
    // and the id is assigned through it. The images thus keep their composition order.
    for (const auto& occurrence : built["composition"]["occurrences"])
        (occurrence["content"]["kind"] == "still" ? images.emplace_back() : video) = occurrence["id"];
    ASSERT_EQ(images.size(), 2u);
    // Thirteen steps give fourteen states, so steps[n] is the state after the n-th entry, counted
    // from 1. Later entries build on earlier ones: the shortcut and the Delete key act on the
    // current selection, and "open" needs a suitable entry selected.
    const auto script = write("edit.json", Json::array({
        Json{{"select", {images[0]}}},
        Json{{"drag", {{"section", "soundtrackImage"}, {"offsets", {0}}, {"destination", 2}}}},
        Json{{"shortcut", "up"}},
        Json{{"menu", {{"row", images[1]}, {"item", "duplicate"}}}},
        "delete-key",
        Json{{"sort", {{"key", "name"}, {"reversed", true}}}},
        "reset",
        "distribute",
        Json{{"select", {images[0]}}},
        Json{{"open", "duration"}},
        Json{{"select", {video}}},
        Json{{"open", "play"}},
        Json{{"pick", {{"picker", "behavior"}, {"option", 0}}}},
    }));
    const Json steps = reviewed({"--review", file, "--script", script});
    ASSERT_EQ(steps.size(), 14u);
    const Json& opened = steps[0];
    ASSERT_EQ(opened["pickers"].size(), 3u);
    EXPECT_EQ(opened["pickers"][0]["identifier"], "merge.review.behavior");
    EXPECT_EQ(opened["pickers"][0]["current"], "Show images over sound");
    EXPECT_EQ(opened["videoAudioNote"], true);
    ASSERT_EQ(opened["rows"].size(), 3u);
    EXPECT_EQ(opened["rows"][0]["identifier"], "merge.review.entry.0");
    // rfind with position 0 tests for a prefix. What follows the dot is left open.
    EXPECT_EQ(opened["rows"][0]["kindLine"].get<std::string>().rfind("Entire File \u00B7 ", 0), 0u);
    // With images shown over the sound, a video file contributes its sound alone, and the row has
    // to say so.
    EXPECT_EQ(opened["rows"][0]["treatment"], "Sound only; picture omitted");
    EXPECT_EQ(opened["rows"][2]["identifier"], "merge.review.image.1");
    EXPECT_EQ(opened["rows"][2]["treatment"], "Image over soundtrack");
    EXPECT_EQ(opened["rows"][2]["duration"], "00:01");
    EXPECT_EQ(opened["arrangementTitle"], "Original Order");
    EXPECT_EQ(opened["sortKeys"], Json::array({"name", "fileType", "duration"}));
    EXPECT_EQ(opened["commands"][0]["title"], "Edit Timing\u2026");
    // The command is listed but disabled while nothing is selected. Selecting an image changes its
    // title from timing to duration, as steps[1] shows.
    EXPECT_EQ(opened["commands"][0]["enabled"], false);
    EXPECT_TRUE(opened["selectionCount"].is_null());
    EXPECT_EQ(steps[1]["selectionCount"], "1 selected");
    EXPECT_EQ(steps[1]["commands"][0]["title"], "Edit Duration\u2026");
    EXPECT_EQ(steps[2]["action"], "drag");
    // Row 0 is the sound, so the images fill rows 1 and 2. The destination is a gap counted before
    // the move: offset 0 to gap 2 puts the first image behind the second.
    EXPECT_EQ(steps[2]["rows"][2]["id"], images[0]) << "dragged to the end of the images";
    EXPECT_EQ(steps[2]["arrangementTitle"], "Custom Order");
    EXPECT_EQ(steps[3]["rows"][1]["id"], images[0]) << "moved back up";
    // The menu acts on the row it was opened on, images[1], although images[0] is the one
    // selected.
    EXPECT_EQ(steps[4]["rows"].size(), 4u) << "the unselected row's copy";
    EXPECT_EQ(steps[5]["rows"].size(), 3u) << "the Delete key removes the selection";
    EXPECT_EQ(steps[6]["arrangementTitle"], "File Name");
    EXPECT_EQ(steps[7]["arrangementTitle"], "Original Order");
    EXPECT_TRUE(steps[8]["detail"].is_null());
    EXPECT_EQ(steps[10]["detail"]["kind"], "duration");
    // The reset comes before this, so images[0] has to be selectable by its id again whatever the
    // earlier steps did to the rows.
    EXPECT_EQ(steps[10]["detail"]["ids"], Json::array({images[0]}));
    EXPECT_EQ(steps[12]["detail"]["kind"], "preview");
    EXPECT_EQ(steps[12]["detail"]["duration"], 2);
    // Option 0 of the behavior picker moves the review from images over sound to playing in order.
    EXPECT_EQ(steps[13]["pickers"][0]["current"], "Play entries in order");
    EXPECT_TRUE(steps[13]["tailNotice"].is_null());

    // A step that cannot be read fails the command.
    const auto bad = write("bad.json", Json::array({Json{{"drag", {{"section", "sideways"}, {"destination", 0}}}}}));
    const auto refused = run({"composition", "review", "--review", file, "--script", bad});
    EXPECT_NE(refused.exitCode, 0);
}

TEST_F(CompositionReviewCommandTest, ReviewPanelsPrintWhatTheyShowAndRefuseBadInput) {
    const std::string window = write("window.json", {{"mediaURL", "/m/Harbour walk.mp4"}, {"range", {{"start", 12.5}, {"end", 30}}}});
    // The arguments are taken by value because the command's two leading words are put in front of
    // them. A failed run gives an empty object, so the checks that follow fail instead of parsing
    // error output.
    const auto panel = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"composition", "review-panel"});
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? json::parse(result.out) : Json::object();
    };
    // The end 1:23.5 is 60 + 23.5 = 83.5 s, exactly the duration, which is still allowed.
    Json ready = panel({"range", "--window", window, "--start", "0", "--end", "1:23.5", "--duration", "83.5"});
    EXPECT_EQ(ready["initialStart"], "12.5");
    EXPECT_EQ(ready["initialEnd"], "30.0");
    EXPECT_EQ(ready["status"], "ready");
    EXPECT_EQ(ready["statusText"], "Source: 0\u201301:23.5. Enter seconds or minutes:seconds.");
    EXPECT_EQ(ready["validationVisible"], false);
    EXPECT_EQ(ready["applyEnabled"], true);
    // Applying hands over the source's duration together with the range, not the range alone.
    EXPECT_EQ(ready["onApply"], (Json{{"range", {{"start", 0.0}, {"end", 83.5}}}, {"sourceDuration", 83.5}}));
    Json past = panel({"range", "--window", window, "--start", "10", "--end", "10", "--duration", "83.5"});
    EXPECT_EQ(past["validationVisible"], true);
    EXPECT_EQ(past["applyEnabled"], false);
    EXPECT_TRUE(past["onApply"].is_null());
    EXPECT_EQ(panel({"range", "--window", window, "--start", "0", "--end", "5", "--no-duration"})["status"], "unavailable");
    // With neither --duration nor --no-duration the read counts as pending. That is a state of its
    // own: no validation line yet, but Apply is off.
    Json reading = panel({"range", "--window", window, "--start", "0", "--end", "5"});
    EXPECT_EQ(reading["status"], "reading");
    EXPECT_EQ(reading["validationVisible"], false);
    EXPECT_EQ(reading["applyEnabled"], false);

    // The answer stands for what the receiver of the value replies. The 150 s of "2:30" are handed
    // over, refused, and the refusal is shown.
    Json refused = panel({"duration", "--count", "3", "--initial", "5", "--text", "2:30", "--answer", "false"});
    EXPECT_EQ(refused["appliesTo"], "Applies to 3 selected images. Sound entries are unchanged.");
    EXPECT_EQ(refused["initialText"], "5.0");
    EXPECT_EQ(refused["onApply"], 150.0);
    EXPECT_EQ(refused["refusalVisible"], true);
    // The value lies above 2^63 / 48,000, so its sample count would not fit. It is never handed
    // over, and so no refusal shows although the answer would have been true.
    Json unusable = panel({"duration", "--count", "1", "--text", "192153584101142", "--answer", "true"});
    EXPECT_EQ(unusable["applyEnabled"], false);
    EXPECT_TRUE(unusable["onApply"].is_null());
    EXPECT_EQ(unusable["refusalVisible"], false);

    // The video covers 0 to 2 s and the image 2 to 4.2 s, so the moments 1 and 2.5 used below fall
    // in one span each.
    const std::string preview = write(
        "preview.json",
        {{"segments", Json::array({{{"url", "/m/a.mp4"}, {"kind", "video"}, {"sourceRange", {{"start", 0}, {"end", 2}}},
                                    {"offset", 0}, {"duration", 2}}})},
         {"images", Json::array({{{"url", "/m/Cover.png"}, {"offset", 2}, {"duration", 2.2}}})},
         {"duration", 4.2}, {"pictured", false}, {"outputMedia", "video"}, {"canvas", {{"width", 1920}, {"height", 1080}}}});
    Json still = panel({"preview", "--preview", preview, "--available", "640x340", "--at", "2.5"});
    // The box is 220 high, and 220 * 16 / 9 = 391.1 wide. The time reads 00:05 at the end because
    // 4.2 s is rounded up.
    EXPECT_NEAR(still["box"]["width"].get<double>(), 391.1, 0.1);
    EXPECT_EQ(still["box"]["height"], 220.0);
    EXPECT_EQ(still["time"], "00:02 / 00:05");
    EXPECT_EQ(still["label"], "Cover.png");
    EXPECT_EQ(still["overlay"], (Json{{"kind", "image"}, {"imageURL", "/m/Cover.png"}}));
    EXPECT_EQ(still["overlayWithoutPlayer"]["kind"], "none");
    // The size may be written with an "x" or a multiplication sign. At 1 s the player's own
    // picture is on screen, so nothing is laid over it.
    Json video = panel({"preview", "--preview", preview, "--available", "980\u00D7800", "--at", "1"});
    EXPECT_EQ(video["label"], "Video");
    EXPECT_EQ(video["overlay"]["kind"], "none");
    EXPECT_EQ(video["box"], (Json{{"width", 560.0}, {"height", 315.0}}));

    const std::string notWindow = write("not-window.json", {{"mediaURL", "/m/a.mp4"}});
    // In order: a window without its range, a missing start, a duration together with
    // --no-duration, a negative count, an answer that is neither true nor false, an unreadable
    // size, a window file in place of a preview, and an unknown panel.
    const std::vector<std::vector<std::string>> refusals = {
        {"range", "--window", notWindow, "--start", "0", "--end", "1", "--duration", "5"},
        {"range", "--window", window, "--end", "1", "--duration", "5"},
        {"range", "--window", window, "--start", "0", "--end", "1", "--duration", "5", "--no-duration"},
        {"duration", "--count", "-1", "--text", "1"},
        {"duration", "--count", "2", "--text", "1", "--answer", "maybe"},
        {"preview", "--preview", preview, "--available", "640 by 340", "--at", "0"},
        {"preview", "--preview", window, "--available", "640x340", "--at", "0"},
        {"drawer"},
    };
    for (auto args : refusals) {
        args.insert(args.begin(), {"composition", "review-panel"});
        const auto result = run(args);
        // After the insertion args[2] is the panel's name, so the message tells which refusal did
        // not happen.
        EXPECT_NE(result.exitCode, 0) << args[2] << " " << args.back();
        EXPECT_FALSE(result.err.empty());
    }
}

}  // namespace
}  // namespace tovrin
