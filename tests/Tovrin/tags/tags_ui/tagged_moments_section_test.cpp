// The tag editor's Moments section offscreen over a real tag database:
// groups and rows found by identifier in both forms, their texts and
// accessible names, Shift and Ctrl clicks on the play buttons, the marks at
// the playhead, the menus, removing a Moment, and the range editor, which
// stays open with the typed texts when its save is dropped while another
// change runs.
#include "Tovrin/tags/tags_ui/tagged_moments_section.h"

#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_gate.h"
#include "tests/support/widget_harness.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tovrin {
namespace {

namespace Tags = InteractionID::Tags;

// Gives each test a real store and controller with one clip holding three Moments: Alpha at 1 to 2
// and 3 to 4, Beta at 0 to 10. Helpers find widgets by identifier and look them up anew on each
// call, as a reload of the groups may replace them.
class TaggedMomentsSectionTest : public test::TagStoreTest {
protected:
    TaskLauncher m_launcher{4};
    std::unique_ptr<UserTagController> m_controller;
    std::unique_ptr<QWidget> m_host;
    // Becomes null by itself when the host deletes the section, so no helper is left with a
    // dangling pointer.
    QPointer<TaggedMomentsSection> m_section;
    // Lets a test hold a change in the middle of its work, so that the controller stays busy for
    // as long as the test needs.
    test::TestGate m_gate;
    UserTag alpha = seeded("Alpha");
    UserTag beta = seeded("Beta");
    UserTagSource clip;
    // Ranges asked to be played, in click order. Nothing plays here, so an unchanged count proves
    // that a click only chose a row.
    std::vector<MomentInterval> opened;
    // Every report of the single selected Moment, in order; an empty entry means that there is no
    // such Moment any more.
    std::vector<std::optional<TaggedMomentChoice::Moment>> reports;

    void SetUp() override {
        TagStoreTest::SetUp();
        test::useFixedFontAndLocale();
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
        clip = tagged(observe(file("clip.mov")), {alpha}, MomentInterval(1, 2));
        // Written straight to the database, past the controller, so the setup leaves no change
        // running and nothing to undo.
        m_store->write([&](Connection& db) {
            insertAssignment(db, {alpha.id, {clip.id, UserTagExtent::range(MomentInterval(3, 4))}, 700'000'200});
            insertAssignment(db, {beta.id, {clip.id, UserTagExtent::range(MomentInterval(0, 10))}, 700'000'200});
        });
        m_controller->onOpenRange = [this](const std::filesystem::path&, const MomentInterval& range) {
            opened.push_back(range);
        };
        // Does nothing when called, but being set matters: the section's menus offer their range
        // actions only while this callback exists.
        m_controller->onRangeAction = [](const TaggedRangeAction&, const std::filesystem::path&,
                                         const std::vector<MomentInterval>&, std::optional<double>) {};
    }
    // The gate opens first, because a change waiting at it could never end and the wait for the
    // controller would run out. The host goes next, while the controller whose editor the section
    // uses is still alive.
    void TearDown() override {
        m_gate.open();
        if (m_controller) (void)test::runEventsUntil([&] { return !m_controller->isBusy(); });
        m_host.reset();
    }

