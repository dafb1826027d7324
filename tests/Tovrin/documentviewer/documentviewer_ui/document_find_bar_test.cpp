// The find bar, the find window host and the published find actions on the
// offscreen platform, over a real session on a fake clock.
#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_window_host.h"
#include "Tovrin/searchresults/native_query_text_field.h"

#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "tests/support/widget_harness.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Drives one DocumentFindSession through the find bar, the window host and the actions publisher,
// and checks what reaches the widgets and what comes back to the session. The fixture owns the
// session and the fake timer behind it, so a typed query is searched only after settle() has moved
// the clock and run the event loop. Text gets in either straight through bindText() or through a
// window host, which is how the host test shows which window may feed. The last test stands apart:
// it has the developer tool draw the bar into image files and measures them.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_documentviewer_find_ui_tests")

namespace tovrin {
namespace {

class FindUiTest : public ::testing::Test {
protected:
    // Font and locale are fixed before a test builds its first widget, so measured widths and
    // shown texts do not depend on the machine. The session shares the timer object with the
    // fixture, which lets settle() fire its debounce.
    FindUiTest() {
        test::useFixedFontAndLocale();
        find = std::make_unique<DocumentFindSession>(
            DocumentFindSession::Services{timers, nullptr, std::make_shared<WidgetFindResponders>(), nullptr});
    }

    // A window with a focusable document view, the bar below it.
    struct Window {
        QWidget top;
        QLineEdit* view;
        explicit Window(int width) {
            top.resize(width, 200);
            auto* layout = new QVBoxLayout(&top);
            view = new QLineEdit(&top);
            layout->addWidget(view);
        }
    };

    // Goes to the session directly, with no window host in between, so the test's window need not
    // be visible for the text to arrive. The document is named first, then its text follows.
    void bindText(const QString& text) {
        find->setDocument("/docs/a.txt", DocumentRenderer::nativeText);
        const auto document = LoadedTextDocument::plain(text);
        find->updateNativeText(&document);
    }
    // Typing key by key changes the query under a running debounce, which
    // then waits once more.
    void settle() {
        timers->advance(DocumentFindSession::kDebounce);
        timers->advance(DocumentFindSession::kDebounce);
        // The result still comes back through the event loop after the clock has moved. A timeout
        // marks the test as failed, but ASSERT leaves only this helper, so the calling test runs
        // on.
        ASSERT_TRUE(test::runEventsUntil([&] { return !find->isSearching(); }));
    }

