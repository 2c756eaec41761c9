// Refills of the list models: applied as row changes matched by uuid, checked
// against Qt's model tester and against persistent indexes (which is what a
// view's selection, current row and open editor are).
#include "RowFixtures.h"
#include "VHItemListModel.h"
#include "VHRowSelection.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

struct Tracked
{
    QString uuid;
    QPersistentModelIndex index;
};

QList<Tracked> track(VHRowListModel &model)
{
    QList<Tracked> tracked;
    for (int i = 0; i < model.rowCount(); ++i)
        tracked.append({model.rowAt(i).uuid(), QPersistentModelIndex(model.index(i))});
    return tracked;
}

// Every kept row's persistent index is on the same uuid; every gone row's is invalid.
void expectFollowed(const VHRowListModel &model, const QList<Tracked> &tracked, bool reset)
{
    for (const Tracked &t : tracked) {
        SCOPED_TRACE(t.uuid.toStdString());
        if (reset || model.rowOfUuid(t.uuid) < 0) {
            EXPECT_FALSE(t.index.isValid());
        } else {
            ASSERT_TRUE(t.index.isValid());
            EXPECT_EQ(model.rowAt(t.index.row()).uuid(), t.uuid);
        }
    }
}

void expectRows(const VHRowListModel &model, const VHItemRows &rows)
{
    EXPECT_EQ(uuidsOf(model.rows()), uuidsOf(rows));
    EXPECT_TRUE(model.rows() == rows);
    for (int i = 0; i < model.rowCount(); ++i)
        EXPECT_EQ(model.data(model.index(i), Qt::DisplayRole).toString(), rows.at(i).title());
}

} // namespace

