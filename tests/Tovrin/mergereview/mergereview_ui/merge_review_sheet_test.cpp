// The merge review sheet on the offscreen platform over a state's pending
// review of real clips: presented by the window's dialogs at the size of the
// window, its texts found by identifier, Merge enabled once both checks are
// in and handing the edited plan to the export, Escape cancelling and a
// window-manager close doing nothing, and the Edit menu's Undo going to a
// field being edited before the review's own history.
#include "Tovrin/mergereview/mergereview_ui/merge_review_sheet.h"

#include "tests/Tovrin/files/media_fixtures.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/appstate.h"
#include "Tovrin/appstate/merge_export_calls.h"
#include "Tovrin/mainwindow/main_window_dialogs.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "Tovrin/uikit/focused_values.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Input = MediaComposition::Input;

// The export service is not asked: the confirmed plans are kept.
struct RecordedMerges final : MergeExportCalls {
    bool runComposition(ClipExportService&, const MediaComposition& composition) override {
        merged.push_back(composition);
        return true;
    }
    std::vector<MediaComposition> merged;
};

class MergeReviewSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_media = new test::TempFolder;
        using ::tovrin::testing::ffmpeg;
        ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=2 -f lavfi -i sine=duration=2 -shortest -c:v libx264 "
               "-c:a aac",
               *s_media / "walk.mp4");
        ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=3 -c:v libx264", *s_media / "pier.mp4");
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }

    void SetUp() override {
        test::useFixedFontAndLocale();
        state().setMergeExportCalls(m_merges);
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new QWidget);
        m_menus = new LibraryMenuBar(state(), *m_window->menuBar(), m_focused, {}, m_window.get());
        m_dialogs = new MainWindowDialogs(state(), m_window.get(), QLocale::c());
        m_dialogs->registerSheet(DialogKind::mergeReview, [this](AppState& s, QWidget* w) -> QDialog* {
            return MergeReviewSheet::forPendingReview(s, &m_focused, w);
        });
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override { m_window.reset(); }

    AppState& state() { return *m_state.state; }
    static std::string media(const char* name) { return (*s_media / name).string(); }

    // Pends a review of two Moments and waits for its sheet.
    MergeReviewSheet* present() {
        state().setPendingMergeReview(
            PendingMergeReview({Input::timed({media("walk.mp4"), {0, 1.5}}), Input::timed({media("pier.mp4"), {0.5, 2}})},
                               ClipExportOptions{}, std::nullopt, false, SupercutIntent::selectedMoments));
        EXPECT_TRUE(test::runEventsUntil([&] { return m_dialogs->currentDialog() && m_dialogs->currentDialog()->isVisible(); }));
        return qobject_cast<MergeReviewSheet*>(m_dialogs->currentDialog());
    }
    static QString text(QWidget* root, const char* id) { return test::find<QLabel>(root, id)->text(); }
    static bool ready(MergeReviewSheet* sheet) { return sheet->probe()->text() == QStringLiteral("ready"); }

    test::TemporaryAppState m_state;
    std::shared_ptr<RecordedMerges> m_merges = std::make_shared<RecordedMerges>();
    FocusedValues m_focused;
    std::unique_ptr<QMainWindow> m_window;
    LibraryMenuBar* m_menus = nullptr;
    MainWindowDialogs* m_dialogs = nullptr;
    static test::TempFolder* s_media;
};
test::TempFolder* MergeReviewSheetTest::s_media = nullptr;

