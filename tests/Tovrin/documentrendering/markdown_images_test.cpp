// The sizes of Markdown pictures: the laid-out size and the limits.
#include "Tovrin/documentrendering/markdown_images.h"

#include "tests/support/temp_folder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace tovrin {
namespace {

TEST(MarkdownImageCell, FittedSizesAsATable) {
    struct Case {
        QSize natural;
        double available;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {{4000, 3000}, 595, {595, 446}},  // 3000 × 0.14875 = 446.25
        {{100, 50}, 595, {100, 50}},      // never scaled up
        {{100, 50}, 10, {16, 8}},         // never offered less than 16 points
        {{100, 50}, -5, {16, 8}},
        {{10000, 1}, 100, {100, 1}},      // at least 1 high
        {{3, 3}, 2, {3, 3}},
        {{0, 50}, 595, {1, 1}},
        {{50, -1}, 595, {1, 1}},
        {{200, 101}, 100, {100, 51}},     // 50.5 rounds away from zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownImageCell::fittedSize(c.natural, c.available), c.expected)
            << c.natural.width() << "x" << c.natural.height() << " in " << c.available;
}

TEST(MarkdownImages, PixelLimitIsInclusive) {
    struct Case {
        std::int64_t width, height;
        bool within;
    };
    const std::vector<Case> cases = {
        {10000, 10000, true}, {10001, 10000, false}, {100000000, 1, true}, {100000001, 1, false},
        {0, 10, false},       {10, -1, false},      {std::int64_t(1) << 40, std::int64_t(1) << 40, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownImages::withinPixelLimit(c.width, c.height), c.within) << c.width << "x" << c.height;
}

TEST(MarkdownImages, PixelSizeFromTheHeaderWithinTheByteLimit) {
    test::TempFolder folder;
    const auto root = std::filesystem::canonical(folder.path());
    struct stat status {};
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    const auto device = std::uint64_t(status.st_dev);
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const auto write = [&](const char* name, std::uintmax_t size) {
        const auto path = root / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
        std::filesystem::resize_file(path, size);  // sparse: trailing zeros after the PNG
        return path.string();
    };
    const auto exact = write("exact.png", MarkdownImages::kMaxFileBytes);
    const auto over = write("over.png", MarkdownImages::kMaxFileBytes + 1);
    EXPECT_EQ(MarkdownImages::imagePixelSize(exact, device), QSize(30, 20));
    EXPECT_FALSE(MarkdownImages::imagePixelSize(over, device));
    EXPECT_FALSE(MarkdownImages::imagePixelSize(exact, device + 1));
    std::filesystem::resize_file(exact, 10);  // a header cut short
    EXPECT_FALSE(MarkdownImages::imagePixelSize(exact, device));
}

}  // namespace
}  // namespace tovrin
