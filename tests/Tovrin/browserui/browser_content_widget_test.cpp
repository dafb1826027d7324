// The browser column's widgets over a real state of a temporary folder: the
// few behaviours the rules cannot show alone.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_content_widget.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/browserui/browser_listing_hosts.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "Tovrin/uikit/focused_values.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using test::waitFor;

// Drives the browser column over an AppState kept in a temporary folder, then checks what the
// widgets show and what clicks, drops and menu triggers do to that state. The usual path is to
// load a folder, change the state, and call column(), which builds the widget on first use and
// flushes it, before looking widgets up by identifier. Two tests build their own AppState, because
// a directory chooser has to be in the service inputs before the state is constructed. Work that
// finishes later, such as a load or a transfer, is awaited with waitFor; a flush then brings the
// widgets up to the state.
class BrowserColumnTest : public ::testing::Test {
protected:
    // The font and locale are fixed before the column is built, since tests compare texts and
    // measured heights. Clips is a subfolder of the temporary folder, so that source files for
    // transfers can lie beside it without being listed.
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_folder = m_temporary.folder.path() / "Clips";
        std::filesystem::create_directories(m_folder);
    }

    AppState& state() { return *m_temporary.state; }

    // The content is the file's own name. The stream is a temporary that closes at the end of the
    // statement, so the file is complete on disk before load() lists the folder.
    void write(const std::string& name) { std::ofstream(m_folder / name) << name; }

    // The current folder and the listing are set separately, so both calls are needed. ASSERT_TRUE
    // returns only from load(): after a timeout the failure is recorded, but the calling test goes
    // on.
    void load(const std::filesystem::path& folder) {
        state().locationsDestination().setCurrentFolder(folder);
        auto loaded = state().browserListing().loadFolder(folder);
        ASSERT_TRUE(waitFor([&] { return loaded.isFinished(); }));
    }

    // Built on first use, so a test can prepare the state before the widget exists. Each call
    // flushes, which is why column() also stands alone as a statement after a change to the state.
    BrowserContentWidget& column() {
        if (!m_column) {
            m_column = std::make_unique<BrowserContentWidget>(state());
            m_column->resize(900, 600);
            m_column->show();
        }
        m_column->flush();
        return *m_column;
    }

    // Goes through column(), so the text is read after a flush and not from before the last state
    // change.
    QString probe() { return column().contentProbe()->text(); }

    // The order of these members matters: they are destroyed in reverse, so the column goes before
    // the state it was built on.
    test::TemporaryAppState m_temporary;
    std::filesystem::path m_folder;
    std::unique_ptr<BrowserContentWidget> m_column;
};

TEST_F(BrowserColumnTest, PermissionFailureOffersTryAgainThenRestoreAccess) {
    load(m_folder);
    state().browserListing().setFolderLoadFailure(
        FolderLoadFailure{m_folder, FolderLoadFailureKind::permissionDenied, "denied"});
    std::vector<BrowserColumnAction> recorded;
    // The handler only appends to the vector, so the comparison at the end checks both which
    // actions the buttons send and in what order.
    column().setActionHandler([&](BrowserColumnAction action) { recorded.push_back(action); });
    EXPECT_EQ(probe(), "folderFailure");

    QWidget* failure = test::find(&column(), InteractionID::Browser::folderUnavailable);
    ASSERT_NE(failure, nullptr);
    auto* retry = test::find<QAbstractButton>(failure, InteractionID::Browser::folderRetry);
    auto* restore = test::find<QAbstractButton>(failure, InteractionID::Browser::folderRestoreAccess);
    ASSERT_TRUE(retry && restore);
    EXPECT_EQ(retry->text(), "Try Again");
    EXPECT_EQ(restore->text(), QString::fromUtf8("Restore Access\u2026"));
    // Both positions are mapped into the column's coordinates, because a button's own x is
    // relative to its parent and says nothing across different parents.
    EXPECT_LT(retry->mapTo(&column(), QPoint()).x(), restore->mapTo(&column(), QPoint()).x()) << "Try Again comes first";

    test::click(retry);
    test::click(restore);
    EXPECT_EQ(recorded, (std::vector{BrowserColumnAction::retryFolder, BrowserColumnAction::restoreFolderAccess}));
}

