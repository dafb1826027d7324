// The picture the image tower sees: the oriented decode of a file, the draw
// rectangle, the bitmap's bytes and the normalised NCHW floats.
#include "Tovrin/visualsearch/detail/mng_declared_sizes.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"
#include "Tovrin/visualsearch/tinyclip_image_input.h"
#include "tests/support/temp_folder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tovrin {
namespace {

// Follows a picture from its file to the image tower's input. decodeOrientedImage gives an upright
// picture of limited size, tinyCLIPDrawRect places it over a 224 x 224 square, tinyCLIPInputBitmap
// draws it there on black, and tinyCLIPInputTensor turns the bytes into normalised floats. The
// tests take these steps with small painted pictures whose colours show what was cut, turned or
// blended. The MNG tests build streams by hand to check that declared sizes are weighed before a
// reader allocates for them.
struct GeometryCase {
    int width;
    int height;
    TinyCLIPDrawRect rect;
};

TEST(TinyCLIPImageInput, TheShortSideFillsTheSquareAndTheLongSideIsCutEvenly) {
    // The scale is 224 over the short side, sizes are cut to whole pixels and half an offset goes
    // up. For 300 x 200 the scale is 1.12, the width 336 and x (224 - 336) / 2 = -56. For 4000 x
    // 3000 the width 298.67 becomes 298 and x is -37. For 55 x 100 the offsets 0.5 and -91.5
    // become 1 and -91.
    const GeometryCase cases[] = {
        {300, 200, {-56, 0, 336, 224}},
        {200, 300, {0, -56, 224, 336}},
        {225, 224, {0, 0, 225, 224}},  // the one extra column is cut on the right
        {55, 100, {1, -91, 223, 407}},  // 224 / 55 * 55 is 223.99999999999997
        {100, 55, {-91, 1, 407, 223}},
        {1, 1, {0, 0, 224, 224}},
        {224, 224, {0, 0, 224, 224}},
        {4000, 3000, {-37, 0, 298, 224}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(tinyCLIPDrawRect(c.width, c.height), c.rect);
    }
    // A side of zero or less has no scale, so there is no rectangle.
    EXPECT_EQ(tinyCLIPDrawRect(0, 10), std::nullopt);
    EXPECT_EQ(tinyCLIPDrawRect(10, -1), std::nullopt);
}

// Opaque black columns (x) or rows (y) of the bitmap, in order.
std::vector<int> blackLines(const QImage& bitmap, bool columns) {
    std::vector<int> lines;
    for (int i = 0; i < 224; ++i) {
        bool black = true;
        // i picks the line and j walks along it; the two trade places between columns and rows.
        // The walk ends at the first pixel that is not opaque black.
        for (int j = 0; j < 224 && black; ++j) black = bitmap.pixel(columns ? i : j, columns ? j : i) == qRgba(0, 0, 0, 255);
        if (black) lines.push_back(i);
    }
    return lines;
}

// RGB32 has no alpha, so a test that needs transparency has to ask for ARGB32.
QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

TEST(TinyCLIPImageInput, TheBitmapBytesShowWhereThePictureWasDrawn) {
    // The rectangle's y counts from the bottom edge. For 100 x 55 it has y = 1 and height 223, so
    // the picture covers rows 0 to 222 and row 223 stays black. For 55 x 100, x = 1 leaves column
    // 0 black.
    const struct {
        int width;
        int height;
        std::vector<int> blackColumns;
        std::vector<int> blackRows;
    } cases[] = {
        {300, 200, {}, {}},
        {225, 224, {}, {}},
        {1, 1, {}, {}},
        {55, 100, {0}, {}},    // one black line along the left edge
        {100, 55, {}, {223}},  // and along the bottom edge (row 223 from the top)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The picture is white throughout, so a black line can only be background that was not
        // drawn over.
        const auto bitmap = tinyCLIPInputBitmap(filled(c.width, c.height, Qt::white));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->size(), QSize(224, 224));
        EXPECT_EQ(bitmap->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(blackLines(*bitmap, true), c.blackColumns);
        EXPECT_EQ(blackLines(*bitmap, false), c.blackRows);
    }
    EXPECT_EQ(tinyCLIPInputBitmap(QImage()), std::nullopt);
}

TEST(TinyCLIPImageInput, TheCutFallsEquallyOnBothEnds) {
    // 300 x 200 is drawn 336 wide from x = -56: source columns 0-49 and
    // 250-299 fall outside (and rows likewise for 200 x 300). Colour the outer
    // 40 of each end: only the blue middle may show.
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "tall");
        QImage picture = filled(wide ? 300 : 200, wide ? 200 : 300, Qt::blue);
        QPainter painter(&picture);
        // 56 drawn columns at a scale of 1.12 are 50 source columns. Painting 40 of them leaves 10
        // of blue inside the cut, so smooth scaling cannot blend red or green into the edge.
        painter.fillRect(wide ? QRect(0, 0, 40, 200) : QRect(0, 0, 200, 40), Qt::red);
        painter.fillRect(wide ? QRect(260, 0, 40, 200) : QRect(0, 260, 200, 40), Qt::green);
        // Painting has to be finished before the picture is read.
        painter.end();
        const auto bitmap = tinyCLIPInputBitmap(picture);
        ASSERT_TRUE(bitmap);
        for (int x : {0, 1, 111, 222, 223})
            for (int y : {0, 1, 100, 222, 223}) EXPECT_EQ(bitmap->pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
    }
}

TEST(TinyCLIPImageInput, TransparencyShowsTheBlackFill) {
    QImage picture = filled(224, 224, QColor(255, 0, 0, 255), QImage::Format_ARGB32);
    QPainter painter(&picture);
    // Source mode replaces the pixels. With the default mode a fully transparent fill would change
    // nothing and the red below would stay.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, 112, 224, QColor(255, 0, 0, 0));
    // Columns 112 to 167 become half-transparent white, and from 168 on the opaque red remains. At
    // 224 x 224 the picture is drawn unscaled, so the pixels checked below lie well inside their
    // stripes.
    painter.fillRect(112, 0, 56, 224, QColor(255, 255, 255, 128));
    painter.end();
    const auto bitmap = tinyCLIPInputBitmap(picture);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixel(10, 10), qRgba(0, 0, 0, 255));
    EXPECT_EQ(bitmap->pixel(120, 10), qRgba(128, 128, 128, 255));  // half white over black
    EXPECT_EQ(bitmap->pixel(200, 10), qRgba(255, 0, 0, 255));
}

