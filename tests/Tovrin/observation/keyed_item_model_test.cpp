/*
 * Feeds a keyed list model one list after another and checks that `apply` reaches the new list
 * without a reset, while the selection, the current index and persistent indexes stay with their
 * ids. Short specs such as "a b:2" become rows, and the fixture attaches a model tester and a
 * selection model to the same model. The tester's complaints travel through a Qt message handler
 * into a shared list, which the transition tests expect to find empty at their end. Short reorders
 * must go out as row moves, long ones as a single layout change. The last test covers the bridge
 * that reports selection changes.
 */
#include "Tovrin/observation/keyed_item_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tovrin {
namespace {

struct Row {
    QString id;
    int size = 0;
    // Compares id and size together, so comparing whole lists of rows also catches a stale size
    // under the right id.
    friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> rows(const QString& spec) {
    // "a b c:2" — ids, with an optional size after a colon.
    std::vector<Row> out;
    // Skipping empty parts makes an empty spec an empty list rather than one row with an empty id.
    // "a b:2" gives {a, 0} and {b, 2}.
    for (const QString& word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto parts = word.split(QLatin1Char(':'));
        out.push_back({parts.at(0), parts.size() > 1 ? parts.at(1).toInt() : 0});
    }
    return out;
}

// Repeats are kept: "b a b:9" gives b, a, b. A caller that expects the model to drop them has to
// do so itself.
std::vector<QString> idsOf(const QString& spec) {
    std::vector<QString> ids;
    for (const Row& row : rows(spec)) ids.push_back(row.id);
    return ids;
}

using Model = KeyedListModel<Row>;

// The parent owns the returned model. Column 0 displays the id and the other column the size;
// roles not handled here answer an invalid QVariant.
Model* makeModel(QObject* parent) {
    return new Model(
        [](const Row& r) { return r.id; },
        [](const Row& r, int column, int role) -> QVariant {
            // Tested before the display role and without looking at the column, so both cells of a
            // row give the same identifier, "row.a" for id a.
            if (role == KeyedItemModel::AccessibilityIdentifierRole) return QStringLiteral("row.") + r.id;
            if (role != Qt::DisplayRole) return {};
            return column == 0 ? QVariant(r.id) : QVariant(r.size);
        },
        2, {}, parent);
}

// Model warnings from QAbstractItemModelTester land here.
QStringList g_warnings;
// A Qt message handler is a plain function pointer that can carry no state, which is why the
// messages go to a global list.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << message;
}

// Each test gets a new model, tester and selection model. All three are children of `m_owner`, so
// they go with it and need no deletion in TearDown.
class KeyedModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_warnings.clear();
        // Installed before the tester exists, because the tester already examines the model while
        // it is constructed. In Warning mode it logs what it finds instead of aborting, so a test
        // fails only if it checks `g_warnings` itself.
        m_previousHandler = qInstallMessageHandler(collect);
        m_model = makeModel(&m_owner);
        m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::Warning, &m_owner);
        m_selection = new QItemSelectionModel(m_model, &m_owner);
    }
    // The handler is process-wide: left in place, it would go on swallowing the messages of later
    // tests.
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    QObject m_owner;
    Model* m_model = nullptr;
    QAbstractItemModelTester* m_tester = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