// The chooser of Restore Access starts in the failed folder's parent; a
// cancelled chooser leaves the failure and the folder as they were.
class RecordingChooser final : public DirectoryChoosing {
public:
    // Answers as a cancelled chooser would and records nothing.
    std::optional<std::filesystem::path> chooseMoveDestination(const std::vector<std::filesystem::path>&) override {
        return std::nullopt;
    }
    // The suggestion is recorded before the answer is given, an empty one included, so a test can
    // count the calls as well as compare the folder.
    std::optional<std::filesystem::path> chooseAccessRestoration(const std::optional<std::filesystem::path>& suggested) override {
        suggestions.push_back(suggested);
        return answer;
    }
    // Recorded apart from suggestions: both methods return the same answer, so only the lists tell
    // which chooser a button opened.
    std::optional<std::filesystem::path> chooseFolderToBrowse(const std::filesystem::path& start) override {
        browseStarts.push_back(start);
        return answer;
    }
    std::vector<std::optional<std::filesystem::path>> suggestions;
    std::vector<std::filesystem::path> browseStarts;
    // Empty stands for a cancelled chooser and is the starting value. Once set it stays, so later
    // calls get the same folder again.
    std::optional<std::filesystem::path> answer;
};

TEST(BrowserColumnRestoreAccess, ChoosesFromTheParentAndLoadsThePick) {
    test::useFixedFontAndLocale();
    test::TempFolder folder;
    test::AppStateServices services(folder.path() / "support", folder.path() / "config",
                                    {.withVisualSearch = false, .takesLease = false});
    auto chooser = std::make_shared<RecordingChooser>();
    // Has to be set before AppState is built from the inputs. The shared pointer kept in the test
    // is what allows the answer to change between the two calls.
    services.inputs.directoryChooser = chooser;
    AppState state(services.inputs);
    // Neither Drive nor Locked is created; the failure is set by hand. The expected suggestion is
    // therefore the parent taken from the path: for Drive/Locked it is Drive.
    const auto denied = folder.path() / "Drive" / "Locked";
    const auto picked = folder.path() / "Picked";
    std::filesystem::create_directories(picked);
    std::ofstream(picked / "one.txt") << "1";
    state.browserListing().setFolderLoadFailure(
        FolderLoadFailure{denied, FolderLoadFailureKind::permissionDenied, "denied"});

    auto cancelled = state.browser().restoreFolderAccess();
    ASSERT_TRUE(waitFor([&] { return cancelled.isFinished(); }));
    // An ASSERT, since the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(chooser->suggestions.size(), 1u);
    EXPECT_EQ(chooser->suggestions[0], folder.path() / "Drive");
    EXPECT_TRUE(state.browserListing().folderLoadFailure().has_value()) << "a cancelled chooser changes nothing";

    // The failure from the cancelled round is still set, so the second call starts from the same
    // situation and differs only in the answer.
    chooser->answer = picked;
    auto chosen = state.browser().restoreFolderAccess();
    ASSERT_TRUE(waitFor([&] { return chosen.isFinished(); }));
    EXPECT_FALSE(state.browserListing().folderLoadFailure().has_value());
    EXPECT_EQ(state.locationsDestination().currentFolder(), picked);
}