    // Declared before the session and therefore destroyed after it, so the timer outlives its
    // user.
    std::shared_ptr<test::FakeDelayTimer> timers = std::make_shared<test::FakeDelayTimer>();
    std::unique_ptr<DocumentFindSession> find;
};

TEST_F(FindUiTest, TheBarTakesFocusStepsByButtonsNotByReturnAndHandsFocusBack) {
    Window window(900);
    auto* bar = new DocumentFindBar(*find, &window.top);
    window.top.layout()->addWidget(bar);
    ASSERT_TRUE(test::showActive(&window.top));
    // Focus starts in the view because closing the bar has to give it back there.
    window.view->setFocus();
    bindText("alpha beta\nalpha gamma\nbeta");

    find->present();
    QWidget* field = test::find(&window.top, InteractionID::Viewer::documentFind);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(bar->field().placeholderText(), "Find in document");
    EXPECT_EQ(bar->modeLabel().text(), "Boolean query, per paragraph");
    // Without a query there is no match to step to.
    EXPECT_FALSE(bar->nextButton().isEnabled());

    test::type(field, "alpha");
    // The query reaches the session with the key presses; only the search waits for the debounce.
    EXPECT_EQ(find->query(), "alpha");
    settle();
    auto* status = test::find<QLabel>(&window.top, InteractionID::Viewer::documentFindStatus);
    // Two of the three lines hold "alpha", and the first match becomes the active one.
    EXPECT_EQ(status->text(), "1 of 2");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(find->activeIndex(), 0u);
    ASSERT_TRUE(bar->nextButton().isEnabled());
    test::click(&bar->nextButton());
    EXPECT_EQ(status->text(), "2 of 2");
    // From match 2 the first click goes back to 1 and the second wraps round to the last, so the
    // status reads "2 of 2" again.
    test::click(&bar->previousButton());
    test::click(&bar->previousButton());
    EXPECT_EQ(status->text(), "2 of 2");
    EXPECT_EQ(bar->nextButton().toolTip(), "Next Match (Ctrl+G)");
    EXPECT_EQ(bar->previousButton().toolTip(), "Previous Match (Ctrl+Shift+G)");

    // A query error shows the diagnostic; the long query its own sentence.
    test::type(field, " AND");
    settle();
    // The keys are appended, so the field holds "alpha AND", an operator with nothing to its
    // right. The expected text is taken from the parser itself, which keeps its wording out of
    // this test.
    EXPECT_EQ(status->text(), QString::fromStdString(CanonicalSearchQueryParser::parse("alpha AND").message()));
    EXPECT_TRUE(find->statusIsError());
    bar->field().setText(QString(4097, QChar('a')));
    // QLineEdit::setText does not emit textEdited, which Qt keeps for edits by the user, so the
    // signal is sent by hand. The answer is expected at once, without settle().
    emit bar->field().textEdited(bar->field().text());
    EXPECT_EQ(status->text(), "Use a shorter search.");

    test::click(&bar->closeButton());
    EXPECT_FALSE(find->isPresented());
    // Closing ends the presentation, returns focus to the view that had it before present(), and
    // empties the field.
    EXPECT_TRUE(window.view->hasFocus());
    EXPECT_EQ(bar->field().text(), "");
}

TEST_F(FindUiTest, ANarrowBarUsesTwoRows) {
    // Both bars share one session and differ only in the width of their window, so the row choice
    // must come from the bar's own space.
    Window wide(1000), narrow(300);
    auto* wideBar = new DocumentFindBar(*find, &wide.top);
    wide.top.layout()->addWidget(wideBar);
    auto* narrowBar = new DocumentFindBar(*find, &narrow.top);
    narrow.top.layout()->addWidget(narrowBar);
    wide.top.show();
    narrow.top.show();
    // The layouts get their sizes while events run; geometry read before that would be
    // meaningless.
    test::awaitEvents(20);
    EXPECT_FALSE(wideBar->isTwoRows());
    ASSERT_TRUE(narrowBar->isTwoRows());
    // Field and buttons on top, mode and status below.
    const auto top = [](QWidget& w) { return w.mapTo(w.window(), QPoint(0, 0)).y(); };
    EXPECT_EQ(top(narrowBar->field()) < top(narrowBar->modeLabel()), true);
    EXPECT_LT(top(narrowBar->previousButton()), top(narrowBar->statusLabel()));
    EXPECT_GE(narrowBar->statusLabel().x(), narrowBar->modeLabel().x() + narrowBar->modeLabel().width());
    // Widgets of different heights in one row can start a few pixels apart. Dividing by ten
    // compares coarse bands instead: tops of 12 and 17 both give 1.
    EXPECT_EQ(top(wideBar->field()) / 10, top(wideBar->modeLabel()) / 10);
}

TEST_F(FindUiTest, OnlyTheBarsWindowFeedsTextAndItsClosingResetsTheSession) {
    Window a(600), b(600), hidden(600);
    auto* hostA = new DocumentFindWindowHost(*find, a.view);
    auto* hostB = new DocumentFindWindowHost(*find, b.view);
    auto* hostHidden = new DocumentFindWindowHost(*find, hidden.view);
    find->setDocument("/docs/a.txt", DocumentRenderer::nativeText);
    hostHidden->setDocument(LoadedTextDocument::plain("hidden"));
    test::awaitEvents(20);
    // This window is never shown, so the text given to its host must not reach the session.
    EXPECT_FALSE(find->nativeText());

    // With the bar closed any visible window feeds; its closing leaves the text.
    b.top.show();
    hostB->setDocument(LoadedTextDocument::plain("from b"));
    ASSERT_TRUE(test::runEventsUntil([&] { return find->nativeText() == QString("from b"); }));
    b.top.close();
    test::awaitEvents(20);
    EXPECT_EQ(find->nativeText(), QString("from b"));
    EXPECT_EQ(find->documentURL(), std::filesystem::path("/docs/a.txt"));

    ASSERT_TRUE(test::showActive(&a.top));
    hostA->setDocument(LoadedTextDocument::plain("from a"));
    ASSERT_TRUE(test::runEventsUntil([&] { return find->nativeText() == QString("from a"); }));
    find->present();
    // Presenting ties the bar to the active window a, and from here on b may no longer replace the
    // text although it is visible.
    ASSERT_EQ(find->returnWindow(), &a.top);
    b.top.show();
    hostB->setDocument(LoadedTextDocument::plain("b again"));
    // Nothing is supposed to change, so there is no condition to wait for; a short run of events
    // gives a wrong update time to appear.
    test::awaitEvents(20);
    EXPECT_EQ(find->nativeText(), QString("from a"));
    b.top.close();
    EXPECT_TRUE(find->isPresented());

    a.top.close();
    // Closing the bar's own window ends the presentation and clears both document and text, unlike
    // the closing of b above.
    EXPECT_FALSE(find->isPresented());
    EXPECT_FALSE(find->documentURL());
    EXPECT_FALSE(find->nativeText());
}

TEST_F(FindUiTest, FindActionsArePublishedWhileTheDocumentViewHasFocus) {
    Window window(600);
    auto* elsewhere = new QLineEdit(&window.top);
    window.top.layout()->addWidget(elsewhere);
    FocusedValues focused;
    QAction next;
    focused.bindAction(&next, kDocumentFindNextCommandKey);
    new DocumentFindActionsPublisher(focused, window.view, *find, [] { return true; });
    ASSERT_TRUE(test::showActive(&window.top));
    // Both matches lie in one paragraph, so the step from index 0 to 1 below moves between
    // occurrences, not paragraphs.
    bindText("alpha alpha");

    window.view->setFocus();
    const auto* actions = focused.value<DocumentFindActions>(kDocumentFindActionsKey);
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->canOpen);
    // Opening is offered as soon as there is text; stepping needs a finished search with matches,
    // and the bound action follows it.
    EXPECT_FALSE(actions->canStep);
    EXPECT_FALSE(next.isEnabled());
    actions->open();
    EXPECT_TRUE(find->isPresented());

