// The Manage Tags sheet as real widgets on the offscreen platform over a
// seeded tag database: controls found by their identifiers, real clicks and
// typing, pictures kept under the build folder's test-artefacts.
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/tags_ui/manage_tags_view.h"

#include "tests/Tovrin/tags/tags_ui/manage_tags_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_harness.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <condition_variable>
#include <mutex>

namespace tovrin {
namespace {

namespace TagManager = InteractionID::TagManager;

// Each test shows the sheet over an application state, drives it through its widgets or menu
// actions, and reads the outcome from the table, the labels, the alerts and that state. show()
// must come first: it builds the view and waits for the opening availability check and for the
// model and controller to fall idle. From then on selectRow() and changeAndReload() pair an action
// with the signal that ends its background work, so expectations run on settled widgets. The view
// depends on objects owned by the state, so it has to be destroyed before them.
QString q(const char* identifier) { return QString::fromUtf8(identifier); }

// Button texts may hold "&" shortcut markers, which are dropped before comparing, so "&Delete"
// matches "Delete". With no match a failure is recorded and null comes back.
QPushButton* buttonTitled(QWidget* root, const QString& title) {
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->text().remove('&') == title) return button;
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
}

QStringList actionTitles(const QMenu* menu) {
    QStringList titles;
    // Separators become "-", so a single list comparison checks wording, order and grouping.
    for (const QAction* action : menu->actions()) titles << (action->isSeparator() ? "-" : action->text());
    return titles;
}

// Compares the whole text as it stands, ellipsis included; unlike buttonTitled() it strips
// nothing.
QAction* actionTitled(const QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return nullptr;
}

class ManageTagsViewTest : public test::ManageTagsFixture {
protected:
    // Empty until show(), which lets a test remove files or prepare another store before the sheet
    // does its opening work.
    std::unique_ptr<ManageTagsView> m_sheet;

    void SetUp() override {
        ManageTagsFixture::SetUp();
        test::useFixedFontAndLocale();
        // The tests build the sheet themselves, so this flag does not open it. It starts as true
        // so that the later checks for false prove that Done or a navigation cleared it.
        m_state->tags().setManageTagsPresented(true);
    }
    void TearDown() override {
        // The view was built from the tags and services of the fixture's state, so it goes while
        // they still exist.
        m_sheet.reset();
        ManageTagsFixture::TearDown();
    }

    // Shows the sheet and waits until its opening work is done.
    bool show(AppState& state) {
        m_sheet = std::make_unique<ManageTagsView>(state.tags(), state.services().userTags());
        // The spy is attached before the sheet is shown because the check may end while
        // showActive() is still running.
        QSignalSpy ended(&state.userTags(), &UserTagController::availabilityCheckEnded);
        if (!test::showActive(m_sheet.get())) return false;
        // wait() reacts only to a new signal, so one already counted must be accepted first or the
        // wait would run to its timeout.
        return (ended.count() > 0 || ended.wait(test::eventWaitMs())) && settle();
    }
    bool show() { return show(*m_state); }
    bool settle() {
        // qWaitFor() processes events between polls, so results queued for this thread can arrive.
        // It gives false on timeout.
        return QTest::qWaitFor([&] { return !m_sheet->model().isLoading() && !tags().isBusy(); }, test::eventWaitMs());
    }

