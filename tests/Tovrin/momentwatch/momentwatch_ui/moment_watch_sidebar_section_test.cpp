// The sidebar's Moment Watches section offscreen, found by identifier: each
// menu item's callback and argument, drag orders over watches without a
// state, unsupported rows, the header while collapsed, selection, and rows
// kept and updated in place by a live-state update.
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_sidebar_section.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/library_section_header.h"
#include "Tovrin/uikit/reorderable_column.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/uikit/automation.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QMimeData>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tovrin {
namespace {

// Stands in for whatever owns the expanded flag. The section is built on this property, so a test
// collapses or expands it with expanded.set() and passes no new inputs.
struct Flags final : ObservableObject {
    Property<bool> expanded{*this, 1, true};
};

// A section over three watches (Budget, Harbour, Interviews) with a fourth
// UUID between the first two that has no state, and two unsupported records.
struct SectionFixture {
    // Declared ahead of section: members are destroyed in reverse order, so the property still
    // exists while the section built on it goes away.
    Flags flags;
    // One entry per callback, the action's word followed by the watch's name or the storage ID if
    // it takes an argument: "open Budget", "inspect row-9", plain "new". Tests compare the whole
    // vector, so a doubled or stray call fails as well as a missing one.
    std::vector<std::string> calls;
    std::vector<std::vector<Uuid>> orders;
    MomentWatchDefinition a = test::watchDefinition("Budget"), b = test::watchDefinition("Harbour"),
                          c = test::watchDefinition("Interviews");
    // Listed in orderedIDs but given no entry in states, so it holds a place in the order without
    // having a row. Shown row numbers and positions in orderedIDs therefore differ from the second
    // watch on: Harbour is row 1 but orderedIDs[2].
    Uuid stateless = Uuid::random();
    // The starting inputs. Tests change a copy and pass that to update(), so this stays a baseline
    // to start again from or compare with.
    MomentWatchSidebarSection::Inputs inputs;
    // Declared last so that it is destroyed first, while the flag and the vectors its callbacks
    // write to are still alive.
    std::unique_ptr<MomentWatchSidebarSection> section;

    // The callbacks capture this, so a fixture must stay where it was built; a copy or a move
    // would leave them writing to the old object.
    SectionFixture() {
        MomentWatchSidebarActions actions;
        // Makes a callback for one action. The inner lambda keeps the bare pointer what, which
        // works because the callers pass string literals.
        const auto record = [this](const char* what) {
            return [this, what](const Uuid& id) { calls.push_back(std::string(what) + " " + nameOf(id)); };
        };
        actions.onNew = [this] { calls.push_back("new"); };
        actions.onOpen = record("open");
        actions.onEdit = record("edit");
        actions.onDuplicate = record("duplicate");
        actions.onRename = record("rename");
        actions.onRefresh = record("refresh");
        actions.onDelete = record("delete");
        actions.onInspectUnsupported = [this](const std::string& id) { calls.push_back("inspect " + id); };
        actions.onDeleteUnsupported = [this](const std::string& id) { calls.push_back("delete-unsupported " + id); };
        actions.onReorder = [this](const std::vector<Uuid>& order) { orders.push_back(order); };
        actions.onExportBackup = [this] { calls.push_back("export"); };
        actions.onRestoreBackup = [this] { calls.push_back("restore"); };
        section = std::make_unique<MomentWatchSidebarSection>(flags.expanded, actions);

        inputs.orderedIDs = {a.id(), stateless, b.id(), c.id()};
        for (const auto& definition : {a, b, c}) {
            MomentWatchLiveState state(definition);
            state.freshness = MomentWatchFreshness::current();
            state.coverage = MomentWatchCoverage::available();
            // The 2 in this summary is the number the first test expects in the badge and in "2
            // Moments".
            state.summary = MomentWatchExactSummary{4, 2, 1};
            inputs.states.emplace(definition.id(), state);
        }
        // One record with a name and one without, because the unnamed one has to fall back to
        // general wording. Their storage IDs are plain strings, not UUIDs, hence the separate
        // callbacks taking std::string.
        UnsupportedMomentWatchDefinition newer, unnamed;
        newer.storageID = "row-7";
        newer.name = "From a newer Tovrin";
        unnamed.storageID = "row-9";
        inputs.unsupportedRecords = {newer, unnamed};
        section->update(inputs);
        section->resize(260, 420);
        section->show();
    }