    find->setQuery("alpha");
    settle();
    window.view->setFocus();
    ASSERT_TRUE(test::runEventsUntil([&] { return next.isEnabled(); }));
    // Asked for again because the search has changed what is published; the earlier pointer
    // described the state without matches.
    actions = focused.value<DocumentFindActions>(kDocumentFindActionsKey);
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->canStep);
    next.trigger();
    EXPECT_EQ(find->activeIndex(), 1u);
    actions->previous();
    EXPECT_EQ(find->activeIndex(), 0u);

    elsewhere->setFocus();
    // Focus outside the document view withdraws the published value, and the bound action goes
    // inactive with it.
    EXPECT_EQ(focused.value<DocumentFindActions>(kDocumentFindActionsKey), nullptr);
    EXPECT_FALSE(next.isEnabled());
}

TEST(FindBarGallery, DrawsTheBarInOneRowAndInTwo) {
    test::TempFolder folder;
    for (const auto& [name, size] : {std::pair{"document.find-bar", QSize(900, 48)},
                                     std::pair{"document.find-bar.narrow", QSize(300, 84)}}) {
        const auto png = (folder / (std::string(name) + ".png")).string();
        const auto result = test::runTovrinDev({"ui", "shot", "--widget", name, "--out", png}, {}, folder.path());
        ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
        const QImage image(QString::fromStdString(png));
        // An image that failed to load has size 0 by 0, so this check also catches a missing or
        // broken file.
        EXPECT_EQ(image.size(), size) << name;
        int dark = 0;
        // Each pixel with a grey value under 100 of 255 adds one. A blank bar would leave the
        // count near zero even though its size is right.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 100;
        EXPECT_GT(dark, 50) << name;  // the query and the status are drawn
    }
}

}  // namespace
}  // namespace tovrin
