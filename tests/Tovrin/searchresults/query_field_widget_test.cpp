// The toolbar search field and the find bars' query field offscreen, found by
// identifier: one binding write per keystroke, updates that change nothing
// touch nothing, the scope menu, painting that leaves the edit alone, Escape,
// the deferred blur, clicks elsewhere, image drops with their trace lines,
// and the query field's commands and focus requests.
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/searchresults/native_query_text_field.h"
#include "Tovrin/searchresults/native_search_field.h"

#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// The menu test expects its titles in this same order: all, folder, tags, transcripts, images come
// out as "All", "File Names", "Tags", "Transcripts", "Visual".
const std::vector<SearchScope> kScopes{SearchScope::all, SearchScope::folder, SearchScope::tags, SearchScope::transcripts,
                                       SearchScope::images};

// Stands in for the field's owner: the callbacks set in SetUp record what the field reports, and
// the tests compare those records. GoogleTest builds a new fixture for each test, so records and
// counts start empty.
class SearchFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(700, 200);
        auto* row = new QHBoxLayout(&window);
        // Time and timer both come from the virtual clock, so a drop's timeout is stepped with
        // clock.advance instead of waited for.
        auto* built = new NativeSearchField([this] { return clock.now(); }, clock.timer(), &window);
        other = new QLineEdit(&window);
        row->addWidget(built);
        // The gap leaves bare window to the right of the field, where the click test presses 150
        // points past its edge.
        row->addSpacing(300);
        row->addWidget(other);
        built->setAvailableScopes(kScopes);
        built->setExpanded(true);
        // Qt emits textEdited for edits made by the user, not for setText, so binding holds what
        // the field writes out and not what the owner puts in.
        QObject::connect(built, &QLineEdit::textEdited, built, [this](const QString& text) { binding.push_back(text); });
        // The owner's half of the round trip: a choice in the menu is reported here and comes back
        // to the field through setScope.
        built->onScopeChosen = [this](SearchScope scope) { field()->setScope(scope); };
        built->onFocus = [this] { ++focuses; };
        built->onBlur = [this] { ++blurs; };
        built->onImageDrop = [this](const std::filesystem::path& path) { dropped.push_back(path); };
        // The focus tests need an active window. A fatal failure in SetUp also keeps GoogleTest
        // from running the test body.
        ASSERT_TRUE(test::showActive(&window));
    }

    NativeSearchField* field() { return test::find<NativeSearchField>(&window, "browser.search"); }

    // Waits for the outside-click monitor as well as asking for focus, because the blur and click
    // tests check that the monitor goes away when editing ends.
    void editField() {
        field()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return field()->hasOutsideClickMonitor(); }));
    }

    // Declared before window and so destroyed after it: the field is a child of window and was
    // given callbacks that use this clock.
    VirtualContinuousClock clock;
    QWidget window;
    QLineEdit* other = nullptr;
    std::vector<QString> binding;
    std::vector<std::filesystem::path> dropped;
    int focuses = 0, blurs = 0;
};

TEST_F(SearchFieldTest, EachKeystrokeWritesTheBindingOnce_AnUnchangedUpdateTouchesNothing) {
    test::type(field(), "a AND b");
    EXPECT_EQ(binding, (std::vector<QString>{"a", "a ", "a A", "a AN", "a AND", "a AND ", "a AND b"}));

    // The spies start after the typing, so their counts cover the repeated updates alone.
    QSignalSpy texts(field(), &QLineEdit::textChanged);
    QSignalSpy menus(field(), &NativeSearchField::scopeMenuReplaced);
    const QMenu* menu = field()->scopeMenu();
    const QString placeholder = field()->placeholderText();
    // Each value is one the field already has: the typed text, the starting scope, the scopes from
    // SetUp, and no prompt, which leaves the placeholder derived from the scope.
    for (int i = 0; i < 2; ++i) {
        field()->setSearchText("a AND b");
        field()->setScope(SearchScope::all);
        field()->setAvailableScopes(kScopes);
        field()->setShowsScopeMenu(true);
        field()->setPrompt(std::nullopt);
        field()->setEnabled(true);
    }
    EXPECT_EQ(texts.count(), 0);
    EXPECT_EQ(menus.count(), 0);
    // Comparing the pointer catches a rebuilt menu even if its entries are the same; the signal
    // count above covers a new menu that happens to get the old address.
    EXPECT_EQ(field()->scopeMenu(), menu);
    EXPECT_EQ(field()->placeholderText(), placeholder);
    EXPECT_EQ(placeholder, "Search All");
    // Still the seven keystrokes: text set by the owner must not be written back to the owner.
    EXPECT_EQ(binding.size(), 7u);
}