// A location that failed over another folder's listing: the column's
// buttons go back to that folder, listed again, or to a folder chosen from
// beside the failed location.
TEST(BrowserColumnFailureElsewhere, ShowsTheBrowsedFolderAgainOrAChosenOne) {
    test::useFixedFontAndLocale();
    test::TempFolder folder;
    test::AppStateServices services(folder.path() / "support", folder.path() / "config",
                                    {.withVisualSearch = false, .takesLease = false});
    auto chooser = std::make_shared<RecordingChooser>();
    services.inputs.directoryChooser = chooser;
    AppState state(services.inputs);
    const auto podcasts = folder.path() / "Podcasts";
    const auto picked = folder.path() / "Picked";
    for (const auto& made : {podcasts, picked}) std::filesystem::create_directories(made);
    std::ofstream(podcasts / "one.mp3") << "1";
    std::ofstream(picked / "two.txt") << "2";
    // Library is not created either, so the chooser's expected start comes from the path: the
    // parent of "Library/Does not exist" is Library.
    const auto asked = folder.path() / "Library" / "Does not exist";
    BrowserContentWidget column(state);
    column.resize(900, 600);
    column.show();
    // Rebuilds the starting point before each button is tried, as using a button clears the
    // failure and may change the current folder. The failure is set after the load has finished,
    // so that the load's own outcome cannot come later than it.
    const auto failHere = [&] {
        state.locationsDestination().setCurrentFolder(podcasts);
        auto loaded = state.browserListing().loadFolder(podcasts);
        ASSERT_TRUE(waitFor([&] { return loaded.isFinished(); }));
        state.browserListing().setFolderLoadFailure(FolderLoadFailure{asked, FolderLoadFailureKind::other, "missing"});
        column.flush();
        ASSERT_EQ(column.contentProbe()->text(), "folderFailure");
    };

    failHere();
    auto* back = test::find<QAbstractButton>(&column, InteractionID::Browser::folderShowCurrent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QString::fromUtf8("Show \u201CPodcasts\u201D"));
    test::click(back);
    // The folder may still be loading when the click returns. The flush sits inside the condition
    // because the probe turns to "table" only once the column has caught up with the state.
    EXPECT_TRUE(waitFor([&] {
        column.flush();
        return !state.browserListing().folderLoadFailure() && column.contentProbe()->text() == "table";
    }));
    EXPECT_EQ(state.locationsDestination().currentFolder(), podcasts);

    // The first button has cleared the failure by now, so it is set up afresh, and the second
    // button is looked up after that.
    failHere();
    chooser->answer = picked;
    auto* choose = test::find<QAbstractButton>(&column, InteractionID::Browser::folderChoose);
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->text(), QString::fromUtf8("Choose Folder\u2026"));
    test::click(choose);
    EXPECT_TRUE(waitFor([&] { return state.locationsDestination().currentFolder() == picked; }));
    // Comparing the whole list checks the start folder and also that the chooser was opened
    // exactly once.
    EXPECT_EQ(chooser->browseStarts, std::vector<std::filesystem::path>{folder.path() / "Library"});
    EXPECT_TRUE(chooser->suggestions.empty()) << "not the access restoration's chooser";
    EXPECT_FALSE(state.browserListing().folderLoadFailure());
}