    // Turns an ID back into a readable name for the expectations. An ID that belongs to none of
    // the four gives "unknown", so a wrong argument shows up in the failure text.
    std::string nameOf(const Uuid& id) const {
        for (const auto* d : {&a, &b, &c})
            if (d->id() == id) return d->name();
        return id == stateless ? "stateless" : "unknown";
    }
    std::vector<std::string> namesOf(const std::vector<Uuid>& ids) const {
        std::vector<std::string> names;
        for (const Uuid& id : ids) names.push_back(nameOf(id));
        return names;
    }
    // Follows the column's own list of row widgets, so it checks their order and identity, not
    // where they are drawn or whether they are visible.
    std::vector<QString> shownIdentifiers() const {
        std::vector<QString> ids;
        for (QWidget* row : section->rows()->rows()) ids.push_back(automationIdentifier(row));
        return ids;
    }
};

// Compares the full title, so an ellipsis must be the single character U+2026 and not three dots.
// ADD_FAILURE records the failure without leaving the test, and the result is then null.
QAction* item(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

// Writes a separator as "-", so one comparison covers the grouping as well as the titles and their
// order.
QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

TEST(MomentWatchSidebarSectionView, RowsInOrderWithTheirTextsAndTheAddRowLast) {
    SectionFixture f;
    // The UUID without a state shows nothing; unsupported rows follow the
    // watches, the add row ends the list.
    EXPECT_EQ(f.shownIdentifiers(),
              (std::vector<QString>{"moment-watch.saved.Budget", "moment-watch.saved.Harbour",
                                    "moment-watch.saved.Interviews", "moment-watch.unsupported.row-7",
                                    "moment-watch.unsupported.row-9", "moment-watch.new"}));
    // The cast relies on saved watches being shown by MomentWatchSidebarRow. The pointer is used
    // again after the updates below, which also relies on update() keeping this widget.
    auto* budget = static_cast<MomentWatchSidebarRow*>(test::find(f.section.get(), "moment-watch.saved.Budget"));
    EXPECT_EQ(budget->badge()->text(), "2");
    // isVisibleTo(budget) asks whether the label would show if its row did, so the answer doesn't
    // depend on the window being on screen.
    EXPECT_FALSE(budget->statusLabel()->isVisibleTo(budget)) << "nothing to say: no second line";
    EXPECT_FALSE(budget->spinner()->isVisibleTo(budget));
    EXPECT_EQ(budget->accessibleName(), "Moment Watch, Budget, 2 Moments");

    auto* unnamed = test::find(f.section.get(), "moment-watch.unsupported.row-9");
    EXPECT_EQ(unnamed->accessibleName(), "Unsupported Moment Watch, unnamed, inspect for details");
    QStringList texts;
    for (auto* label : unnamed->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Unsupported Moment Watch")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Unsupported format"));

    // Refreshing and rebuilding show the spinner, with their status line.
    for (const auto& [freshness, status] :
         {std::pair{MomentWatchFreshness::refreshing(), "Refreshing"}, {MomentWatchFreshness::rebuilding(), "Rebuilding"},
          {MomentWatchFreshness::stale(), "Stale"}, {MomentWatchFreshness::error("disk gone"), "Error"}}) {
        // Starts from the baseline on each pass, so one freshness can't carry over into the next.
        auto inputs = f.inputs;
        inputs.states.at(f.a.id()).freshness = freshness;
        f.section->update(inputs);
        EXPECT_EQ(budget->statusLabel()->text(), status);
        EXPECT_TRUE(budget->statusLabel()->isVisibleTo(budget));
        // Stale and error have a status line but no spinner; only the two kinds that stand for
        // work in progress turn it on.
        EXPECT_EQ(budget->spinner()->isVisibleTo(budget), freshness.kind == MomentWatchFreshness::Kind::refreshing ||
                                                               freshness.kind == MomentWatchFreshness::Kind::rebuilding)
            << status;
    }

    // Budget is still in the error state left by the loop's last pass, and a click opens it all
    // the same. The unsupported row inspects instead of opening.
    test::click(budget);
    test::click(unnamed);
    test::click(test::find(f.section.get(), "moment-watch.new"));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"open Budget", "inspect row-9", "new"}));
}