TEST_F(SearchFieldTest, ChoosingFileNamesWritesFolderAndTheRebuiltMenuMarksOnlyIt) {
    QMenu* menu = field()->scopeMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Search In");
    QAction* fileNames = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "File Names") fileNames = action;
    ASSERT_NE(fileNames, nullptr);
    // The action carries the scope's stored name, which differs from its title: "File Names"
    // stands for "folder".
    EXPECT_EQ(fileNames->data().toString(), "folder");
    QSignalSpy menus(field(), &NativeSearchField::scopeMenuReplaced);
    // Triggering runs onScopeChosen, which calls setScope(folder), which replaces the menu once.
    // All of it happens before trigger returns, so the checks need no wait.
    fileNames->trigger();
    EXPECT_EQ(field()->scope(), SearchScope::folder);
    EXPECT_EQ(menus.count(), 1);
    QStringList marked, titles;
    // Asks for the menu again, because the one fetched at the start was replaced by the choice.
    for (QAction* action : field()->scopeMenu()->actions()) {
        // Separators are actions too and would add entries of their own to the titles.
        if (action->isSeparator()) continue;
        titles << action->text();
        if (action->isChecked()) marked << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"All", "File Names", "Tags", "Transcripts", "Visual"}));
    EXPECT_EQ(marked, QStringList{"File Names"});
    EXPECT_EQ(field()->accessibleDescription(), "Search scope: File Names. Choose another scope from the search menu.");

    // Without a menu the description must not tell the user to choose a scope from it, so another
    // sentence takes its place.
    field()->setShowsScopeMenu(false);
    EXPECT_EQ(field()->scopeMenu(), nullptr);
    EXPECT_EQ(field()->accessibleDescription(), "Search source names in this Moment Watch.");
}

TEST_F(SearchFieldTest, PaintingTheSyntaxLeavesTextCursorSelectionAndUndoAlone_AndIsSeen) {
    test::type(field(), "budget AND draft");
    other->setFocus();  // no blinking caret in the pictures
    ASSERT_TRUE(test::waitFor([&] { return !test::runsAnimation(field()); })) << "the clear button's fade-in ends";
    field()->setCursorPosition(3);
    // Selects four characters from index 2, "dget" in "budget", and moves the cursor to the
    // selection's end at 6, replacing the 3 set above.
    field()->setSelection(2, 4);
    const int cursor = field()->cursorPosition();
    ASSERT_TRUE(field()->isUndoAvailable());
    // The reference picture, with the selection already in it, so a later difference comes from
    // the change of scope.
    const QImage styled = field()->grab().toImage();

    field()->setScope(SearchScope::images);  // a description: painted plain
    EXPECT_TRUE(field()->presentation().isEmpty());
    EXPECT_EQ(field()->text(), "budget AND draft");
    EXPECT_EQ(field()->cursorPosition(), cursor);
    EXPECT_EQ(field()->selectedText(), "dget");
    // QLineEdit::setText clears the undo history, so a restyling done by setting the text again
    // would fail here.
    EXPECT_TRUE(field()->isUndoAvailable());
    EXPECT_FALSE(field()->isRedoAvailable());
    EXPECT_NE(field()->grab().toImage(), styled) << "the operator's emphasis was painted";

    field()->setScope(SearchScope::all);
    EXPECT_EQ(field()->grab().toImage(), styled) << "painting again gives the same";
    // How much typing one undo step covers is left open, so the check is just that the text
    // changed.
    field()->undo();
    EXPECT_NE(field()->text(), "budget AND draft") << "undo still takes back the typing";
    EXPECT_TRUE(field()->isRedoAvailable());
}