TEST_F(BrowserColumnTest, OpeningPillCancelStopsTheLoadAtOnce) {
    write("a.txt");
    load(m_folder);
    // The widget is built before the second load starts, so that building it does not use up the
    // short time in which the load is running.
    column();
    auto loading = state().browserListing().loadFolder(m_folder);
    // A folder with one file can be listed before this line is reached. There is then no pill to
    // look for, so the test is skipped and not failed.
    if (!state().browserListing().isLoadingFolder()) GTEST_SKIP() << "the load ended before it could be seen";
    column().flush();
    QWidget* pill = test::find(&column(), InteractionID::Browser::folderLoading);
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    auto* cancel = test::find<QAbstractButton>(pill, QString::fromUtf8(InteractionID::Browser::folderLoading) + ".cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    test::click(cancel);
    EXPECT_FALSE(state().browserListing().isLoadingFolder()) << "Cancel runs without waiting for the event loop";
    EXPECT_FALSE(state().browserListing().pendingFolderURL().has_value());
    // Lets the cancelled load come to its end before the fixture removes the state and the folder.
    // The result is ignored, as the checks above are already complete.
    waitFor([&] { return loading.isFinished(); });
}

// Every layout the last changes asked for, done.
void settleLayouts() {
    // One layout pass can ask for another, as when a label's new height makes its parent lay out
    // again, so a single round of events may stop half way.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Where a widget's rectangle lies in the column.
QRect inColumn(const QWidget* widget, const QWidget* column) {
    // mapTo needs column to be an ancestor of widget, or the widget itself. Rectangles taken this
    // way share one origin and can be compared with each other.
    return QRect(widget->mapTo(column, QPoint(0, 0)), widget->size());
}

// Notes where the table starts without an error, shows a long error and measures the pill, then
// clears the error and expects the table back at exactly the noted height.
TEST_F(BrowserColumnTest, ALongErrorWrapsInsideTheColumnWithItsCodeWholeAndTheRowsBelowIt) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write(name);
    load(m_folder);
    const int listedTop = inColumn(column().tableHost(), &column()).top();
    const QString message = QString::fromUtf8(
        "Linux denied Tovrin access to \u201Clocked\u201D. Choose Restore Access to select the folder or drive again. "
        "If access is still denied, check the folder's permissions in the file manager, or ask whoever shares the "
        "drive with you to let you read it, then choose Try Again from the folder's own view once more.");
    // Message and code are handed over as one string with a blank line between them. The checks
    // below expect them in two labels, while the tooltip keeps the joined form.
    state().desktop().setLastErrorMessage((message + QStringLiteral("\n\nCode: TVR-FIL-0002")).toStdString());
    column();
    QWidget* pill = test::find(&column(), InteractionID::Browser::actionError);
    auto* text = test::find<ElidingLabel>(&column(), BrowserContentWidget::kPillTextID);
    auto* code = test::find<QLabel>(&column(), BrowserContentWidget::kPillCodeID);
    ASSERT_TRUE(pill && text && code);
    // Being visible is not enough: the geometry checks mean something only once a layout has given
    // the text a width.
    ASSERT_TRUE(test::runEventsUntil([&] { return pill->isVisible() && text->width() > 0; }));
    settleLayouts();

    const QRect shown = inColumn(pill, &column());
    EXPECT_GE(shown.left(), 0);
    // QRect's right edge is inclusive, so in a column 900 wide the last pixel that still counts as
    // inside is 899.
    EXPECT_LE(shown.right(), column().width() - 1);
    // Three lines at most, ending in "…"; the whole text is its tooltip and accessible name.
    EXPECT_EQ(text->text(), message);
    // The limit is counted in lines of the label's own font, so it does not depend on a pixel
    // size.
    EXPECT_LE(text->height(), BrowserContentWidget::kPillTextLines * text->fontMetrics().lineSpacing());
    EXPECT_GT(text->height(), text->fontMetrics().lineSpacing()) << "it wraps";
    // text() still returns the full message, so the cut has to be looked for in shownText().
    EXPECT_TRUE(text->shownText().endsWith(QChar(0x2026))) << text->shownText().toStdString();
    EXPECT_LE(inColumn(text, &column()).right(), shown.right());
    EXPECT_EQ(text->toolTip(), message + QStringLiteral("\n\nCode: TVR-FIL-0002"));
    EXPECT_EQ(pill->toolTip(), text->toolTip());
    EXPECT_EQ(text->accessibleName(), message);
    // The code on a line of its own, whole.
    EXPECT_TRUE(code->isVisible());
    EXPECT_EQ(code->text(), QStringLiteral("Code: TVR-FIL-0002"));
    // A label at least as wide as its size hint has room for its whole text, so the code is not
    // clipped.
    EXPECT_GE(code->width(), code->sizeHint().width());
    EXPECT_GE(inColumn(code, &column()).top(), inColumn(text, &column()).bottom());
    // The rows start below the pill, and move back up when it goes.
    EXPECT_GE(inColumn(column().tableHost(), &column()).top(), shown.bottom());
    state().desktop().setLastErrorMessage(std::nullopt);
    column();
    // The table moves back only when a later layout runs, so the position is polled and not
    // checked once.
    ASSERT_TRUE(test::runEventsUntil([&] { return inColumn(column().tableHost(), &column()).top() == listedTop; }));
    EXPECT_FALSE(pill->isVisible());
}

TEST_F(BrowserColumnTest, TheFailureTheColumnShowsInPlaceOfTheListingIsNoPillToo) {
    for (const char* name : {"a.txt", "b.txt"}) write(name);
    load(m_folder);
    // The listing of the parent stays behind the failed folder's state view.
    const FolderLoadFailure failure{m_folder / "locked", FolderLoadFailureKind::permissionDenied, "denied"};
    state().browserListing().setFolderLoadFailure(failure);
    // The error is built from the failure's own message plus a code line, so it says the same as
    // the state view already on show.
    state().desktop().setLastErrorMessage(failure.message() + "\n\nCode: TVR-FIL-0002");
    EXPECT_EQ(probe(), "folderFailure");
    QWidget* stateView = test::find(&column(), InteractionID::Browser::folderUnavailable);
    ASSERT_NE(stateView, nullptr);
    EXPECT_TRUE(stateView->isVisible());
    QWidget* pill = findByIdentifier(&column(), InteractionID::Browser::actionError);
    // Passes both when no pill was found and when there is one that is hidden.
    EXPECT_TRUE(!pill || !pill->isVisible());
    // Another error over the same state view still shows.
    state().desktop().setLastErrorMessage(std::string("Couldn\u2019t move \u201Ca.txt\u201D."));
    column();
    // Looked up again because the earlier search may have returned null. The folder failure is
    // still set, so only the error text has changed since then.
    pill = test::find(&column(), InteractionID::Browser::actionError);
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
}

// Qt draws no graphics effect inside another: the action bar's shadow inside
// the fade of its arrival left the bar unpainted and the log full of
// "QPainter::begin: A paint device can only be painted by one painter at a
// time". While it fades in and once it rests, the column paints without one,
// and at rest the bar has its shadow.
std::vector<QString> g_paintWarnings;
// Qt takes a plain function as message handler, which cannot capture anything, so the matches go
// to a global. Messages that do not match are dropped while it is installed.
void collectPaintWarnings(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QStringLiteral("QPainter")) || message.contains(QStringLiteral("Painter not active")))
        g_paintWarnings.push_back(message);
}