TEST(TinyCLIPImageInput, TheTensorIsNormalisedChannelByChannel) {
    QImage picture = filled(224, 224, QColor(255, 0, 0));
    // 51 / 255 is 0.2, and the other two channels take the ends of the range, so this one pixel
    // differs in all three planes from the red around it.
    picture.setPixel(5, 3, qRgb(0, 51, 255));
    const auto bitmap = tinyCLIPInputBitmap(picture);
    ASSERT_TRUE(bitmap);
    // The three means differ, so a mix-up of channels changes the results.
    const std::array<float, 3> mean{0.5f, 0.25f, 0.125f};
    const std::array<float, 3> deviation{0.5f, 0.25f, 0.5f};
    const TorchScriptTensor tensor = tinyCLIPInputTensor(*bitmap, mean, deviation);
    EXPECT_EQ(tensor.shape, (std::vector<std::int64_t>{1, 3, 224, 224}));
    const auto& v = std::get<std::vector<float>>(tensor.values);
    ASSERT_EQ(v.size(), 3u * 224 * 224);
    // Values lie plane by plane: channel * 50176 + row * 224 + column. The changed pixel is at 677
    // in each plane, and its normalised values are -1, -0.2 and 1.75.
    const std::size_t plane = 224 * 224;
    const std::size_t at = 3 * 224 + 5;  // row 3, column 5
    EXPECT_FLOAT_EQ(v[0], (1.0f - 0.5f) / 0.5f);
    EXPECT_FLOAT_EQ(v[plane], (0.0f - 0.25f) / 0.25f);
    EXPECT_FLOAT_EQ(v[2 * plane], (0.0f - 0.125f) / 0.5f);
    EXPECT_FLOAT_EQ(v[at], (0.0f - 0.5f) / 0.5f);
    EXPECT_FLOAT_EQ(v[plane + at], (0.2f - 0.25f) / 0.25f);
    EXPECT_FLOAT_EQ(v[2 * plane + at], (1.0f - 0.125f) / 0.5f);
}

