// The store's merge of a reload into its records, at the sizes a database
// reaches: the part of a pass that holds the store's lock.
#include "VHItemTable.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

// What a load of a package of `count` items in nine folders gives: new
// objects every time, as a load makes them.
VHPackageLoader::Result loadResult(int count, int seed)
{
    static QStringList uuids;
    while (uuids.size() < count)
        uuids.append(VHUtils::generateUUID());
    VHPackageLoader::Result result;
    VHItemList folders;
    for (int f = 0; f < 9; ++f) {
        VHItemPtr folder = VHItem::itemWithTitle(QStringLiteral("Folder %1").arg(f), f + 1, f);
        folder->setUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(f, 12, 10, QLatin1Char('0')));
        folders.append(folder);
        result.folders.append(folder);
        result.table.insert(folder->uuid(), folder);
    }
    for (int i = 0; i < count; ++i) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("Login %1 %2").arg(i).arg(seed), VHItemTypeWebLogin);
        item->setUuid(uuids.at(i));
        item->setField(QStringLiteral("username"), QStringLiteral("user%1@example.com").arg(i));
        const VHItemPtr &folder = folders.at(i % folders.size());
        item->setParentItem(folder);
        folder->childItems().append(item);
        result.table.insert(item->uuid(), item);
    }
    return result;
}

// The table of a loaded database, and a reload that finds one record new and
// one renamed: what a save by the other program causes.
struct Reload
{
    explicit Reload(int count)
    {
        VHPackageLoader::Result first = loadResult(count, 0);
        table.merge(VHItemTable::compare(table.beginPass(), first), first);
        again = loadResult(count, 0);
        again.table.value(again.folders.first()->childItems().first()->uuid())->setTitle(QStringLiteral("renamed"));
        VHItemPtr added = VHItem::itemWithTitle(QStringLiteral("new"), VHItemTypeWebLogin);
        added->setParentItem(again.folders.first());
        again.folders.first()->childItems().append(added);
        again.table.insert(added->uuid(), added);
    }
    VHItemTable table;
    VHPackageLoader::Result again;
};

// Without the store's lock: finding what changed.
void BM_CompareReload(benchmark::State &state)
{
    Reload reload(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(VHItemTable::compare(reload.table.beginPass(), reload.again));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompareReload)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Under the store's lock: entering the changes.
void BM_MergeReload(benchmark::State &state)
{
    Reload reload(int(state.range(0)));
    for (auto _ : state) {
        // Each round finds the same changes: the renamed record back to its old title.
        reload.table.recordWithUID(reload.again.folders.first()->childItems().first()->uuid())->setTitle({});
        const VHItemTable::Changes changes = VHItemTable::compare(reload.table.beginPass(), reload.again);
        QElapsedTimer timer;
        timer.start();
        reload.table.merge(changes, reload.again);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
// Manual time: the compare that prepares each round is not what is measured.
BENCHMARK(BM_MergeReload)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
