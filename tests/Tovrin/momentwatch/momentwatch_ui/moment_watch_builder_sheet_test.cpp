// The Moment Watch builder sheet on the offscreen platform over fake
// services: the rule editor's sizes, caret, keys, composition, styling and
// reveal; the rule section's status, structure and disclosures; the footer
// per mode; dismissal refused while the draft differs or work runs; the
// failing delete; the save shortcut; the unsupported notice; and the sheet
// the window's dialogs show for the application's request.
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sheet.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_query_editor.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/momentwatch/builder/moment_watch_rule_status.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/uikit/disclosure_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

namespace ID = InteractionID::MomentWatch;
using Kind = MomentWatchBuilderMode::Kind;

// Every call the sheet makes of the application, held until the test answers.
struct FakeApplication {
    // The request now on show. The sheet closes by asking the application to clear it, so the
    // tests read an empty value here as "the builder closed" and not the widget's own visibility.
    std::optional<MomentWatchBuilderPresentation> shown;
    std::vector<MomentWatchDefinition> created, updated;
    // Deletes are stored unanswered, so a test can look at the sheet in its deleting state and
    // then call the stored function with true or false. Creates and updates are answered inside
    // the call, with a null failure for success.
    std::vector<std::function<void(bool)>> deletes;
    int previews = 0;
    int clears = 0;
    // Shared by the delay timers of all models this application prepares, so a second sheet in one
    // test runs on the same clock as the first.
    std::shared_ptr<test::FakeDelayTimer::Clock> clock = std::make_shared<test::FakeDelayTimer::Clock>();
    std::vector<TovrinFailure> reported;

    // The lambdas that record calls capture this object by pointer, so it must outlive each sheet
    // and model built from them.
    MomentWatchBuilderServices services() {
        MomentWatchBuilderServices s;
        s.enabledDirectories = [] { return MomentWatchBuilderServices::PathSet{"/media/a", "/media/b"}; };
        s.currentFolder = [] { return std::filesystem::path("/media/a"); };
        // The preview is counted and its completion is dropped: the sheet gets a task that reports
        // no result, so no assertion here can depend on a finished preview.
        s.preview = [this](const MomentWatchDefinition&, MomentWatchBuilderModel::PreviewDone) {
            ++previews;
            return std::make_shared<MomentWatchTask>();
        };
        s.create = [this](const MomentWatchDefinition& d, MomentWatchBuilderModel::SaveDone done) {
            created.push_back(d);
            done(nullptr);
        };
        s.update = [this](const MomentWatchDefinition& d, MomentWatchBuilderModel::SaveDone done) {
            updated.push_back(d);
            done(nullptr);
        };
        s.reachability = [](const std::string&) { return true; };
        s.shownPresentation = [this] { return shown; };
        // A compare-and-clear: a request with another id is left alone, so a late close from an
        // old sheet cannot take down a newer one. The counter rises just for calls that really
        // cleared something.
        s.clearPresentation = [this](const Uuid& id) {
            if (shown && shown->id == id) {
                shown.reset();
                ++clears;
            }
        };
        s.deleteWatch = [this](const Uuid&, std::function<void(bool)> done) { deletes.push_back(std::move(done)); };
        // Gives a model the fake timer and the recording failure reporter in place of its own,
        // which keeps real delays and real reports out of the tests.
        s.prepareModel = [this](MomentWatchBuilderModel& model) {
            model.setDelayTimer(std::make_unique<test::FakeDelayTimer>(clock));
            model.setFailureReporter([this](const TovrinFailure& f) { reported.push_back(f); });
        };
        return s;
    }
};

// Kinds other than edit and duplicate fall through to create, which ignores the saved definition.
// The unsupported mode needs a record of its own, so its test builds the mode directly.
MomentWatchBuilderMode modeOf(Kind kind, const MomentWatchDefinition& saved = test::savedDefinition()) {
    switch (kind) {
    case Kind::edit: return MomentWatchBuilderMode::edit(saved);
    case Kind::duplicate: return MomentWatchBuilderMode::duplicate(saved);
    default: return MomentWatchBuilderMode::create();
    }
}

class BuilderSheetTest : public ::testing::Test {
protected:
    // The tests compare exact heights and exact message texts, both of which could change with the
    // machine's font or language.
    void SetUp() override { test::useFixedFontAndLocale(); }

    // Sets the application's request before building the sheet from that same value, so the ids
    // agree; with different ids the compare-and-clear would refuse to close. Each call draws a new
    // id. The exposure check is an EXPECT because a fatal assertion cannot be used in a function
    // that returns a value.
    MomentWatchBuilderSheet& open(MomentWatchBuilderMode mode, std::optional<std::string> initialQuery = std::nullopt) {
        app.shown = MomentWatchBuilderPresentation{Uuid::random(), std::move(mode), std::move(initialQuery)};
        sheet = std::make_unique<MomentWatchBuilderSheet>(*app.shown, app.services());
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }

    // Looked up by interaction id on each call and not cached, so the helper stays right after the
    // sheet has been replaced or has rebuilt its content.
    MomentWatchQueryEditor* editor() { return test::find<MomentWatchQueryEditor>(sheet.get(), ID::builderQuery); }
    QLineEdit* name() { return test::find<QLineEdit>(sheet.get(), ID::builderName); }