// A picture whose left half is red and right half blue.
QImage halves(int w, int h) {
    QImage image = filled(w, h, Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h, Qt::red);
    return image;
}

// Wide limits instead of exact colours, because JPEG and HEVC change the values a little.
bool reddish(QRgb p) { return qRed(p) > 200 && qBlue(p) < 60; }
bool bluish(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60; }

class OrientedDecode : public ::testing::Test {
protected:
    std::filesystem::path save(const QImage& image, const char* name, const char* format,
                               QImageIOHandler::Transformations t = QImageIOHandler::TransformationNone) {
        const auto path = m_temp / name;
        QImageWriter writer(QString::fromStdString(path.string()), format);
        // For JPEG the pixels are stored as they are and t is recorded as the file's orientation,
        // so it is left to the decoder to turn them.
        writer.setTransformation(t);
        writer.setQuality(95);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }
    test::TempFolder m_temp;
};

TEST_F(OrientedDecode, TheFilesOrientationIsAppliedAndTheSizeStaysWithinTheLimit) {
    // EXIF orientation 6: shown turned a quarter clockwise, so the left half is on top.
    const auto turned = decodeOrientedImage(save(halves(80, 40), "turned.jpg", "jpeg", QImageIOHandler::TransformationRotate90));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(40, 80));
    EXPECT_TRUE(reddish(turned->pixel(20, 10)));
    EXPECT_TRUE(bluish(turned->pixel(20, 70)));

    const auto large = decodeOrientedImage(save(halves(3000, 2000), "large.jpg", "jpeg", QImageIOHandler::TransformationRotate270));
    ASSERT_TRUE(large);
    // Turned, the picture is 2000 x 3000. The long side comes down to the default limit of 1024
    // and the short one to 682.67, rounded to 683.
    EXPECT_EQ(large->size(), QSize(683, 1024));
    EXPECT_TRUE(bluish(large->pixel(340, 50)));  // a quarter anticlockwise: the right half on top

    const auto small = decodeOrientedImage(save(halves(30, 20), "small.png", "png"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(30, 20));  // never enlarged
    // Here the limit is passed in: 300 becomes 64, and 100 becomes 21.33, rounded to 21.
    EXPECT_EQ(decodeOrientedImage(save(halves(300, 100), "limit.png", "png"), 64)->size(), QSize(64, 21));
}

TEST_F(OrientedDecode, HeifGoesThroughLibheifWithItsTransformation) {
    heif_encoder* encoder = nullptr;
    heif_context* context = heif_context_alloc();
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        // GTEST_SKIP returns from the test, so the context has to be freed before it.
        heif_context_free(context);
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    }
    const QImage source = halves(64, 32).convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    ASSERT_EQ(heif_image_create(64, 32, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code, heif_error_Ok);
    heif_image_add_plane(image, heif_channel_interleaved, 64, 32, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because the two images may pad their rows differently. Only the 64 * 3 =
    // 192 bytes of pixels in a row are common to both.
    for (int y = 0; y < 32; ++y) std::memcpy(plane + y * stride, source.constScanLine(y), 64 * 3);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The orientation goes into the file beside the unturned pixels, so the decoder has to apply
    // it.
    options->image_orientation = heif_orientation_rotate_90_cw;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code, heif_error_Ok);
    const auto path = m_temp / "turned.heic";
    ASSERT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);

    const auto decoded = decodeOrientedImage(path);
    ASSERT_TRUE(decoded);
    // The size also shows that the turn is applied just once: a second quarter turn would bring
    // back 64 x 32.
    EXPECT_EQ(decoded->size(), QSize(32, 64));
    EXPECT_TRUE(reddish(decoded->pixel(16, 8)));
    EXPECT_TRUE(bluish(decoded->pixel(16, 56)));
}

