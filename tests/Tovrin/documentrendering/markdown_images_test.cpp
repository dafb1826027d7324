// Markdown pictures: the laid-out size and the limits, image runs turned
// into attachments, the decode from the checked descriptor, and the cell's
// placeholder and picture.
#include "Tovrin/documentrendering/markdown_images.h"

#include "tests/support/temp_folder.h"

#include "Tovrin/visualsearch/oriented_image_decode.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tovrin {
namespace {

// Each case asks for the size at which a picture is laid out, and shows that the width offered is
// first raised to 16 and the picture then only shrinks. For 100 × 50 in 10 the width becomes 16,
// the factor 0.16 and the height 8. 3 × 3 in 2 is also offered 16, already fits and stays 3 × 3.
// 10000 × 1 in 100 would be 0.01 high, so the height is held at 1. A natural size with a side of
// zero or less gives 1 × 1, never an empty size.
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

// The limit is on the product of the sides, 100,000,000 pixels, not on either side, so a 100000000
// × 1 strip passes and one more column fails. Both sides must be positive. The last case
// multiplies to 2 to the power 80, which does not fit in 64 bits and would wrap to 0, so the check
// must refuse it without trusting a plain product.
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
    // The temporary folder may itself be reached through a link, so its path is resolved before
    // the picture paths are built from it.
    const auto root = std::filesystem::canonical(folder.path());
    struct stat status {};
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    // The device number is part of the question put to imagePixelSize: the picture must lie on the
    // device the caller names.
    const auto device = std::uint64_t(status.st_dev);
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The saved PNG is a few bytes long, and growing it to the wanted length lets the byte limit
    // be tested without a huge picture. The size in pixels stands in the header at the front, so
    // the zeros behind it do not change the answer.
    const auto write = [&](const char* name, std::uintmax_t size) {
        const auto path = root / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
        std::filesystem::resize_file(path, size);  // sparse: trailing zeros after the PNG
        return path.string();
    };
    const auto exact = write("exact.png", MarkdownImages::kMaxFileBytes);
    const auto over = write("over.png", MarkdownImages::kMaxFileBytes + 1);
    // A length of exactly kMaxFileBytes is still accepted and one byte more is refused, although
    // both hold the same 30 × 20 picture.
    EXPECT_EQ(MarkdownImages::imagePixelSize(exact, device), QSize(30, 20));
    EXPECT_FALSE(MarkdownImages::imagePixelSize(over, device));
    // The same good picture with another device number gives no size, so the refusal rests on the
    // device alone.
    EXPECT_FALSE(MarkdownImages::imagePixelSize(exact, device + 1));
    // Ten bytes hold the 8-byte PNG signature and two bytes of the first chunk, so the width and
    // height are gone. The cut must come last, since it spoils the picture the checks above use.
    std::filesystem::resize_file(exact, 10);  // a header cut short
    EXPECT_FALSE(MarkdownImages::imagePixelSize(exact, device));
}

// A folder with a document and pictures beside it, and hand-made rendered
// text whose image runs carry the image property and a link, as the
// renderer makes them.
class MarkdownImagesEmbedding : public ::testing::Test {
protected:
    // The resolved root matters because the tests compare attachment paths with paths built from
    // it as plain strings.
    MarkdownImagesEmbedding() : m_root(std::filesystem::canonical(m_folder.path())) {}