    // Matches hidden buttons too, so it serves for reading the enabled state or clicking; use
    // buttonShown to ask about visibility. With no match it records a failure and returns null.
    QPushButton* button(const QString& title) {
        for (auto* b : sheet->findChildren<QPushButton*>())
            if (b->text() == title) return b;
        ADD_FAILURE() << "no button " << title.toStdString();
        return nullptr;
    }
    // Visibility is asked relative to the sheet: the answer is whether the button would show when
    // the sheet does, whatever the state of the window itself.
    bool buttonShown(const QString& title) {
        for (auto* b : sheet->findChildren<QPushButton*>())
            if (b->text() == title && b->isVisibleTo(sheet.get())) return true;
        return false;
    }
    // The visible labels' texts, in widget order.
    bool showsText(const QString& shown) {
        for (auto* label : sheet->findChildren<QLabel*>())
            if (label->text() == shown && label->isVisibleTo(sheet.get())) return true;
        return false;
    }
    // Types at the caret but waits for the whole query to equal the rule, so the editor must be
    // empty or fully selected first. Typing " AND" after "budget" this way would wait for a query
    // that never comes. A failed wait ends this helper, not the test that called it.
    void typeRule(const QString& rule) {
        test::type(editor(), rule);
        ASSERT_TRUE(test::runEventsUntil([&] { return sheet->model()->draft().query == rule.toStdString(); }));
    }
    // Lets the coalesced refresh of the sheet run.
    void settle() {
        int turns = 0;
        // The condition counts its own calls and holds on the fourth, so several turns of the
        // event loop pass. One turn may not be enough where a change schedules a refresh that in
        // turn schedules more work.
        ASSERT_TRUE(test::runEventsUntil([&] { return ++turns > 3; }));
    }
    // A hidden status line reads as an empty string, which lets a test table use an empty expected
    // text for "no status".
    QString statusText() {
        QWidget* status = test::find(sheet.get(), ID::builderRuleStatus);
        if (!status->isVisibleTo(sheet.get())) return {};
        return status->findChild<QLabel*>(QStringLiteral("text"))->text();
    }

    // Declared before the sheet, so it is destroyed after it; the sheet's services point into this
    // object until the end.
    FakeApplication app;
    std::unique_ptr<MomentWatchBuilderSheet> sheet;
};

// The formats the styling pass left in the editor's layout, over whole-text positions.
struct StyledRun {
    int start, length;
    bool bold, underlined;
};
// A syntax highlighter puts its formats in each block's layout and not in the document's character
// formats, so they are read from there. Range starts count from the block: a range at 2 in a block
// that begins at 10 is reported at 12. A weight of DemiBold or more counts as bold.
std::vector<StyledRun> styledRuns(MomentWatchQueryEditor& e) {
    std::vector<StyledRun> runs;
    for (QTextBlock block = e.document()->begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            runs.push_back({block.position() + range.start, range.length,
                            range.format.fontWeight() >= QFont::DemiBold,
                            range.format.underlineStyle() == QTextCharFormat::SingleUnderline});
    // The highlighter sets one unit at a time: join the neighbours alike.
    std::vector<StyledRun> joined;
    // Runs join when one ends where the next begins and both look alike. A, N and D at 7, 8 and 9
    // become one run of length 3 at 7, while AND at 9 and NOT at 13 stay apart because 9 + 3 is
    // 12.
    for (const StyledRun& run : runs) {
        if (!joined.empty() && joined.back().start + joined.back().length == run.start &&
            joined.back().bold == run.bold && joined.back().underlined == run.underlined)
            joined.back().length += run.length;
        else
            joined.push_back(run);
    }
    return joined;
}

// ---- The rule editor -------------------------------------------------------

TEST_F(BuilderSheetTest, EditorIsContentSizedBetweenItsBoundsAndFixedWhenExpanded) {
    // Drives the editor's update directly at first. Its arguments are the text, the expanded flag
    // and the reveal counter, which stays at 0 here so that no reveal takes part.
    open(MomentWatchBuilderMode::create());
    MomentWatchQueryEditor* e = editor();
    EXPECT_EQ(e->height(), MomentWatchQueryEditor::kMinimumHeight) << "an empty rule";
    // The empty rule gets the same height through the layout's question as it has on screen. The
    // literal pins the constant too, so a changed minimum fails here.
    EXPECT_EQ(e->heightForWidth(600), 120);
    QString longRule;
    for (int i = 0; i < 40; ++i) longRule += QStringLiteral("contract OR agreement\n");
    e->update(longRule, false, 0);
    EXPECT_EQ(e->heightForWidth(600), MomentWatchQueryEditor::kMaximumHeight) << "a long rule stops growing";
    // The empty text would give the minimum height when collapsed, so this result can come from
    // the expanded flag alone.
    e->update(QString(), true, 0);
    EXPECT_EQ(e->heightForWidth(600), MomentWatchQueryEditor::kExpandedHeight) << "expanded, whatever its text";

    // The sheet's button expands and collapses it.
    e->update(QString(), false, 0);
    // The new height arrives with a later layout pass, so the test waits for it. The button
    // changes its title with the state, which is why the second click looks for another text.
    test::click(button(QStringLiteral("Expand Editor")));
    ASSERT_TRUE(test::runEventsUntil([&] { return e->height() == 260; }));
    EXPECT_TRUE(buttonShown(QStringLiteral("Collapse Editor")));
    test::click(button(QStringLiteral("Collapse Editor")));
    ASSERT_TRUE(test::runEventsUntil([&] { return e->height() == 120; }));
}

TEST_F(BuilderSheetTest, EditorCarriesItsIdentityAndTheLinuxSaveShortcutInItsHelp) {
    open(MomentWatchBuilderMode::create());
    MomentWatchQueryEditor* e = editor();
    EXPECT_EQ(e->accessibleName(), QStringLiteral("Transcript Rule"));
    EXPECT_EQ(e->accessibleDescription(),
              QStringLiteral("Enter a transcript rule. Return adds a line. Ctrl+Return saves. Tab moves to the next control."));
    // With this set, a text edit passes Tab to the focus chain where it would otherwise insert a
    // tab character; the help text above promises the same.
    EXPECT_TRUE(e->tabChangesFocus());
    EXPECT_EQ(e->document()->documentMargin(), 8);
}

TEST_F(BuilderSheetTest, AnOutsideReplaceClampsTheCaretToTheNewEnd) {
    open(MomentWatchBuilderMode::create());
    typeRule(QStringLiteral("budget interview"));
    // Six letters, a space and nine letters put the caret at 16, well past the end of the shorter
    // text that follows.
    EXPECT_EQ(editor()->textCursor().position(), 16);
    // The sheet's text changes under the editor (a shorter query).
    MomentWatchBuilderDraft draft = sheet->model()->draft();
    draft.query = "budget";
    // The change goes in through the model, so it reaches the editor by the sheet's refresh and
    // not by a key. The refresh comes later, hence the wait.
    sheet->model()->setDraft(draft);
    ASSERT_TRUE(test::runEventsUntil([&] { return editor()->toPlainText() == QStringLiteral("budget"); }));
    // The old position 16 is cut to 6, the length of "budget". A caret kept at 16 would lie
    // outside the document.
    EXPECT_EQ(editor()->textCursor().position(), 6);
    EXPECT_FALSE(editor()->textCursor().hasSelection());
    // Typing goes on at the end.
    test::type(editor(), QStringLiteral("s"));
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("budgets"));
}