TEST_F(MergeReviewSheetTest, APendingReviewOpensSizedToTheWindowAndMergesOnceChecked) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(860, 570));
    EXPECT_EQ(text(sheet, MergeReviewIDs::title), "Merge 2 Moments");
    EXPECT_EQ(text(sheet, MergeReviewIDs::summary), QString::fromUtf8("2 entries \u00B7 2 source files"));
    auto* merge = test::find<QPushButton>(sheet, MergeReviewIDs::merge);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); })) << sheet->probe()->text().toStdString();
    EXPECT_EQ(text(sheet, MergeReviewIDs::totalDuration), "Total 00:03");
    EXPECT_EQ(text(sheet, MergeReviewIDs::outputMode), "Web Playback");
    EXPECT_FALSE(test::find(sheet, MergeReviewIDs::sourceStatus)->isVisible());
    EXPECT_EQ(text(sheet, MergeReviewIDs::destination), QString::fromStdString(s_media->path().string()));
    EXPECT_EQ(test::find<QPushButton>(sheet, MergeReviewIDs::changeDestination)->text(), QString::fromUtf8("Change\u2026"));
    EXPECT_EQ(test::find<QListView>(sheet, MergeReviewIDs::entries)->model()->rowCount(), 2);
    EXPECT_TRUE(merge->isEnabled());

    // The window narrows: so does the sheet.
    m_window->resize(500, 300);
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->size() == QSize(640, 340); }));

    // "Change…" asks after Merge; the plan is checked again before Merge is back.
    test::click(sheet, MergeReviewIDs::changeDestination);
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return text(sheet, MergeReviewIDs::destination) == QString::fromUtf8(MergeReviewModel::kAskAfterMerge); }));
    EXPECT_EQ(test::find<QPushButton>(sheet, MergeReviewIDs::changeDestination)->text(), "Use Default");
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet) && merge->isEnabled(); }));
    test::click(merge);
    ASSERT_TRUE(test::runEventsUntil([&] { return !state().pendingMergeReview(); }));
    ASSERT_EQ(m_merges->merged.size(), 1u);
    EXPECT_TRUE(m_merges->merged[0].forceAsk) << "the plan as edited";
    EXPECT_TRUE(m_merges->merged[0].destination.has_value());
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_dialogs->shownKind(); }));
}

TEST_F(MergeReviewSheetTest, EscapeCancelsAndAWindowManagerCloseDoesNot) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    test::awaitEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(state().pendingMergeReview().has_value());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(state().pendingMergeReview().has_value());
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_dialogs->shownKind(); }));
    EXPECT_TRUE(m_merges->merged.empty());
}

TEST_F(MergeReviewSheetTest, EditMenuUndoGoesToAFieldBeingEditedThenToTheReview) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    sheet->model().perform({MediaComposition::Command::SetCanvas{MediaComposition::Canvas::square}});
    // A field of the sheet, as the detail panels' duration fields are.
    auto* field = new QLineEdit;
    sheet->outputSettingsPlace()->addWidget(field);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    test::type(field, "12");
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == field; }));
    m_menus->refresh();
    QAction* undo = m_menus->action(QStringLiteral("edit.undo"));
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(sheet->model().editor().undoStack.size(), 1u) << "the review's history is left alone";
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::square);

    // The list has the keyboard: Undo, then the sheet's own Ctrl+Shift+Z.
    auto* list = test::find<QListView>(sheet, MergeReviewIDs::entries);
    list->setFocus();
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == list; }));
    m_menus->refresh();
    undo->trigger();
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::automatic);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::square);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::automatic);
}

TEST_F(MergeReviewSheetTest, ADetailPanelDisablesTheContentAndClosingItFocusesTheList) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    auto* merge = test::find<QPushButton>(sheet, MergeReviewIDs::merge);
    auto* list = test::find<QListView>(sheet, MergeReviewIDs::entries);
    ASSERT_TRUE(merge->isEnabled());
    sheet->model().setDetail(MergeReviewModel::Detail::range(sheet->model().entries()[0]));
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet->content()->isEnabled(); }));
    EXPECT_FALSE(merge->isEnabled()) << "nothing under the panel responds";
    EXPECT_FALSE(list->isEnabled());
    test::click(merge);
    EXPECT_TRUE(state().pendingMergeReview().has_value());
    EXPECT_TRUE(m_merges->merged.empty());

    sheet->model().setDetail(std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->content()->isEnabled(); }));
    EXPECT_TRUE(merge->isEnabled());
    EXPECT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == list; }))
        << "closing the panel gives the keyboard back to the list";
}

}  // namespace
}  // namespace tovrin
