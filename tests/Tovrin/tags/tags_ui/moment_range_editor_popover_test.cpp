// The range editor popup offscreen: its Save over typed fields (the range it
// hands on, an end less than a millisecond past the media's end saved as the
// end, or the message it shows instead), when Save is offered, the summary
// line, the owner's answer closing it or keeping it open, Cancel and Escape.
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"

#include "Tovrin/tags/tags_ui/moment_range_editor_fields.h"
#include "Tovrin/timecode/time_code.h"

#include "tests/support/widget_harness.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QTest>

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace Tags = InteractionID::Tags;

// A test hands the popup a range with setRequest(), changes the field texts, and checks the
// summary, the messages and what reaches the owner. The owner is played by lambdas: onSave gets
// the checked range with an answer callback, and onDone reports the closing. Answering true closes
// the popup and false keeps it open with the texts as typed. Only the test about closing shows the
// popup; the others work on hidden widgets.
template <typename T>
T* find(QWidget* root, const char* id) {
    return root->findChild<T*>(QString::fromLatin1(id));
}

class MomentRangeEditorPopoverTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }
    // Parent of the editors under test. They are locals of the test bodies, so they are destroyed
    // before it and it never deletes them itself.
    QWidget m_anchor;
};

TEST_F(MomentRangeEditorPopoverTest, SaveHandsOnTheCheckedRangeOrSaysWhy) {
    const std::string unreadable = "Enter times like 01:05 or 1:02:03.5.";
    struct Case {
        const char* start;
        const char* end;
        // Without a duration there is no upper limit, and the message leaves out its "up to" part.
        std::optional<double> duration;
        std::optional<MomentInterval> saved;
        std::string message;  // empty when the range is saved
    };
    // Against a 60 second duration, "01:00.0005" is half a millisecond over and is saved as 60,
    // while "01:00.001" is a whole millisecond over and is refused. The limit in the message takes
    // hours when the media has them, as 3600 gives "01:00:00". With no duration "10:00:00" passes
    // as 36000 seconds. A trailing line break makes a time unreadable.
    const Case cases[] = {
        {"00:02", "00:04.5", 60.0, MomentInterval(2, 4.5), ""},
        {"00:02", "01:00.0005", 60.0, MomentInterval(2, 60), ""},
        {"00:02", "01:00.001", 60.0, std::nullopt, "Choose a start at or before the end, up to 01:00."},
        {"00:02", "01:00:00.001", 3600.0, std::nullopt, "Choose a start at or before the end, up to 01:00:00."},
        {"00:07", "00:07", 60.0, MomentInterval(7, 7), ""},  // a Moment without length
        {"00:02", "01:05.25", 65.25, MomentInterval(2, 65.25), ""},
        {"00:02", "01:05.5", 65.25, std::nullopt, "Choose a start at or before the end, up to 01:05.25."},
        {"00:08", "00:07", 60.0, std::nullopt, "Choose a start at or before the end, up to 01:00."},
        {"00:08", "00:07", std::nullopt, std::nullopt, "Choose a start at or before the end."},
        {"00:02", "10:00:00", std::nullopt, MomentInterval(2, 36000), ""},
        {"soon", "00:07", 60.0, std::nullopt, unreadable},
        {"00:02", "1:2:3:4", std::nullopt, std::nullopt, unreadable},
        {"00:02", "00:07\n", 60.0, std::nullopt, unreadable},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.start) + " / " + c.end;
        // A new editor for each case keeps one case's message out of the next.
        MomentRangeEditorPopover editor(&m_anchor);
        editor.setWindowFlags(Qt::Widget);
        // No case expects the range 1 to 2, so a saved range can only have come from the typed
        // texts.
        editor.setRequest("Edit Moment", c.duration, MomentInterval(1, 2));
        std::optional<MomentInterval> saved;
        editor.onSave = [&](const MomentInterval& range, MomentRangeEditorPopover::Answer answer) {
            saved = range;
            answer(true);
        };
        find<QLineEdit>(&editor, Tags::retimeStart)->setText(QString::fromUtf8(c.start));
        find<QLineEdit>(&editor, Tags::retimeEnd)->setText(QString::fromUtf8(c.end));
        // Save is offered exactly for the pairs it would hand on.
        EXPECT_EQ(find<QPushButton>(&editor, Tags::retimeSave)->isEnabled(), c.saved.has_value()) << where;
        EXPECT_EQ(editor.canSave(), c.saved.has_value()) << where;
        // Called directly because a click on a disabled button does nothing, and the refused cases
        // need save() to run for its message to appear.
        editor.save();
        EXPECT_EQ(saved, c.saved) << where;
        EXPECT_EQ(editor.messageText().toStdString(), c.message) << where;
        EXPECT_EQ(editor.validationError().value_or(""), c.message) << where;
    }
}