// An MNG or JNG stream from its chunks (length, type, data, a CRC left zero).
struct Chunk {
    const char* type;
    QByteArray data;
};
// PNG, MNG and JNG store numbers with the highest byte first. The length is given outright because
// the bytes may hold zeros.
QByteArray be32(std::uint32_t v) {
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}
// Eight bytes of size plus the default five make the 13 bytes of an IHDR. The MHDR cases pass 20
// for the rest, which makes 28.
QByteArray sized(std::uint32_t width, std::uint32_t height, QByteArray rest = QByteArray(5, '\0')) {
    return be32(width) + be32(height) + rest;
}
QByteArray stream(std::initializer_list<Chunk> chunks, const char* signature = "\x8aMNG\r\n\x1a\n") {
    // Eight signature bytes come first, then 12 bytes beyond its data for each chunk.
    QByteArray bytes(signature, 8);
    for (const auto& c : chunks) bytes += be32(std::uint32_t(c.data.size())) + QByteArray(c.type, 4) + c.data + be32(0);
    return bytes;
}

TEST(MngDeclaredSizes, EveryDeclaredPictureMustFit) {
    const std::int64_t most = 1000;
    const QByteArray mhdr = sized(20, 12, QByteArray(20, '\0'));
    // The block's width and height follow four other bytes. The explicit 4 keeps the string from
    // ending at its first zero. 40 x 30 is 1200 pixels, over the limit.
    const QByteArray dhdrBlock = QByteArray("\0\1\0\0", 4) + be32(40) + be32(30);
    // The limit is inclusive: 40 x 25 is exactly 1000 and passes, while 40 x 26 is 1040 and fails.
    // The product is not the whole test, since a huge width with a height of 0 is refused as well.
    // A chunk length of 0x80000000 is one more than PNG allows. Reading ends at MEND, so a large
    // picture after it does not count.
    const struct {
        const char* name;
        QByteArray bytes;
        bool within;
    } cases[] = {
        {"frame and picture within", stream({{"MHDR", mhdr}, {"IHDR", sized(20, 12)}, {"IEND", {}}, {"MEND", {}}}), true},
        {"exactly the most pixels", stream({{"MHDR", sized(40, 25, QByteArray(20, '\0'))}, {"MEND", {}}}), true},
        {"frame over", stream({{"MHDR", sized(1001, 1, QByteArray(20, '\0'))}, {"MEND", {}}}), false},
        {"second picture over", stream({{"MHDR", mhdr}, {"IHDR", sized(20, 12)}, {"IEND", {}}, {"IHDR", sized(40, 26)}}), false},
        {"a long side with no height", stream({{"MHDR", mhdr}, {"IHDR", sized(0x5d000014, 0)}}), false},
        {"basi over", stream({{"MHDR", mhdr}, {"BASI", sized(2000, 1)}}), false},
        {"delta block over", stream({{"MHDR", mhdr}, {"DHDR", dhdrBlock}}), false},
        {"delta without a block", stream({{"MHDR", mhdr}, {"DHDR", QByteArray("\0\1\0\0", 4)}, {"MEND", {}}}), true},
        {"jng picture over", stream({{"JHDR", sized(4000, 4000)}}, "\x8bJNG\r\n\x1a\n"), false},
        {"chunks after MEND are not read", stream({{"MHDR", mhdr}, {"MEND", {}}, {"IHDR", sized(4000, 4000)}}), true},
        {"a chunk longer than PNG allows", stream({{"MHDR", mhdr}}) + be32(0x80000000) + "IDAT", false},
        {"not an MNG", QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + sized(1, 1), false},
    };
    for (const auto& c : cases) {
        QBuffer device;
        device.setData(c.bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        // Starting away from 0 shows both that the check finds the signature by itself and that it
        // puts the position back.
        device.seek(3);
        EXPECT_EQ(detail::mngDeclaredSizesWithin(device, most), c.within) << c.name;
        EXPECT_EQ(device.pos(), 3) << c.name << ": the reader's position is kept";
    }
    // A cut header is left to the reader, which fails on its own.
    QBuffer cut;
    // This keeps 57 bytes: 8 of signature, 40 of MHDR, 8 for the length and type of IHDR, and a
    // single byte of its width. There is no complete size to judge, so the answer is true.
    cut.setData(stream({{"MHDR", mhdr}, {"IHDR", sized(20, 12)}}).left(8 + 12 + 20 + 4 + 8 + 5));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    EXPECT_TRUE(detail::mngDeclaredSizesWithin(cut, most));
}

TEST_F(OrientedDecode, DamagedMngHeadersGiveNothingWithoutTheReaderAllocatingThem) {
    // Found by fuzzing: a picture 0xff000014 wide (a row size past any allocator) and one 0x5d000014 wide,
    // whose 771 MB row buffer libmng leaked when the image data then failed.
    const char* const damaged[] = {
        "ik1ORw0KGgoAAAAcTUhEUgAAABQAAAAMAAAAAAAAAAAAAAAAAAAAAAAAAAFLnpCqAAAADUlIRFL/AAAUAAAADBACAAAAvf7W7wAAAAd0SU1FB+oMEx"
        "MgHRS10mYAAAA6SURBVDjLY/z/n2FAAMvLXQwM4m4DYfFuBgZx15Hk4xe7GBgkBiRmdH5wOi8vj8YxvQAjAwMDw0AUmwAASxgnCgZY8wAAAABJRU5E"
        "rkJgggAAAABNRU5EISD31Q==",
        "ik1ORw0KGgoAAAAcTUhEUgAAABQAAAwAAAAAAAAAAAAAAAAAAAAAAAAAAAFLnpCqAAAADUlIRFJdAAAUAAAADBACAAAAvf7W7wAAAAd0SU1FB+oMEx"
        "MgHRS10mYAAAAqSURBVDjLY/z/n2FAAMvLXQwM4m4DYfFuBgZx15Hk4wkXuxgYJAYkqEfjmF4WjwoGWPMAAAAASUVORK5CYIIAAAAATUVORCEg99U=",
    };
    for (const char* base64 : damaged) {
        const auto path = m_temp / "anim.mng";
        const QByteArray bytes = QByteArray::fromBase64(base64);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.constData(), bytes.size());
        // Both ways in are tried, by path and by bytes, since each has to refuse the picture. The
        // budget of 1 << 20 is 1048576.
        EXPECT_EQ(decodeOrientedPicture(path, {.maxPixelSize = 256, .fullSizePixelBudget = 1 << 20}), std::nullopt);
        EXPECT_EQ(decodeOrientedImageData(bytes, 256), std::nullopt);
    }
    // A sound MNG still decodes, and with its picture made that wide it does not.
    const auto made = m_temp / "made.mng";
    // Needs ImageMagick's convert on the path. Without it the command returns nonzero and the test
    // fails here instead of being skipped.
    ASSERT_EQ(std::system(("convert -size 60x30 gradient:red-blue '" + made.string() + "' 2>/dev/null").c_str()), 0);
    std::ifstream in(made, std::ios::binary);
    QByteArray sound = QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    // Shows that MNG decoding works here at all; without this the empty results around it would
    // prove little.
    const auto decoded = decodeOrientedImageData(sound, 256);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(60, 30));
    const auto ihdr = sound.indexOf("IHDR");
    ASSERT_GT(ihdr, 0);
    // The width is the four bytes right after the type name. The height stays 30, so the width
    // alone makes the picture too large.
    sound.replace(ihdr + 4, 4, be32(0x5d000014));
    EXPECT_EQ(decodeOrientedImageData(sound, 256), std::nullopt);
}

TEST_F(OrientedDecode, WhatIsNoImageGivesNothing) {
    const auto text = m_temp / "notes.txt";
    std::ofstream(text) << "not an image";
    const auto truncated = m_temp / "cut.png";
    {
        const auto whole = save(halves(60, 60), "whole.png", "png");
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 40 bytes hold the signature, the whole IHDR (33 bytes so far) and 7 bytes of the next
        // chunk. The size can be read, but there is no picture data.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 40);
    }
    const auto fifo = m_temp / "pipe.jpg";
    // Opening a pipe for reading waits for a writer, and none ever comes, so the decoder has to
    // find out what the path is without such a wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must not block
    // The last entry is a folder, the one before it a path where nothing exists.
    for (const auto& path : {text, truncated, fifo, m_temp / "missing.jpg", m_temp.path()}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(decodeOrientedImage(path), std::nullopt);
    }
}

}  // namespace
}  // namespace tovrin