    UserTagEditor& editor() { return m_controller->inspector(); }
    void select(std::vector<UserTagSelection> selection) {
        // A fixed duration of 10 seconds spares the tests a real media file and still covers the
        // longest Moment, 0 to 10.
        editor().setDurationLoader([](const fs::path&) { return std::optional<double>(10); });
        bool finished = false;
        // Connected before the selection is made, so a load that finishes quickly cannot be
        // missed.
        auto connection = QObject::connect(&editor(), &UserTagEditor::loadFinished, [&] { finished = true; });
        editor().select(std::move(selection));
        ASSERT_TRUE(test::runEventsUntil([&] { return finished; }));
        // The slot writes to a local variable by reference, so it must be gone before this
        // function returns.
        QObject::disconnect(connection);
    }
    // The section shown in a host, on the clip's whole file.
    void show(bool compact) {
        // Assigning a new host deletes an earlier one together with its section, so a test may
        // call this more than once.
        m_host = std::make_unique<QWidget>();
        m_host->resize(360, 420);
        m_section = new TaggedMomentsSection(editor(), compact, m_host.get());
        m_section->setGeometry(0, 0, 360, 420);
        m_section->setOnSelectedMomentChange([this](const auto& moment) { reports.push_back(moment); });
        m_host->show();
        // Selected only after the section exists, so the section is filled by the editor's load,
        // as it is when a user picks a file.
        select({{clip.path, UserTagExtent::wholeFile()}});
        ASSERT_TRUE(test::runEventsUntil([&] { return m_section->isVisible() && group(alpha) && group(beta); }));
    }
    // The two forms use different identifier prefixes, so the same test can run on either and
    // would notice one that used the other's names.
    QString prefix() const { return m_section->isCompact() ? QStringLiteral("inspector.tags") : QStringLiteral("tags"); }
    // Groups are identified by the key of the tag's name, not by its id or its displayed spelling.
    // Null when the tag has no group.
    QWidget* group(const UserTag& t) const {
        return findByIdentifier(m_section, prefix() + QStringLiteral(".ranges.") + QString::fromStdString(t.name.key()));
    }
    // Searched inside the group and cast to a button, so a null result means either no group or a
    // widget of another kind.
    QPushButton* header(const UserTag& t) const {
        QWidget* g = group(t);
        return g ? qobject_cast<QPushButton*>(findByIdentifier(g, QString::fromStdString(Tags::rangeTag(t.name.key(), m_section->isCompact()))))
                 : nullptr;
    }
    // The play buttons of a group's rows, in order.
    std::vector<QPushButton*> rows(const UserTag& t) const {
        // Empty for a missing group and for a collapsed one, whose rows do not exist. All play
        // buttons share one identifier, so a row is told apart by its position.
        std::vector<QPushButton*> out;
        if (QWidget* g = group(t))
            for (QPushButton* button : g->findChildren<QPushButton*>())
                if (button->objectName() == QString::fromStdString(Tags::rangeOpen(m_section->isCompact())))
                    out.push_back(button);
        return out;
    }
    // Takes the expected number of rows from the editor and waits until the group shows as many.
    // The tag needs a collapsed group with at least one range: a click on an open group would
    // close it, and front() needs a row.
    bool expand(const UserTag& t) {
        std::size_t count = 0;
        for (const auto& g : editor().rangeGroups())
            if (g.tag.id == t.id) count = g.ranges.size();
        test::click(header(t));
        return test::runEventsUntil([&] { return rows(t).size() == count && rows(t).front()->isVisible(); });
    }
    // The mark sits on the row, which is the parent of its play button. A property that was not
    // set reads as false.
    static bool chosen(QPushButton* row) { return row->parentWidget()->property("chosen").toBool(); }
};

TEST_F(TaggedMomentsSectionTest, GroupsAndRowsByIdentifierInBothForms) {
    // Both forms must give the same texts and names, so one body checks them with only the
    // identifiers differing.
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "sheet");
        show(compact);
        EXPECT_EQ(m_section->title()->text(), QStringLiteral("Tagged Moments"));
        QPushButton* alphaHeader = header(alpha);
        ASSERT_NE(alphaHeader, nullptr);
        // The name says what a click will do and the description says the present state, so both
        // must change when the group opens. The count is also worded for one and for many: "2
        // Moments", but "1 Moment".
        EXPECT_EQ(alphaHeader->accessibleName(), QStringLiteral("Expand Alpha, 2 Moments"));
        EXPECT_EQ(alphaHeader->accessibleDescription(), QStringLiteral("Collapsed"));
        ASSERT_NE(header(beta), nullptr);
        EXPECT_EQ(header(beta)->accessibleName(), QStringLiteral("Expand Beta, 1 Moment"));
        EXPECT_TRUE(rows(alpha).empty());

        ASSERT_TRUE(expand(alpha));
        EXPECT_EQ(header(alpha)->accessibleName(), QStringLiteral("Collapse Alpha, 2 Moments"));
        EXPECT_EQ(header(alpha)->accessibleDescription(), QStringLiteral("Expanded"));
        const std::vector<QPushButton*> alphaRows = rows(alpha);
        ASSERT_EQ(alphaRows.size(), 2u);
        EXPECT_EQ(alphaRows[0]->text(), QStringLiteral("00:01\u201300:02"));
        EXPECT_EQ(alphaRows[0]->toolTip(), QStringLiteral("Play from 00:01"));
        EXPECT_EQ(alphaRows[0]->accessibleName(), QStringLiteral("Play Alpha Moment 00:01 to 00:02"));
        EXPECT_EQ(alphaRows[1]->text(), QStringLiteral("00:03\u201300:04"));
        // Edit and remove are siblings of the play button, so they are looked for among the row's
        // children. Each repeats the tag and the range, since a screen reader may read a button
        // out of its row.
        const QWidget* row = alphaRows[0]->parentWidget();
        QStringList names;
        for (const QWidget* child : row->findChildren<QWidget*>()) names << child->accessibleName();
        EXPECT_TRUE(names.contains(QStringLiteral("Edit Alpha Moment 00:01 to 00:02")));
        EXPECT_TRUE(names.contains(QStringLiteral("Remove Alpha Moment 00:01 to 00:02")));
        // Drops this form's widgets before the next round, which has to start collapsed again.
        m_host.reset();
    }
}

