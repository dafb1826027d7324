// The read-only preview and its presenter: presenting the same content again
// does nothing, reading positions restored and reported, the heading in view
// reported while scrolling, anchor requests applied once per sequence, find
// matches through the position map, and the picture pass.
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"

#include "Tovrin/documentviewer/documenttext_ui/document_text_presenter.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"

#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/design/design_widgets.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tovrin {
namespace {

// Feeds ReadOnlyTextDocumentPreview with Content values through update() and watches its callbacks
// and how the text view scrolls and paints. A test changes fields of one Content and updates
// again, so most cases turn on the difference from the update before. Some results arrive through
// posted events or from a worker, so the Qt queue has to be pumped before they are read.
// DocumentTextPresenter is also tried alone on a second view, and the picture pass with a decoder
// that blocks until it is released.
bool waitUntil(const std::function<bool()>& done, int milliseconds = test::eventWaitMs()) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString numberedLines(int count, const QString& ending = QStringLiteral("\n")) {
    QString text;
    for (int i = 0; i < count; ++i) text += QStringLiteral("line %1 of the survey").arg(i) + ending;
    return text;
}

// Three headings carrying their anchor names, each over a long section.
RichTextDocument sectionsDocument() {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    cursor.insertText(QStringLiteral("Before any heading\n"));
    for (const char* name : {"intro", "usage", "notes"}) {
        QTextCharFormat heading;
        heading.setAnchor(true);
        heading.setAnchorNames({QString::fromLatin1(name)});
        heading.setFontPointSize(20);
        // The visible text is upper case and the anchor name lower case, so a search for one
        // doesn't match the other.
        cursor.insertText(QString::fromLatin1(name).toUpper(), heading);
        // Without this reset the line break and the whole section would take over the heading's
        // anchor and font size.
        cursor.setCharFormat(QTextCharFormat());
        cursor.insertText(QStringLiteral("\n") + numberedLines(60));
    }
    return RichTextDocument(std::move(document));
}

class ReadOnlyTextDocumentPreviewTest : public ::testing::Test {
protected:
    // A fixed font and a fixed size of 480 by 300 keep line breaks and scroll ranges the same from
    // test to test.
    ReadOnlyTextDocumentPreviewTest() {
        test::useFixedFontAndLocale();
        m_preview = std::make_unique<ReadOnlyTextDocumentPreview>(m_launcher);
        m_preview->setAttribute(Qt::WA_DontShowOnScreen);
        m_preview->resize(480, 300);
        m_preview->show();
        QApplication::processEvents();
    }
    DocumentTextView& view() {
        auto* found = test::find<DocumentTextView>(m_preview.get(), QString::fromUtf8(InteractionID::Document::preview));
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // The searched-text offset of the first character at the top of the view.
    qsizetype topOffset() {
        // The point is in viewport coordinates, just inside the top left corner. The position
        // found there belongs to the shown document and is mapped back, since the two counts
        // differ once line endings have been folded.
        const int position = view().cursorForPosition(QPoint(8, 10)).position();
        return m_preview->positionMap().textOffset(position);
    }
    void scrollTo(int value) {
        // The scroll bar clamps the value to its range, so a value past the end lands on the
        // maximum.
        view().verticalScrollBar()->setValue(value);
        QApplication::processEvents();
    }

    // Declared before the preview that is built on it, so it is destroyed after it.
    TaskLauncher m_launcher{2};
    std::unique_ptr<ReadOnlyTextDocumentPreview> m_preview;
};

TEST_F(ReadOnlyTextDocumentPreviewTest, PresentingTheSameContentAgainDoesNothing) {
    DocumentTextPresenter presenter;
    DocumentTextView& shown = view();
    const auto snapshot = AppKitDesignSnapshot::capture(tovrinDesign(&shown));
    DocumentTextView other;  // the preview's own presenter stays out of it
    EXPECT_TRUE(presenter.presentPlain(QStringLiteral("A"), snapshot, other, 13));
    // Kept to tell a new document from a restyled one: going from 13 to 15 points returns true but
    // leaves this same object in the view.
    QTextDocument* first = other.document();
    EXPECT_FALSE(presenter.presentPlain(QStringLiteral("A"), snapshot, other, 13));
    EXPECT_TRUE(presenter.presentPlain(QStringLiteral("A"), snapshot, other, 15));
    EXPECT_EQ(other.document(), first);  // only the font changed
    EXPECT_EQ(other.document()->defaultFont().pointSizeF(), 15);
    EXPECT_TRUE(presenter.presentPlain(QStringLiteral("B"), snapshot, other, 15));
    EXPECT_EQ(other.toPlainText(), QStringLiteral("B"));

    const RichTextDocument rich = sectionsDocument();
    EXPECT_TRUE(presenter.presentRich(rich, Qt::gray, other));
    EXPECT_FALSE(presenter.presentRich(rich, Qt::gray, other));
    QTextCursor selection(other.document());
    selection.setPosition(3);
    // The anchor stays at 3 while the position moves to 9, which selects characters 3 to 8.
    selection.setPosition(9, QTextCursor::KeepAnchor);
    other.setTextCursor(selection);
    // Another object with the same text: shown again, the selection kept.
    const RichTextDocument again(std::shared_ptr<const QTextDocument>(rich.textDocument().clone()));
    EXPECT_TRUE(presenter.presentRich(again, Qt::gray, other));
    EXPECT_EQ(other.textCursor().selectionStart(), 3);
    EXPECT_EQ(other.textCursor().selectionEnd(), 9);
    // Asked after the last presentRich, so the document now in the view must have the picture
    // cell, not just an earlier one.
    EXPECT_TRUE(MarkdownImageCell::isInstalled(*other.document()));
}

TEST_F(ReadOnlyTextDocumentPreviewTest, AReadingPositionIsRestoredOnceTheTextIsLongEnough) {
    std::vector<qsizetype> tops;
    m_preview->onTopCharacter = [&](qsizetype top) { tops.push_back(top); };
    const QString text = numberedLines(300);
    const qsizetype target = text.indexOf(QStringLiteral("line 150 "));
    // The first text is too short: the restore waits, and no top character is reported meanwhile.
    ReadOnlyTextDocumentPreview::Content content{LoadedTextDocument::plain(numberedLines(5))};
    // The restore belongs to this identity and is done once for it. As long as the identity stays
    // the same, later updates leave the scroll position alone.
    content.scrollIdentity = QStringLiteral("survey.txt");
    content.restoreTopCharacter = target;
    m_preview->update(content);
    // A report at this point would give the host a place near the start while the real target is
    // still waiting.
    scrollTo(1);
    EXPECT_TRUE(tops.empty());

    content.document = LoadedTextDocument::plain(text);
    m_preview->update(content);
    QApplication::processEvents();
    EXPECT_EQ(topOffset(), target);
    scrollTo(view().verticalScrollBar()->value() + 40);
    ASSERT_FALSE(tops.empty());
    EXPECT_GT(tops.back(), target);

    // The same identity does not scroll again; a new one without a restore scrolls to the top.
    const int where = view().verticalScrollBar()->value();
    m_preview->update(content);
    EXPECT_EQ(view().verticalScrollBar()->value(), where);
    // A restore of 0 and no restore at all must both end at the top. The added "+" makes a new
    // identity in each round, and scrolling away first makes the 0 a real movement.
    for (const std::optional<qsizetype> restore : {std::optional<qsizetype>(0), std::optional<qsizetype>()}) {
        scrollTo(where);
        content.scrollIdentity += QStringLiteral("+");
        content.restoreTopCharacter = restore;
        m_preview->update(content);
        EXPECT_EQ(view().verticalScrollBar()->value(), 0);
    }
}

TEST_F(ReadOnlyTextDocumentPreviewTest, TheHeadingInViewIsReportedOncePerSectionWhileScrolling) {
    std::vector<std::optional<QString>> reported;
    m_preview->onVisibleAnchor = [&](const std::optional<QString>& anchor) { reported.push_back(anchor); };
    const RichTextDocument rich = sectionsDocument();
    ReadOnlyTextDocumentPreview::Content content{LoadedTextDocument::richText(rich)};
    m_preview->update(content);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], std::nullopt);  // above the first heading