TEST_F(MomentRangeEditorPopoverTest, TheFieldsStartFromThePreciseCodesAndTheLineFollowsEveryKey) {
    MomentRangeEditorPopover editor(&m_anchor);
    editor.setRequest("Edit \u201cChorus\u201d Moment", 60.0, MomentInterval(12.3456, 20));
    EXPECT_EQ(editor.title(), "Edit \u201cChorus\u201d Moment");
    EXPECT_EQ(editor.width(), 280);
    auto* start = find<QLineEdit>(&editor, Tags::retimeStart);
    auto* end = find<QLineEdit>(&editor, Tags::retimeEnd);
    auto* summary = find<QLabel>(&editor, Tags::retimeSummary);
    ASSERT_TRUE(start && end && summary);
    // The code is rounded to whole milliseconds, 12.3456 to 12.346, and a time in whole seconds
    // shows no fraction.
    EXPECT_EQ(start->text(), "00:12.346");
    EXPECT_EQ(end->text(), "00:20");
    EXPECT_EQ(start->placeholderText(), "mm:ss");
    EXPECT_EQ(end->placeholderText(), "mm:ss");
    EXPECT_EQ(start->accessibleName(), "Start time");
    EXPECT_EQ(end->accessibleName(), "End time");
    // The length follows the rounded start: 20 - 12.346 = 7.654.
    EXPECT_EQ(summary->text(), "00:12.346\u201300:20 \u00b7 00:07.654");
    EXPECT_TRUE(editor.messageText().isEmpty());

    // Key by key: the line and Save follow the texts, nothing reaches the owner.
    int asked = 0;
    editor.onSave = [&](const MomentInterval&, MomentRangeEditorPopover::Answer) { ++asked; };
    start->selectAll();
    // 25 seconds lies after the end at 20, so the pair is refused while typing.
    test::type(start, "00:25");
    EXPECT_EQ(summary->text(), "Enter a start at or before the end, up to 01:00");
    EXPECT_FALSE(find<QPushButton>(&editor, Tags::retimeSave)->isEnabled());
    // Two Backspaces turn "00:25" into "00:", and typing "20" then makes the start equal to the
    // end, which is a valid Moment without length.
    QTest::keyClick(start, Qt::Key_Backspace);
    QTest::keyClick(start, Qt::Key_Backspace);
    test::type(start, "20");
    EXPECT_EQ(summary->text(), "Moment at 00:20");
    EXPECT_TRUE(find<QPushButton>(&editor, Tags::retimeSave)->isEnabled());
    EXPECT_EQ(asked, 0);

    // An unchanged pair saves the initial range in whole milliseconds.
    std::optional<MomentInterval> saved;
    editor.onSave = [&](const MomentInterval& range, MomentRangeEditorPopover::Answer) { saved = range; };
    // A second request replaces the texts typed above, so the save below sees the initial pair.
    editor.setRequest("Edit Moment", 60.0, MomentInterval(12.3456, 20));
    editor.save();
    // The start is 12.346 and not 12.3456 because the saved range is read back from the texts.
    EXPECT_EQ(saved, MomentInterval(12.346, 20));
}

TEST_F(MomentRangeEditorPopoverTest, SavesCheckWinsOverTheOwnersMessageUntilTheNextSave) {
    MomentRangeEditorPopover editor(&m_anchor);
    editor.setRequest("Edit Moment", std::nullopt, MomentInterval(2, 4));
    editor.setErrorMessage(std::string("Tags are busy."));
    EXPECT_EQ(editor.messageText(), "Tags are busy.");

    std::vector<MomentInterval> asked;
    editor.onSave = [&](const MomentInterval& range, MomentRangeEditorPopover::Answer answer) {
        asked.push_back(range);
        answer(false);
    };
    // With no duration set, 5 seconds is refused only for being after the end at 4.
    editor.setStartText("00:05");
    EXPECT_FALSE(editor.canSave());
    editor.save();  // forced: the texts changed after Save was offered
    // The owner's message is still set but hidden behind the one from the check.
    EXPECT_EQ(editor.messageText(), "Choose a start at or before the end.");
    EXPECT_TRUE(asked.empty());
    // Typing leaves Save's message alone; only Save clears it.
    editor.setStartText("00:03");
    EXPECT_EQ(editor.messageText(), "Choose a start at or before the end.");
    editor.save();
    // One entry only: the refused save before it never reached the owner.
    EXPECT_EQ(asked, std::vector<MomentInterval>{MomentInterval(3, 4)});
    // The accepted range clears the check's own message, which uncovers the owner's message set at
    // the start.
    EXPECT_FALSE(editor.validationError());
    EXPECT_EQ(editor.messageText(), "Tags are busy.") << "the owner's refusal shows again";
    EXPECT_EQ(editor.startText(), "00:03") << "the texts stay as typed";
    editor.setErrorMessage(std::nullopt);
    EXPECT_TRUE(editor.messageText().isEmpty());
}

