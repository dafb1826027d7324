// The library window's views in the ui shot gallery, drawn by tovrin-dev.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace tovrin {
namespace {

// How many distinct colours the picture holds: a blank one has one or two.
int colourCount(const QImage& image) {
    // Looks at every third pixel in both directions, about one in nine, which is plenty to tell a
    // drawn view from a blank one. A null image gives zero.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST(MainWindowGallery, EachViewDrawsAPictureAndTheWidthPicksTheTier) {
    test::TempFolder folder;
    // The same main window is drawn at three widths while its height stays 720. Rows without a
    // size check the widget's own default.
    struct Case {
        const char* name;
        std::vector<std::string> size;
        QSize expected;
    } cases[] = {
        {"main-window", {"--width", "1200"}, QSize(1200, 720)},
        {"main-window", {"--width", "1000"}, QSize(1000, 720)},
        {"main-window", {"--width", "700"}, QSize(700, 720)},
        {"main-window.immersive", {}, QSize(1200, 720)},
        {"main-window.document", {}, QSize(1200, 720)},
        {"main-window.viewer.image", {}, QSize(1200, 720)},
        {"pane-chrome.overlay-leading", {}, QSize(700, 480)},
        {"pane-chrome.overlay-trailing", {}, QSize(700, 480)},
        {"window-toolbar", {}, QSize(900, 48)},
    };
    for (const auto& c : cases) {
        // The width is added to the file name, as in main-window1200.png, so the three main-window
        // pictures do not overwrite one another. Element 1 is the value after "--width" and is
        // read only when arguments are given.
        const auto png = (folder / (std::string(c.name) + (c.size.empty() ? "" : c.size[1]) + ".png")).string();
        std::vector<std::string> args{"ui", "shot", "--widget", c.name, "--out", png};
        args.insert(args.end(), c.size.begin(), c.size.end());
        const auto result = test::runTovrinDev(args, {}, folder.path());
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        const QImage image(QString::fromStdString(png));
        EXPECT_EQ(image.size(), c.expected) << c.name;
        EXPECT_GT(colourCount(image), 8) << c.name;
    }
}

}  // namespace
}  // namespace tovrin
