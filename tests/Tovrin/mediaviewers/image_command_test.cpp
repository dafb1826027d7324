// tovrin-dev image rotation and image load, run as a user would run them on
// pictures of a folder given a volume with a UUID.
#include "tests/Tovrin/mediaviewers/image_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using nlohmann::json;

// Runs the image rotation and image load commands through the tool runner and checks their exit
// codes and the JSON they print. The fixture writes two volume tables for its temporary folder,
// one with a UUID and one where it is null, and a test picks one for each run. All runs of a test
// share one defaults file, so a later run can read back the rotation an earlier one stored.
class ImageCommandTest : public ::testing::Test {
protected:
    ImageCommandTest() {
        // The tables are keyed by the canonical path, with symbolic links resolved, as a temporary
        // folder may be reached through one.
        const auto root = std::filesystem::canonical(folder.path()).string();
        // The stream is a temporary that closes at the end of the statement, so the table is
        // complete on disk before a command reads it.
        std::ofstream(volumes) << json{{root, {{"uuid", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
                                               {"supportsPersistentIDs", true}, {"removable", false}}}}
                                      .dump();
        std::ofstream(noUUID) << json{{root, {{"uuid", nullptr}, {"supportsPersistentIDs", true}, {"removable", false}}}}
                                     .dump();
    }
    // Takes the arguments by value, so the options added here do not end up in the caller's list.
    test::ToolResult run(std::vector<std::string> args, const std::filesystem::path& volumeTable) {
        args.insert(args.end(), {"--volumes", volumeTable.string(), "--defaults", defaults.string()});
        return test::runTovrinDev(args, {}, folder.path());
    }
    // Every script goes to the same steps.txt, so a second call replaces the text of the first.
    std::string script(const std::string& text) {
        const auto path = folder / "steps.txt";
        std::ofstream(path) << text;
        return path.string();
    }

    // Declared first because the paths below are built from it.
    test::TempFolder folder;
    std::filesystem::path volumes = folder / "volumes.json";
    std::filesystem::path noUUID = folder / "no-uuid.json";
    std::filesystem::path defaults = folder / "Tovrin.conf";
};

TEST_F(ImageCommandTest, RotationSetAndGetUseTheStoreInTheDefaultsFile) {
    const auto photo = test::writePicture(folder / "photo.jpg", test::gradientPicture(64, 48), "jpg").string();
    // 450 is one full turn and 90 degrees, so 90 is what gets stored.
    auto result = run({"image", "rotation", "set", photo, "450"}, volumes);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json out = json::parse(result.out);
    EXPECT_EQ(out["rotation"], 90);
    EXPECT_EQ(out["written"], true);
    EXPECT_EQ(out["entryCount"], 1);
    EXPECT_EQ(out["key"], "imageManualRotations.v1");
    EXPECT_TRUE(out["fingerprint"].get<std::string>().starts_with("MGYxZTJkM2MtNGI1YS02OTc4LTg3OTYtYTViNGMzZDJlMWYw:"))
        << "the lower-cased UUID, base64";

    // Manual turns and guesses live in the same defaults file under separate keys, so the entry
    // just written must not show up here.
    result = run({"image", "rotation", "get", photo, "--store", "guess"}, volumes);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = json::parse(result.out);
    EXPECT_EQ(out["rotation"], nullptr);
    EXPECT_EQ(out["entryCount"], 0);
    EXPECT_EQ(out["key"], "imageUprightGuesses.v1");

    // Without a UUID there is no fingerprint to store under. The one entry counted is the 90 from
    // the first run.
    result = run({"image", "rotation", "set", photo, "-90"}, noUUID);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = json::parse(result.out);
    EXPECT_EQ(out["fingerprint"], nullptr);
    EXPECT_EQ(out["written"], false);
    EXPECT_EQ(out["entryCount"], 1) << "nothing written for a volume without a UUID";

    // An angle that is no number, an unknown store, a missing file and a missing angle. The first
    // list names its type because bare braces would give the loop no element type to deduce.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"image", "rotation", "set", photo, "ninety"},
                                               {"image", "rotation", "get", photo, "--store", "both"},
                                               {"image", "rotation", "get", (folder / "missing.jpg").string()},
                                               {"image", "rotation", "set", photo}}) {
        result = run(bad, volumes);
        EXPECT_NE(result.exitCode, 0) << bad.back();
        EXPECT_FALSE(result.err.empty());
    }
}

