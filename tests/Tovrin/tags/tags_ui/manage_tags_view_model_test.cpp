// The Manage Tags view model: its derived values as tables, then its reads,
// triggers, edits and backups over a real tag database.
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/tags_ui/manage_tags_view_model.h"

#include "tests/Tovrin/tags/tags_ui/manage_tags_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_gate.h"

#include "tests/support/event_wait.h"

#include <QCoreApplication>

namespace tovrin {
namespace {

using test::namesOf;

// Each call gives the row a fresh random id, so rows of one name still differ. Most cases vary
// only the name and the file count and leave the rest at one file, no ranges and one folder.
UserTagSummary row(const std::string& name, std::int64_t files = 1, std::int64_t ranges = 0, std::int64_t folders = 1) {
    return {Uuid::random(), name, files, ranges, folders, 0, std::nullopt};
}

TEST(ManageTagsDerivedTest, TheFilterKeepsNamesContainingItIgnoringCaseOnly) {
    // The rows are picked to tell near misses apart: " beach" finds "Sunny beach", where a space
    // comes before the word, but not "Beach". The filter text is therefore matched as typed, with
    // no trimming.
    const std::vector<UserTagSummary> all = {row("Beach"), row("Sunny beach"), row("Caf\u00E9"), row("Two  spaces")};
    const struct {
        const char* filter;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"Beach", "Sunny beach", "Caf\u00E9", "Two  spaces"}},
        {"beach", {"Beach", "Sunny beach"}},
        {"BEACH", {"Beach", "Sunny beach"}},
        {" beach", {"Sunny beach"}},  // typed after a space
        {" ", {"Sunny beach", "Two  spaces"}},
        {"  ", {"Two  spaces"}},  // spaces only is a filter too
        {"cafe", {}},             // diacritics count
        {"CAF\u00C9", {"Caf\u00E9"}},
        {"beaches", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(ManageTagsViewModel::filtered(all, QString::fromUtf8(c.filter))), c.names)
            << "filter \"" << c.filter << "\"";
}

// The kind of control comes from the folder list and its enabled state from the tag's file count.
// Two files with an empty folder list still give an enabled button, and only no files at all
// disables it. From two folders on it is a menu, with one item per folder, titled by the last path
// component. Folders of the same name keep separate items, told apart by their full paths.
TEST(ManageTagsDerivedTest, TheShowFilesControlFollowsTheFolderCount) {
    using Kind = ShowFilesControl::Kind;
    using Item = ShowFilesControl::Item;
    const struct {
        const char* what;
        std::int64_t files;
        std::vector<std::string> folders;
        Kind kind;
        bool enabled;
        std::vector<Item> items;
    } cases[] = {
        {"unused, no folders", 0, {}, Kind::button, false, {}},
        {"files whose folders were not found", 2, {}, Kind::button, true, {}},
        {"one folder", 3, {"/m/Clips"}, Kind::button, true, {}},
        {"two folders", 3, {"/m/A", "/m/B/C"}, Kind::menu, true, {{"A", "/m/A"}, {"C", "/m/B/C"}}},
        {"two folders of one name", 2, {"/m/x/Clips", "/m/y/Clips"}, Kind::menu, true,
         {{"Clips", "/m/x/Clips"}, {"Clips", "/m/y/Clips"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The summary made here says one folder in all five cases, while the lists hold zero to
        // two. The menu cases pass only if the control goes by the list it is given and not by the
        // summary's own folder count.
        const auto control = ManageTagsViewModel::showFilesControl(row("Beach", c.files), c.folders);
        EXPECT_EQ(control.kind, c.kind);
        EXPECT_EQ(control.enabled, c.enabled);
        EXPECT_EQ(control.items, c.items);
        EXPECT_EQ(control.title(), c.kind == Kind::menu ? "Show Files In" : "Show Files");
    }
}

// The menu has the same four entries for used and unused tags, and the third is a separator
// without action or text. Only Show Files depends on the file count, so a tag on no file can still
// be renamed.
TEST(ManageTagsDerivedTest, TheContextMenuAndTitles) {
    using Action = ManageTagsMenuItem::Action;
    const auto used = ManageTagsViewModel::contextMenu(row("Beach", 2));
    EXPECT_EQ(used, (std::vector<ManageTagsMenuItem>{{Action::showFiles, "Show Files", true, false},
                                                     {Action::rename, "Rename\u2026", true, false},
                                                     {Action::none, QString(), true, false},
                                                     {Action::delete_, "Delete\u2026", true, true}}));
    const auto unused = ManageTagsViewModel::contextMenu(row("Old", 0));
    // The size is asserted before the entries are indexed, since reading past the end of the
    // vector would be undefined.
    ASSERT_EQ(unused.size(), 4u);
    EXPECT_FALSE(unused[0].enabled);
    EXPECT_TRUE(unused[1].enabled);

    // Counts are written without digit grouping, so 1000 stays "1000". The locate title takes the
    // reason first and then only the file name from the path. Without a tag the delete title keeps
    // its quotes around nothing instead of failing.
    const struct {
        QString got;
        const char* expected;
    } titles[] = {
        {ManageTagsViewModel::unavailableTitle(1), "1 unavailable file"},
        {ManageTagsViewModel::unavailableTitle(2), "2 unavailable files"},
        {ManageTagsViewModel::unavailableTitle(1000), "1000 unavailable files"},
        {ManageTagsViewModel::locateTitle({UserTagSource{.path = "/Volumes/Card/clip.mov"}, "Drive disconnected"}),
         "Drive disconnected: Locate \u201Cclip.mov\u201D\u2026"},
        {ManageTagsViewModel::locateTitle({UserTagSource{.path = "/m/a b.mp3"}, "Original file not found"}),
         "Original file not found: Locate \u201Ca b.mp3\u201D\u2026"},
        {ManageTagsViewModel::deleteTitle(row("Beach")), "Delete \u201CBeach\u201D?"},
        {ManageTagsViewModel::deleteTitle(std::nullopt), "Delete \u201C\u201D?"},
    };
    for (const auto& t : titles) EXPECT_EQ(t.got, QString::fromUtf8(t.expected));
}

// Runs a real view model over the seeded state. The model is built on objects that belong to
// m_state, which sets the order in SetUp and TearDown: state first and model second, then the
// reverse.
class ManageTagsViewModelTest : public test::ManageTagsFixture {
protected:
    std::unique_ptr<ManageTagsViewModel> m_model;
    void SetUp() override {
        ManageTagsFixture::SetUp();
        m_model = std::make_unique<ManageTagsViewModel>(m_state->tags(), m_state->services().userTags());
    }
    // The model goes first because the base class destroys the state whose tag objects it was
    // built on.
    void TearDown() override {
        m_model.reset();
        ManageTagsFixture::TearDown();
    }
    // True once the folder lookup set off by the selection has ended. Use it only with an id that
    // is not selected yet: choosing the same tag again starts no lookup, so this would wait out
    // its time and return false.
    bool select(const Uuid& id) {
        return after(m_model.get(), &ManageTagsViewModel::foldersLoaded, [&] { m_model->setSelection(id); });
    }
    // The signal also comes after a load that failed, so true means that the load ended and not
    // that the rows were read.
    bool load() {
        return after(m_model.get(), &ManageTagsViewModel::loadFinished, [&] { m_model->load(); });
    }
};

TEST_F(ManageTagsViewModelTest, OpeningTakesTheInitialFilterLoadsAndChecksTheTaggedFiles) {
    // Set before opening, because open() takes this text over as the model's filter and clears it
    // in the state.
    m_state->tags().setManageTagsInitialFilter("beach");
    ASSERT_TRUE(openAndSettle(*m_model));
    EXPECT_EQ(m_model->filter(), "beach");
    EXPECT_EQ(m_state->tags().manageTagsInitialFilter(), "");
    // The store's order differs from the seeding order, which was Beach, Sunny beach, Old. The
    // filtered list below keeps this order.
    EXPECT_EQ(namesOf(m_model->summaries()), (std::vector<std::string>{"Beach", "Old", "Sunny beach"}));
    EXPECT_EQ(namesOf(m_model->filteredSummaries()), (std::vector<std::string>{"Beach", "Sunny beach"}));
    EXPECT_EQ(tags().state().tags.size(), 3u);  // the empty controller state was filled
    EXPECT_FALSE(m_model->showsEmptyText());
    EXPECT_FALSE(tags().verificationProgress());

    // The table: the filtered rows, the name cell's identifier and look, plain counts.
    auto& rows = m_model->rows();
    ASSERT_EQ(rows.rowCount(), 2);
    // Columns 1 to 3 are files, Moments and folders. Beach is on A/first.mov and on seconds 1 to 2
    // of B/second.mov, which gives 2, 1 and 2. The identifier uses the lowercased name and keeps
    // its space, and the description role carries the same kind of text.
    const struct {
        int row, column, role;
        QVariant expected;
    } cells[] = {
        {0, 0, Qt::DisplayRole, "Beach"},
        {0, 0, KeyedItemModel::AccessibilityIdentifierRole, "tags.manage.tag.beach"},
        {1, 0, Qt::AccessibleDescriptionRole, "tags.manage.tag.sunny beach"},
        {0, 0, ManageTagsViewModel::UnusedRole, false},
        {0, 0, ManageTagsViewModel::NameColorRole, static_cast<int>(TovrinColorRole::primaryText)},
        {0, 1, Qt::DisplayRole, "2"},
        {0, 2, Qt::DisplayRole, "1"},
        {0, 3, Qt::DisplayRole, "2"},
        {1, 3, Qt::DisplayRole, "1"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(rows.index(c.row, c.column).data(c.role), c.expected) << c.row << "," << c.column << " role " << c.role;
    EXPECT_EQ(rows.headerData(2, Qt::Horizontal).toString(), "Moments");

    // The table is updated in place and at once: the reference taken above stays valid and no wait
    // is needed. Old has no files, so its row is marked unused, takes the secondary colour and
    // shows "0" instead of a blank.
    m_model->setFilter("old");
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_TRUE(rows.index(0, 0).data(ManageTagsViewModel::UnusedRole).toBool());
    EXPECT_EQ(rows.index(0, 0).data(ManageTagsViewModel::NameColorRole).toInt(),
              static_cast<int>(TovrinColorRole::secondaryText));
    EXPECT_EQ(rows.index(0, 1).data().toString(), "0");

    // A sheet made again starts with an empty filter.
    ManageTagsViewModel again(m_state->tags(), m_state->services().userTags());
    // Opens over the same state as the first model, which has already used up the initial filter.
    // That model's own "old" filter is not shared either.
    ASSERT_TRUE(openAndSettle(again));
    EXPECT_EQ(again.filter(), "");
}

TEST_F(ManageTagsViewModelTest, AFailedLoadShowsItsMessageAndKeepsTheRows) {
    ASSERT_TRUE(openAndSettle(*m_model));
    const auto shown = m_model->summaries();
    // Takes away a table that the summaries need while the store stays attached, so the next load
    // fails in the database itself. The rows read before must survive it.
    sql("DROP TABLE user_tag_assignments");
    ASSERT_TRUE(load());
    EXPECT_EQ(tags().errorMessage(), std::string("Tags could not be read."));
    EXPECT_EQ(m_model->summaries(), shown);
    EXPECT_EQ(m_model->errorText(), QString("Tags could not be read."));

    // Without a store at all.
    const auto bare = makeState();
    // Declared after the state it works on, so it is destroyed before it. With no earlier rows to
    // keep, the empty text shows and the controller still reports the error.
    ManageTagsViewModel empty(bare->tags(), bare->services().userTags());
    ASSERT_TRUE(after(&empty, &ManageTagsViewModel::loadFinished, [&] { empty.load(); }));
    EXPECT_EQ(bare->userTags().errorMessage(), std::string("Tags could not be read."));
    EXPECT_TRUE(empty.showsEmptyText());
}

TEST_F(ManageTagsViewModelTest, EachTriggerRunsOnce) {
    ASSERT_TRUE(openAndSettle(*m_model));
    // The spies are made after the sheet has settled, so the loads and lookups of opening it are
    // not counted.
    QSignalSpy loads(m_model.get(), &ManageTagsViewModel::loadFinished);
    QSignalSpy lookups(m_model.get(), &ManageTagsViewModel::foldersLoaded);

    // A change of the controller's state: one load.
    UserTagArchive changed = tags().state();
    // Only the controller's copy loses a tag and the database keeps all three. The load is set off
    // by the state having changed, which is why setting an equal state again stays quiet. With
    // nothing selected, no folder lookup follows.
    changed.tags.pop_back();
    tags().setState(changed);
    ASSERT_TRUE(loads.wait(test::eventWaitMs()));
    tags().setState(changed);  // equal: quiet
    QCoreApplication::processEvents();
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(lookups.count(), 0);

    // A selection: one lookup; the same selection again: none.
    ASSERT_TRUE(select(m_beach.id));
    m_model->setSelection(m_beach.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(lookups.count(), 1);

    // The end of an availability check with several progress steps: one load, then one lookup.
    for (int i = 0; i < 120; ++i) tagged(observe(file("C/f" + std::to_string(i) + ".mov")), {m_sunny});
    loads.clear();
    lookups.clear();
    std::vector<bool> progress;
    // Records whether a progress value is present at each change, so the final clearing counts as
    // false and is left out of the count of steps below.
    QObject::connect(&tags(), &ObservableObject::changed, m_model.get(), [&](PropertyId id) {
        if (id == UserTagController::verificationProgressKey) progress.push_back(tags().verificationProgress().has_value());
    });
    ASSERT_TRUE(after(&tags(), &UserTagController::availabilityCheckEnded, [&] { tags().refreshAvailability(); }));
    // The lookup comes after the load, so once it has arrived the load count can be checked
    // without a wait of its own.
    ASSERT_TRUE(lookups.count() > 0 || lookups.wait(test::eventWaitMs()));
    QCoreApplication::processEvents();
    EXPECT_GE(std::count(progress.begin(), progress.end(), true), 3);  // 0, 100, 123
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(lookups.count(), 1);
    // One seeded file and the 120 added here: the load after the check read the database again.
    EXPECT_EQ(m_model->summary(m_sunny.id)->files, 121);
}

TEST_F(ManageTagsViewModelTest, TheFooterFollowsTheSelectionEvenWhenTheFilterHidesIt) {
    ASSERT_TRUE(openAndSettle(*m_model));
    EXPECT_FALSE(m_model->footerShowFiles());  // nothing selected: only Backup and Done

    ASSERT_TRUE(select(m_beach.id));
    EXPECT_EQ(m_model->folders(), (std::vector<std::string>{m_root + "/A", m_root + "/B"}));
    auto control = m_model->footerShowFiles();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->kind, ShowFilesControl::Kind::menu);

    // Hides the selected Beach row. The selection is looked up among all summaries and not the
    // filtered ones, so the footer keeps its control.
    m_model->setFilter("sunny");
    ASSERT_TRUE(m_model->selectedSummary());
    EXPECT_EQ(m_model->selectedSummary()->name, "Beach");
    EXPECT_TRUE(m_model->footerShowFiles());

    ASSERT_TRUE(select(m_sunny.id));
    EXPECT_EQ(m_model->footerShowFiles()->kind, ShowFilesControl::Kind::button);
    EXPECT_TRUE(m_model->footerShowFiles()->enabled);
    ASSERT_TRUE(select(m_old.id));
    EXPECT_TRUE(m_model->folders().empty());
    EXPECT_FALSE(m_model->footerShowFiles()->enabled);

    // A lookup that fails shows the button.
    ASSERT_TRUE(select(m_beach.id));
    sql("DROP TABLE user_tag_assignments");
    ASSERT_TRUE(after(m_model.get(), &ManageTagsViewModel::foldersLoaded, [&] { m_model->loadFolders(); }));
    EXPECT_TRUE(m_model->folders().empty());
    EXPECT_EQ(m_model->footerShowFiles()->kind, ShowFilesControl::Kind::button);
    EXPECT_FALSE(tags().errorMessage());
}

TEST_F(ManageTagsViewModelTest, RenamesGoThroughTheStoreWhichTrimsAndRefusesNames) {
    ASSERT_TRUE(openAndSettle(*m_model));
    // The cases share one database and run in order, so each list includes the renames before it.
    // "beach" is accepted for the tag that is already called Beach, but "BEACH" is refused for
    // another tag, because names are compared without regard to case. Sorting ignores case as
    // well: "beach" stays ahead of "Old", although a lowercase b comes after a capital O in byte
    // order.
    const struct {
        const char* what;
        Uuid id;
        const char* typed;
        std::optional<std::string> message;
        std::vector<std::string> names;  // after, in store order
    } cases[] = {
        {"a change of case", m_beach.id, "beach", std::nullopt, {"beach", "Old", "Sunny beach"}},
        {"another tag's name", m_sunny.id, "BEACH", UserTagController::kNameInUseMessage, {"beach", "Old", "Sunny beach"}},
        {"spaces only", m_sunny.id, "   ", UserTagController::kChangeFailedMessage, {"beach", "Old", "Sunny beach"}},
        {"spaces around", m_old.id, "  Harbour \n", std::nullopt, {"beach", "Harbour", "Sunny beach"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_model->beginRename(c.id);
        ASSERT_TRUE(m_model->renaming());
        EXPECT_EQ(m_model->newName().toStdString(), m_model->summary(c.id)->name);  // starts as the current name
        m_model->setNewName(QString::fromUtf8(c.typed));
        // Made before the commit, since the load may already have ended by the time the change is
        // reported as finished.
        QSignalSpy loaded(m_model.get(), &ManageTagsViewModel::loadFinished);
        // The checks inside run right after commitRename returns and before any waiting, so they
        // see the sheet closed and the controller busy while the change is still under way.
        ASSERT_TRUE(change([&] {
            m_model->commitRename();
            EXPECT_FALSE(m_model->renaming());  // closed before the change completes
            EXPECT_TRUE(tags().isBusy());
            EXPECT_FALSE(m_model->isEnabled());
        }));
        // Only a rename that went through is followed by a load to wait for. A refused one leaves
        // nothing new to read, and waiting for it would run into the time limit.
        if (!c.message) { ASSERT_TRUE(loaded.count() > 0 || loaded.wait(test::eventWaitMs())); }
        EXPECT_EQ(tags().errorMessage(), c.message);
        EXPECT_EQ(namesOf(m_store->summaries(std::nullopt)), c.names);
        EXPECT_EQ(namesOf(m_model->summaries()), c.names);
    }

    // A tag no longer in the controller's state: nothing happens.
    m_model->beginRename(m_old.id);
    UserTagArchive without = tags().state();
    // The tag disappears while its rename sheet is open. The commit then closes the sheet without
    // starting a change, so the controller never becomes busy.
    std::erase_if(without.tags, [&](const UserTag& t) { return t.id == m_old.id; });
    tags().setState(without);
    QSignalSpy finished(&tags(), &UserTagController::changeFinished);
    m_model->commitRename();
    EXPECT_FALSE(m_model->renaming());
    EXPECT_FALSE(tags().isBusy());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(ManageTagsViewModelTest, ARenameOrDeleteWhileAnotherChangeRunsSaysSoAndChangesNothing) {
    ASSERT_TRUE(openAndSettle(*m_model));
    const UserTagArchive before = m_store->archive();
    test::TestGate gate;
    gate.close();
    // A change that changes nothing, held while the sheet is used.
    ASSERT_TRUE(tags().performChange([&gate](UserTagStore& store) {
        gate.pass();
        const UserTagArchive now = store.archive();
        return UserTagChange{now, now, "Nothing"};
    }));
    // Makes sure the held change is really running before the sheet is used.
    ASSERT_TRUE(gate.waitForArrivals(1));
    const struct {
        const char* what;
        std::function<void()> commit;
    } cases[] = {
        {"rename", [&] {
             m_model->beginRename(m_old.id);
             m_model->setNewName(QStringLiteral("Harbour"));
             m_model->commitRename();
         }},
        {"delete", [&] {
             m_model->beginDelete(m_old.id);
             m_model->commitDelete();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the busy message of the rename cannot pass for that of
        // the delete.
        tags().setErrorMessage(std::nullopt);
        c.commit();
        EXPECT_EQ(tags().errorMessage(), std::string(UserTagController::kBusyChangeMessage));
        EXPECT_EQ(m_model->errorText(), std::optional(QString::fromUtf8(UserTagController::kBusyChangeMessage)));
        EXPECT_FALSE(m_model->renaming());
        EXPECT_FALSE(m_model->deleting());
    }
    // Nothing can finish until the gate opens, so this must come before the wait for the
    // controller to be idle.
    gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return !tags().isBusy(); }));
    EXPECT_FALSE(tags().errorMessage()) << "the message goes once the change ends";
    EXPECT_EQ(m_store->archive(), before);
}

TEST_F(ManageTagsViewModelTest, ADeletedTagComesBackThroughUndo) {
    ASSERT_TRUE(openAndSettle(*m_model));
    m_model->beginDelete(m_beach.id);
    ASSERT_TRUE(m_model->deleting());
    // One spy serves both the delete and the undo: each wait() looks for a further emission and
    // not for one already counted.
    QSignalSpy loaded(m_model.get(), &ManageTagsViewModel::loadFinished);
    ASSERT_TRUE(change([&] { m_model->commitDelete(); }));
    EXPECT_FALSE(m_model->deleting());
    ASSERT_TRUE(loaded.wait(test::eventWaitMs()));
    EXPECT_EQ(namesOf(m_model->summaries()), (std::vector<std::string>{"Old", "Sunny beach"}));

    ASSERT_TRUE(change([&] { tags().undo(); }));
    ASSERT_TRUE(loaded.wait(test::eventWaitMs()));
    EXPECT_EQ(namesOf(m_model->summaries()), (std::vector<std::string>{"Beach", "Old", "Sunny beach"}));
    // Undo brings back the tag under its old id together with its assignments to both files.
    EXPECT_EQ(m_model->summary(m_beach.id)->files, 2);

    m_model->beginDelete(m_beach.id);
    m_model->cancelDelete();
    EXPECT_FALSE(m_model->deleting());
}

TEST_F(ManageTagsViewModelTest, BackupFlowsAskThroughTheChooser) {
    ASSERT_TRUE(openAndSettle(*m_model));
    const UserTagArchive saved = m_store->archive();

    // "Back Up First…" and cancelling the save: no restore panel, nothing changed.
    m_model->requestRestore();
    EXPECT_TRUE(m_model->isRestoring());
    // No destination has been scripted yet, so the chooser answers the save question as cancelled.
    // The restore prompt closes anyway, and the list of questions shows that no open panel
    // followed.
    m_model->backUpFirst();
    EXPECT_FALSE(m_model->isRestoring());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_choices->asked, (std::vector<std::string>{"save Tovrin Tags.json"}));
    EXPECT_EQ(m_store->archive(), saved);

    // "Back Up First…" with a location: the backup is written, then the restore panel opens.
    const fs::path backup = m_dir / "Tovrin Tags.json";
    m_choices->destinations = {backup};
    // The open panel is answered with a cancel, so this part ends after the export and restores
    // nothing.
    m_choices->backups = {std::nullopt};
    ASSERT_TRUE(after(&tags(), &UserTagController::exportFinished, [&] { m_model->backUpFirst(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_EQ(m_choices->asked.back(), "open");

    // "Choose Backup…" restores what the backup holds.
    ASSERT_TRUE(change([&] { tags().performChange([id = m_beach.id](UserTagStore& s) { return s.deleteTag(id); }); }));
    m_choices->backups = {backup};
    m_model->requestRestore();
    ASSERT_TRUE(change([&] { m_model->chooseBackup(); }));
    EXPECT_FALSE(m_model->isRestoring());
    EXPECT_EQ(m_store->archive(), saved);

    m_model->requestRestore();
    m_model->cancelRestore();
    EXPECT_FALSE(m_model->isRestoring());
}

TEST_F(ManageTagsViewModelTest, ShowFilesAndDoneCloseTheSheet) {
    ASSERT_TRUE(openAndSettle(*m_model));
    m_state->tags().setManageTagsPresented(true);
    // The sheet closes at once, but the navigation to the tag and folder arrives later through the
    // event loop, so only the second is waited for.
    m_model->showFiles(m_beach.id, m_root + "/B");
    EXPECT_FALSE(m_state->tags().isManageTagsPresented());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_state->tags().browserTagNavigation().has_value(); }, test::eventWaitMs()));
    EXPECT_EQ(*m_state->tags().browserTagNavigation(), (BrowserTagNavigation{m_beach.id, m_root + "/B"}));

    // Presented again because showFiles has just closed it, so that done() has something to close.
    m_state->tags().setManageTagsPresented(true);
    m_model->done();
    EXPECT_FALSE(m_state->tags().isManageTagsPresented());
}

}  // namespace
}  // namespace tovrin