TEST_F(TaggedMomentsSectionTest, ShiftAndCtrlClicksChooseAndPlainClicksPlay) {
    show(true);
    ASSERT_TRUE(expand(alpha));
    ASSERT_TRUE(expand(beta));
    // Screen order: Alpha 1..2, Alpha 3..4, Beta 0..10.
    QTest::mouseClick(rows(alpha)[0], Qt::LeftButton);
    ASSERT_TRUE(test::runEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], MomentInterval(1, 2));
    // A plain click plays without choosing, yet it marks where a following Shift click starts
    // from.
    EXPECT_TRUE(m_section->choice().chosenRanges().empty());

    // The range runs from the row clicked last to this one in screen order and crosses the group
    // border: Alpha 1 to 2, Alpha 3 to 4 and Beta 0 to 10 make three.
    QTest::mouseClick(rows(beta)[0], Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_section->choice().chosenRanges().size() == 3; }));
    EXPECT_EQ(opened.size(), 1u);  // choosing plays nothing
    // The choice changes before the rows are marked, so the marks are awaited on their own.
    ASSERT_TRUE(test::runEventsUntil([&] { return chosen(rows(alpha)[1]) && chosen(rows(beta)[0]); }));
    EXPECT_EQ(rows(alpha)[1]->parentWidget()->accessibleDescription(), QStringLiteral("Selected"));

    // Ctrl toggles single rows. Taking the first and the last out of the three leaves Alpha 3 to
    // 4, and with exactly one Moment left it can be reported as the selected one.
    QTest::mouseClick(rows(alpha)[0], Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseClick(rows(beta)[0], Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_section->choice().chosenRanges().size() == 1; }));
    EXPECT_EQ(*m_section->choice().chosenRanges().begin(), (ChosenRange{alpha.id, MomentInterval(3, 4)}));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (TaggedMomentChoice::Moment{clip.path, alpha.id, MomentInterval(3, 4)}));
    ASSERT_TRUE(test::runEventsUntil([&] { return !chosen(rows(beta)[0]) && chosen(rows(alpha)[1]); }));

    // Collapsing Alpha drops its chosen row; nothing is reported any more.
    test::click(header(alpha));
    // A row that is no longer shown must not stay chosen, or a later action would change a Moment
    // the user cannot see.
    ASSERT_TRUE(test::runEventsUntil([&] { return m_section->choice().chosenRanges().empty(); }));
    EXPECT_EQ(reports.back(), std::nullopt);
}

TEST_F(TaggedMomentsSectionTest, MarksMomentsAtThePlayhead) {
    show(true);
    // The caller passes the ranges at the playhead. Only Alpha has 3 to 4, so Beta stays unmarked
    // although its 0 to 10 would cover that time: ranges are matched as equal, not by overlap.
    m_section->setActiveRanges({MomentInterval(3, 4)});
    // The header carries the mark as well, because a collapsed group has no rows that could show
    // it.
    EXPECT_EQ(header(alpha)->accessibleDescription(), QStringLiteral("Collapsed, At playhead"));
    EXPECT_EQ(header(beta)->accessibleDescription(), QStringLiteral("Collapsed"));
    ASSERT_TRUE(expand(alpha));
    EXPECT_EQ(header(alpha)->accessibleDescription(), QStringLiteral("Expanded, At playhead"));
    EXPECT_EQ(rows(alpha)[1]->parentWidget()->accessibleDescription(), QStringLiteral("At playhead"));
    EXPECT_EQ(rows(alpha)[0]->parentWidget()->accessibleDescription(), QString());
    QTest::mouseClick(rows(alpha)[1], Qt::LeftButton, Qt::ControlModifier);
    // Choosing and the playhead are independent marks and both are read out, the choice first.
    ASSERT_TRUE(test::runEventsUntil([&] {
        return rows(alpha)[1]->parentWidget()->accessibleDescription() == QStringLiteral("Selected, At playhead");
    }));
    // An empty list removes the playhead part and leaves the expansion state in the description.
    m_section->setActiveRanges({});
    EXPECT_EQ(header(alpha)->accessibleDescription(), QStringLiteral("Expanded"));
}