TEST_F(ImageCommandTest, LoadPrintsTheModelAfterEachStep) {
    const auto photo = test::writePicture(folder / "photo.jpg", test::gradientPicture(400, 300), "jpg");
    // Orientation 6 means a quarter turn, so the 400 by 300 pixels are shown as 300 by 400.
    test::writeExif(photo, 6, "2024:05:17 09:41:03");
    // The estimator would answer 180, which makes a guess wrongly taken for this oriented file
    // visible as a rotation.
    const auto result = run({"image", "load", photo.string(), "--viewport", "300", "200", "--estimator", "180", "--script",
                             script("zoom in\nrotate 90\n# a comment\nreset-rotation\nzoom set 100\nviewport 600 800\n"
                                    "zoom fit\nload\n")},
                            volumes);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json steps = json::parse(result.out);
    // The first load and seven script commands; the comment line makes no step.
    ASSERT_EQ(steps.size(), 8u);
    const json& load = steps[0];
    EXPECT_EQ(load["step"], "load");
    EXPECT_EQ(load["bitmap"], (json{{"width", 300}, {"height", 400}})) << "upright by its EXIF orientation";
    EXPECT_EQ(load["properties"]["pixelSize"], (json{{"width", 300}, {"height", 400}}));
    EXPECT_EQ(load["properties"]["captureDate"], "2024:05:17 09:41:03");
    EXPECT_EQ(load["properties"]["rotationDegrees"], 0) << "an oriented file takes no guess";
    // The smaller of 300/300 and 200/400, the viewport over the upright picture.
    EXPECT_EQ(load["properties"]["fitScale"], 0.5);
    EXPECT_EQ(load["properties"]["loadedURL"], photo.string());
    EXPECT_EQ(load["presentationMemory"]["zoomIntent"], "fit");
    EXPECT_EQ(load["reports"], json::array());

    // One zoom in multiplies the scale by 1.25: 0.5 becomes 0.625.
    EXPECT_EQ(steps[1]["properties"]["zoomScale"], 0.625);
    EXPECT_EQ(steps[1]["presentationMemory"], (json{{"zoomIntent", "custom"}, {"scale", 0.625}, {"isImmersive", false}}));
    EXPECT_EQ(steps[2]["properties"]["rotationDegrees"], 90);
    EXPECT_EQ(steps[2]["displayedPixelSize"], (json{{"width", 400}, {"height", 300}}));
    EXPECT_EQ(steps[3]["properties"]["rotationDegrees"], 0);
    // The script asked for 100; the scale is held at 8.
    EXPECT_EQ(steps[4]["properties"]["zoomScale"], 8);
    // The viewport is now 600 by 800, and both 600/300 and 800/400 give 2.
    EXPECT_EQ(steps[5]["properties"]["fitScale"], 2);
    EXPECT_EQ(steps[6]["properties"]["zoomScale"], 2);
    EXPECT_EQ(steps[7]["properties"]["zoomScale"], 2) << "the same file again: the remembered fit";

    const auto stored = run({"image", "rotation", "get", photo.string()}, volumes);
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    // A reset is stored as 0, which differs from the null printed when a store has no entry for
    // the picture.
    EXPECT_EQ(json::parse(stored.out)["rotation"], 0) << "the reset is remembered";
}

TEST_F(ImageCommandTest, LoadGuessesUprightFilesAndReportsUndecodableOnes) {
    const auto upright = test::writePicture(folder / "upright.png", test::gradientPicture(64, 48), "png");
    // This PNG carries no EXIF orientation, so the estimator's 270 is used, and the next run finds
    // it in the guess store.
    auto result = run({"image", "load", upright.string(), "--estimator", "270"}, volumes);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(json::parse(result.out)[0]["properties"]["rotationDegrees"], 270);
    result = run({"image", "rotation", "get", upright.string(), "--store", "guess"}, volumes);
    EXPECT_EQ(json::parse(result.out)["rotation"], 270);

    // The first 60 bytes alone, too few to hold the picture's pixels.
    const auto cut = test::truncatedCopy(upright, folder / "cut.png", 60);
    result = run({"image", "load", cut.string(), "--estimator", "undecided"}, volumes);
    // A picture that cannot be decoded still exits with 0; the failure is told in the printed
    // model and its reports. A non-zero exit is for bad input such as the calls below.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json load = json::parse(result.out)[0];
    EXPECT_EQ(load["properties"]["errorMessage"], "The image could not be decoded.\n\nCode: TVR-MED-0002");
    EXPECT_EQ(load["bitmap"], nullptr);
    ASSERT_EQ(load["reports"].size(), 1u);
    EXPECT_EQ(load["reports"][0]["code"], "TVR-MED-0002");
    EXPECT_EQ(load["reports"][0]["operation"], "media.image-decode");
    EXPECT_EQ(load["reports"][0]["presentation"]["title"], "Image Unavailable");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"image", "load", upright.string(), "--script", script("spin 90\n")},
          {"image", "load", upright.string(), "--estimator", "45"},
          {"image", "load", upright.string(), "--viewport", "wide", "100"}}) {
        result = run(bad, volumes);
        EXPECT_NE(result.exitCode, 0) << bad.back();
        EXPECT_FALSE(result.err.empty());
    }
}

}  // namespace
}  // namespace tovrin