TEST_F(SearchFieldTest, AnUnsupportedFieldIsUnderlinedAndExplained) {
    field()->setScope(SearchScope::folder);
    test::type(field(), "transcript:budget");
    other->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return !test::runsAnimation(field()); })) << "the clear button's fade-in ends";
    field()->setCursorPosition(0);
    // The qualifier looks the same in both scopes, so the pixels that differ between the two
    // pictures belong to the underline.
    field()->setScope(SearchScope::transcripts);  // supported: the same muted qualifier, no underline
    const QImage plain = field()->grab().toImage();
    field()->setScope(SearchScope::folder);
    const QImage underlined = field()->grab().toImage();
    // Leftmost and rightmost differing columns. If no pixel differs, last - first is -1 minus the
    // width, a negative number, and the check below fails.
    int first = underlined.width(), last = -1;
    for (int y = 0; y < underlined.height(); ++y)
        for (int x = 0; x < underlined.width(); ++x)
            if (underlined.pixel(x, y) != plain.pixel(x, y)) first = std::min(first, x), last = std::max(last, x);
    // The underline runs under the whole clause, not only its muted qualifier.
    EXPECT_GT(last - first, field()->fontMetrics().horizontalAdvance("transcript:budget") * 9 / 10);
    field()->setScope(SearchScope::folder);
    // Fatal, because the next check dereferences the diagnostic's message.
    ASSERT_TRUE(field()->presentation().diagnostic);
    // The diagnostic's message is added after the usual scope sentences and does not replace them.
    EXPECT_EQ(field()->accessibleDescription().toStdString(),
              "Search scope: File Names. Choose another scope from the search menu. " + *field()->presentation().message());
}

TEST_F(SearchFieldTest, EscapeInTheEmptyFieldAsksTheOwnerFirst_InANonEmptyOneItClearsTheText) {
    int asked = 0;
    // The owner's answer to the cancel request. The test tries both answers, and the owner must be
    // asked each time.
    bool handles = true;
    field()->onSupplementalCancel = [&] {
        ++asked;
        return handles;
    };
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    handles = false;
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(asked, 2);

    test::type(field(), "query");
    // Drops the five entries from typing "query", so what remains is the write made by Escape.
    binding.clear();
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(asked, 2) << "never asked with text in the field";
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(binding, std::vector<QString>{""}) << "the cleared text reaches the binding";
}

TEST_F(SearchFieldTest, HidingTheFieldWhileEditingSendsTheBlurOnTheNextTurn) {
    editField();
    ASSERT_EQ(blurs, 0);
    // Focus goes at once, but onBlur is held back until the event loop runs, so the owner is not
    // called from inside its own call to setPresented.
    field()->setPresented(false);
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_EQ(blurs, 0) << "not during the owner's update";
    EXPECT_TRUE(test::waitFor([&] { return blurs == 1; }));
    EXPECT_FALSE(field()->hasOutsideClickMonitor());
}

TEST_F(SearchFieldTest, FocusRequestsAreServedOnTheNextTurnAndAcknowledged) {
    std::vector<std::int64_t> acknowledged;
    field()->onFocusAcknowledged = [&](std::int64_t n) { acknowledged.push_back(n); };
    other->setFocus();
    // The arguments are the requested number and the last one acknowledged. Equal numbers mean
    // there is nothing to do.
    field()->setFocusRequest(2, 2);
    // Letting events run gives a wrongly queued request time to show itself; checking at once
    // would prove nothing.
    test::awaitEvents(20);
    EXPECT_TRUE(acknowledged.empty()) << "equal to the acknowledged number";
    field()->setFocusRequest(3, 2);
    EXPECT_FALSE(field()->hasFocus()) << "not during the update";
    ASSERT_TRUE(test::waitFor([&] { return field()->hasFocus(); }));
    EXPECT_EQ(acknowledged, std::vector<std::int64_t>{3});
    // The owner has now stored the acknowledgement, 3 and 3, so the same request must not be
    // served twice.
    field()->setFocusRequest(3, 3);
    test::awaitEvents(20);
    EXPECT_EQ(acknowledged.size(), 1u);

    // Asked while hidden: served once shown.
    window.hide();
    // A hidden field cannot take the focus, so request 4 must stay pending without being
    // acknowledged until the window is shown.
    field()->setFocusRequest(4, 3);
    test::awaitEvents(20);
    EXPECT_EQ(acknowledged.size(), 1u);
    ASSERT_TRUE(test::showActive(&window));
    EXPECT_TRUE(test::waitFor([&] { return acknowledged.size() == 2; }));
}