TEST_F(BuilderSheetTest, TabMovesFocusOnAndEscapeInTheEditorAsksToDiscardAChangedDraft) {
    open(MomentWatchBuilderMode::create());
    // A widget reports focus only while its window is active, so the focus checks below need this
    // first.
    sheet->activateWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return name()->hasFocus(); })) << "typing starts in the name";
    test::type(name(), QStringLiteral("Interviews"));
    QTest::keyClick(name(), Qt::Key_Tab);
    ASSERT_TRUE(test::runEventsUntil([&] { return editor()->hasFocus(); }));
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_FALSE(editor()->hasFocus()) << "Tab moves on; it inserts no tab";
    EXPECT_FALSE(editor()->toPlainText().contains(QLatin1Char('\t')));
    // Sent to whichever widget Tab reached, so the test does not depend on what follows the editor
    // in the focus order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(test::runEventsUntil([&] { return editor()->hasFocus(); }));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("\n")) << "Return adds a line";

    // The name and the added line make the draft differ from a new one, so Escape has to ask
    // before it closes.
    QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->discardDialog() && sheet->discardDialog()->isVisible(); }));
    QMessageBox* box = sheet->discardDialog();
    EXPECT_EQ(box->text(), QStringLiteral("Discard changes to this Moment Watch?"));
    // The dialog's buttons are found by object name, so these checks cover their role and their
    // text separately.
    EXPECT_EQ(box->buttonRole(box->findChild<QPushButton*>(QStringLiteral("destructive"))), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("destructive"))->text(), QStringLiteral("Discard Changes"));
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("cancel"))->text(), QStringLiteral("Keep Editing"));
    EXPECT_TRUE(app.shown.has_value());

    // Keep Editing closes only the dialog; Discard Changes closes the builder without a save.
    test::click(box->findChild<QPushButton*>(QStringLiteral("cancel")));
    // The flow holds the question's state and the dialog follows it. Waiting on the flow makes
    // sure that the next Cancel raises a new question and is not answered by the old one.
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet->flow()->confirmsDiscard(); }));
    EXPECT_TRUE(app.shown.has_value());
    test::click(button(QStringLiteral("Cancel")));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->discardDialog() && sheet->discardDialog()->isVisible(); }));
    test::click(sheet->discardDialog()->findChild<QPushButton*>(QStringLiteral("destructive")));
    ASSERT_TRUE(test::runEventsUntil([&] { return !app.shown.has_value(); }));
    // Create answers at once in the fake, so a save made on the way out would already be recorded.
    EXPECT_TRUE(app.created.empty());
}