TEST(RowModel, RefillsBecomeInsertionsRemovalsMovesAndChanges)
{
    using Change = VHRowListModel::Change;
    struct Case
    {
        const char *from;
        const char *to;
        Change change;
        const char *renamed = ""; // uuids whose title changes in `to`
    };
    const Case cases[] = {
        {"ABC", "ABC", Change::None},
        {"", "ABC", Change::Growth},
        {"ABC", "ABCD", Change::Growth},
        {"ABC", "XAYBCZ", Change::Growth},
        {"ABCD", "ACD", Change::Shrinkage},
        {"ABCDEF", "BE", Change::Shrinkage},
        {"ABC", "", Change::Shrinkage},
        {"ABC", "ABC", Change::Rearranged, "B"},
        {"ABC", "ABCD", Change::Rearranged, "A"},
        {"ABCDE", "AEBCD", Change::Rearranged},
        {"ABCDE", "EDCBA", Change::Rearranged},
        {"ABC", "BZ", Change::Rearranged},
        {"ABCDEFG", "GXBDYCA", Change::Rearranged, "D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " renamed " << c.renamed);
        VHItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(letterRows(c.from));
        VHItemRows to = letterRows(c.to);
        for (VHItemRow &row : to) {
            if (QString::fromUtf8(c.renamed).contains(row.uuid()))
                row = makeRow({qPrintable(row.uuid()), "renamed"});
        }
        const QList<Tracked> tracked = track(model);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setRows(to);
        expectRows(model, to);
        EXPECT_EQ(int(model.lastChange()), int(c.change));
        EXPECT_EQ(resets.count(), 0);
        expectFollowed(model, tracked, false);
        EXPECT_EQ(model.lastChangeAnimatable(), c.change == Change::Growth || c.change == Change::Shrinkage);
    }
}

TEST(RowModel, UuidsThatAreNotUniqueResetTheModel)
{
    struct Case
    {
        VHItemRows from;
        VHItemRows to;
    };
    const Case cases[] = {
        {letterRows("ABC"), letterRows("ABBC")},
        {letterRows("ABC"), makeRows({{"A"}, {""}, {"C"}})},
        {makeRows({{""}, {""}}), makeRows({{""}, {""}, {"A"}})}, // and from them, to unique ones
        {makeRows({{""}, {"B"}}), letterRows("AB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(uuidsOf(c.from).toStdString() + " -> " + uuidsOf(c.to).toStdString());
        VHItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(c.from);
        const QList<Tracked> tracked = track(model);
        model.setRows(c.to);
        expectRows(model, c.to);
        EXPECT_EQ(int(model.lastChange()), int(VHRowListModel::Change::Reset));
        expectFollowed(model, tracked, true);
    }
}

// Random refills, including many rows out of place (one re-layout instead of moves).
TEST(RowModel, RandomRefillsKeepTheModelConsistentAndIndexesOnTheirRows)
{
    VHItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QRandomGenerator random(15);
    QStringList pool;
    for (int i = 0; i < 120; ++i)
        pool.append(QStringLiteral("U%1").arg(i, 3, 10, QLatin1Char('0')));
    for (int round = 0; round < 300; ++round) {
        QStringList chosen;
        const int keep = random.bounded(100);
        for (const QString &uuid : pool) {
            if (random.bounded(100) < keep)
                chosen.append(uuid);
        }
        // Mostly small shuffles, sometimes a whole new order.
        if (random.bounded(4) == 0) {
            std::shuffle(chosen.begin(), chosen.end(), random);
        } else {
            for (int swaps = random.bounded(4); swaps > 0 && chosen.size() > 1; --swaps)
                chosen.swapItemsAt(random.bounded(int(chosen.size())), random.bounded(int(chosen.size())));
        }
        VHItemRows rows;
        for (const QString &uuid : chosen) {
            const QByteArray title = random.bounded(10) == 0 ? QByteArray("changed") : uuid.toUtf8();
            rows.append(makeRow({uuid.toUtf8().constData(), title.constData()}));
        }
        SCOPED_TRACE(round);
        const QList<Tracked> tracked = track(model);
        model.setRows(rows);
        expectRows(model, rows);
        expectFollowed(model, tracked, false);
        if (HasFailure())
            return;
    }
}

// Refills of a longer list where rows go, come and move all over it: applied
// one range at a time or, when that would shift the list over and over, in one
// step. Either way the model ends as a fresh model of the new rows, every kept
// row's index follows it, and the selection stays on its row or goes to the row
// after the ones that went with it, else the one before.
TEST(RowModel, ScatteredRefillsEndAsAFreshModelWithIndexesAndSelectionFollowed)
{
    const int size = 200;
    const auto uuid = [](int i) { return QStringLiteral("U%1").arg(i, 3, 10, QLatin1Char('0')); };
    const auto fresh = [&](int i) { return QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')); };
    QStringList from;
    for (int i = 0; i < size; ++i)
        from.append(uuid(i));
    struct Case
    {
        const char *pattern;
        std::function<QStringList()> to;
        bool oneStep;
        const char *renamed = ""; // a uuid whose title changes, besides the rest
    };
    const auto keep = [&](const std::function<bool(int)> &kept) {
        QStringList to;
        for (int i = 0; i < size; ++i) {
            if (kept(i))
                to.append(uuid(i));
        }
        return to;
    };
    const Case cases[] = {
        {"one row near the top goes", [&] { return keep([](int i) { return i != 3; }); }, false},
        {"the top quarter goes", [&] { return keep([](int i) { return i >= 50; }); }, false},
        {"every tenth row goes", [&] { return keep([](int i) { return i % 10 != 0; }); }, true},
        {"every other row goes", [&] { return keep([](int i) { return i % 2 == 1; }); }, true},
        {"all but every fiftieth go", [&] { return keep([](int i) { return i % 50 == 7; }); }, false},
        {"two rows come at the top",
         [&] { return QStringList{fresh(0), fresh(1)} + from; }, false},
        {"a row comes after every third",
         [&] {
             QStringList to;
             for (int i = 0; i < size; ++i) {
                 to.append(uuid(i));
                 if (i % 3 == 0)
                     to.append(fresh(i));
             }
             return to;
         },
         true},
        {"every seventh goes, rows come, two move and one is renamed",
         [&] {
             QStringList to = keep([](int i) { return i % 7 != 0; });
             for (int i = 0; i < to.size(); i += 9)
                 to.insert(i, fresh(i));
             to.move(to.indexOf(uuid(150)), 2);
             to.move(to.indexOf(uuid(5)), to.size() - 1);
             return to;
         },
         true, "U020"},
        {"reversed, with every fifth gone",
         [&] {
             QStringList to = keep([](int i) { return i % 5 != 0; });
             std::reverse(to.begin(), to.end());
             return to;
         },
         true},
        {"everything goes", [] { return QStringList(); }, false},
    };
    const auto rowsOf = [](const QStringList &uuids, const QString &renamed) {
        VHItemRows rows;
        for (const QString &u : uuids)
            rows.append(makeRow({qPrintable(u), u == renamed ? "renamed" : qPrintable(u)}));
        return rows;
    };
    for (const Case &c : cases) {
        // The model's rows also held elsewhere (a first fill's rows, say) or its own.
        for (const int selected : {0, 20, 21, 150, size - 1})
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.pattern << ", row " << selected << " selected"
                                            << (shared ? ", rows shared" : ""));
            const QStringList toUuids = c.to();
            const VHItemRows to = rowsOf(toUuids, QString::fromUtf8(c.renamed));
            VHItemListModel model;
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
            VHRowSelection selection(model);
            selection.setRows(rowsOf(from, {}), 0);
            selection.selectUuid(uuid(selected));
            const VHItemRows held = shared ? model.rows() : VHItemRows();
            const QList<Tracked> tracked = track(model);
            const VHRowChanges changes = VHRowChanges::compute(model.rows(), true, to);
            EXPECT_EQ(changes.inOneStep(), c.oneStep);
            selection.apply(changes, model.version(), 0);

            VHItemListModel expected;
            expected.setRows(to);
            expectRows(model, expected.rows());
            expectFollowed(model, tracked, false);
            // The selected row, else the first kept after it, else the last kept before it.
            QString neighbour;
            for (int i = selected; i < size && neighbour.isEmpty(); ++i) {
                if (toUuids.contains(uuid(i)))
                    neighbour = uuid(i);
            }
            for (int i = selected - 1; i >= 0 && neighbour.isEmpty(); --i) {
                if (toUuids.contains(uuid(i)))
                    neighbour = uuid(i);
            }
            EXPECT_EQ(selection.selectedUuid(), neighbour);
            const QModelIndex current = selection.selectionModel()->currentIndex();
            if (!neighbour.isEmpty()) {
                ASSERT_TRUE(current.isValid());
                EXPECT_EQ(model.rowAt(current.row()).uuid(), neighbour);
                EXPECT_EQ(selection.selectionModel()->selectedRows().size(), 1);
            }
            if (HasFailure())
                return;
        }
    }
}

TEST(RowModel, ChangesWorkedOutFromRowsNoLongerHeldAreWorkedOutAgain)
{
    // A worker works out the changes from the rows shown when it started; the
    // model took other rows meanwhile.
    VHItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(letterRows("ABCD"));
    const quint64 base = model.version();
    const VHRowChanges stale = VHRowChanges::compute(model.rows(), model.rowsUnique(), letterRows("ABXCD"));
    model.setRows(letterRows("DCA"));
    const QList<Tracked> tracked = track(model);
    model.apply(stale, base);
    expectRows(model, letterRows("ABXCD"));
    expectFollowed(model, tracked, false);
    EXPECT_NE(model.lastChange(), VHRowListModel::Change::Reset);
}

TEST(RowSelection, SelectionStaysOnItsRowAndAGoneRowHandsItToANeighbour)
{
    struct Case
    {
        const char *from;
        const char *selected;
        const char *to;
        const char *expected; // "" = nothing selected
    };
    const Case cases[] = {
        {"ABCDE", "C", "XABCDE", "C"},  // rows above came
        {"ABCDE", "C", "EDCBA", "C"},   // moved
        {"ABCDE", "C", "ABDE", "D"},    // gone: the row after it
        {"ABCDE", "E", "ABCD", "D"},    // the last one gone: the row before it
        {"ABCDE", "C", "ABE", "E"},     // gone with its neighbour
        {"ABCDE", "C", "AXE", "E"},     // gone, and a row came in its place
        {"ABCDE", "C", "", ""},         // everything gone
        {"ABCDE", "C", "ABBCE", "C"},   // a reset keeps it by uuid
        {"ABCDE", "C", "ABBDE", "B"},   // a reset without it: the same place
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " [" << c.selected << "] -> " << c.to);
        VHItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        VHRowSelection selection(model);
        selection.setRows(letterRows(c.from), 0);
        selection.selectUuid(QString::fromUtf8(c.selected));
        ASSERT_EQ(selection.selectedUuid(), QString::fromUtf8(c.selected));
        QSignalSpy announced(&selection, &VHRowSelection::selectionChanged);
        selection.setRows(letterRows(c.to), 0);
        EXPECT_EQ(selection.selectedUuid(), QString::fromUtf8(c.expected));
        const QModelIndex current = selection.selectionModel()->currentIndex();
        if (*c.expected) {
            ASSERT_TRUE(current.isValid());
            EXPECT_EQ(model.rowAt(current.row()).uuid(), QString::fromUtf8(c.expected));
            EXPECT_EQ(selection.selectionModel()->selectedRows().size(), 1);
        }
        // One announcement at most per refill, and only for a change.
        EXPECT_EQ(announced.count(), QString::fromUtf8(c.expected) == QString::fromUtf8(c.selected) ? 0 : 1);
    }
}

TEST(RowSelection, FollowsASelectionMadeWithoutTheCurrentRow)
{
    // An assistive technology selects through the selection model alone; the
    // current row (where the keyboard goes on) and the announcement follow.
    VHItemListModel model;
    VHRowSelection selection(model);
    selection.setRows(letterRows("ABCD"), 0);
    selection.selectUuid(QStringLiteral("A"));
    QSignalSpy announced(&selection, &VHRowSelection::selectionChanged);
    selection.selectionModel()->select(model.index(2), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selection.selectedUuid(), QStringLiteral("C"));
    EXPECT_EQ(selection.selectionModel()->currentIndex().row(), 2);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), QStringLiteral("C"));
    // A second row added to the selection does not make two: the first stays.
    selection.selectionModel()->select(model.index(3), QItemSelectionModel::Select);
    EXPECT_EQ(selection.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedUuid(), QStringLiteral("C"));
    // Deselecting announces the empty selection.
    selection.selectionModel()->clearSelection();
    EXPECT_EQ(selection.selectedUuid(), QString());
    EXPECT_EQ(announced.count(), 2);
}