TEST_F(SearchFieldTest, AClickElsewhereEndsEditing_ANearOneOrADragDoesNot) {
    editField();
    // The field's top left corner in window coordinates, since the clicks below are sent to the
    // window.
    const QPoint origin = field()->mapTo(&window, QPoint(0, 0));
    // Press and release points are separate so that one helper can make both clicks and short
    // drags.
    const auto clickAt = [&](QPoint press, QPoint release) {
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, release);
    };
    const QPoint right(origin.x() + field()->width() + 150, origin.y() + 5);
    clickAt(right, right);
    EXPECT_TRUE(field()->hasFocus()) << "150 points right is still near";
    const QPoint far(origin.x() + 10, origin.y() + field()->height() + 40);  // 40 below: outside
    // This and the next click bracket the limit: 5 points of movement count as a drag, 4 still as
    // a click. The earlier clicks must leave the field editing, or the last one would prove
    // nothing.
    clickAt(far, far + QPoint(5, 0));
    EXPECT_TRUE(field()->hasFocus()) << "a press that moved 5 points is a drag";
    clickAt(far, far + QPoint(0, 4));
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_EQ(blurs, 1);
    EXPECT_FALSE(field()->hasOutsideClickMonitor());
}

// Adds a trace recorder writing below a temporary directory, and sends drag events straight to the
// field without a real drag session.
class SearchFieldDropWidgetTest : public SearchFieldTest {
protected:
    void SetUp() override {
        SearchFieldTest::SetUp();
        root = std::filesystem::path(::testing::TempDir()) / "query-field-drops";
        // Clears what an earlier run may have left, so the log holds this test's lines alone.
        std::filesystem::remove_all(root);
        UITestDragEventRecorder::setShared(std::make_shared<UITestDragEventRecorder>(root));
    }
    void TearDown() override {
        // The recorder is shared by the whole process, so it is taken out again before its
        // directory is removed and before other tests run.
        UITestDragEventRecorder::setShared(nullptr);
        std::filesystem::remove_all(root);
    }
    std::string log() const {
        // Binary mode keeps line ends as written for the exact comparison. If no log was written,
        // the result is an empty string.
        std::ifstream in(root / "Drag Diagnostics" / "drag-events.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Enter, then drop when the copy was offered; answers the enter's acceptance.
    bool drag(const QStringList& paths, bool release) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        const QPoint at = field()->rect().center();
        // Offers both copy and move, so the check below shows that the field itself picked copy.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field(), &enter);
        // Read between enter and drop, since a drop puts the ordinary name back. It is read for
        // refused drags too, where the name must not change.
        nameWhileHovering = field()->accessibleName();
        // A widget that refuses the enter gets no drop in a real drag, so none is sent here.
        if (!enter.isAccepted()) return false;
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        if (release) {
            QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field(), &drop);
        }
        return true;
    }
    std::filesystem::path root;
    QString nameWhileHovering;
};