    // PNG keeps the pixels and the size exactly. The returned path is the text an attachment for
    // this picture is expected to carry.
    std::string writePicture(const std::string& name, QSize size, QColor colour = Qt::red) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        const auto path = m_root / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
        return path.string();
    }
    // No test writes this document. Only its folder counts, as the place from which references
    // such as "pond.png" are resolved.
    std::string documentPath() const { return (m_root / "read.md").string(); }
    // Pictures written into the root lie on the same device as the root, so this is the number
    // their attachments should record.
    std::uint64_t device() const {
        struct stat status {};
        EXPECT_EQ(::stat(m_root.c_str(), &status), 0);
        return std::uint64_t(status.st_dev);
    }
    // The alt text becomes one run that carries both the link and the image property, which is
    // what embedImages looks for. The cursor's format is reset at the end, because text inserted
    // later without a format of its own would take over the link and the property.
    static void insertImageRun(QTextCursor& cursor, const QString& alt, const QString& reference, bool bold = false) {
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(reference);
        format.setProperty(MarkdownImages::kImageURLProperty, QUrl(reference));
        if (bold) format.setFontWeight(QFont::Bold);
        cursor.insertText(alt, format);
        cursor.setCharFormat(QTextCharFormat());
    }
    // Walks the blocks in document order, those inside table cells included, and pairs each
    // attachment with its position. Neighbouring characters with equal formats form a single
    // fragment, so two adjoining pictures are listed apart only because their attachments differ.
    static std::vector<std::pair<int, MarkdownImageAttachment>> attachments(const QTextDocument& document) {
        std::vector<std::pair<int, MarkdownImageAttachment>> found;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (const auto attachment = MarkdownImageAttachment::from(it.fragment().charFormat()))
                    found.emplace_back(it.fragment().position(), *attachment);
        return found;
    }

    // Must stay declared before m_root: members are initialised in the order of declaration, and
    // m_root is computed from this folder's path.
    test::TempFolder m_folder;
    std::filesystem::path m_root;
};

TEST_F(MarkdownImagesEmbedding, OnlyAllowedPicturesWithinTheLimitsBecomeAttachments) {
    const auto pond = writePicture("pond.png", {40, 30});
    writePicture("big.png", {10, 10});
    // The picture is a valid 10 × 10 PNG, so only its length in bytes can be the reason for
    // refusing it.
    std::filesystem::resize_file(m_root / "big.png", MarkdownImages::kMaxFileBytes + 1);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before embedImages looks at it.
    std::ofstream(m_root / "broken.png") << "not a picture";
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("See "));
    insertImageRun(cursor, QStringLiteral("the pond"), QStringLiteral("pond.png"), true);
    cursor.insertText(QStringLiteral(", "));
    insertImageRun(cursor, QStringLiteral("far"), QStringLiteral("https://example.com/far.png"));
    insertImageRun(cursor, QStringLiteral("host"), QStringLiteral("file:///etc/hostname"));
    insertImageRun(cursor, QStringLiteral("gone"), QStringLiteral("missing.png"));
    insertImageRun(cursor, QStringLiteral("big"), QStringLiteral("big.png"));
    insertImageRun(cursor, QStringLiteral("broken"), QStringLiteral("broken.png"));

    // The return value counts the runs that became pictures: one of the six here.
    EXPECT_EQ(MarkdownImages::embedImages(document, documentPath()), 1);
    // The eight letters of "the pond" shrink to a single object character, which moves everything
    // behind them seven places forward.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("See \uFFFC, farhostgonebigbroken"));
    const auto found = attachments(document);
    ASSERT_EQ(found.size(), 1u);
    const auto& [position, attachment] = found.front();
    EXPECT_EQ(position, 4);
    EXPECT_EQ(attachment.path, pond);
    EXPECT_EQ(attachment.device, device());
    EXPECT_EQ(attachment.naturalSize, QSize(40, 30));
    EXPECT_EQ(attachment.altText, QStringLiteral("the pond"));
    // The run's font stays; its link and image property go.
    QTextCursor at(&document);
    // A cursor reports the format of the character before it, so the format at a position is read
    // one place further on.
    at.setPosition(position + 1);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(at.charFormat().isAnchor());
    EXPECT_FALSE(at.charFormat().hasProperty(MarkdownImages::kImageURLProperty));
    // Every refused run is still a link with its text and its property.
    for (const int runStart : {7, 10, 14, 18, 21}) {
        // The starts follow from the text after embedding: "See " fills 0 to 3, the picture 4, ",
        // " 5 and 6, then "far" starts at 7, "host" at 10, "gone" at 14, "big" at 18 and "broken"
        // at 21.
        at.setPosition(runStart + 1);
        EXPECT_TRUE(at.charFormat().isAnchor()) << runStart;
        EXPECT_TRUE(at.charFormat().hasProperty(MarkdownImages::kImageURLProperty)) << runStart;
    }
}