    QTableView* table() { return test::find<QTableView>(m_sheet.get(), q(TagManager::list)); }
    QWidget* control(const char* identifier) { return test::find(m_sheet.get(), q(identifier)); }
    QLabel* message() { return m_sheet->findChild<QLabel*>("tags.manage.message"); }
    int rowCount() { return table()->model()->rowCount(); }
    // The row whose name cell carries the identifier, or an invalid index.
    QModelIndex row(const std::string& tagName) {
        // Tag names are matched through their identifiers: "Sunny beach" is sought as
        // "tags.manage.tag.sunny beach". Only rows now in the table's model are seen, so a tag
        // hidden by the filter gives an invalid index.
        const QString wanted = QString::fromStdString(TagManager::tag(tagName));
        auto* model = table()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString() == wanted)
                return model->index(r, 0);
        return {};
    }
    void clickRow(const QModelIndex& index) {
        // A fatal assertion leaves only this helper: the click is skipped, but the calling test
        // carries on.
        ASSERT_TRUE(index.isValid());
        // visualRect() is in viewport coordinates, so the click must go to the viewport and not to
        // the table itself.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, table()->visualRect(index).center());
    }
    // Selects the row and waits for its folder lookup.
    void selectRow(const std::string& tagName) {
        ASSERT_TRUE(after(&m_sheet->model(), &ManageTagsViewModel::foldersLoaded, [&] { clickRow(row(tagName)); }));
        // Delivers what is still queued behind the lookup's signal before the test reads the
        // footer.
        QCoreApplication::processEvents();
    }
    void typeFilter(const QString& text) {
        auto* field = test::find<QLineEdit>(m_sheet.get(), q(TagManager::filter));
        field->setFocus();
        // Select all and Backspace empty the field first, so the text replaces the old filter, and
        // an empty text simply clears it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        test::type(field, text);
    }
    // Runs a change from the sheet and waits until the load it sets off is done.
    bool changeAndReload(const std::function<void()>& start) {
        // Attached before the change starts, since the load may already be over when change()
        // returns.
        QSignalSpy loaded(&m_sheet->model(), &ManageTagsViewModel::loadFinished);
        if (!change(start)) return false;
        // After a refused change no load is awaited; waiting for loadFinished here could use up
        // the whole timeout.
        if (tags().errorMessage()) return settle();
        return (loaded.count() > 0 || loaded.wait(test::eventWaitMs())) && settle();
    }
    void keep(const std::string& name) {
        const fs::path folder = fs::path(TOVRIN_BINARY_DIR) / "test-artefacts" / "manage-tags";
        // An existing folder is accepted, so every picture can go through here without any setup.
        fs::create_directories(folder);
        EXPECT_TRUE(test::grabPng(m_sheet.get(), (folder / (name + ".png")).string())) << name;
    }
};