    // Finds the heading by its upper-case text, uses that offset as a document position and
    // returns the top of its block, which serves directly as a scroll bar value.
    const auto headingTop = [&](const char* name) {
        const int position = int(rich.plainText().indexOf(QString::fromLatin1(name).toUpper()));
        const QTextBlock block = view().document()->findBlock(position);
        return int(view().document()->documentLayout()->blockBoundingRect(block).top());
    };
    // Three scrolls bring one report: the stretch from 20 above the heading to 60 below it counts
    // as one section, and "intro", which is jumped over, isn't reported.
    scrollTo(headingTop("usage") - 20);
    scrollTo(headingTop("usage") + 10);
    scrollTo(headingTop("usage") + 60);  // still in its section: nothing new
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], QStringLiteral("usage"));
    scrollTo(view().verticalScrollBar()->maximum());
    EXPECT_EQ(reported.back(), QStringLiteral("notes"));  // the last visible line's
    scrollTo(0);
    EXPECT_EQ(reported.back(), std::nullopt);

    // New text reports again, even the same anchor.
    const auto count = reported.size();
    // The clone is another object with equal text. The answer is nullopt as before, so only the
    // count can show that it was reported again.
    content.document = LoadedTextDocument::richText(RichTextDocument(std::shared_ptr<const QTextDocument>(rich.textDocument().clone())));
    m_preview->update(content);
    ASSERT_EQ(reported.size(), count + 1);
    EXPECT_EQ(reported.back(), std::nullopt);
}