TEST_F(MarkdownImagesEmbedding, OnlyTheFirst200ImageRunsAreConsidered) {
    writePicture("dot.png", {4, 4});
    QTextDocument document;
    QTextCursor cursor(&document);
    // The loop runs up to and including the limit, so it inserts 201 runs, "dot 0" to "dot 200",
    // one more than is considered.
    for (int i = 0; i <= MarkdownImages::kMaxImageRuns; ++i) {
        insertImageRun(cursor, QStringLiteral("dot %1").arg(i), QStringLiteral("dot.png"));
        // The runs share one format, so without the space between them they would fuse into a
        // single run and the count would be wrong.
        cursor.insertText(QStringLiteral(" "));
    }
    EXPECT_EQ(MarkdownImages::embedImages(document, documentPath()), MarkdownImages::kMaxImageRuns);
    const auto found = attachments(document);
    ASSERT_EQ(found.size(), std::size_t(MarkdownImages::kMaxImageRuns));
    EXPECT_EQ(found.front().second.altText, QStringLiteral("dot 0"));
    EXPECT_EQ(found.back().second.altText, QStringLiteral("dot 199"));
    // The first and the last show the same picture, yet their resource names differ.
    EXPECT_NE(found.front().second.resourceName, found.back().second.resourceName);
    // Run number 201 is left as it was, with its alt text in place.
    EXPECT_TRUE(document.toPlainText().endsWith(QStringLiteral("dot 200 ")));
}

TEST_F(MarkdownImagesEmbedding, PicturesDecodeUprightWithinTheLongestSideFromTheCheckedDescriptor) {
    // Orientation 6: stored 40 × 20, seen 20 × 40.
    {
        QImage stored(40, 20, QImage::Format_RGB32);
        stored.fill(Qt::white);
        // The painter is a temporary and ends with this statement, so painting is finished before
        // the writer reads the image.
        QPainter(&stored).fillRect(0, 0, 20, 20, Qt::black);  // the stored left half
        QImageWriter writer(QString::fromStdString((m_root / "turned.jpg").string()), "jpeg");
        // The turn is stored beside the pixels, which stay 40 × 20 in the JPEG, so a reader that
        // ignores it would see the picture lying on its side.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(stored));
    }
    writePicture("long.png", {3000, 12});
    QTextDocument document;
    QTextCursor cursor(&document);
    insertImageRun(cursor, QStringLiteral("turned"), QStringLiteral("turned.jpg"));
    insertImageRun(cursor, QStringLiteral("long"), QStringLiteral("long.png"));
    ASSERT_EQ(MarkdownImages::embedImages(document, documentPath()), 2);
    const auto found = attachments(document);
    // The decoder is handed an open descriptor and the longest side allowed, and never a path, so
    // it reads the very object that decodePicture opened and checked. A failed decode becomes an
    // empty optional.
    const auto decode = [](int fd, int side) -> std::optional<QImage> {
        auto decoded = decodeOrientedPictureFromDescriptor(fd, {.maxPixelSize = side});
        return decoded ? std::optional(decoded->image) : std::nullopt;
    };
    // The natural size is already the upright one, so the layout reserves a tall space rather than
    // a wide one.
    EXPECT_EQ(found[0].second.naturalSize, QSize(20, 40));
    const auto turned = MarkdownImages::decodePicture(found[0].second, decode);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(20, 40));
    // JPEG changes the values a little, so the grey levels are compared with wide thresholds
    // instead of pure black and white. Row 5 lies in the upper half, row 35 in the lower.
    EXPECT_LT(qGray(turned->pixel(10, 5)), 60);    // the stored left half is now on top
    EXPECT_GT(qGray(turned->pixel(10, 35)), 200);
    const auto long_ = MarkdownImages::decodePicture(found[1].second, decode);
    ASSERT_TRUE(long_);
    // The longest side is held to 2400, a factor of 0.8 for 3000, and the height of 9.6 rounds to
    // 10.
    EXPECT_EQ(long_->size(), QSize(2400, 10));

    // Swapped after embedding: for a FIFO (no blocking) and for a link, nothing is decoded.
    bool decoded = false;
    // Notes that the decoder was called at all. An empty result alone would not tell a refusal
    // before decoding from a decode that failed.
    const auto recording = [&](int fd, int side) {
        decoded = true;
        return decode(fd, side);
    };
    std::filesystem::remove(m_root / "long.png");
    // A plain open of a FIFO for reading waits until somebody writes, so a blocking open in
    // decodePicture would hang the test here.
    ASSERT_EQ(::mkfifo((m_root / "long.png").c_str(), 0600), 0);
    EXPECT_FALSE(MarkdownImages::decodePicture(found[1].second, recording));
    std::filesystem::remove(m_root / "long.png");
    // The link leads to a picture that decoded well above, so its content cannot be the reason for
    // the refusal.
    std::filesystem::create_symlink(m_root / "turned.jpg", m_root / "long.png");
    EXPECT_FALSE(MarkdownImages::decodePicture(found[1].second, recording));
    EXPECT_FALSE(decoded);
}

