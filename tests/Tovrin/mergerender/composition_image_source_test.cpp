#include "Tovrin/mergerender/composition_image_source.h"

#include "Tovrin/mergerender/merge_render_errors.h"

#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/Tovrin/mergerender/still_image_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace tovrin::test {
namespace {

struct Outcome {
    std::optional<CompositionImageSource::Probed> probed;
    std::string failure;  // case name
    std::string message;
};

Outcome probeOutcome(const std::filesystem::path& path) {
    Outcome outcome;
    try {
        outcome.probed = CompositionImageSource::probe(path.string());
    } catch (const std::exception& e) {
        outcome.failure = mergeFailureCaseName(e);
        outcome.message = e.what();
    }
    return outcome;
}

class CompositionImageSourceTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(CompositionImageSourceTest, ProbeAcceptsExactlyOneReadableStill) {
    struct Case {
        std::string name;
        std::function<std::filesystem::path(const std::filesystem::path&)> make;
        std::int64_t width = 0, height = 0;
        int orientation = 1;
        std::string failure;
        std::string message;
    };
    const std::string unreadable = "Tovrin couldn\u2019t read the image ";
    const std::vector<Case> cases = {
        {"plain.jpg", [](const auto& p) { return writeJpeg(p, quadrantImage(40, 30)); }, 40, 30, 1, "", ""},
        {"portrait.jpg", [](const auto& p) { return writeJpeg(p, quadrantImage(40, 30), 6); }, 40, 30, 6, "", ""},
        {"still.heic", [](const auto& p) { return writeHeif(p, 16, 16, 1); }, 16, 16, 1, "", ""},
        {"burst.heic", [](const auto& p) { return writeHeif(p, 16, 16, 2); }, 0, 0, 0, "multipleImages",
         "burst.heic contains multiple images or animation. Choose a single still image for this merge."},
        {"moving.gif", [](const auto& p) { return ffmpeg("-f lavfi -i testsrc=size=16x16:rate=5 -t 1", p); }, 0, 0, 0,
         "multipleImages", "moving.gif contains multiple images or animation. Choose a single still image for this merge."},
        {"notes.jpg", [](const auto& p) { return ::tovrin::testing::writeBytes(p, "not an image\n"); }, 0, 0, 0,
         "imageUnreadable", unreadable + "notes.jpg. Remove it from the merge and try again."},
        {"missing.png", [](const auto& p) { return p; }, 0, 0, 0, "imageUnreadable",
         unreadable + "missing.png. Remove it from the merge and try again."},
        // A FIFO would block a plain open forever.
        {"pipe.jpg", [](const auto& p) { return ::tovrin::testing::makeFifo(p); }, 0, 0, 0, "imageUnreadable",
         unreadable + "pipe.jpg. Remove it from the merge and try again."},
    };
    for (const auto& c : cases) {
        const auto outcome = probeOutcome(c.make(folder / c.name));
        EXPECT_EQ(outcome.failure, c.failure) << c.name << ": " << outcome.message;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        if (!c.failure.empty() || !outcome.probed) continue;
        EXPECT_EQ(outcome.probed->properties.pixelWidth, c.width) << c.name;
        EXPECT_EQ(outcome.probed->properties.pixelHeight, c.height) << c.name;
        EXPECT_EQ(outcome.probed->properties.orientation, c.orientation) << c.name;
        EXPECT_EQ(outcome.probed->imageCount, 1) << c.name;
    }
}

TEST_F(CompositionImageSourceTest, DecodingLimitIsTheLargerSideTruncated) {
    const std::vector<std::tuple<double, double, std::int64_t>> cases = {
        {1920, 1080, 1920}, {1080.9, 700, 1080}, {700, 700, 700}, {1080, 1920, 1920}, {0.5, 0.2, 0}};
    for (const auto& [width, height, limit] : cases)
        EXPECT_EQ(CompositionImageSource::decodingLimit(width, height), limit) << width << " x " << height;
}

TEST_F(CompositionImageSourceTest, ImagesComeBackUprightAndNeverLargerThanTheOutputNeeds) {
    struct Case {
        int orientation;
        double width, height;  // the output size asked for
        int expectedWidth, expectedHeight;
    };
    // Stored 80 × 60; the quarter turns stand it up.
    const std::vector<Case> cases = {
        {1, 1920, 1080, 80, 60},  // never enlarged
        {6, 1920, 1080, 60, 80},  {8, 1920, 1080, 60, 80}, {5, 1920, 1080, 60, 80},
        {7, 1920, 1080, 60, 80},  {3, 1920, 1080, 80, 60}, {2, 1920, 1080, 80, 60},
        {4, 1920, 1080, 80, 60},  {6, 40.9, 20, 30, 40},   // limit 40 on the longer side
    };
    for (const auto& c : cases) {
        const auto path = writeJpeg(folder / ("o" + std::to_string(c.orientation) + ".jpg"), quadrantImage(80, 60), c.orientation);
        const StillImage image = CompositionImageSource::image(path.string(), c.width, c.height);
        ASSERT_EQ(image.width, c.expectedWidth) << "orientation " << c.orientation;
        ASSERT_EQ(image.height, c.expectedHeight) << "orientation " << c.orientation;
        ASSERT_EQ(image.rgb.size(), static_cast<size_t>(image.width * image.height * 3));
        const QImage upright = uprightByQt(path).scaled(image.width, image.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int wrong = 0;
        for (int y = 2; y < image.height - 2; ++y)
            for (int x = 2; x < image.width - 2; ++x) {
                if (std::abs(x - image.width / 2) < 3 || std::abs(y - image.height / 2) < 3) continue;  // quadrant edges
                const QColor qt = upright.pixelColor(x, y);
                const std::uint8_t* ours = &image.rgb[static_cast<size_t>((y * image.width + x) * 3)];
                if (std::abs(ours[0] - qt.red()) > 40 || std::abs(ours[1] - qt.green()) > 40 || std::abs(ours[2] - qt.blue()) > 40)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "orientation " << c.orientation << " differs from Qt's upright image";
    }
}

TEST_F(CompositionImageSourceTest, TransparencyIsFlattenedOntoBlack) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 255));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) image.setPixelColor(x, y, QColor(255, 255, 255, 0));
    const auto path = folder / "half.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    const StillImage still = CompositionImageSource::image(path.string(), 100, 100);
    ASSERT_EQ(still.width, 8);
    EXPECT_EQ(still.rgb[(4 * 8 + 1) * 3], 0) << "transparent half";
    EXPECT_EQ(still.rgb[(4 * 8 + 6) * 3], 255) << "opaque half";
}

TEST_F(CompositionImageSourceTest, ImageFailsAsTheProbeDoes) {
    const auto gif = ffmpeg("-f lavfi -i testsrc=size=16x16:rate=5 -t 1", folder / "moving.gif");
    EXPECT_THROW(CompositionImageSource::image(gif.string(), 100, 100), CompositionImageSource::Failure);
    const auto text = ::tovrin::testing::writeBytes(folder / "notes.png", "plain text");
    try {
        CompositionImageSource::image(text.string(), 100, 100);
        ADD_FAILURE() << "a text file decoded";
    } catch (const ClipExportFailure& e) {
        EXPECT_EQ(e.error(), ClipExportError::imageUnreadable("notes.png"));
    }
}

}  // namespace
}  // namespace tovrin::test