TEST(RowSelection, AUuidAskedForBeforeItsRowArrivesIsSelectedWhenItDoes)
{
    VHItemListModel model;
    VHRowSelection selection(model);
    selection.setRows(letterRows("AB"), selection.contentEpoch());

    // Asked for, then brought by a refill of the same content.
    selection.selectUuid(QStringLiteral("C"));
    EXPECT_EQ(selection.selectedUuid(), QString());
    selection.setRows(letterRows("AB"), selection.contentEpoch());
    EXPECT_EQ(selection.pendingUuid(), QStringLiteral("C"));
    selection.setRows(letterRows("ABC"), selection.contentEpoch());
    EXPECT_EQ(selection.selectedUuid(), QStringLiteral("C"));

    // Asked for before a change of content: kept through rows of the old
    // content, forgotten when the new content does not hold it.
    selection.selectUuid(QStringLiteral("Z"));
    const quint64 older = selection.contentEpoch();
    const quint64 newer = selection.newContent();
    selection.setRows(letterRows("ABC"), older);
    EXPECT_EQ(selection.pendingUuid(), QStringLiteral("Z"));
    selection.setRows(letterRows("XY"), newer);
    EXPECT_EQ(selection.pendingUuid(), QString());
    EXPECT_EQ(selection.selectedUuid(), QString()); // other content: no neighbour stands in
    selection.setRows(letterRows("XYZ"), newer);
    EXPECT_EQ(selection.selectedUuid(), QString());

    // A selection the user makes meanwhile wins over a remembered uuid.
    selection.selectUuid(QStringLiteral("Q"));
    selection.selectionModel()->select(model.index(0), QItemSelectionModel::ClearAndSelect);
    selection.setRows(letterRows("QXYZ"), newer);
    EXPECT_EQ(selection.selectedUuid(), QStringLiteral("X"));
}

TEST(RowSelection, OtherContentKeepsTheSelectedUuidOnlyWhenItHoldsIt)
{
    VHItemListModel model;
    VHRowSelection selection(model);
    selection.setRows(letterRows("ABC"), selection.contentEpoch());
    selection.selectUuid(QStringLiteral("B"));
    selection.setRows(letterRows("XBY"), selection.newContent()); // the same item through Favorites, say
    EXPECT_EQ(selection.selectedUuid(), QStringLiteral("B"));
    selection.setRows(letterRows("XY"), selection.newContent());
    EXPECT_EQ(selection.selectedUuid(), QString());
}