// The expected counts are minimal. For "a b c d e" to "x c a e y", b and d are removed, x and y
// inserted, and one move turns a c e into c a e: {2, 1, 2, 0}. Reversing four rows takes three
// moves, since only one row can stay put.
TEST_F(KeyedModelTest, ListTransitionsKeepSelectedIdsAndTheCurrentIndexWithFewestOperations) {
    struct Case {
        const char* name;
        QString before, after;
        std::vector<QString> selected;
        QString current;
        KeyedItemModel::Operations operations;  // removed, moved, inserted, updated
    };
    const std::vector<Case> cases{
        {"first to last", "a b c d e", "b c d e a", {"a", "c"}, "c", {0, 1, 0, 0}},
        {"last to first", "a b c d e", "e a b c d", {"e"}, "b", {0, 1, 0, 0}},
        {"reversed", "a b c d", "d c b a", {"b", "d"}, "a", {0, 3, 0, 0}},
        {"insert, remove and move", "a b c d e", "x c a e y", {"a", "b", "e"}, "e", {2, 1, 2, 0}},
        {"runs removed and inserted", "a b c d e f", "a x y d z", {"d"}, "d", {4, 0, 3, 0}},
        {"values change in place", "a b:1 c d:4", "a b:2 c d:5", {"b"}, "d", {0, 0, 0, 2}},
        {"moved and changed", "a b c:1", "c:2 a b", {"c"}, "c", {0, 1, 0, 1}},
        {"from empty", "", "a b", {}, "", {0, 0, 2, 0}},
        {"to empty", "a b", "", {"a"}, "a", {2, 0, 0, 0}},
        {"repeated ids keep the first", "a b", "b a b:9", {"a"}, "b", {0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the model first clears the selection and current index left by the previous
        // case; the cases without a current id rely on that.
        m_model->apply({});
        m_model->apply(rows(c.before));
        selectIds(*m_selection, c.selected);
        // NoUpdate moves the current index alone, leaving the selection made just above as it is.
        if (!c.current.isEmpty()) m_selection->setCurrentIndex(m_model->indexOf(c.current), QItemSelectionModel::NoUpdate);
        // The spies start after the setup, so they count only the signals of the transition under
        // test.
        QSignalSpy resets(m_model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(m_model, &QAbstractItemModel::layoutChanged);

        m_model->apply(rows(c.after));

        std::vector<QString> expectedIds = idsOf(c.after);
        // `std::unique` joins only neighbouring repeats, so b a b would stay three long. That case
        // gets its list written out: the first b stays and the second is dropped.
        expectedIds.erase(std::unique(expectedIds.begin(), expectedIds.end()), expectedIds.end());
        if (QString(c.name) == "repeated ids keep the first") expectedIds = {"b", "a"};
        EXPECT_EQ(m_model->ids(), expectedIds);
        for (int r = 0; r < m_model->rowCount(); ++r) {
            EXPECT_EQ(m_model->index(r, 0).data().toString(), expectedIds[static_cast<std::size_t>(r)]);
            EXPECT_EQ(m_model->index(r, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString(),
                      QStringLiteral("row.") + expectedIds[static_cast<std::size_t>(r)]);
        }
        // The repeated-id case is left out because its second b carries size 9 while the row keeps
        // the first b's size 0.
        for (const Row& row : rows(c.after))
            if (const int r = m_model->rowOf(row.id); r >= 0 && m_model->itemAt(r).id == row.id &&
                                                      QString(c.name) != "repeated ids keep the first") {
                EXPECT_EQ(m_model->index(r, 1).data().toInt(), row.size);
            }

        // Built by walking the new list, as the selection is compared in row order: with b and d
        // selected, reversing a b c d gives d, b.
        std::vector<QString> survivors;
        for (const QString& id : expectedIds)
            if (std::find(c.selected.begin(), c.selected.end(), id) != c.selected.end()) survivors.push_back(id);
        EXPECT_EQ(selectedIds(*m_selection), survivors);
        // Only "to empty" loses its current row. A selection model normally passes the current
        // index to a neighbour when its row is removed, so a new case that drops the current row
        // but keeps others would need another expectation.
        if (!c.current.isEmpty() && m_model->rowOf(c.current) >= 0)
            EXPECT_EQ(m_selection->currentIndex().data(KeyedItemModel::IdentityRole).toString(), c.current);
        else
            EXPECT_FALSE(m_selection->currentIndex().isValid());
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(layouts.count(), 0);
        const auto& done = m_model->lastOperations();
        EXPECT_EQ(done.removed, c.operations.removed);
        EXPECT_EQ(done.moved, c.operations.moved);
        EXPECT_EQ(done.inserted, c.operations.inserted);
        EXPECT_EQ(done.updated, c.operations.updated);
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyedModelTest, RandomTransitionsEndInTheNewListAndKeepTheSelection) {
    // A fixed seed repeats the same sequence of lists, so the round number in a failure message is
    // enough to find it again.
    std::mt19937 random(40);
    std::vector<Row> current;
    int next = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<Row> after;
        // Each row survives with a chance of four in five and gets a new size from 0 to 2, which
        // mixes removals with updates.
        for (const Row& row : current)
            if (random() % 5 != 0) after.push_back({row.id, static_cast<int>(random() % 3)});
        // Adds up to three rows. The modulus is size + 1 so that the end is a possible position
        // and an empty list does not divide by zero. Ids come from a running counter, so a removed
        // id never returns.
        for (int n = static_cast<int>(random() % 4); n > 0; --n)
            after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)),
                         Row{QString::number(next++), 0});
        // Up to two swaps supply the moves. Both picks may hit the same row, which changes
        // nothing.
        for (int n = static_cast<int>(random() % 3); n > 0 && after.size() > 1; --n)
            std::swap(after[random() % after.size()], after[random() % after.size()]);
        std::vector<QString> selected;
        for (const Row& row : current)
            if (random() % 3 == 0) selected.push_back(row.id);
        // The survivors are worked out from this round's picks alone, so the call has to replace
        // the selection left by the round before.
        selectIds(*m_selection, selected);

        m_model->apply(after);

        std::vector<QString> expected, survivors;
        for (const Row& row : after) {
            expected.push_back(row.id);
            if (std::find(selected.begin(), selected.end(), row.id) != selected.end()) survivors.push_back(row.id);
        }
        // Assertions rather than expectations: each round starts from the state the last one left,
        // so going on after a mismatch would only report its consequences.
        ASSERT_EQ(m_model->ids(), expected) << "round " << round;
        ASSERT_EQ(m_model->items(), after) << "round " << round;
        ASSERT_EQ(selectedIds(*m_selection), survivors) << "round " << round;
        current = after;
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

// Several runs removed or inserted at once: after each run's signal every
// row answers its own value, not a neighbour's, while later runs are still
// to come.
TEST_F(KeyedModelTest, EachRemovedOrInsertedRunLeavesEveryRowWithItsOwnValue) {
    // No case reorders surviving rows, and each has at least two separate runs. "a b c d e f g" to
    // "b d f" removes four: a, c, e and g.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"a b c d", "x a b y z c d w"},
        {"a", "x a y"},
        {"a b c d e f g", "b d f"},
        {"a b c d e f", "x b y d f:3 z"},
        {"a b c d e", "b e:1"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(after);
        m_model->apply(rows(before));
        int steps = 0;
        // Runs inside `apply`, on the half-changed list, and compares the model's id for each row
        // with the item and the displayed value at that row.
        const auto check = [&] {
            ++steps;
            for (int r = 0; r < m_model->rowCount(); ++r) {
                EXPECT_EQ(m_model->itemAt(r).id, m_model->idAt(r)) << "step " << steps << " row " << r;
                EXPECT_EQ(m_model->index(r, 0).data().toString(), m_model->idAt(r)) << "step " << steps << " row " << r;
            }
        };
        // Connected after the starting list is in place, so filling the model does not count as a
        // step.
        const auto inserted = QObject::connect(m_model, &QAbstractItemModel::rowsInserted, check);
        const auto removed = QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, check);
        m_model->apply(rows(after));
        // The slot refers to the local `steps`, while the model outlives this loop pass; a
        // connection left behind would write to a dead variable.
        QObject::disconnect(inserted);
        QObject::disconnect(removed);

        // With a single signal there would be no intermediate state, and the check would prove
        // nothing about later runs.
        EXPECT_GT(steps, 1);
        EXPECT_EQ(m_model->ids(), idsOf(after));
        EXPECT_EQ(m_model->items(), rows(after));
        const std::vector<QString> order = idsOf(after);
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(m_model->rowOf(order[i]), static_cast<int>(i));
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

// Lists long enough that their reorders pass the move-signal limit.
std::vector<Row> numbered(int count, int offset = 0) {
    // The offset shifts the ids but not the sizes: an offset of 5 starts with f5 of size 0.
    std::vector<Row> out;
    for (int i = 0; i < count; ++i) out.push_back({QStringLiteral("f%1").arg(i + offset), i});
    return out;
}

// Reversing 300 rows one at a time would take 299 moves. Past the limit the model must announce
// the reorder once, and still carry the selection, current index and persistent indexes along by
// id.
TEST_F(KeyedModelTest, ReSortsGoOutAsOneLayoutChangeKeepingSelectionCurrentAndUpdates) {
    struct Case {
        const char* name;
        std::function<std::vector<Row>(std::vector<Row>)> change;
        int removed, inserted;
    };
    const std::vector<Case> cases{
        {"reversed", [](std::vector<Row> r) { std::reverse(r.begin(), r.end()); return r; }, 0, 0},
        {"shuffled with sizes changed",
         [](std::vector<Row> r) {
             std::shuffle(r.begin(), r.end(), std::mt19937(3));
             // Changes whichever row the shuffle put at position 5, so exactly one id is expected
             // among the updated ones.
             r[5].size += 100;
             return r;
         },
         0, 0},
        {"reversed with removals and insertions",
         [](std::vector<Row> r) {
             std::reverse(r.begin(), r.end());
             // After the reversal these ten rows are f289 down to f280, so none of the selected,
             // current or held rows is removed.
             r.erase(r.begin() + 10, r.begin() + 20);
             r.insert(r.begin() + 40, Row{QStringLiteral("new-a"), 0});
             r.push_back(Row{QStringLiteral("new-b"), 0});
             return r;
         },
         10, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_model->apply({});
        const std::vector<Row> before = numbered(300);
        m_model->apply(before);
        selectIds(*m_selection, {"f3", "f150", "f299"});
        m_selection->setCurrentIndex(m_model->indexOf("f150"), QItemSelectionModel::NoUpdate);
        // A persistent index in the second column shows that the layout change carries over the
        // column as well as the row.
        const QPersistentModelIndex held = m_model->index(m_model->rowOf("f200"), 1);
        QSignalSpy resets(m_model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(m_model, &QAbstractItemModel::rowsMoved);
        QSignalSpy layouts(m_model, &QAbstractItemModel::layoutChanged);

        const std::vector<Row> after = c.change(before);
        m_model->apply(after);

        std::vector<QString> expected, changed;
        for (const Row& row : after) expected.push_back(row.id);
        EXPECT_EQ(m_model->ids(), expected);
        EXPECT_EQ(m_model->items(), after);
        // Expected updates follow the new row order. Inserted rows have no old counterpart and do
        // not count as updated.
        for (const Row& row : after) {
            const auto old = std::find_if(before.begin(), before.end(), [&](const Row& b) { return b.id == row.id; });
            if (old != before.end() && old->size != row.size) changed.push_back(row.id);
        }
        EXPECT_EQ(m_model->lastUpdatedIds(), changed);
        std::vector<QString> survivors;
        for (const QString& id : expected)
            if (id == "f3" || id == "f150" || id == "f299") survivors.push_back(id);
        EXPECT_EQ(selectedIds(*m_selection), survivors);
        EXPECT_EQ(m_selection->currentIndex().data(KeyedItemModel::IdentityRole).toString(), "f150");
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(held.data(KeyedItemModel::IdentityRole).toString(), "f200");
        EXPECT_EQ(held.column(), 1);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(moves.count(), 0);
        EXPECT_EQ(layouts.count(), 1);
        EXPECT_TRUE(m_model->lastMovesWereLayoutChange());
        EXPECT_EQ(m_model->lastOperations().removed, c.removed);
        EXPECT_EQ(m_model->lastOperations().inserted, c.inserted);
        for (int r = 0; r < m_model->rowCount(); ++r)
            ASSERT_EQ(m_model->rowOf(expected[static_cast<std::size_t>(r)]), r);
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

// The expected count holds only while the limit is at most half of the 200 rows. Above 100, moving
// the other rows back would take fewer moves than bringing this block forward.
TEST_F(KeyedModelTest, MovesUpToTheLimitStayMoveSignalsAndReportUpdatedIds) {
    std::vector<Row> before = numbered(200);
    m_model->apply(before);
    // The last kMoveSignalLimit rows to the front, one of them changed.
    std::vector<Row> after(before.end() - KeyedItemModel::kMoveSignalLimit, before.end());
    after.insert(after.end(), before.begin(), before.end() - KeyedItemModel::kMoveSignalLimit);
    // The numbered sizes start at 0, so -1 differs from the old size whichever row this is.
    after[1].size = -1;
    QSignalSpy layouts(m_model, &QAbstractItemModel::layoutChanged);

    m_model->apply(after);

    EXPECT_EQ(m_model->items(), after);
    EXPECT_EQ(m_model->lastOperations().moved, KeyedItemModel::kMoveSignalLimit);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_FALSE(m_model->lastMovesWereLayoutChange());
    EXPECT_EQ(m_model->lastUpdatedIds(), std::vector<QString>{after[1].id});
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyedModelTest, TheBridgeReportsUserSelectionsButNotProgrammaticOnes) {
    m_model->apply(rows("a b c d"));
    std::vector<std::vector<QString>> reported;
    SelectionBridge bridge(m_selection, [&](std::vector<QString> ids) { reported.push_back(std::move(ids)); });
    bridge.setSelectedIds({"c", "a"});
    EXPECT_TRUE(reported.empty());
    // The ids come back in row order, not in the order they were passed.
    EXPECT_EQ(bridge.selected(), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(m_selection->currentIndex().data(KeyedItemModel::IdentityRole).toString(), "c");

    // A move keeps the same selection: nothing to report.
    m_model->apply(rows("c b a d"));
    EXPECT_TRUE(reported.empty());
    // The user's click is reported; removing a selected row is a change too.
    m_selection->select(m_model->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_model->apply(rows("b a d"));
    // Row 3 was d, so the click reports c, a, d in row order; dropping c then reports a, d. The
    // earlier move and the programmatic selection added nothing, hence exactly two reports.
    ASSERT_EQ(reported.size(), 2U);
    EXPECT_EQ(reported[0], (std::vector<QString>{"c", "a", "d"}));
    EXPECT_EQ(reported[1], (std::vector<QString>{"a", "d"}));
}

}  // namespace
}  // namespace tovrin