TEST(MomentWatchSidebarSectionView, EveryMenuItemCallsItsActionWithItsArgument) {
    SectionFixture f;
    // Built with no parent, so the unique_ptr is the only owner. The menu is never popped up; its
    // actions are read and triggered directly.
    std::unique_ptr<QMenu> row(f.section->rowMenu(f.b.id(), nullptr));
    EXPECT_EQ(titles(row.get()), (QStringList{"Edit\u2026", "Duplicate", "Rename\u2026", "-", "Refresh Watch", "-",
                                              "Delete Watch"}));
    std::unique_ptr<QMenu> unsupported(f.section->unsupportedRowMenu("row-7", nullptr));
    EXPECT_EQ(titles(unsupported.get()), (QStringList{"Inspect\u2026", "-", "Delete Watch"}));
    std::unique_ptr<QMenu> header(f.section->headerMenu(nullptr));
    EXPECT_EQ(titles(header.get()),
              (QStringList{"Export Moment Watches Backup\u2026", "Restore Moment Watches Backup\u2026"}));

    // The title finds the action and call is the one entry it must record. "Delete Watch" appears
    // in two menus and has to reach a different callback from each.
    const struct {
        QMenu* menu;
        const char* title;
        const char* call;
    } cases[] = {{row.get(), "Edit\u2026", "edit Harbour"},
                 {row.get(), "Duplicate", "duplicate Harbour"},
                 {row.get(), "Rename\u2026", "rename Harbour"},
                 {row.get(), "Refresh Watch", "refresh Harbour"},
                 {row.get(), "Delete Watch", "delete Harbour"},
                 {unsupported.get(), "Inspect\u2026", "inspect row-7"},
                 {unsupported.get(), "Delete Watch", "delete-unsupported row-7"},
                 {header.get(), "Export Moment Watches Backup\u2026", "export"},
                 {header.get(), "Restore Moment Watches Backup\u2026", "restore"}};
    for (const auto& c : cases) {
        // Emptied per case, so the comparison below sees this trigger alone.
        f.calls.clear();
        QAction* action = item(c.menu, QString::fromUtf8(c.title));
        // Stops the test here on a missing item, before the null pointer is used.
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isEnabled()) << c.title;
        action->trigger();
        EXPECT_EQ(f.calls, (std::vector<std::string>{c.call})) << c.title;
    }
    EXPECT_TRUE(item(row.get(), "Delete Watch")->property("destructive").toBool());
    EXPECT_FALSE(item(row.get(), "Edit\u2026")->property("destructive").toBool());
    // Delete is drawn in the error colour, the other items are not.
    const QImage drawn = row->grab().toImage();
    // Resolved against the menu's own design, so the colour compared is the one that applies to
    // this menu.
    const QColor error = appKitColor(TovrinColorRole::error, tovrinDesign(row.get()));
    // Counts the pixels in an item's rectangle that are close to the error colour. The differences
    // in red, green and blue are summed and must stay below 60: 20 + 20 + 19 counts, 20 + 20 + 20
    // does not.
    const auto errorPixels = [&](const char* title) {
        // actionGeometry is in logical units while the image is in device pixels, so the image
        // size is divided by the pixel ratio first: 400 pixels at ratio 2 cover 200 units. The
        // intersection keeps the loops from reading outside the image.
        const QRect at = row->actionGeometry(item(row.get(), QString::fromUtf8(title))) &
                         QRect(QPoint(), drawn.size() / drawn.devicePixelRatio());
        int count = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left(); x <= at.right(); ++x) {
                // Converts back to device pixels and samples one per logical point; at ratio 2,
                // point (10, 5) reads pixel (20, 10).
                const QColor c = drawn.pixelColor(QPoint(x, y) * drawn.devicePixelRatio());
                // The comparison binds more loosely than +, so it applies to the whole sum, and
                // its result adds 0 or 1 to the count.
                count += std::abs(c.red() - error.red()) + std::abs(c.green() - error.green()) +
                             std::abs(c.blue() - error.blue()) < 60;
            }
        return count;
    };
    // A low bar rather than an exact count, since smoothed glyph edges blend with the background
    // and only part of the text comes close to the pure colour.
    EXPECT_GT(errorPixels("Delete Watch"), 5);
    EXPECT_EQ(errorPixels("Edit\u2026"), 0);
    EXPECT_EQ(errorPixels("Refresh Watch"), 0);
}