TEST_F(MomentRangeEditorPopoverTest, TheOwnersAnswerClosesOrKeepsThePopupAndCancelSavesNothing) {
    struct Done {
        int count = 0;
    };
    MomentRangeEditorPopover editor(&m_anchor);
    editor.setRequest("Edit Moment", 10.0, MomentInterval(2, 4));
    Done done;
    // Answers are stored instead of called, which imitates an owner that replies later and lets
    // the test choose the order.
    std::vector<MomentRangeEditorPopover::Answer> answers;
    editor.onSave = [&](const MomentInterval&, MomentRangeEditorPopover::Answer answer) { answers.push_back(answer); };
    editor.onDone = [&] { ++done.count; };
    editor.showAnchored(m_anchor.rect());
    ASSERT_TRUE(editor.isVisible());

    auto* save = find<QPushButton>(&editor, Tags::retimeSave);
    save->click();
    EXPECT_TRUE(editor.isSaving());
    EXPECT_TRUE(save->isEnabled()) << "Save stays offered while the owner works";
    save->click();  // the owner turns the overlapping one away
    ASSERT_EQ(answers.size(), 2U);
    // Turning down the second request while the first is pending must neither close the popup nor
    // report it as done.
    answers[1](false);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(done.count, 0);
    // The first answer still counts after the second was given, and it alone closes the popup.
    answers[0](true);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(editor.isSaving());
    EXPECT_EQ(done.count, 1);

    // Shown again: Escape in a field, and the Cancel button, close without saving.
    for (const char* how : {"escape", "cancel"}) {
        SCOPED_TRACE(how);
        // Emptied so that the check after closing proves that no new save was asked for.
        answers.clear();
        editor.showAnchored(m_anchor.rect());
        ASSERT_TRUE(editor.isVisible());
        if (std::string(how) == "escape") {
            QTest::keyClick(find<QLineEdit>(&editor, Tags::retimeStart), Qt::Key_Escape);
        } else {
            // Cancel is sought by its text; the lambda gives null when no button has it, which the
            // assertion below catches.
            auto* cancel = [&]() -> QPushButton* {
                for (auto* button : editor.findChildren<QPushButton*>())
                    if (button->text() == "Cancel") return button;
                return nullptr;
            }();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        }
        EXPECT_FALSE(editor.isVisible());
        EXPECT_TRUE(answers.empty());
    }
    // One closing by save plus two without: onDone runs each time, whether or not anything was
    // saved.
    EXPECT_EQ(done.count, 3);
}

TEST_F(MomentRangeEditorPopoverTest, ReturnSavesOnlyWhatSaveWouldOffer) {
    MomentRangeEditorPopover editor(&m_anchor);
    editor.setRequest("Edit Moment", 10.0, MomentInterval(2, 4));
    std::vector<MomentInterval> asked;
    editor.onSave = [&](const MomentInterval& range, MomentRangeEditorPopover::Answer) { asked.push_back(range); };
    auto* end = find<QLineEdit>(&editor, Tags::retimeEnd);
    // One second past the 10 second duration, so Save is not offered and Return must do nothing.
    end->setText("00:11");
    QTest::keyClick(end, Qt::Key_Return);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(editor.validationError()) << "a Save not offered shows nothing";
    end->setText("00:06.5");
    QTest::keyClick(end, Qt::Key_Return);
    // Exactly one range arrives: the earlier Return left nothing behind to be saved later.
    EXPECT_EQ(asked, std::vector<MomentInterval>{MomentInterval(2, 6.5)});
}

TEST_F(MomentRangeEditorPopoverTest, TheInspectorsFieldsHaveNoSummary) {
    // The fields stand alone here, without the popup, and are given their own identifiers and a 30
    // second limit.
    MomentRangeEditorFields fields(30.0, "tags.range.start", "tags.range.end", false, std::nullopt);
    EXPECT_EQ(fields.summary(), nullptr);
    EXPECT_TRUE(fields.summaryText().isEmpty());
    int changes = 0;
    QObject::connect(&fields, &MomentRangeEditorFields::textsChanged, [&] { ++changes; });
    fields.setTexts("00:01", "00:31");
    EXPECT_EQ(changes, 1) << "one change for the pair";
    // The end at 31 seconds is past the limit of 30, so the texts give no range.
    EXPECT_FALSE(fields.typedRange());
    fields.setMediaDuration(std::nullopt);
    // The texts were not touched: lifting the limit alone turns the same pair into a valid range.
    EXPECT_EQ(fields.typedRange(), MomentInterval(1, 31));
    EXPECT_EQ(automationIdentifier(fields.startField()), "tags.range.start");
    EXPECT_EQ(automationIdentifier(fields.endField()), "tags.range.end");
}

}  // namespace
}  // namespace tovrin