TEST_F(SearchFieldDropWidgetTest, OneHeicIsDroppedATifAndTwoFilesAreRefused_EachStageTraced) {
    EXPECT_FALSE(drag({"/photos/scan.tif"}, true));
    EXPECT_EQ(nameWhileHovering, "Search");
    EXPECT_FALSE(drag({"/photos/a.heic", "/photos/b.heic"}, true));
    EXPECT_TRUE(drag({"/photos/IMG_1.heic"}, false));
    EXPECT_EQ(nameWhileHovering, "Search, release to find visually similar media");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(field(), &leave);
    EXPECT_EQ(field()->accessibleName(), "Search");
    // Leaving restores the name at once, but the drop stays pending until its timeout, which the
    // two virtual seconds cover.
    ASSERT_TRUE(field()->drop().pending());
    clock.advance(2s);
    EXPECT_FALSE(field()->drop().pending());

    EXPECT_TRUE(drag({"/photos/IMG_1.heic"}, true));
    EXPECT_EQ(dropped, std::vector<std::filesystem::path>{"/photos/IMG_1.heic"});
    EXPECT_EQ(field()->accessibleName(), "Search");
    // One entered line for each of the four drags; two files are logged as urls=0. Leaving adds no
    // line, and just the last drag, accepted and released, goes on through prepared, performed and
    // callback.
    EXPECT_EQ(log(), "search-entered urls=1 supported=0\n"
                     "search-entered urls=0 supported=0\n"
                     "search-entered urls=1 supported=1\n"
                     "search-entered urls=1 supported=1\n"
                     "search-prepared urls=1 accepted=1\n"
                     "search-performed urls=1\n"
                     "search-callback handled=1\n");
}

TEST_F(SearchFieldDropWidgetTest, APastedImagePathIsAnOrdinaryEditEvenWithADragPending) {
    editField();
    test::type(field(), "beach ");
    // Entered but neither dropped nor left, so the drop is still pending when the same path is
    // pasted.
    ASSERT_TRUE(drag({"/photos/IMG_1.heic"}, false));
    ASSERT_TRUE(field()->drop().pending());
    QApplication::clipboard()->setText("/photos/IMG_1.heic");
    field()->paste();
    EXPECT_EQ(field()->text(), "beach /photos/IMG_1.heic");
    ASSERT_FALSE(binding.empty());
    EXPECT_EQ(binding.back(), "beach /photos/IMG_1.heic");
    EXPECT_TRUE(dropped.empty());
    // The log must have no text-drop line: the paste was not taken for the pending drag's text.
    EXPECT_EQ(log().find("search-text-drop"), std::string::npos);
}

// ---- The find bars' query field

TEST(QueryTextFieldTest, ReturnShiftReturnAndEscapeGoToTheOwnersActionsWhenGiven) {
    QWidget window;
    auto* field = new NativeQueryTextField(&window);
    field->setObjectName("query");
    ASSERT_TRUE(test::showActive(&window));
    std::vector<std::string> calls;
    // The submit and cancel flags say whether the owner gives that action; calls is what must then
    // be recorded, empty when the key is left alone.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool submit, cancel;
        std::vector<std::string> calls;
    };
    // Keypad Enter counts as Return, and its keypad modifier must not be taken for Shift. The last
    // two cases each press a key whose own action is absent while the other is set.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true, true, {"submit 0"}},
        {Qt::Key_Return, Qt::ShiftModifier, true, true, {"submit 1"}},
        {Qt::Key_Enter, Qt::KeypadModifier, true, false, {"submit 0"}},
        {Qt::Key_Escape, Qt::NoModifier, true, true, {"cancel"}},
        {Qt::Key_Return, Qt::NoModifier, false, true, {}},
        {Qt::Key_Escape, Qt::NoModifier, true, false, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        // Both actions are set anew for each case, so none lingers from the case before. The
        // explicit std::function gives the lambda and nullptr a common type.
        field->onSubmit = c.submit ? std::function<void(bool)>([&](bool shift) { calls.push_back(shift ? "submit 1" : "submit 0"); })
                                   : nullptr;
        field->onCancel = c.cancel ? std::function<void()>([&] { calls.push_back("cancel"); }) : nullptr;
        // Sent directly, the key press skips shortcut handling; the next test covers that.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(field, &press);
        EXPECT_EQ(calls, c.calls) << c.key << " " << int(c.modifiers);
        EXPECT_EQ(press.isAccepted(), !c.calls.empty()) << "left to the line edit otherwise";
    }
}