// The row count tells the story: 3 tags, 2 under the filter "beach", 1 once "Beach" is renamed to
// "Shore", 3 with the filter cleared, 2 after the delete and 3 again after the undo.
TEST_F(ManageTagsViewTest, FiltersRenamesDeletesAndShowsTheTagAgainAfterUndo) {
    ASSERT_TRUE(show());
    EXPECT_EQ(m_sheet->size(), QSize(ManageTagsView::kWidth, ManageTagsView::kHeight));
    EXPECT_EQ(rowCount(), 3);
    // The first three act on a selected tag and nothing is selected yet; the last appears only
    // when a file cannot be found.
    for (const char* hidden : {TagManager::rename, TagManager::delete_, TagManager::showFiles, TagManager::unavailable})
        EXPECT_FALSE(control(hidden)->isVisible()) << hidden;
    EXPECT_TRUE(control(TagManager::done)->isVisible());
    EXPECT_FALSE(message()->isVisible());

    // The name cell's identifier is what the table's accessible cell reports.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table());
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->tableInterface(), nullptr);
    // The row number is looked up by identifier, so the check does not depend on the sort order.
    QAccessibleInterface* cell = accessible->tableInterface()->cellAt(row("Sunny beach").row(), 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "Sunny beach");
    EXPECT_EQ(cell->text(QAccessible::Description), "tags.manage.tag.sunny beach");

    typeFilter("beach");
    // The filter ignores case and matches inside a name: "beach" keeps both "Beach" and "Sunny
    // beach".
    EXPECT_EQ(rowCount(), 2);
    EXPECT_FALSE(row("Old").isValid());
    selectRow("Beach");
    EXPECT_TRUE(control(TagManager::rename)->isVisible());
    EXPECT_TRUE(control(TagManager::delete_)->isVisible());
    auto* showFiles = test::find<QPushButton>(m_sheet.get(), q(TagManager::showFiles));
    EXPECT_EQ(showFiles->text(), "Show Files In");  // two folders
    ASSERT_NE(showFiles->menu(), nullptr);
    // Folders are listed by their last path part; "B" stands for the folder "/B" under m_root.
    EXPECT_EQ(actionTitles(showFiles->menu()), (QStringList{"A", "B"}));
    keep("filtered");

    // A refused name: the alert closes at once, the message appears under the table.
    test::click(m_sheet.get(), q(TagManager::rename));
    // The click has returned with the alert still open, so the sheet must not run it in a blocking
    // loop.
    QInputDialog* alert = m_sheet->renameAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Rename Tag");
    EXPECT_EQ(alert->labelText(), "Renames the tag on every file and Moment.");
    auto* field = alert->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Beach");
    EXPECT_EQ(field->placeholderText(), "Tag name");
    // The field opens holding the current name, so it is selected for the typing to replace it.
    field->selectAll();
    // Differs from the existing "Sunny beach" only in case, which is enough to count as taken.
    test::type(field, "SUNNY BEACH");
    ASSERT_TRUE(changeAndReload([&] {
        test::click(buttonTitled(alert, "Rename"));
        EXPECT_EQ(m_sheet->renameAlert(), nullptr);
    }));
    EXPECT_TRUE(message()->isVisible());
    EXPECT_EQ(message()->text(), "A tag already uses that name. Choose another name.");
    EXPECT_EQ(rowCount(), 2);
    keep("refused-name");

    // An accepted name; the filter now hides the selected tag, whose actions stay.
    test::click(m_sheet.get(), q(TagManager::rename));
    // The first alert is closed by now, so its pointer must not be used again; each rename opens
    // its own.
    alert = m_sheet->renameAlert();
    ASSERT_NE(alert, nullptr);
    alert->findChild<QLineEdit*>()->selectAll();
    // The surrounding spaces are trimmed, as the row is found below as "Shore".
    test::type(alert->findChild<QLineEdit*>(), "  Shore ");
    ASSERT_TRUE(changeAndReload([&] { test::click(buttonTitled(alert, "Rename")); }));
    EXPECT_FALSE(message()->isVisible());
    // The filter still reads "beach", which leaves "Sunny beach" alone.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_TRUE(control(TagManager::rename)->isVisible());
    typeFilter("");
    EXPECT_EQ(rowCount(), 3);
    ASSERT_TRUE(row("Shore").isValid());
    // The selection belongs to the tag and not to a row: it survived the rename and the time its
    // row was filtered out.
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(row("Shore").row()));

    // Delete, then the controller's undo brings the row back.
    test::click(m_sheet.get(), q(TagManager::delete_));
    QMessageBox* confirm = m_sheet->deleteAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QString::fromUtf8("Delete \u201CShore\u201D?"));
    EXPECT_EQ(confirm->informativeText(), "Removes this tag from every file and Moment.");
    ASSERT_TRUE(changeAndReload([&] { test::click(buttonTitled(confirm, "Delete")); }));
    EXPECT_EQ(m_sheet->deleteAlert(), nullptr);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_FALSE(row("Shore").isValid());
    EXPECT_FALSE(control(TagManager::rename)->isVisible());

    // The undo goes straight to the controller, so this also shows the sheet reloading for a
    // change it did not start.
    ASSERT_TRUE(changeAndReload([&] { tags().undo(); }));
    EXPECT_EQ(rowCount(), 3);
    ASSERT_TRUE(row("Shore").isValid());
    // The tag comes back with its files, not just its name.
    EXPECT_EQ(row("Shore").siblingAtColumn(ManageTagsViewModel::filesColumn).data().toString(), "2");
    keep("after-undo");

    test::click(m_sheet.get(), q(TagManager::done));
    EXPECT_FALSE(m_state->tags().isManageTagsPresented());
}

