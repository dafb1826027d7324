// The read-only text view: copies, the readable layout in a real view,
// links handed to the host, and resources it refuses to load.
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"

#include "tests/support/document_text_fixtures.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <QVBoxLayout>

// Shows documents in a DocumentTextView inside an offscreen window and checks what comes out:
// copied text, line wrapping, activated links and loaded pictures. The fixture builds the window
// and finds the view by its interaction id; a test then hands over a document or a plain string
// and works on the view with cursors, clicks and resizes. The layout follows the width of the
// window, so events must be processed after a resize before anything is measured.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_documenttext_ui_tests")

namespace tovrin {
namespace {

class DocumentTextViewTest : public ::testing::Test {
protected:
    // The font and locale are fixed before the view exists, so that its widths don't depend on the
    // machine. Zero margins give the view the full width of the window, and WA_DontShowOnScreen
    // has to be set before show() to keep the window off the screen.
    DocumentTextViewTest() {
        test::useFixedFontAndLocale();
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the view a child of m_window, which then deletes it.
        layout->addWidget(new DocumentTextView);
        m_window.setAttribute(Qt::WA_DontShowOnScreen);
        m_window.resize(480, 360);
        m_window.show();
    }
    DocumentTextView* view() {
        return test::find<DocumentTextView>(&m_window, QString::fromUtf8(InteractionID::Document::preview));
    }
    void resizeTo(int width) {
        m_window.resize(width, 360);
        QApplication::processEvents();
    }
    QWidget m_window;
};

TEST_F(DocumentTextViewTest, CopyingTablesGivesTabSeparatedRowsAsPlainTextOnly) {
    view()->showDocument(test::makeWideTableDocument());
    view()->selectAll();
    const QString all = view()->selectedPlainText();
    EXPECT_TRUE(all.contains(QStringLiteral("\nr0c0\tr0c1\tr0c2\tr0c3\tr0c4\tr0c5\nr1c0\t"))) << all.toStdString();
    // The last cell ends with a line break, so the prose after the table starts on a line of its
    // own and not in another column.
    EXPECT_TRUE(all.contains(QStringLiteral("r2c5\n") + test::documentProse().left(20)));

    view()->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // Exactly one format: no HTML or other rich form goes to the clipboard beside the plain text.
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(copied->text(), all);

    // A block of cells, selected across rows.
    auto* table = qobject_cast<QTextTable*>(view()->document()->rootFrame()->childFrames().front());
    ASSERT_NE(table, nullptr);
    // A Qt selection with its ends in different cells is a rectangle. From (0,1) to (1,2) it takes
    // columns 1 and 2 of both rows; r0c3 to r0c5 and r1c0 lie between the ends in reading order
    // but stay out.
    QTextCursor cursor = table->cellAt(0, 1).firstCursorPosition();
    cursor.setPosition(table->cellAt(1, 2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
    EXPECT_EQ(view()->selectedPlainText(), QStringLiteral("r0c1\tr0c2\nr1c1\tr1c2"));
}

TEST_F(DocumentTextViewTest, AWideTableScrollsSidewaysWhileProseWrapsAndBackWhenTheViewWidens) {
    view()->showDocument(test::makeWideTableDocument());
    QApplication::processEvents();
    const int visible = view()->viewport()->width();
    // For the wide table the wrap width is pinned to the visible width: prose still breaks at the
    // edge, while the table reaches past it and gives the scroll bar its range.
    EXPECT_EQ(view()->readableLayout().appliedReadableWidth(), double(visible));
    EXPECT_EQ(view()->lineWrapMode(), QTextEdit::FixedPixelWidth);
    EXPECT_GT(view()->horizontalScrollBar()->maximum(), 0);
    const QTextLayout* prose = view()->document()->begin().layout();
    // With a single line the loop below would say nothing about wrapping.
    ASSERT_GT(prose->lineCount(), 1);
    for (int i = 0; i < prose->lineCount(); ++i) EXPECT_LE(prose->lineAt(i).naturalTextWidth(), visible);

    resizeTo(1200);
    // At 1200 the table fits, so the pinned width is dropped and Qt wraps at the widget's edge
    // again.
    EXPECT_FALSE(view()->readableLayout().appliedReadableWidth());
    EXPECT_EQ(view()->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);

    resizeTo(480);
    EXPECT_EQ(view()->lineWrapMode(), QTextEdit::FixedPixelWidth);
    // Plain text never leaves the narrow mode, however narrow.
    view()->showPlainText(test::documentProse());
    resizeTo(120);
    EXPECT_EQ(view()->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(view()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(DocumentTextViewTest, LinksGoToTheHostAndAreNeverFollowed) {
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(QStringLiteral("<p><a href=\"file:///etc/hostname\">local</a> and "
                                     "<a href=\"javascript:alert(1)\">script</a></p>"));
    view()->showDocument(std::move(document));
    std::vector<QUrl> handed;
    view()->onActivateLink = [&](const QUrl& url) { handed.push_back(url); };
    const QString before = view()->toPlainText();
    // Positions count characters of "local and script": 2 falls in "local" (0 to 4), 13 and the
    // later 14 in "script" (10 to 15).
    for (const int position : {2, 13}) {
        QTextCursor at(view()->document());
        at.setPosition(position);
        // cursorRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the view.
        const QPoint point = view()->cursorRect(at).center();
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    // A plain click on a link inside the selection follows it too, instead of dragging the selection.
    view()->selectAll();
    QTextCursor inside(view()->document());
    inside.setPosition(14);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, view()->cursorRect(inside).center());
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handed[2].scheme(), QStringLiteral("javascript"));
    EXPECT_EQ(handed[0], QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_EQ(handed[1].scheme(), QStringLiteral("javascript"));
    EXPECT_EQ(view()->toPlainText(), before);
    // A view that had followed a link itself would name its target here.
    EXPECT_TRUE(view()->source().isEmpty());
}

TEST_F(DocumentTextViewTest, OnlyTheDocumentsOwnPicturesAreLoaded) {
    test::TempFolder folder;
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "pond.png").string())));
    auto document = std::make_unique<QTextDocument>();
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("tovrin-image:1")), picture);
    document->setHtml(QStringLiteral("<img src=\"file:///etc/hostname\"><img src=\"pond.png\">"
                                     "<img src=\"tovrin-image:1\">"));
    // The search path leads to a folder that does hold pond.png, so the empty result below comes
    // from a refusal and not from a missing file.
    view()->setSearchPaths({QString::fromStdString(folder.path().string())});
    view()->showDocument(std::move(document));
    // Rendering makes the layout ask for its pictures before the resources are looked at.
    ASSERT_FALSE(renderWidget(m_window).isNull());
    QTextDocument* shown = view()->document();
    const auto bytesOf = [&](const char* name) {
        return shown->resource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(name))).toByteArray();
    };
    EXPECT_TRUE(bytesOf("file:///etc/hostname").isEmpty());
    EXPECT_TRUE(bytesOf("pond.png").isEmpty());
    EXPECT_TRUE(bytesOf("data:text/plain,inline").isEmpty());
    EXPECT_FALSE(shown->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("tovrin-image:1")))
                     .value<QImage>()
                     .isNull());
}

}  // namespace
}  // namespace tovrin