TEST_F(BuilderSheetTest, WhileComposingTheEditorNeitherRestylesNorWritesNorTakesTabOrEscape) {
    open(MomentWatchBuilderMode::create());
    typeRule(QStringLiteral("budget "));
    MomentWatchQueryEditor* e = editor();
    // Both the spy and the pass count are taken after the typing, so what they show later comes
    // from the composition alone.
    QSignalSpy edits(e, &MomentWatchQueryEditor::textEdited);
    const int passes = e->stylingPasses();

    // An input method event with preedit text and no commit string: "AND" is displayed at the
    // caret but is not part of the document yet.
    QInputMethodEvent composing(QStringLiteral("AND"), {});
    QApplication::sendEvent(e, &composing);
    ASSERT_TRUE(e->isComposing());
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_TRUE(e->hasFocus()) << "Tab belongs to the composition";
    QTest::keyClick(e, Qt::Key_Escape);
    settle();
    // The draft already holds "budget ", so an Escape that reached the sheet would have raised the
    // discard question. Its absence shows that the key stayed with the composition.
    EXPECT_FALSE(sheet->flow()->confirmsDiscard());
    EXPECT_TRUE(app.shown.has_value());
    // The sheet's refresh while composing replaces nothing.
    sheet->model()->setDraft([&] { auto d = sheet->model()->draft(); d.name = "Talks"; return d; }());
    settle();
    EXPECT_EQ(e->stylingPasses(), passes);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(sheet->model()->draft().query, "budget ");

    // The commit ends it: the text is written and styled.
    QInputMethodEvent commit;
    // This event has an empty preedit and a commit string, which ends the composition and inserts
    // the text in one step, so exactly one edit is expected.
    commit.setCommitString(QStringLiteral("AND"));
    QApplication::sendEvent(e, &commit);
    EXPECT_FALSE(e->isComposing());
    EXPECT_EQ(edits.count(), 1);
    EXPECT_GT(e->stylingPasses(), passes);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("budget AND"));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->model()->draft().query == "budget AND"; }))
        << sheet->model()->draft().query;
}

TEST_F(BuilderSheetTest, ADanglingOperatorIsUnderlinedAndRevealedOnce) {
    open(MomentWatchBuilderMode::create());
    typeRule(QStringLiteral("budget AND"));
    const std::vector<StyledRun> runs = styledRuns(*editor());
    // "budget" fills 0 to 5 and the space 6, so the AND starts at 7 with length 3. It is the sole
    // run, so the word before it carries no style.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, 7);
    EXPECT_EQ(runs[0].length, 3);
    EXPECT_TRUE(runs[0].underlined);
    EXPECT_FALSE(runs[0].bold) << "no operator is emphasised while the rule does not parse";

    // The caret is elsewhere; Show Rule Issue selects the AND on the next turn.
    name()->setFocus();
    test::click(button(QStringLiteral("Show Rule Issue")));
    ASSERT_TRUE(test::runEventsUntil([&] { return editor()->reveals() == 1; }));
    EXPECT_TRUE(editor()->hasFocus());
    // The selection runs from 7 up to but not including 10, which is the problem's location plus
    // its length.
    EXPECT_EQ(editor()->textCursor().selectionStart(), 7);
    EXPECT_EQ(editor()->textCursor().selectionEnd(), 10);
    // Pressed again, it reveals again.
    test::click(button(QStringLiteral("Show Rule Issue")));
    // The problem's span is the same as before, so the editor has to react to the request itself
    // and not to a changed span or text.
    ASSERT_TRUE(test::runEventsUntil([&] { return editor()->reveals() == 2; }));

    // Two raises between updates reveal once.
    editor()->update(QStringLiteral("budget AND"), false, 5);
    settle();
    EXPECT_EQ(editor()->reveals(), 3);
    editor()->update(QStringLiteral("budget AND"), false, 5);
    settle();
    EXPECT_EQ(editor()->reveals(), 3) << "an unchanged counter reveals nothing";
}

TEST_F(BuilderSheetTest, OperatorsAreBoldOnlyInARuleThatParsesAndAFieldOutsideTheSetIsUnderlined) {
    open(MomentWatchBuilderMode::create());
    typeRule(QStringLiteral("contract AND NOT draft"));
    // In "contract AND NOT draft" the first word ends at 7, AND starts at 9 and NOT at 13. The
    // space at 12 carries no style, so the two operators do not join into one run.
    std::vector<StyledRun> runs = styledRuns(*editor());
    ASSERT_EQ(runs.size(), 2u) << "AND and NOT, the space between them unstyled";
    EXPECT_EQ(runs[0].start, 9);
    EXPECT_EQ(runs[1].start, 13);
    for (const StyledRun& run : runs) {
        EXPECT_EQ(run.length, 3);
        EXPECT_TRUE(run.bold);
        EXPECT_FALSE(run.underlined);
    }

    // Selecting all makes the typing replace the old rule, where otherwise it would be added to
    // it.
    editor()->selectAll();
    test::type(editor(), QStringLiteral("text:budget"));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->model()->draft().query == "text:budget"; }));
    runs = styledRuns(*editor());
    // A fatal check, because the lines below read the first run.
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs[0].underlined);
    EXPECT_EQ(runs[0].start, 0);

    editor()->selectAll();
    test::type(editor(), QStringLiteral("name:budget"));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->model()->draft().query == "name:budget"; }));
    // Passes with no runs at all: the claim is just that nothing is underlined, whatever other
    // styling the rule may have.
    for (const StyledRun& run : styledRuns(*editor())) EXPECT_FALSE(run.underlined) << "name: is a rule field";
}