// A change is held open on purpose so that the busy state lasts long enough to be looked at.
TEST_F(ManageTagsViewTest, EveryControlIsDisabledWhileTheControllerIsBusy) {
    ASSERT_TRUE(show());
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    QSignalSpy finished(&tags(), &UserTagController::changeFinished);
    // The work must run on another thread: it blocks until release is set further down on this
    // one, so running it here would never return.
    tags().performChange([&](UserTagStore& store) {
        std::unique_lock lock(mutex);
        // The predicate covers a release that comes before the wait as well as a spurious wake-up.
        changed.wait(lock, [&] { return release; });
        return store.deleteTag(m_old.id);
    });
    QCoreApplication::processEvents();
    for (const char* identifier : {TagManager::filter, TagManager::list, TagManager::done})
        EXPECT_FALSE(control(identifier)->isEnabled()) << identifier;
    {
        // Setting the flag under the mutex means the worker either sees it before it waits or is
        // already waiting when notified.
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    for (const char* identifier : {TagManager::filter, TagManager::list, TagManager::done})
        EXPECT_TRUE(control(identifier)->isEnabled()) << identifier;
}

TEST_F(ManageTagsViewTest, AnEmptyLibraryShowsItsTextAndOnlyBackupAndDone) {
    const auto empty = UserTagStore::open(m_dir / "empty.sqlite", m_volumes);
    const auto state = makeState();
    // A state of its own is pointed at a fresh database, so the seeded one in m_state is left
    // alone.
    state->userTags().setStore(empty);
    ASSERT_TRUE(show(*state));
    EXPECT_EQ(rowCount(), 0);
    bool shown = false;
    for (auto* label : m_sheet->findChildren<QLabel*>())
        shown |= label->isVisible() && label->text() == QString::fromUtf8("Select files and choose Tags\u2026 to add tags.");
    EXPECT_TRUE(shown);
    for (const char* hidden : {TagManager::rename, TagManager::delete_, TagManager::showFiles, TagManager::unavailable})
        EXPECT_FALSE(control(hidden)->isVisible()) << hidden;
    EXPECT_TRUE(buttonTitled(m_sheet.get(), "Backup")->isVisible());
    EXPECT_TRUE(control(TagManager::done)->isVisible());
    keep("empty");
    // The state is local to this test and would be gone before TearDown() resets the sheet, so the
    // sheet is destroyed here first.
    m_sheet.reset();
}

TEST_F(ManageTagsViewTest, UnavailableFilesOfferToLocateEachOne) {
    // Removed before the sheet is shown, so the opening availability check is what finds it gone.
    fs::remove(m_first.path);
    ASSERT_TRUE(show());
    auto* menuButton = test::find<QPushButton>(m_sheet.get(), q(TagManager::unavailable));
    EXPECT_TRUE(menuButton->isVisible());
    EXPECT_EQ(menuButton->text(), "1 unavailable file");
    ASSERT_NE(menuButton->menu(), nullptr);
    EXPECT_EQ(actionTitles(menuButton->menu()),
              (QStringList{QString::fromUtf8("Original file not found: Locate \u201Cfirst.mov\u201D\u2026")}));
    keep("unavailable");

    actionTitled(menuButton->menu(), menuButton->menu()->actions().front()->text())->trigger();  // cancelled
    // m_choices records each question put to the user; the last one must name the file whose item
    // was triggered.
    EXPECT_EQ(m_choices->asked.back(), "original " + UserTagController::locateMessage(m_first));

    fs::remove(m_second.path);
    // Deleting a file is followed by an explicit check, and its end is awaited before the button
    // is read.
    ASSERT_TRUE(after(&tags(), &UserTagController::availabilityCheckEnded, [&] { tags().refreshAvailability(); }));
    ASSERT_TRUE(settle());
    // The same button is updated in place, so the pointer stays good, while its menu is fetched
    // afresh.
    EXPECT_EQ(menuButton->text(), "2 unavailable files");
    EXPECT_EQ(menuButton->menu()->actions().size(), 2);
}

TEST_F(ManageTagsViewTest, TheContextMenuDoubleClickAndShowFilesMenuNavigate) {
    ASSERT_TRUE(show());
    // An unused tag: "Show Files" disabled in the menu and the footer; a double-click still navigates.
    QMenu* menu = m_sheet->makeContextMenu(row("Old"), m_sheet.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTitles(menu), (QStringList{"Show Files", QString::fromUtf8("Rename\u2026"), "-",
                                               QString::fromUtf8("Delete\u2026")}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    // No row under the pointer means no menu.
    EXPECT_EQ(m_sheet->makeContextMenu(QModelIndex()), nullptr);
    actionTitled(menu, QString::fromUtf8("Rename\u2026"))->trigger();
    ASSERT_NE(m_sheet->renameAlert(), nullptr);
    m_sheet->renameAlert()->reject();
    EXPECT_EQ(m_sheet->renameAlert(), nullptr);
    // Dismissing the alert must also end the rename held in the model, not just close the window.
    EXPECT_FALSE(m_sheet->model().renaming());

    selectRow("Old");
    auto* showFiles = test::find<QPushButton>(m_sheet.get(), q(TagManager::showFiles));
    EXPECT_EQ(showFiles->text(), "Show Files");
    EXPECT_FALSE(showFiles->isEnabled());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, table()->visualRect(row("Old")).center());
    EXPECT_FALSE(m_state->tags().isManageTagsPresented());
    // The sheet is dismissed at once, but the navigation may follow later, so it is waited for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_state->tags().browserTagNavigation().has_value(); }, test::eventWaitMs()));
    // The empty second value is the folder: a double-click navigates to the tag as a whole.
    EXPECT_EQ(*m_state->tags().browserTagNavigation(), (BrowserTagNavigation{m_old.id, std::nullopt}));

    // A tag in two folders: one item per folder, each navigating there.
    m_state->tags().setManageTagsPresented(true);
    selectRow("Beach");
    // This is the button looked up while "Old" was selected; the new selection gives it a menu.
    ASSERT_NE(showFiles->menu(), nullptr);
    actionTitled(showFiles->menu(), "B")->trigger();
    EXPECT_FALSE(m_state->tags().isManageTagsPresented());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Compares the full value because the earlier navigation to "Old" may still be stored,
            // and has_value() would then be true at once.
            return m_state->tags().browserTagNavigation() == BrowserTagNavigation{m_beach.id, m_root + "/B"};
        },
        test::eventWaitMs()));
}