TEST_F(ReadOnlyTextDocumentPreviewTest, AnAnchorRequestIsAppliedOncePerSequenceToItsOwnDocument) {
    std::vector<std::pair<std::string, bool>> results;
    m_preview->onAnchorResult = [&](const std::string& fragment, bool found) { results.emplace_back(fragment, found); };
    const std::filesystem::path shown = "/notes/guide.md";
    ReadOnlyTextDocumentPreview::Content content{LoadedTextDocument::richText(sectionsDocument())};
    content.scrollIdentity = QStringLiteral("guide");
    content.documentURL = shown;
    m_preview->update(content);
    // Anchors are listed in document order, so index 1 is the second of intro, usage and notes.
    const auto usage = m_preview->anchorStarts().at(1);
    ASSERT_EQ(usage.anchor, QStringLiteral("usage"));

    // Asked for as "Usage" and reported as "usage": upper and lower case make no difference to
    // finding the anchor.
    content.anchorRequest = DocumentAnchorRequest::make(1, shown, u"Usage");
    m_preview->update(content);
    EXPECT_TRUE(results.empty());  // posted, not called during the update
    QApplication::processEvents();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(std::string("usage"), true));
    EXPECT_EQ(topOffset(), usage.location);

    // The same sequence again, or a request for another document: nothing moves, nothing is said.
    scrollTo(0);
    // The view was put back to the top first, so a repeated jump would show as a scroll value
    // above 0.
    m_preview->update(content);
    // The sequence is new but the path differs from documentURL, so it is the document that keeps
    // this request from being applied.
    content.anchorRequest = DocumentAnchorRequest::make(2, "/notes/other.md", u"usage");
    m_preview->update(content);
    QApplication::processEvents();
    EXPECT_EQ(view().verticalScrollBar()->value(), 0);
    EXPECT_EQ(results.size(), 1u);

    // New sequence, right document, unknown anchor: the request is answered with false and the
    // view stays where it is.
    content.anchorRequest = DocumentAnchorRequest::make(3, shown, u"nowhere");
    m_preview->update(content);
    QApplication::processEvents();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::make_pair(std::string("nowhere"), false));
    EXPECT_EQ(view().verticalScrollBar()->value(), 0);
}