TEST_F(MarkdownImagesEmbedding, TheCellDrawsThePlaceholderUntilThePictureArrives) {
    const auto pond = writePicture("pond.png", {400, 100}, Qt::blue);
    QTextDocument document;
    // With no margin the picture starts at the left edge and the whole text width of 200 is
    // offered to it.
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    insertImageRun(cursor, QStringLiteral("pond"), QStringLiteral("pond.png"));
    ASSERT_EQ(MarkdownImages::embedImages(document, documentPath()), 1);
    const QColor placeholder(200, 100, 50);
    MarkdownImageCell::install(document, placeholder);
    MarkdownImageCell::install(document, Qt::green);  // a document keeps its first cell
    document.setTextWidth(200);
    // The image is 20 pixels wider than the text, so a sample at x = 210 shows whether the cell
    // paints outside its own rectangle. Each call draws the document afresh.
    const auto render = [&] {
        QImage image(220, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        document.drawContents(&painter);
        return image;
    };
    // Laid out at the width of the column: 400 × 100 in 200 is 200 × 50.
    EXPECT_EQ(document.documentLayout()->documentSize().width(), 200);
    const QImage before = render();
    // The point (100, 25) is the middle of the 200 × 50 rectangle. The placeholder shows although
    // the blue picture is on disk, so drawing does not load it. It also shows that the second
    // install, with green, had no effect.
    EXPECT_EQ(QColor(before.pixel(100, 25)), placeholder);
    EXPECT_EQ(QColor(before.pixel(210, 25)), QColor(Qt::white));
    const auto attachment = attachments(document).front().second;
    EXPECT_FALSE(MarkdownImageCell::hasPicture(document, attachment));
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The picture is delivered at its natural 400 × 100, and the cell draws it into the space laid
    // out before.
    MarkdownImageCell::setPicture(document, attachment, picture, 0);
    EXPECT_TRUE(MarkdownImageCell::hasPicture(document, attachment));
    EXPECT_EQ(QColor(render().pixel(100, 25)), QColor(Qt::blue));
}

TEST_F(MarkdownImagesEmbedding, APictureInATableCellFitsItsColumn) {
    writePicture("wide.png", {400, 100});
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTableFormat format;
    format.setCellPadding(4);
    format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 300)});
    QTextTable* table = cursor.insertTable(1, 2, format);
    QTextCursor inCell = table->cellAt(0, 0).firstCursorPosition();
    insertImageRun(inCell, QStringLiteral("wide"), QStringLiteral("wide.png"));
    // Moves out of the table to the block that follows it, so the second run is laid out against
    // the text and not against a column.
    cursor.movePosition(QTextCursor::End);
    insertImageRun(cursor, QStringLiteral("wide again"), QStringLiteral("wide.png"));
    ASSERT_EQ(MarkdownImages::embedImages(document, documentPath()), 2);
    MarkdownImageCell::install(document, Qt::gray);
    // The installed handler is asked for sizes directly, so the checks need no painted pixels.
    auto* cell = dynamic_cast<QTextObjectInterface*>(
        document.documentLayout()->handlerForObject(MarkdownImageAttachment::kObjectType));
    ASSERT_NE(cell, nullptr);
    const auto found = attachments(document);
    ASSERT_EQ(found.size(), 2u);
    QTextCursor at(&document);
    const auto sizeAt = [&](int position) {
        at.setPosition(position + 1);
        return cell->intrinsicSize(&document, position, at.charFormat()).toSize();
    };
    // The first column is 100 wide and loses 4 of padding on each side, which leaves 92. The
    // factor is 0.23, so a height of 100 becomes 23.
    EXPECT_EQ(sizeAt(found[0].first), QSize(92, 23));  // the column less its padding
    // Outside the table: the text width less the document's margins.
    document.setTextWidth(200 + 2 * document.documentMargin());
    EXPECT_EQ(sizeAt(found[1].first), QSize(200, 50));
}

}  // namespace
}  // namespace tovrin