// A window's Escape shortcut (Back) never takes Escape from a field with a cancel action.
TEST(QueryTextFieldTest, EscapeGoesToTheCancelActionBeforeAWindowShortcut) {
    QWidget window;
    auto* field = new NativeQueryTextField(&window);
    int backs = 0, cancels = 0;
    auto* back = new QAction(&window);
    back->setShortcut(Qt::Key_Escape);
    QObject::connect(back, &QAction::triggered, [&] { ++backs; });
    window.addAction(back);
    ASSERT_TRUE(test::showActive(&window));
    field->setFocus();
    // Unlike sendEvent, keyClick runs Qt's shortcut handling first, so the window's action can
    // take the key before the field sees a key press.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);  // without a cancel action the shortcut has it
    field->onCancel = [&] { ++cancels; };
    // With a cancel action set, the field must claim Escape ahead of the shortcut. The back count
    // staying at 1 shows that the key was not delivered to both.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(backs, 1);
}

TEST(QueryTextFieldTest, FocusRequests0_1_1_2_AndARequestWhileHiddenServedOnShow) {
    QWidget window;
    auto* field = new NativeQueryTextField(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    ASSERT_TRUE(test::showActive(&window));
    struct Step {
        std::int64_t request;
        bool focuses;
    };
    // Requests are compared with the last one applied: 0 is the starting value, 1 is new, the
    // second 1 is already served, 2 is new again.
    for (const Step s : {Step{0, false}, Step{1, true}, Step{1, false}, Step{2, true}}) {
        // Takes the focus away before each step, so focus found afterwards comes from that step's
        // request.
        other->setFocus();
        field->setFocusRequest(s.request);
        test::awaitEvents(10);
        EXPECT_EQ(field->hasFocus(), s.focuses) << s.request;
    }
    EXPECT_EQ(field->appliedFocusRequest(), 2);

    window.hide();
    field->setFocusRequest(3);
    // The applied number stays at 2 while hidden; were it raised now, the request would count as
    // served and showing the window would not focus the field.
    EXPECT_EQ(field->appliedFocusRequest(), 2);
    ASSERT_TRUE(test::showActive(&window));
    // The window's focus goes to the field (offscreen, a shown-again window may stay inactive).
    EXPECT_TRUE(test::waitFor([&] { return field->appliedFocusRequest() == 3 && window.focusWidget() == field; }));
}

TEST(QueryTextFieldTest, LiteralModeCapabilitiesAndBorder) {
    NativeQueryTextField field;
    field.setCapabilities(CanonicalSearchCapabilities::documentText());
    // The quotation mark is left open, which gives the query a diagnostic.
    field.setText("a AND \"b");
    ASSERT_TRUE(field.presentation().diagnostic);
    EXPECT_EQ(field.accessibleDescription().toStdString(), *field.presentation().message());
    // The same text now has nothing to diagnose, because literal mode does not read it as a query.
    field.setLiteral(true);
    EXPECT_TRUE(field.presentation().isEmpty());
    EXPECT_EQ(field.accessibleDescription(), "Literal text search. AND, OR, NOT and quotation marks are searched as written.");
    field.setLiteral(false);
    field.setText("name:clip");
    ASSERT_TRUE(field.presentation().diagnostic);
    // The kind tells this case from the open quotation mark: the query is well formed, but
    // document text has no support for name.
    EXPECT_EQ(field.presentation().diagnostic->kind, SearchQueryDiagnosticKind::unsupportedCapability);
    field.setText("a AND b");
    EXPECT_EQ(field.accessibleDescription(), "Boolean operators are emphasized while the query text remains unchanged.");

    field.setBordered(false);
    EXPECT_FALSE(field.hasFrame());
    // Removing the border also makes the background fully transparent, so whatever lies behind the
    // field shows through.
    EXPECT_EQ(field.palette().color(QPalette::Base).alpha(), 0);
}

}  // namespace