TEST_F(ReadOnlyTextDocumentPreviewTest, FindMatchesOfTheLoadedTextArePaintedWhereTheDocumentHasThem) {
    // Line endings the document folds ("\r\n" into one separator) shift every later match.
    const QString text = numberedLines(40, QStringLiteral("\r\n")) + QStringLiteral("the river bend\r\n");
    // Counts both characters of each "\r\n". Forty line endings come before "river", so in the
    // shown document the word starts 40 positions earlier than this offset.
    const qsizetype at = text.indexOf(QStringLiteral("river"));
    ReadOnlyTextDocumentPreview::Content content{LoadedTextDocument::plain(text)};
    // Each range is a start and a length in the loaded text. The second starts at the "d" of
    // "bend" and asks for 50 characters where 3 are left, yet it is still painted; the third
    // starts 10 past the end.
    content.searchRanges = {{at, 5}, {text.size() - 3, 50}, {text.size() + 10, 4}};
    m_preview->update(content);  // the first update of a scroll identity ends at the top
    // The active range is also in the list but isn't painted twice: it takes the highlight colour,
    // and the other match stays yellow.
    content.activeSearchRange = SearchQuerySourceRange{at, 5};
    m_preview->update(content);
    const auto selections = view().extraSelections();
    ASSERT_EQ(selections.size(), 2u);  // the one wholly beyond the text is not painted
    EXPECT_EQ(selections[0].cursor.selectedText(), QStringLiteral("river"));
    EXPECT_EQ(selections[0].format.background().color(), view().palette().color(QPalette::Highlight));
    EXPECT_EQ(selections[1].format.background().color(), QColor(255, 230, 0));
    // The active match is scrolled into view.
    QTextCursor match(view().document());
    match.setPosition(selections[0].cursor.selectionStart());
    // cursorRect is relative to the viewport, so a top of at least 0 and a bottom within its
    // height mean that the line is fully visible.
    EXPECT_GE(view().cursorRect(match).top(), 0);
    EXPECT_LE(view().cursorRect(match).bottom(), view().viewport()->height());
}