TEST_F(BrowserColumnTest, TheArrivingSelectionBarPaintsWithoutPainterWarnings) {
    for (const char* name : {"a.txt", "b.txt"}) write(name);
    load(m_folder);
    column();
    // Both rows must be listed before the selection names them. The probe joins the listed names
    // with a slash.
    ASSERT_TRUE(waitFor([&] { return column().tableHost()->listingProbe()->text() == "a.txt/b.txt"; }));
    g_paintWarnings.clear();
    // Installed only around the painting; the previous handler is put back before the checks, so a
    // failing check cannot leave this one in place.
    const QtMessageHandler previous = qInstallMessageHandler(collectPaintWarnings);
    state().browserSelection().setSelectedItemIDs({m_folder / "a.txt", m_folder / "b.txt"});
    state().browserSelection().setSelectedItemID(m_folder / "a.txt");
    column();
    QWidget* bar = test::find(&column(), InteractionID::Browser::selectionActions);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // repaint() paints at once without waiting for the event loop, which catches the start of the
    // fade. grab() renders the column a second time, into a pixmap.
    column().repaint();
    (void)column().grab();
    QTest::qWait(100);  // half way through the 200 ms fade
    column().repaint();
    (void)column().grab();
    // A copy of what has been collected so far, so that warnings from the fade can be told from
    // those at rest.
    const std::vector<QString> fading = g_paintWarnings;
    // Together with the 100 ms above this makes about 400 ms, well past the fade of 200 ms. qWait
    // keeps the event loop running, so the animation can finish.
    QTest::qWait(300);
    column().repaint();
    (void)column().grab();
    qInstallMessageHandler(previous);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list. The same holds for back() below: unequal sizes mean the list has grown.
    EXPECT_TRUE(fading.empty()) << "while fading in: " << fading.front().toStdString();
    EXPECT_EQ(g_paintWarnings.size(), fading.size()) << "at rest: " << g_paintWarnings.back().toStdString();
    std::vector<QGraphicsEffect*> effects;
    // findChildren leaves out the bar itself, and disabled effects are not counted. A shadow that
    // stays switched off would give 0, and a second effect left enabled inside the bar would give
    // 2.
    for (QWidget* inside : bar->findChildren<QWidget*>())
        if (inside->graphicsEffect() && inside->graphicsEffect()->isEnabled()) effects.push_back(inside->graphicsEffect());
    EXPECT_EQ(effects.size(), 1u) << "the bar's shadow, drawn at rest";
}

TEST_F(BrowserColumnTest, DoneWaitsForTheTransferThenTheDropCapsuleShows) {
    load(m_folder);
    const auto source = m_temporary.folder.path() / "incoming.txt";
    std::ofstream(source) << std::string(4096, 'x');
    bool answered = false;
    state().fileActions().transferDroppedItems({source}, m_folder, LibraryDropOperation::copy,
                                               [&](bool) { answered = true; });
    ASSERT_TRUE(state().fileActions().fileTransferPresentation().has_value());
    column();
    // Done while it runs changes nothing.
    const auto running = state().fileActions().fileTransferPresentation();
    // A copy this small may already be over, so the check that Done has no effect is made only
    // while the transfer runs. The rest of the test holds either way.
    if (running->isInProgress()) {
        performBrowserColumnAction(browserColumnModels(state()), BrowserColumnAction::dismissTransfer);
        EXPECT_EQ(state().fileActions().fileTransferPresentation(), running);
    }
    // Waits for the callback and for the progress state, so that the checks below do not depend on
    // which of the two comes first.
    ASSERT_TRUE(waitFor([&] { return answered && !state().fileActions().isFileTransferInProgress(); }));
    // Set by hand while the finished transfer is still presented, so that strip and capsule both
    // have something to show.
    state().fileActions().setBrowserDropFeedback(std::string("Copied 1 item to Clips"));
    column().flush();
    QWidget* strip = test::find(&column(), InteractionID::Browser::fileTransfer);
    QWidget* capsule = test::find(&column(), InteractionID::Browser::dropFeedback);
    ASSERT_TRUE(strip && capsule);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(capsule->isVisible()) << "the strip wins over the capsule";

    // Clears the presentation but not the feedback text, which is why the capsule can appear after
    // the next flush.
    test::click(&column(), InteractionID::Browser::fileTransferDismiss);
    EXPECT_FALSE(state().fileActions().fileTransferPresentation().has_value());
    column().flush();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(capsule->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(capsule)->text(), "Copied 1 item to Clips");
}