TEST_F(ManageTagsViewTest, BackingUpFirstAndCancellingTheSaveRestoresNothing) {
    ASSERT_TRUE(show());
    // Taken before anything is clicked, to compare with the store at the end.
    const UserTagArchive saved = m_store->archive();
    auto* backup = buttonTitled(m_sheet.get(), "Backup");
    ASSERT_NE(backup->menu(), nullptr);
    EXPECT_EQ(actionTitles(backup->menu()), (QStringList{QString::fromUtf8("Export Tags Backup\u2026"),
                                                         QString::fromUtf8("Restore Tags Backup\u2026")}));
    actionTitled(backup->menu(), QString::fromUtf8("Restore Tags Backup\u2026"))->trigger();
    QMessageBox* confirm = m_sheet->restoreAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Restore Tags Backup?");
    EXPECT_EQ(confirm->informativeText(),
              QString::fromUtf8("Restoring replaces this computer\u2019s tags with the backup. Back up first to keep "
                                "a copy of your current tags."));
    keep("restore-confirmation");
    test::click(buttonTitled(confirm, QString::fromUtf8("Back Up First\u2026")));
    // Gives any queued follow-up its chance to run, so a restore started by mistake would show
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_sheet->restoreAlert(), nullptr);
    // A single question was asked: once the save was cancelled, no prompt for a backup to restore
    // came after it.
    EXPECT_EQ(m_choices->asked, (std::vector<std::string>{"save Tovrin Tags.json"}));
    EXPECT_EQ(m_store->archive(), saved);
}

}  // namespace
}  // namespace tovrin
