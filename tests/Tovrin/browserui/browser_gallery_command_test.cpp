// tovrin-dev browser gallery and the gallery's ui shots, through the built tool.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>
#include <QImageWriter>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using Json = nlohmann::json;

// Runs the built tool as a separate process and checks its exit code, JSON output, error text and
// the pictures it writes. The runs use this environment, which selects Qt's offscreen platform so
// that no display is needed, and a temporary folder for their files. One test covers the gallery
// command with accepted and refused arguments; the other draws named shots and compares a single
// pixel between them.
const std::map<std::string, std::string> kOffscreen = {{"QT_QPA_PLATFORM", "offscreen"}};

TEST(BrowserGalleryCommand, PrintsWhatThePreviewShowsAndWritesThePicture) {
    test::TempFolder scratch;
    const auto folder = scratch / "Trip";
    std::filesystem::create_directories(folder);
    // The file is 800 pixels wide and the window asked for below only 700, yet the JSON is
    // expected to report 800.
    QImage photo(800, 400, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    ASSERT_TRUE(QImageWriter(QString::fromStdString((folder / "Dunes.jpg").string()), "JPEG").write(photo));
    // 64 zero bytes contain no WAV header, so the audio symbol expected below cannot come from the
    // file's content.
    std::ofstream(folder / "Wind.wav") << std::string(64, '\0');
    const auto png = (scratch / "gallery.png").string();

    const auto shown = test::runTovrinDev({"browser", "gallery", "--folder", folder.string(), "--select", "Dunes.jpg",
                                           "--width", "700", "--height", "520", "--out", png},
                                          kOffscreen, scratch.path());
    // Stops on a failed run, since Json::parse throws on output that is not JSON; the tool's error
    // text then gives the reason.
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Json image = Json::parse(shown.out);
    EXPECT_EQ(image["selected"], "Dunes.jpg");
    EXPECT_EQ(image["media"]["kind"], "image");
    EXPECT_EQ(image["media"]["exact"], true);
    EXPECT_EQ(image["media"]["width"], 800) << "never enlarged past the file";
    EXPECT_EQ(image["thumbnail"]["generated"], true);
    EXPECT_EQ(image["name"], "Dunes.jpg");
    // Also proves that the picture was written, as a missing or unreadable file gives a null
    // QImage with size 0 by 0.
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(700, 520));

    const auto symbol = test::runTovrinDev({"browser", "gallery", "--folder", folder.string(), "--select", "Wind.wav"},
                                           kOffscreen, scratch.path());
    ASSERT_EQ(symbol.exitCode, 0) << symbol.err;
    const Json audio = Json::parse(symbol.out);
    EXPECT_EQ(audio["media"], (Json{{"kind", "symbol"}, {"symbol", "waveform"}, {"colorRole", "mediaAudio"}}));
    // The object is const, so operator[] requires the key to exist: it has to be present and null,
    // not left out.
    EXPECT_EQ(audio["thumbnail"]["key"], nullptr);
    EXPECT_EQ(audio["thumbnail"]["generated"], false);

    // Pairs arguments with a fragment that the error text must contain. The last row passes
    // nothing beyond the command itself and must be refused for lack of a folder.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--folder", (scratch / "missing").string()}, "no such folder"},
        {{"--folder", folder.string(), "--select", "Nowhere.png"}, "no item named"},
        {{"--folder", folder.string(), "--width", "10"}, "--width"},
        {{}, "folder"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args{"browser", "gallery"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = test::runTovrinDev(args, kOffscreen, scratch.path());
        EXPECT_NE(run.exitCode, 0) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(BrowserGalleryCommand, TheGalleryShotsDrawAndReduceTransparencyChangesTheBackdrop) {
    test::TempFolder scratch;
    std::map<std::string, QImage> pictures;
    for (const char* name : {"browser.gallery.image", "browser.gallery.symbol", "browser.gallery.empty",
                             "browser.gallery.reduce-transparency"}) {
        // Names the shot in a failure message, which the loop's shared checks would not show by
        // themselves.
        SCOPED_TRACE(name);
        const auto out = (scratch / (std::string(name) + ".png")).string();
        const auto run = test::runTovrinDev({"ui", "shot", "--widget", name, "--out", out}, kOffscreen, scratch.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        pictures[name] = QImage(QString::fromStdString(out));
        // pixel() needs a valid image, so a shot that cannot be read back ends the test here.
        ASSERT_FALSE(pictures[name].isNull());
    }
    // Just inside the backdrop's top edge, clear of the corner and the picture.
    const QPoint backdrop(60, 24);
    // The first check expects a different backdrop colour with reduced transparency. The second
    // expects the same colour with and without a picture, which confirms that the chosen point
    // lies on the backdrop and not on the image.
    EXPECT_NE(pictures["browser.gallery.image"].pixel(backdrop), pictures["browser.gallery.reduce-transparency"].pixel(backdrop));
    EXPECT_EQ(pictures["browser.gallery.image"].pixel(backdrop), pictures["browser.gallery.empty"].pixel(backdrop));
}

}  // namespace
}  // namespace tovrin
