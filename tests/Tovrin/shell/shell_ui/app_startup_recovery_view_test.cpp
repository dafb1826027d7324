// The start-up recovery view offscreen: each kind's texts, the buttons with
// and without a known support folder, Return and Enter trying again, and the
// error reference that can be selected.
#include "Tovrin/shell/shell_ui/app_startup_recovery_view.h"

#include "Tovrin/uikit/automation.h"
#include "tests/support/widget_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Counts what the view's callbacks report, so a test can also show that a button did not trigger
// another's action.
struct Recorded {
    int retries = 0;
    int quits = 0;
    std::vector<std::filesystem::path> revealed;
};

// The callbacks hold a reference to recorded, so it has to outlive the view. The tests declare it
// first, which destroys it last.
std::unique_ptr<AppStartupRecoveryView> makeView(const AppStartupFailure& failure, Recorded& recorded) {
    return std::make_unique<AppStartupRecoveryView>(
        failure, [&] { ++recorded.retries; }, [&](const std::filesystem::path& dir) { recorded.revealed.push_back(dir); },
        [&] { ++recorded.quits; });
}

// The lookup result is used at once, so the identifier must belong to a label inside the view.
QString textOf(QWidget* view, const char* identifier) {
    return test::find<QLabel>(view, QString::fromUtf8(identifier))->text();
}

TEST(AppStartupRecoveryView, EachKindShowsItsTexts) {
    // The kinds are listed by hand; a new kind is covered only once it is added here.
    for (auto kind : {AppStartupFailureKind::corruptLibrary, AppStartupFailureKind::unavailableStorage,
                      AppStartupFailureKind::incompatibleLibrary, AppStartupFailureKind::ownershipUnavailable,
                      AppStartupFailureKind::invalidConfiguration, AppStartupFailureKind::unknown}) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        Recorded recorded;
        const auto view = makeView(AppStartupFailure::make(kind, AppStartupStage::primaryLibrary, std::nullopt, "SQLite", 26),
                                   recorded);
        // The expected texts come from the same function that supplies the wording, so this test
        // checks that each text reaches the right label, not what it says. Only the reference is
        // spelled out: the domain "SQLite" and the code 26 are joined by a space.
        const auto text = AppStartupFailure::presentation(kind);
        EXPECT_EQ(automationIdentifier(view.get()), "startup.recovery");
        EXPECT_EQ(textOf(view.get(), "startup.recovery.title").toStdString(), text.title);
        EXPECT_EQ(textOf(view.get(), "startup.recovery.message").toStdString(), text.message);
        EXPECT_EQ(textOf(view.get(), "startup.recovery.suggestion").toStdString(), text.recoverySuggestion);
        EXPECT_EQ(textOf(view.get(), "startup.recovery.reference"), "Error reference: SQLite 26");
    }
}

TEST(AppStartupRecoveryView, ButtonsFollowTheSupportFolder) {
    Recorded recorded;
    const auto known = makeView(AppStartupFailure::make(AppStartupFailureKind::corruptLibrary,
                                                        AppStartupStage::primaryLibrary, "/data/Tovrin", "SQLite", 26),
                                recorded);
    // The x positions compared below exist only after layout, hence showing the view and
    // processing events first. The minimum size is the tightest one the row of buttons has to fit.
    known->resize(AppStartupRecoveryView::kMinimumWidth, AppStartupRecoveryView::kMinimumHeight);
    known->show();
    QApplication::processEvents();
    // The reveal button may be null, so the test stops here before using it.
    ASSERT_TRUE(known->revealButton());
    // Quit, Reveal Data Folder, Try Again, left to right.
    EXPECT_LT(known->quitButton()->x(), known->revealButton()->x());
    EXPECT_LT(known->revealButton()->x(), known->retryButton()->x());
    EXPECT_EQ(known->revealButton()->text(), "Reveal Data Folder");
    test::click(known->revealButton());
    test::click(known->quitButton());
    // The callback receives the folder given to the failure, exactly once and unchanged.
    EXPECT_EQ(recorded.revealed, std::vector<std::filesystem::path>{"/data/Tovrin"});
    EXPECT_EQ(recorded.quits, 1);
    EXPECT_EQ(recorded.retries, 0);

    Recorded unknownRecorded;
    const auto unknown = makeView(AppStartupFailure::make(AppStartupFailureKind::invalidConfiguration,
                                                          AppStartupStage::launchConfiguration, std::nullopt, "Tovrin", 0),
                                  unknownRecorded);
    // With no folder the button is not created, rather than hidden: findChildren would count a
    // hidden one, and just two are found.
    EXPECT_EQ(unknown->revealButton(), nullptr);
    EXPECT_EQ(unknown->findChildren<QPushButton*>().size(), 2);
    EXPECT_EQ(unknown->retryButton()->text(), "Try Again");
    EXPECT_EQ(unknown->quitButton()->text(), "Quit");
}

TEST(AppStartupRecoveryView, ReturnAndEnterTryAgain) {
    Recorded recorded;
    auto view = makeView(AppStartupFailure::make(AppStartupFailureKind::unknown, AppStartupStage::requiredServices,
                                                 "/data/Tovrin", "Tovrin", 0),
                         recorded);
    // Keyboard focus needs an active window, so the test cannot go on without one.
    ASSERT_TRUE(test::showActive(view.get()));
    view->quitButton()->setFocus();  // even with another button focused
    // Return and the keypad Enter are different keys in Qt and each must retry once, giving 2.
    // Quit has the focus, so a quit count of 0 shows that the focused button does not take the
    // key.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Enter);
    EXPECT_EQ(recorded.retries, 2);
    EXPECT_EQ(recorded.quits, 0);
}

TEST(AppStartupRecoveryView, TheReferenceIsSelectable) {
    Recorded recorded;
    auto view = makeView(AppStartupFailure::make(AppStartupFailureKind::unavailableStorage, AppStartupStage::ownershipLease,
                                                 std::nullopt, "POSIX", 13),
                         recorded);
    auto* reference = view->referenceLabel();
    EXPECT_EQ(reference->text(), "Error reference: POSIX 13");
    // Mouse and keyboard selection are separate flags in Qt; both are needed so the reference can
    // be copied without a mouse.
    EXPECT_TRUE(reference->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(reference->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    view->show();
    QApplication::processEvents();
    // The arguments are a start and a length, so this selects the whole text, and reading it back
    // shows that the label really supports selection.
    reference->setSelection(0, reference->text().size());
    EXPECT_EQ(reference->selectedText(), "Error reference: POSIX 13");
}

}  // namespace
}  // namespace tovrin