// The function needs no widget, so this is a plain test. A problem is a location and a length, a
// span a start and an end, and both ends are limited to the text: {12, 2} in ten characters would
// be 12 to 14 and becomes 10 to 10.
TEST(MomentWatchRevealSpan, ClampsTheProblemToTheTextAndKeepsAZeroLengthOneAsACaret) {
    struct Case {
        SearchQuerySourceRange problem;
        std::int64_t length;
        QueryTextSpan span;
    };
    const Case cases[] = {
        {{7, 3}, 10, {7, 10}},   // the dangling AND of "budget AND"
        {{5, 0}, 10, {5, 5}},    // no length: the caret at the problem
        {{7, 3}, 8, {7, 8}},     // cut at the end of a shorter text
        {{12, 2}, 10, {10, 10}}, // past the end: the caret at the end
        {{0, 4}, 0, {0, 0}},     // an empty text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem.location);
        EXPECT_EQ(momentWatchRevealSpan(c.problem, c.length), c.span);
    }
}

// ---- Status, structure and help ---------------------------------------------

TEST_F(BuilderSheetTest, StatusLineAndIssueButtonFollowTheRule) {
    open(MomentWatchBuilderMode::create());
    struct Case {
        const char* rule;
        QString status;  // empty: no status line
        // Says whether the symbol shows beside the status text. An unfinished rule has a status
        // too, but counts as incomplete and not as an error.
        bool error;
        bool showsIssue;
        bool matchesWhen;
    };
    // The message counts characters from 1, so the AND at offset 7 is "near character 8". Having
    // an error and having a place to show are separate: "NOT draft" is an error with no issue
    // button, and "budget AND" has the button without being an error.
    const Case cases[] = {
        {"", QString::fromUtf8(MomentWatchRuleStatus::kEmptyMessage), false, false, false},
        {"budget AND", QStringLiteral("Incomplete search: add a term near character 8."), false, true, false},
        {"text:budget", QStringLiteral("The text field is not available in this search scope."), true, true, false},
        {"NOT draft", QStringLiteral("A Moment Watch rule needs at least one positive search term."), true, false, false},
        {"contract AND NOT draft", QString(), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        editor()->selectAll();
        if (*c.rule)
            typeRule(QString::fromUtf8(c.rule));
        else {
            // Typing an empty string sends no key and would leave the selected text in place, so
            // the empty rule is made with Delete.
            QTest::keyClick(editor(), Qt::Key_Delete);
            ASSERT_TRUE(test::runEventsUntil([&] { return sheet->model()->draft().query.empty(); }));
        }
        // The draft has changed by now, but the labels follow with the sheet's refresh; without
        // this the checks could read the previous case's status.
        settle();
        EXPECT_EQ(statusText(), c.status);
        QWidget* status = test::find(sheet.get(), ID::builderRuleStatus);
        if (!c.status.isEmpty()) {
            EXPECT_EQ(status->accessibleName(), c.status);
            // The symbol is present in the status line for both outcomes and just its visibility
            // changes, so the lookup has to succeed in the cases without an error too.
            EXPECT_EQ(status->findChild<TovrinSymbolLabel*>()->isVisibleTo(sheet.get()), c.error)
                << "an error carries the symbol";
        }
        EXPECT_EQ(buttonShown(QStringLiteral("Show Rule Issue")), c.showsIssue);
        // "Matches when" appears just for the one rule here that is complete and valid; the empty,
        // unfinished and rejected rules have no structure to show.
        EXPECT_EQ(test::find(sheet.get(), ID::builderBooleanPreview)->isVisibleTo(sheet.get()), c.matchesWhen);
    }
}

TEST_F(BuilderSheetTest, MatchesWhenOpensTheTreeOfANestedRuleAndItsDisclosuresSayTheirState) {
    open(MomentWatchBuilderMode::create());
    typeRule(QStringLiteral("(contract OR agreement) AND \"termination clause\""));
    settle();
    auto* toggle = test::find<DisclosureToggle>(sheet.get(), ID::builderBooleanPreview);
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Collapsed"));
    test::click(toggle);
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->showsBooleanStructure(); }));
    settle();
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Expanded"));

    // Takes the last scroll area among the sheet's children as the one with the structure. This
    // rests on the order of the widgets, so a scroll area added after it would be picked up
    // instead.
    auto* scroll = sheet->findChildren<QScrollArea*>().back();
    ASSERT_NE(scroll->widget(), nullptr);
    EXPECT_LE(scroll->height(), MomentWatchBuilderSheet::kStructureMaximumHeight);
    // The chips in order, each child indented past its parent.
    struct Chip {
        QString title, hint;
        int x;
    };
    std::vector<Chip> chips;
    // Chips are recognised by the end of their accessible description. Positions are mapped to the
    // scrolled content and not to the window, so scrolling does not alter them.
    for (QWidget* w : scroll->widget()->findChildren<QWidget*>())
        if (w->accessibleDescription().endsWith(QStringLiteral(" node in the parsed Moment rule")))
            chips.push_back({w->accessibleName(), w->accessibleDescription(), w->mapTo(scroll->widget(), QPoint()).x()});
    std::sort(chips.begin(), chips.end(), [&](const Chip& a, const Chip& b) { return a.title < b.title; });
    std::map<QString, Chip> byTitle;
    // Keyed by title, which works because the five titles of this rule differ: All, Any, contract,
    // agreement and the quoted phrase. Two chips with the same title would fall together and spoil
    // the count.
    for (const Chip& chip : chips) byTitle[chip.title] = chip;
    ASSERT_EQ(byTitle.size(), 5u);
    EXPECT_EQ(byTitle[QStringLiteral("All")].hint, QStringLiteral("All node in the parsed Moment rule"));
    EXPECT_EQ(byTitle[QStringLiteral("Any")].hint, QStringLiteral("Any node in the parsed Moment rule"));
    EXPECT_EQ(byTitle[QStringLiteral("contract")].hint, QStringLiteral("Term node in the parsed Moment rule"));
    // Depth sets the indent, 18 pixels a level. With All at x, its children Any and the phrase are
    // at x + 18, and the two terms under Any at x + 36.
    EXPECT_EQ(byTitle[QStringLiteral("\"termination clause\"")].x, byTitle[QStringLiteral("Any")].x);
    EXPECT_EQ(byTitle[QStringLiteral("Any")].x, byTitle[QStringLiteral("All")].x + 18);
    EXPECT_EQ(byTitle[QStringLiteral("contract")].x, byTitle[QStringLiteral("Any")].x + 18);
    EXPECT_EQ(byTitle[QStringLiteral("agreement")].x, byTitle[QStringLiteral("contract")].x);

    // A rule that stops compiling hides the disclosure; its open state comes back with the rule.
    test::type(editor(), QStringLiteral(" AND"));
    // The trailing AND leaves the rule unfinished, so there is no structure until it is removed
    // again.
    settle();
    EXPECT_FALSE(toggle->isVisibleTo(sheet.get()));
    // Four presses take away the space and the three letters typed above, which restores the valid
    // rule exactly.
    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTest::keyClick(editor(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(toggle->isVisibleTo(sheet.get()));
    // The tree is open again without another click, so hiding the disclosure did not reset its
    // state.
    EXPECT_TRUE(scroll->isVisibleTo(sheet.get()));

    auto* syntax = test::find<DisclosureToggle>(sheet.get(), ID::builderAdvancedSyntax);
    EXPECT_EQ(syntax->accessibleDescription(), QStringLiteral("Collapsed"));
    EXPECT_FALSE(showsText(QStringLiteral("Examples")));
    test::click(syntax);
    ASSERT_TRUE(test::runEventsUntil([&] { return showsText(QStringLiteral("Examples")); }));
    EXPECT_EQ(syntax->accessibleDescription(), QStringLiteral("Expanded"));
    EXPECT_TRUE(showsText(QStringLiteral(
        "contract renewal\ncontract AND NOT draft\n(contract OR agreement) AND \"termination clause\"")));
}

TEST_F(BuilderSheetTest, NameHintAndErrorAndWhatStillBlocksSaving) {
    open(MomentWatchBuilderMode::create());
    EXPECT_TRUE(showsText(QString::fromUtf8(MomentWatchBuilderSheet::kNameHint)));
    EXPECT_EQ(name()->placeholderText(), QStringLiteral("Example: Client follow-ups"));
    typeRule(QStringLiteral("budget"));
    settle();
    EXPECT_TRUE(showsText(QStringLiteral("Enter a name for this Moment Watch."))) << "listed under a valid rule";
    // A name of spaces counts as missing, but it is no longer untouched, so the field's hint gives
    // way to the error.
    test::type(name(), QStringLiteral("  "));
    settle();
    EXPECT_FALSE(showsText(QString::fromUtf8(MomentWatchBuilderSheet::kNameHint)));
    int nameErrors = 0;
    for (auto* label : sheet->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Enter a name for this Moment Watch.") && label->isVisibleTo(sheet.get()))
            ++nameErrors;
    // The same sentence has two sources, so the labels are counted; a plain search for the text
    // could not tell one from two.
    EXPECT_EQ(nameErrors, 2) << "under the field and in the rule section";
    test::type(name(), QStringLiteral("x"));
    settle();
    EXPECT_FALSE(showsText(QStringLiteral("Enter a name for this Moment Watch.")));
    // An invalid rule lists neither.
    test::type(editor(), QStringLiteral(" AND"));
    // The rule is now "budget AND". The name is made blank again so that the field's own error is
    // still due while the rule section should have dropped its copy.
    name()->clear();
    test::type(name(), QStringLiteral(" "));
    settle();
    nameErrors = 0;
    for (auto* label : sheet->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Enter a name for this Moment Watch.") && label->isVisibleTo(sheet.get()))
            ++nameErrors;
    // The one left is under the field: the rule section lists a missing name just when the rule
    // itself is valid.
    EXPECT_EQ(nameErrors, 1);
}

// ---- Footer, modes and dismissal --------------------------------------------

TEST_F(BuilderSheetTest, EachModeOffersItsButtonsAndNoChangesNotice) {
    struct Case {
        Kind kind;
        QString title;
        bool deletes;
        bool saveAtOpen;
        bool noChangesAtOpen;
    };
    // Create opens without a name or rule, so it cannot be saved. Edit opens complete but equal to
    // what is stored, hence the notice. A duplicate is complete and new, so it can be saved
    // untouched.
    const Case cases[] = {
        {Kind::create, QStringLiteral("New Moment Watch"), false, false, false},
        {Kind::edit, QStringLiteral("Edit Moment Watch"), true, false, true},
        {Kind::duplicate, QStringLiteral("Duplicate Moment Watch"), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        open(modeOf(c.kind));
        settle();
        EXPECT_TRUE(showsText(c.title));
        EXPECT_EQ(test::find(sheet.get(), ID::builderDelete)->isVisibleTo(sheet.get()), c.deletes);
        EXPECT_EQ(button(QStringLiteral("Save"))->isEnabled(), c.saveAtOpen);
        EXPECT_EQ(showsText(QStringLiteral("No changes to save.")), c.noChangesAtOpen);
        // A change that alters the definition.
        test::type(name(), QStringLiteral("Calls"));
        // Edit and duplicate bring the saved rule with them; a new watch needs a rule as well as a
        // name before Save is enabled.
        if (c.kind == Kind::create) typeRule(QStringLiteral("budget"));
        settle();
        EXPECT_TRUE(button(QStringLiteral("Save"))->isEnabled());
        EXPECT_FALSE(showsText(QStringLiteral("No changes to save.")));
        // Destroys this sheet before the next one opens. Assigning over it would keep it alive
        // until the new sheet had been built.
        sheet.reset();
    }
}

TEST_F(BuilderSheetTest, DismissalIsRefusedWhileTheDraftDiffersByEscapeRejectAndWindowClose) {
    enum class How { escape, reject, close };
    for (How how : {How::escape, How::reject, How::close}) {
        SCOPED_TRACE(int(how));
        open(MomentWatchBuilderMode::create());
        test::type(name(), QStringLiteral("Calls"));
        settle();
        switch (how) {
        case How::escape: QTest::keyClick(name(), Qt::Key_Escape); break;
        case How::reject: sheet->reject(); break;
        // A false result means that the close event was refused and the window stays.
        case How::close: EXPECT_FALSE(sheet->close()); break;
        }
        ASSERT_TRUE(test::runEventsUntil([&] { return sheet->discardDialog() != nullptr; }));
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(app.shown.has_value()) << "the request is never cleared around the dialog";
        sheet.reset();
    }
    // An unchanged draft closes at once, by the compare-and-clear.
    open(MomentWatchBuilderMode::create());
    // False here as well, though the draft is unchanged: the sheet does not close its own window
    // but asks the application to clear the request, which happens within the call.
    EXPECT_FALSE(sheet->close());
    EXPECT_FALSE(app.shown.has_value());
    // The same application served the three refused rounds above, so a total of one also proves
    // that none of them cleared anything.
    EXPECT_EQ(app.clears, 1);
    EXPECT_EQ(sheet->discardDialog(), nullptr);
}

TEST_F(BuilderSheetTest, WhileDeletingTheSheetIsInertAndAFailedDeleteKeepsTheEdits) {
    open(modeOf(Kind::edit));
    // Replaces the saved name, so the draft differs for the rest of the test and there are edits
    // to lose.
    name()->selectAll();
    test::type(name(), QStringLiteral("Renamed"));
    settle();
    test::click(test::find(sheet.get(), ID::builderDelete));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->deleteDialog() && sheet->deleteDialog()->isVisible(); }));
    QMessageBox* box = sheet->deleteDialog();
    EXPECT_EQ(box->text(), QStringLiteral("Delete this Moment Watch?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Only the saved Watch is deleted. Source media and transcripts are kept."));
    test::click(box->findChild<QPushButton*>(QStringLiteral("destructive")));
    // The fake holds its answer, so the sheet stays in the deleting state until the test calls the
    // stored function.
    ASSERT_TRUE(test::runEventsUntil([&] { return app.deletes.size() == 1; }));
    settle();

    // Deleting: progress named, everything disabled, no dismissal.
    EXPECT_FALSE(name()->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Cancel"))->isEnabled());
    bool progressNamed = false;
    for (QWidget* w : sheet->findChildren<QWidget*>())
        progressNamed |= w->accessibleName() == QStringLiteral("Deleting Moment Watch") && w->isVisibleTo(sheet.get());
    EXPECT_TRUE(progressNamed);
    // With a changed draft a dismissal would normally raise the discard question. While the delete
    // runs it is refused outright, so no dialog may appear, not even after the events have run.
    EXPECT_FALSE(sheet->close());
    sheet->reject();
    settle();
    EXPECT_EQ(sheet->discardDialog(), nullptr);
    EXPECT_TRUE(app.shown.has_value());

    // Reports failure, which has to give the controls back, keep "Renamed" and leave the request
    // in place.
    app.deletes.front()(false);
    settle();
    EXPECT_TRUE(showsText(QStringLiteral("The Watch could not be deleted. Your edits are retained.")));
    EXPECT_TRUE(name()->isEnabled());
    EXPECT_EQ(name()->text(), QStringLiteral("Renamed"));
    EXPECT_TRUE(app.shown.has_value());

    // A later success closes the builder.
    test::click(test::find(sheet.get(), ID::builderDelete));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->deleteDialog() && sheet->deleteDialog()->isVisible(); }));
    test::click(sheet->deleteDialog()->findChild<QPushButton*>(QStringLiteral("destructive")));
    ASSERT_TRUE(test::runEventsUntil([&] { return app.deletes.size() == 2; }));
    // The first answer is still stored at the front, so the second delete is answered through the
    // last entry.
    app.deletes.back()(true);
    ASSERT_TRUE(test::runEventsUntil([&] { return !app.shown.has_value(); }));
}