TEST_F(TaggedMomentsSectionTest, MenusFollowTheCallbacksAndTheChoice) {
    show(true);
    ASSERT_TRUE(expand(alpha));
    // Turns a menu into a list that can be compared at once, with separators as "-". A null menu
    // gives an empty list, so a missing menu fails the comparison and does not crash.
    const auto titles = [](QMenu* menu) {
        QStringList out;
        if (menu)
            for (QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    };
    // Neither onBrowse nor range actions: the header has no menu.
    m_controller->onRangeAction = nullptr;
    // With nothing to offer, the result is null and not an empty menu, so whoever opens the menu
    // has to check for it.
    EXPECT_EQ(m_section->makeGroupMenu(alpha.id, m_section), nullptr);
    // A row without range actions: play, edit, the playhead's items (none here) and remove.
    std::unique_ptr<QMenu> plain(m_section->makeRowMenu(alpha.id, MomentInterval(1, 2), m_section));
    EXPECT_EQ(titles(plain.get()), (QStringList{"Play from 00:01", "-", "Edit\u2026", "Remove Moment"}));

    // The callbacks are read when a menu is made, so setting them now is enough for the next menu
    // to have the browse and range items.
    m_controller->onBrowse = [](const std::optional<Uuid>&) {};
    m_controller->onRangeAction = [](const TaggedRangeAction&, const std::filesystem::path&,
                                     const std::vector<MomentInterval>&, std::optional<double>) {};
    // The caller owns the menu. The separator counts as an action too, so "Select All" is at index
    // 2.
    std::unique_ptr<QMenu> groupMenu(m_section->makeGroupMenu(alpha.id, m_section));
    EXPECT_EQ(titles(groupMenu.get()), (QStringList{"Show Files Tagged \u201cAlpha\u201d", "-",
                                                    "Select All \u201cAlpha\u201d in This File", "Show \u201cAlpha\u201d Moments"}));
    // Select All from the header's menu chooses the group's rows.
    groupMenu->actions()[2]->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return chosen(rows(alpha)[0]) && chosen(rows(alpha)[1]); }));
    // The clicked row belongs to a choice of two, so the menu acts on the whole choice: combining
    // and merging need several Moments, while editing the times makes sense for one only and is
    // left out.
    std::unique_ptr<QMenu> chosenMenu(m_section->makeRowMenu(alpha.id, MomentInterval(3, 4), m_section));
    QStringList names;
    for (QAction* action : chosenMenu->actions()) names << action->objectName();
    EXPECT_TRUE(names.contains(QStringLiteral("tags.moment-menu.combine")));
    EXPECT_FALSE(names.contains(QStringLiteral("tags.moment-menu.edit")));
    EXPECT_TRUE(names.contains(QStringLiteral("tags.moment-menu.merge")));
}

