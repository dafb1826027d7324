// The PDF opener: pages, sizes and pictures of a document QPdfWriter makes;
// the refusals of files that are not regular or not PDFs.
#include "Tovrin/pdfdocument/pdf_document_file.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_pdfdocument_tests");

namespace tovrin {
namespace {

// A test gets its own folder with a freshly written two.pdf, so files it adds can't reach another
// test.
class PdfDocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPdfWriter writer(QString::fromStdString((folder / "two.pdf").string()));
        // The size is set before the painter begins, because a started page keeps its layout.
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        // Blue covers only the top quarter, so a rendered pixel tells top from bottom and ink from
        // paper.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 4), Qt::blue);
        // Size and orientation take effect with newPage(), so they must be set before it.
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.newPage();
        // Ending the painter finishes the document, which must be complete on disk before a test
        // opens it.
        painter.end();
    }
    test::TempFolder folder;
};

TEST_F(PdfDocumentFileTest, PagesHaveTheirSizesAndRenderOverWhite) {
    PdfOpenError why{};
    const auto pdf = PdfDocumentFile::open(folder / "two.pdf", &why);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 2);
    // A4 is 210 × 297 mm, which is about 595 × 842 points at 72 to the inch.
    EXPECT_NEAR(pdf->pagePointSize(0).width(), 595, 1);
    EXPECT_NEAR(pdf->pagePointSize(0).height(), 842, 1);
    EXPECT_GT(pdf->pagePointSize(1).width(), pdf->pagePointSize(1).height());  // landscape
    // Index 2 is one past the last page and gives an empty size instead of failing.
    EXPECT_TRUE(pdf->pagePointSize(2).isEmpty());

    // Fitting keeps the proportions: the height fills 300 and the width becomes 300 × 595 / 842,
    // about 212.
    const QImage first = pdf->renderPageFitting(0, {300, 300});
    ASSERT_EQ(first.size(), QSize(212, 300));
    EXPECT_EQ(first.pixel(100, 20), qRgb(0, 0, 255));
    EXPECT_EQ(first.pixel(100, 280), qRgb(255, 255, 255));  // paper, not transparency
    // renderPage() takes the size as given, without keeping the page's proportions.
    EXPECT_EQ(pdf->renderPage(0, {40, 50}).size(), QSize(40, 50));
    EXPECT_TRUE(pdf->renderPage(2, {40, 50}).isNull());
    EXPECT_TRUE(pdf->renderPage(-1, {40, 50}).isNull());
    // A box with no width can hold no picture, so the image is null.
    EXPECT_TRUE(pdf->renderPageFitting(0, {0, 50}).isNull());
}

TEST_F(PdfDocumentFileTest, FilesThatAreNotRegularPdfsAreRefused) {
    // Opening a pipe for reading blocks until somebody writes. The opener has to look at the kind
    // of file first, or this test would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
    // The temporary is destroyed at once, which leaves an existing file of zero bytes.
    std::ofstream{folder / "empty.pdf"};
    std::ofstream(folder / "text.pdf") << "this is not a PDF\n";
    // A valid header alone isn't enough: this document breaks off inside its first object.
    std::ofstream(folder / "cut.pdf") << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog";
    std::filesystem::create_directory(folder / "folder.pdf");
    const std::pair<const char*, PdfOpenError> cases[] = {
        {"missing.pdf", PdfOpenError::notRegularFile}, {"pipe.pdf", PdfOpenError::notRegularFile},
        {"folder.pdf", PdfOpenError::notRegularFile},  {"empty.pdf", PdfOpenError::invalidFormat},
        {"text.pdf", PdfOpenError::invalidFormat},     {"cut.pdf", PdfOpenError::invalidFormat},
    };
    for (const auto& [name, expected] : cases) {
        // Reset for each name, so the reason of an earlier refusal can't pass for this one.
        PdfOpenError why{};
        EXPECT_FALSE(PdfDocumentFile::open(folder / name, &why)) << name;
        EXPECT_EQ(why, expected) << name << " " << pdfOpenErrorName(why);
    }
}

}  // namespace
}  // namespace tovrin