TEST_F(BuilderSheetTest, CtrlReturnSavesOnlyWhileSaveIsEnabled) {
    open(MomentWatchBuilderMode::create());
    typeRule(QStringLiteral("budget"));
    settle();
    // The rule is valid and the name alone is missing, so the refused shortcut below can be put
    // down to the disabled Save and not to a broken rule.
    ASSERT_FALSE(button(QStringLiteral("Save"))->isEnabled()) << "no name yet";
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(app.created.empty());
    EXPECT_TRUE(app.shown.has_value());

    test::type(name(), QStringLiteral("Budget talks"));
    settle();
    ASSERT_TRUE(button(QStringLiteral("Save"))->isEnabled());
    // Typing the name moved the work to another field; the shortcut is to be tried from inside the
    // editor, where a plain Return adds a line.
    editor()->setFocus();
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::runEventsUntil([&] { return !app.created.empty(); }));
    EXPECT_EQ(app.created.front().name(), "Budget talks");
    EXPECT_EQ(app.created.front().rule().query(), "budget");
    // The sheet is owned by the test, so its editor can still be read after the save has gone
    // through.
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("budget")) << "Ctrl+Return adds no line";
    ASSERT_TRUE(test::runEventsUntil([&] { return !app.shown.has_value(); }));
}