TEST(MomentWatchSidebarSectionView, ExportNeedsAValidWatchAndTheCollapsedHeaderKeepsItsMenu) {
    SectionFixture f;
    auto inputs = f.inputs;
    // Leaves no watches at all, while the two unsupported records stay in the copied inputs.
    inputs.orderedIDs.clear();
    inputs.states.clear();
    f.section->update(inputs);
    EXPECT_EQ(f.shownIdentifiers(), (std::vector<QString>{"moment-watch.unsupported.row-7",
                                                          "moment-watch.unsupported.row-9", "moment-watch.new"}));
    // Only the property changes here, with no update() call, so the section must be following it
    // by itself.
    f.flags.expanded.set(false);
    EXPECT_FALSE(f.section->body()->isVisibleTo(f.section.get()));
    EXPECT_TRUE(f.section->header()->isVisibleTo(f.section.get()));
    // Built while collapsed: the header's menu must work without the body being visible.
    std::unique_ptr<QMenu> header(f.section->headerMenu(nullptr));
    EXPECT_FALSE(item(header.get(), "Export Moment Watches Backup\u2026")->isEnabled())
        << "unsupported records are not part of a backup";
    item(header.get(), "Restore Moment Watches Backup\u2026")->trigger();
    // The disabled export item was never triggered, and restoring needs no existing watch.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"restore"}));
    // A watch without a state is still a watch to back up.
    inputs.orderedIDs = {f.stateless};
    f.section->update(inputs);
    // A fresh menu is asked for after the update, so the check covers what headerMenu() decides
    // from the inputs now in place.
    header.reset(f.section->headerMenu(nullptr));
    EXPECT_TRUE(item(header.get(), "Export Moment Watches Backup\u2026")->isEnabled());
}

TEST(MomentWatchSidebarSectionView, DragsHandTheWholeOrderIncludingWatchesWithoutARow) {
    SectionFixture f;
    // Shown rows: Budget 0, Harbour 1, Interviews 2, the two unsupported 3-4, add 5.
    const struct {
        // from is a shown row, and destination is the gap to drop into, counted before the row is
        // taken out. From 0 to 2 means the gap ahead of Interviews, so Budget lands between
        // Harbour and Interviews. The expected order still lists the stateless watch, which has no
        // row number of its own.
        int from, destination;
        std::vector<std::string> order;  // empty: no call
    } drops[] = {
        {2, 0, {"Interviews", "Budget", "stateless", "Harbour"}},
        {0, 3, {"stateless", "Harbour", "Interviews", "Budget"}},  // the end of the valid rows
        {0, 2, {"stateless", "Harbour", "Budget", "Interviews"}},
        {1, 0, {"Harbour", "Budget", "stateless", "Interviews"}},  // before Budget, ahead of the hidden one
        {0, 4, {}},                                                // past the valid rows
        {0, 5, {}},
        {3, 0, {}},  // an unsupported row does not move
        {5, 0, {}},  // nor does the add row
        {1, 1, {}},
    };
    for (const auto& d : drops) {
        f.orders.clear();
        // Calls the column's drop directly, so no mouse or drag loop is involved.
        f.section->rows()->dropRow(d.from, d.destination);
        // An empty order in the table means that the callback must stay silent, which differs from
        // a callback delivering an empty list.
        if (d.order.empty()) {
            EXPECT_TRUE(f.orders.empty()) << d.from << " to " << d.destination;
        } else {
            // Exactly one call per drop; the assertion also guards the front() below.
            ASSERT_EQ(f.orders.size(), 1U) << d.from << " to " << d.destination;
            EXPECT_EQ(f.namesOf(f.orders.front()), d.order) << d.from << " to " << d.destination;
        }
    }
    // Rows never move by themselves.
    EXPECT_EQ(f.section->inputs().orderedIDs, f.inputs.orderedIDs);
    EXPECT_EQ(f.shownIdentifiers().front(), "moment-watch.saved.Budget");
    // Once the host publishes the new order the same row widgets follow it.
    QPointer<QWidget> interviews = test::find(f.section.get(), "moment-watch.saved.Interviews");
    auto inputs = f.inputs;
    inputs.orderedIDs = {f.c.id(), f.a.id(), f.stateless, f.b.id()};
    f.section->update(inputs);
    EXPECT_EQ(f.shownIdentifiers().front(), "moment-watch.saved.Interviews");
    // Compares addresses: the row must have been moved, not built again under the same identifier.
    // Had the old widget been deleted, the QPointer would be null and the comparison would fail.
    EXPECT_EQ(f.section->rows()->rows().front(), interviews.data());
}