TEST_F(BrowserColumnTest, EditSelectAllSelectsEveryListedItemOnlyWhileClaimed) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write(name);
    load(m_folder);
    QMainWindow window;
    FocusedValues focused;
    // The window owns the column once it is the central widget, so it must not be deleted here.
    // The fixture's own column() is not used in this test.
    auto* owned = new BrowserContentWidget(state());
    window.setCentralWidget(owned);
    // The menu bar and the column share this one FocusedValues object; through it the menu's
    // Select All reaches the column that publishes it.
    LibraryMenuBar menus(state(), *window.menuBar(), focused, {});
    owned->publishSelectAll(focused);
    window.resize(900, 600);
    window.show();
    // The order matters: focus first, then events and the flush, and the menu refresh last, so
    // that the menu reads what the column has published by then.
    owned->tableHost()->setFocus();
    QCoreApplication::processEvents();
    owned->flush();
    menus.refresh();
    QAction* selectAll = menus.action("edit.selectAll");
    ASSERT_NE(selectAll, nullptr);
    EXPECT_TRUE(selectAll->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(state().browserSelection().selectedItemIDs().size(), 3u);
    ASSERT_TRUE(state().browserSelection().selectedItemID().has_value());
    // The first item is taken from the filtered listing, so the expected item follows the order of
    // the rows and not that of the selected set.
    EXPECT_EQ(state().browserSelection().selectedItemID(), state().browserListing().filteredItems().front().id);
    EXPECT_EQ(state().browserSelection().browserSelectionAnchorID(),
              state().browserListing().filteredItems().front().id);

    // With nothing listed the column no longer claims it.
    state().browserSelection().selectSingleItem(std::nullopt);
    state().search().setSearchText("no such name");
    // The filter may take effect after the text is set. Refreshing the menus earlier could still
    // find the three rows listed.
    ASSERT_TRUE(waitFor([&] { return state().browserListing().filteredItems().empty(); }));
    owned->flush();
    menus.refresh();
    // The selection was emptied before the search, so an empty set afterwards shows that this
    // trigger selected nothing.
    selectAll->trigger();
    EXPECT_TRUE(state().browserSelection().selectedItemIDs().empty());
}

TEST_F(BrowserColumnTest, DropOnEmptyFolderReachesTheStateForTheCurrentFolder) {
    load(m_folder);
    EXPECT_EQ(probe(), "emptyFolder");
    auto* target = test::find<LibraryDirectoryDropView>(&column(), InteractionID::Browser::currentFolderDropTarget);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->destination(), m_folder);
    EXPECT_NE(test::find(target, InteractionID::Browser::emptyState), nullptr);

    const auto source = m_temporary.folder.path() / "dropped.txt";
    std::ofstream(source) << "dropped";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(source.string()))});
    // Copy and move are both offered, so the copy expected below has to come from the Ctrl
    // modifier. The event keeps only a pointer to the mime data, which must therefore outlive the
    // delivery.
    QDropEvent drop(QPointF(target->rect().center()), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::ControlModifier);
    // The application delivers a drop only to the widget the drag entered.
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // An accepted drop does not mean that the transfer is already presented, so its appearance is
    // awaited before its fields are read.
    ASSERT_TRUE(waitFor([&] { return state().fileActions().fileTransferPresentation().has_value(); }));
    EXPECT_EQ(std::filesystem::path(state().fileActions().fileTransferPresentation()->destinationDirectory), m_folder);
    EXPECT_EQ(state().fileActions().fileTransferPresentation()->operation, FileTransferOperation::copy)
        << "Ctrl asks for a copy";
    // The temporary services keep no recovery folder, so the copy itself ends failed; it is not what is tested.
    waitFor([&] { return !state().fileActions().isFileTransferInProgress(); });
}

}  // namespace
}  // namespace tovrin