TEST_F(TaggedMomentsSectionTest, RemoveButtonRemovesTheRowsMoment) {
    show(false);
    ASSERT_TRUE(expand(beta));
    // The remove buttons look alike, so the right one is found by its accessible name, which
    // contains the tag and the range.
    QToolButton* remove = nullptr;
    for (QToolButton* button : group(beta)->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Remove Beta Moment 00:00 to 00:10")) remove = button;
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove this Moment"));
    test::click(remove);
    // The group goes with its only Moment.
    ASSERT_TRUE(test::runEventsUntil([&] { return !group(beta) && !m_controller->isBusy(); }));
    // Read from the store and not from the widgets, to prove that the Moment is gone there and
    // that Alpha's two, in the same clip, were left alone.
    EXPECT_TRUE(momentsOf(beta.id, clip.id).empty());
    EXPECT_EQ(momentsOf(alpha.id, clip.id).size(), 2u);
}

TEST_F(TaggedMomentsSectionTest, RangeEditorKeepsTheTypedTextsWhenItsSaveIsDropped) {
    show(true);
    ASSERT_TRUE(expand(alpha));
    // The edit button is found by its accessible name, because Alpha has two rows and each has
    // one.
    LinkButton* edit = nullptr;
    for (LinkButton* button : group(alpha)->findChildren<LinkButton*>())
        if (button->accessibleName() == QStringLiteral("Edit Alpha Moment 00:03 to 00:04")) edit = button;
    ASSERT_NE(edit, nullptr);
    test::click(edit);
    ASSERT_TRUE(test::runEventsUntil([&] { return m_section->rangeEditor() != nullptr; }));
    MomentRangeEditorPopover* popover = m_section->rangeEditor();
    EXPECT_EQ(popover->title(), QStringLiteral("Edit \u201cAlpha\u201d Moment"));
    EXPECT_EQ(popover->startText(), QStringLiteral("00:03"));
    EXPECT_EQ(popover->endText(), QStringLiteral("00:04"));
    // Differs from the stored end and has a fraction, so the test can tell typed text from
    // reloaded text. Saved, it stands for 5.5 seconds.
    popover->setEndText(QStringLiteral("00:05.5"));

    // Another change holds the pipeline: the save is dropped.
    m_gate.close();
    // The gate was closed beforehand, so this rename stops at pass() and keeps the controller
    // busy. The assertion makes sure that the change was accepted; otherwise the save below would
    // meet an idle controller and go through.
    ASSERT_TRUE(m_controller->performChange([this](UserTagStore& store) {
        m_gate.pass();
        return store.renameTag(beta.id, "Bay");
    }));
    popover->save();
    // A dropped save also has to end the saving state, or the editor could not be used for a
    // second try.
    ASSERT_TRUE(test::runEventsUntil([&] { return !popover->isSaving(); }));
    ASSERT_TRUE(test::runEventsUntil([&] {
        return popover->messageText() == QString::fromUtf8(UserTagController::kBusyChangeMessage);
    }));
    // The very same editor, not a new one with equal texts: closing and reopening would bring back
    // the stored 00:04.
    EXPECT_EQ(m_section->rangeEditor(), popover);
    EXPECT_EQ(popover->startText(), QStringLiteral("00:03"));
    EXPECT_EQ(popover->endText(), QStringLiteral("00:05.5"));
    // The store still has both ranges as they were, so the dropped save wrote nothing.
    EXPECT_EQ(momentsOf(alpha.id, clip.id), (std::vector<MomentInterval>{MomentInterval(1, 2), MomentInterval(3, 4)}));

    // The other change ends (the groups are shown again): the texts stay, and Save now applies them.
    m_gate.open();
    // Both conditions are needed: the controller is idle once the rename ends, but the section
    // must also accept input again before the next save.
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_controller->isBusy() && m_section->isEnabled(); }));
    EXPECT_EQ(popover->endText(), QStringLiteral("00:05.5"));
    QPointer<MomentRangeEditorPopover> watched(popover);
    popover->save();
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_section->rangeEditor(); }));
    // Only the edited range moved, from 3 to 4 to 3 to 5.5. Its neighbour at 1 to 2 is unchanged,
    // and nothing was added beside it.
    EXPECT_EQ(momentsOf(alpha.id, clip.id), (std::vector<MomentInterval>{MomentInterval(1, 2), MomentInterval(3, 5.5)}));
    EXPECT_EQ(m_controller->undoActionName(), std::string("Edit Moment"));
    // The editor is closed, so the choice must no longer hold a Moment whose times are being
    // edited.
    EXPECT_FALSE(m_section->choice().retiming());
}

TEST_F(TaggedMomentsSectionTest, EditingOneMomentTitlesTheOthers) {
    show(true);
    // Now the selection is one Moment and not the whole file, so the section lists what else the
    // clip has and its title changes to say so.
    select({{clip.path, UserTagExtent::range(MomentInterval(1, 2))}});
    ASSERT_TRUE(test::runEventsUntil([&] { return m_section->title()->text() == QStringLiteral("Other tagged Moments"); }));
    // A change of the files reset the choice and the expansion.
    EXPECT_TRUE(m_section->choice().expandedTags().empty());
    // Without a file there is nothing to list, and the section hides itself instead of staying as
    // an empty title.
    select({});
    ASSERT_TRUE(test::runEventsUntil([&] { return m_section->isHidden(); }));
}

}  // namespace
}  // namespace tovrin