TEST(MomentWatchSidebarSectionView, SelectionFollowsSelectedIDOnly) {
    SectionFixture f;
    // Collects the identifiers of the checked rows instead of stopping at the first, so two rows
    // checked at once would be noticed.
    const auto checked = [&] {
        std::vector<QString> out;
        for (QWidget* row : f.section->rows()->rows())
            if (auto* button = qobject_cast<QToolButton*>(row); button && button->isChecked())
                out.push_back(automationIdentifier(row));
        return out;
    };
    // The selected probe names the one checked row, for scripts outside.
    const struct {
        // No selection, an ID nobody knows and a watch without a row must look the same: nothing
        // checked, and "none" in the probe.
        std::optional<Uuid> selected;
        std::vector<QString> checked;
        QString probe;
    } cases[] = {{std::nullopt, {}, "none"},
                 {Uuid::random(), {}, "none"},
                 {f.stateless, {}, "none"},
                 {f.b.id(), {"moment-watch.saved.Harbour"}, "Harbour"}};
    for (const auto& c : cases) {
        auto inputs = f.inputs;
        inputs.selectedID = c.selected;
        f.section->update(inputs);
        EXPECT_EQ(checked(), c.checked);
        EXPECT_EQ(f.section->selectedProbe()->text(), c.probe);
    }
    // A click asks to open; the check waits for the host's selectedID.
    test::click(test::find(f.section.get(), "moment-watch.saved.Budget"));
    // Harbour is left selected by the last case. A checkable Qt button toggles itself when
    // clicked, so this makes sure the click on Budget neither checks that row nor clears Harbour.
    EXPECT_EQ(checked(), (std::vector<QString>{"moment-watch.saved.Harbour"}));
}