// ---- The unsupported notice --------------------------------------------------

TEST_F(BuilderSheetTest, UnsupportedNoticeNamesTheDefinitionAndClosesOnEscape) {
    struct Case {
        std::string name;
        QString shown;
    };
    // The substitute title is for an empty name alone. Three spaces are shown as stored, so the
    // name is not trimmed here, unlike the blank check in the rule builder.
    const Case cases[] = {{"", QStringLiteral("Unnamed Moment Watch")}, {"   ", QStringLiteral("   ")}, {"Old", QStringLiteral("Old")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnsupportedMomentWatchDefinition record;
        record.name = c.name;
        record.reason = "A newer format.";
        open(MomentWatchBuilderMode::unsupported(record));
        EXPECT_EQ(sheet->size(), QSize(560, 300));
        // The notice edits nothing, so there is no model in this mode. Helpers such as typeRule,
        // which read the model's draft, must not be used here.
        EXPECT_EQ(sheet->model(), nullptr);
        EXPECT_TRUE(showsText(QStringLiteral("Unsupported Moment Watch")));
        EXPECT_TRUE(showsText(c.shown));
        EXPECT_TRUE(showsText(QStringLiteral("A newer format.")));
        EXPECT_TRUE(showsText(QString::fromUtf8(MomentWatchBuilderSheet::kUnsupportedExplanation)));
        EXPECT_FALSE(buttonShown(QStringLiteral("Save")));
        // Sent to the sheet itself, as there is no editor to take it. With no draft there is
        // nothing to discard, so the request is cleared without a question.
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        ASSERT_TRUE(test::runEventsUntil([&] { return !app.shown.has_value(); }));
        sheet.reset();
    }
}

TEST_F(BuilderSheetTest, ANewRequestBuildsAFreshEditableSheetWithItsOwnModel) {
    open(MomentWatchBuilderMode::create());
    test::type(name(), QStringLiteral("First"));
    MomentWatchBuilderModel* first = sheet->model();
    // A copy with the same id, so setting it again must change nothing; a rebuilt model would lose
    // the name just typed.
    MomentWatchBuilderPresentation same = sheet->presentation();
    sheet->setPresentation(same);
    EXPECT_EQ(sheet->model(), first) << "the same request keeps its model";
    app.shown = MomentWatchBuilderPresentation{Uuid::random(), modeOf(Kind::duplicate), std::nullopt};
    sheet->setPresentation(*app.shown);
    settle();
    // Compares the draft's name and not the pointer taken earlier: once the first model is gone, a
    // new one could be given the same address.
    EXPECT_NE(sheet->model()->draft().name, "First");
    EXPECT_TRUE(showsText(QStringLiteral("Duplicate Moment Watch")));
    // The name of the saved definition the duplicate starts from, so the field was filled from the
    // new model and kept nothing of "First".
    EXPECT_EQ(name()->text(), QStringLiteral("Talks"));
}

}  // namespace
}  // namespace tovrin