// Pictures beside the document, embedded as the renderer's image runs would be.
class PicturePassTest : public ReadOnlyTextDocumentPreviewTest {
protected:
    // Writes a 60 by 40 picture for each name, marks the words "picture" and name with its URL and
    // has these runs embedded. The URLs are bare file names, found beside read.md; that path only
    // gives the base, and the file itself isn't written.
    RichTextDocument picturesDocument(const std::vector<std::string>& names) {
        const auto root = std::filesystem::canonical(m_folder.path());
        auto document = std::make_unique<QTextDocument>();
        QTextCursor cursor(document.get());
        for (const auto& name : names) {
            QImage picture(60, 40, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            picture.save(QString::fromStdString((root / name).string()), "PNG");
            QTextCharFormat run;
            run.setProperty(MarkdownImages::kImageURLProperty, QUrl(QString::fromStdString(name)));
            cursor.insertText(QStringLiteral("picture ") + QString::fromStdString(name), run);
            // The plain format keeps the line break out of the picture's run and puts each picture
            // in a block of its own.
            cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
        }
        EXPECT_EQ(MarkdownImages::embedImages(*document, (root / "read.md").string()), int(names.size()));
        return RichTextDocument(std::move(document));
    }
    test::TempFolder m_folder;
};

TEST_F(PicturePassTest, ShownPicturesAreCountedAndMissingOnesKeepTheirPlaceholder) {
    std::vector<int> counts;
    m_preview->onImagesShown = [&](int shown) { counts.push_back(shown); };
    const RichTextDocument rich = picturesDocument({"a.png", "b.png", "c.png"});
    // Deleted after embedding and before the update, so the document has a place for the picture
    // but its file is gone when the pass looks for it.
    std::filesystem::remove(std::filesystem::canonical(m_folder.path()) / "b.png");
    m_preview->update({LoadedTextDocument::richText(rich)});
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 3; }));
    // A running total: 0 when the pass starts, then one more for each of the two pictures that
    // exist. The missing one adds no report.
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2}));
    // The first picture is drawn, the missing second keeps its placeholder box.
    const QImage shown = view().viewport()->grab().toImage();
    // Samples a point 20 to the right of the line's start and 12 above its bottom, which falls
    // inside a picture box of 60 by 40.
    const auto pixelOf = [&](int line) {
        const QTextBlock block = view().document()->findBlockByNumber(line);
        QTextCursor at(block);
        const QRect caret = view().cursorRect(at);
        return QColor(shown.pixel(caret.left() + 20, caret.bottom() - 12));
    };
    EXPECT_EQ(pixelOf(0), QColor(Qt::darkGreen));
    QImage placeholder(1, 1, QImage::Format_RGB32);  // the fill (translucent) over the view's background
    placeholder.fill(shown.pixel(2, 2));
    // The unnamed painter is destroyed at the end of this statement, so the blending is finished
    // before the pixel is read.
    QPainter(&placeholder).fillRect(0, 0, 1, 1,
                                    AppKitDesignSnapshot::capture(tovrinDesign(&view())).color(TovrinColorRole::documentBlockFill));
    EXPECT_EQ(pixelOf(1), QColor(placeholder.pixel(0, 0)));
    // Backs up the comparison above: if the fill looked just like the bare background, a box that
    // was not drawn would pass it too.
    EXPECT_NE(pixelOf(1), QColor(shown.pixel(2, 2)));
    // Copying gives the pictures' alternative texts.
    view().selectAll();
    EXPECT_EQ(view().selectedPlainText(), QStringLiteral("picture a.png\npicture b.png\npicture c.png\n"));

    // All missing: only the 0 of the pass's start.
    counts.clear();
    const RichTextDocument missing = picturesDocument({"d.png"});
    std::filesystem::remove(std::filesystem::canonical(m_folder.path()) / "d.png");
    m_preview->update({LoadedTextDocument::richText(missing)});
    QApplication::processEvents();
    // The condition can't become true, so this simply pumps events for 200 ms; the returned false
    // is expected and ignored.
    waitUntil([] { return false; }, 200);  // a short period: the missing picture asks nothing
    EXPECT_EQ(counts, std::vector<int>{0});
}

TEST_F(PicturePassTest, NewTextDropsThePicturesOfThePassBefore) {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int decodes = 0;
    // Runs on the launcher's thread. It counts itself and wakes the test, and the wait gives up
    // the lock while blocked, so the test can read the count and set the release.
    const auto blocking = [&](int fd, int side) -> std::optional<QImage> {
        std::unique_lock hold(lock);
        ++decodes;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
        (void)fd;
        return QImage(side, side, QImage::Format_RGB32);
    };
    std::vector<int> counts;
    TaskLauncher launcher(1);  // joined before the decoder's state goes
    // This test needs its own preview because the decoder is passed in on construction. Declared
    // after the launcher, it is destroyed before it.
    auto preview = std::make_unique<ReadOnlyTextDocumentPreview>(launcher, blocking);
    preview->onImagesShown = [&](int shown) { counts.push_back(shown); };
    preview->update({LoadedTextDocument::richText(picturesDocument({"a.png"}))});
    {
        std::unique_lock hold(lock);
        // The text may be replaced only once the decoder is inside its call; otherwise the old
        // pass might end before any picture was under way, and nothing would be proved about a
        // late one.
        ASSERT_TRUE(changed.wait_for(hold, test::eventWait(), [&] { return decodes == 1; }));
    }
    preview->update({LoadedTextDocument::plain(QStringLiteral("other text"))});
    {
        std::lock_guard hold(lock);
        // Set under the lock, so that the decoder can't miss it between testing the condition and
        // going to sleep.
        released = true;
    }
    changed.notify_all();
    waitUntil([] { return false; }, 300);  // a short period: nothing more is decoded
    // One 0 for the start of each update's pass. A 1 would mean that the picture of the replaced
    // text had still been counted after its release.
    EXPECT_EQ(counts, (std::vector<int>{0, 0}));
    EXPECT_EQ(decodes, 1);
}

}  // namespace
}  // namespace tovrin