TEST(MomentWatchSidebarSectionView, ALiveStateUpdateChangesThatRowOnly) {
    SectionFixture f;
    // Checks the model's signals against its contents throughout the test and aborts on a
    // mismatch. The tester takes a non-const model while model() returns a const one, hence the
    // cast.
    QAbstractItemModelTester tester(const_cast<KeyedListModel<MomentWatchSidebarEntry>*>(&f.section->model()),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spies are attached after the fixture's first update, so the counts cover only what this
    // test does.
    QSignalSpy resets(&f.section->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&f.section->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.section->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&f.section->model(), &QAbstractItemModel::dataChanged);
    // QPointers turn null when their widget is deleted, which tells a kept row from a removed one
    // further down.
    std::vector<QPointer<QWidget>> before;
    for (QWidget* row : f.section->rows()->rows()) before.emplace_back(row);
    // A menu open on a row stays: its row is not rebuilt.
    QPointer<QMenu> menu = f.section->rowMenu(f.c.id(), f.section->rowWidget("watch:" + QString::fromStdString(f.c.id().lowercase())));

    auto inputs = f.inputs;
    inputs.states.at(f.b.id()).freshness = MomentWatchFreshness::refreshing();
    f.section->update(inputs);

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // Row 1, although Harbour is third in orderedIDs, because the watch without a state takes no
    // model row.
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(f.section->model().lastUpdatedIds(),
              (std::vector<QString>{"watch:" + QString::fromStdString(f.b.id().lowercase())}));
    ASSERT_EQ(f.section->rows()->rows().size(), before.size());
    // The same widgets in the same places, the changed row included: its spinner is turned on in
    // the existing widget.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(f.section->rows()->rows()[i], before[i].data());
    EXPECT_TRUE(menu) << "the open menu survives";
    auto* harbour = static_cast<MomentWatchSidebarRow*>(test::find(f.section.get(), "moment-watch.saved.Harbour"));
    EXPECT_TRUE(harbour->spinner()->isVisibleTo(harbour));

    // A watch that goes removes its row only; one that comes adds its own.
    inputs.states.erase(f.a.id());
    f.section->update(inputs);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    // No events run between the update and this check, so the row has to be gone by the time
    // update() returns.
    EXPECT_FALSE(before[0]) << "Budget's row is deleted";
    EXPECT_TRUE(before[1] && before[2]);
    // The test deletes the menu itself, before the fixture tears down the section. Deleting
    // through a null QPointer would do nothing.
    delete menu.data();
}

// What a script outside reads: names in order, each shown row placed by its
// identifier in window coordinates (the section inset in its window), kept
// current when a row grows, and the drag's destination while it moves.
TEST(MomentWatchSidebarSectionView, ProbesPlaceEveryShownRowByIdentifier) {
    QWidget window;  // outlives the section it holds
    SectionFixture f;
    auto* inset = new QVBoxLayout(&window);
    // The left margin of 30 is the x that the Budget entry must report below; without an inset,
    // window and section coordinates could not be told apart.
    inset->setContentsMargins(30, 40, 0, 0);
    // The window becomes the section's Qt parent while the fixture's unique_ptr still owns it. The
    // fixture is destroyed first, and a dying widget leaves its parent, so the section is deleted
    // once.
    inset->addWidget(f.section.get());
    window.resize(300, 500);
    window.show();
    // Changing a widget's parent hides it, so it is shown again.
    f.section->show();
    // Unsupported rows appear as "!" and their storage ID. The watch without a state and the add
    // row are left out.
    EXPECT_EQ(f.section->rowsProbe()->text(), "Budget/Harbour/Interviews/!row-7/!row-9");
    auto* geometry = f.section->rows()->findChild<Probe*>();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->identifier(), "library.moment-watches.geometry");
    // Worked out afresh from the widgets on every call, because rows move while the layout
    // settles. An entry reads identifier=x,y,width,height, and entries are joined with ";".
    const auto expected = [&] {
        QStringList rows;
        for (QWidget* row : f.section->rows()->rows()) {
            const QRect at(row->mapTo(&window, QPoint(0, 0)), row->size());
            rows << automationIdentifier(row) + QStringLiteral("=%1,%2,%3,%4")
                                                     .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
        }
        return rows.join(';');
    };
    // Layout and probe may need events to settle, so this waits for them to agree instead of
    // comparing once.
    ASSERT_TRUE(test::runEventsUntil([&] { return !geometry->text().isEmpty() && geometry->text() == expected(); }))
        << geometry->text().toStdString() << " vs " << expected().toStdString();
    const QStringList rows = geometry->text().split(';');
    // Three watches, two unsupported rows and the add row.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_TRUE(rows[0].startsWith("moment-watch.saved.Budget=30,")) << rows[0].toStdString();
    EXPECT_TRUE(rows[5].startsWith("moment-watch.new=")) << rows[5].toStdString();

    // A status line makes the first row taller: the rows below move down.
    const int harbourY = f.section->rowWidget("watch:" + QString::fromStdString(f.b.id().lowercase()))->mapTo(&window, QPoint()).y();
    auto inputs = f.inputs;
    inputs.states.at(f.a.id()).freshness = MomentWatchFreshness::stale();
    f.section->update(inputs);
    // Both conditions are needed: before the layout has run, the old probe text still matches the
    // old positions, so agreement alone could pass too early.
    ASSERT_TRUE(test::runEventsUntil([&] {
        return f.section->rowWidget("watch:" + QString::fromStdString(f.b.id().lowercase()))->mapTo(&window, QPoint()).y() >
                   harbourY &&
               geometry->text() == expected();
    })) << geometry->text().toStdString();

    // Collapsed, no row is placed.
    f.flags.expanded.set(false);
    // Read straight after the flag changes, with no events in between, while the geometry below is
    // given time to follow.
    EXPECT_EQ(f.section->rowsProbe()->text(), "");
    ASSERT_TRUE(test::runEventsUntil([&] { return geometry->text().isEmpty(); })) << geometry->text().toStdString();
    // Expanded again, since the drag below takes its positions from the rows.
    f.flags.expanded.set(true);

    // A row dragged over the rows: where a drop would land, then idle.
    QMimeData data;
    // The payload is the column's address and then the index of the dragged row, here 2 for
    // Interviews.
    data.setData(ReorderableColumn::kMimeType,
                 QByteArray::number(reinterpret_cast<quintptr>(f.section->rows())) + ":2");
    const QWidget* budget = f.section->rows()->rows().front();
    const QWidget* interviews = f.section->rows()->rows()[2];
    // Just above the bottom edge of row 2, in its lower half, so the drop would land in the gap
    // after it, which is 3. That is still within the valid rows.
    QDragEnterEvent enter(QPoint(10, interviews->geometry().bottom() - 2), Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // sendEvent delivers at once, so the probe can be read on the next line.
    QCoreApplication::sendEvent(f.section->rows(), &enter);
    EXPECT_EQ(f.section->dragProbe()->text(), "moving to 3");
    // Just below the top edge of row 0, in its upper half, which means the gap before it: 0.
    QDragMoveEvent over(QPoint(10, budget->geometry().top() + 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.section->rows(), &over);
    EXPECT_EQ(f.section->dragProbe()->text(), "moving to 0");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(f.section->rows(), &leave);
    EXPECT_EQ(f.section->dragProbe()->text(), "idle");
}

}  // namespace
}  // namespace tovrin
