// Item forms on a typical web login and a folder of 1000 of them.
#include "VHItem.h"
#include "VHUtils.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace {

VHItemPtr webLogin(int i)
{
    auto item = VHItem::itemWithTitle(QStringLiteral("Login %1").arg(i), 1001);
    item->setField(QStringLiteral("username"), QStringLiteral("user%1@example.com").arg(i));
    item->setField(QStringLiteral("password"), QStringLiteral("correct horse battery staple"));
    item->setField(QStringLiteral("url"), QStringLiteral("https://www.example%1.com/login").arg(i));
    // A nested array of one object, so the forms measured below hold more than flat strings.
    item->setDataValue(QStringLiteral("passwordHistory"),
                       QJsonArray{QJsonObject{{QStringLiteral("password"), QStringLiteral("old")},
                                              {QStringLiteral("date"), 700000000}}});
    return item;
}

// Children go straight into the child list; no parent is set on them here.
VHItemPtr folder()
{
    auto folder = VHItem::itemWithTitle(QStringLiteral("Web Logins"), 1);
    for (int i = 0; i < 1000; ++i)
        folder->childItems().append(webLogin(i));
    return folder;
}

void BM_ItemToJSON(benchmark::State &state)
{
    // Built before the loop, so the time covers the encoding alone.
    auto item = webLogin(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(item->toJSON());
}
BENCHMARK(BM_ItemToJSON);

void BM_ItemFromJSON(benchmark::State &state)
{
    // The input comes from toJSON(), so a change to that form changes this measurement too.
    const QByteArray json = webLogin(1)->toJSON();
    for (auto _ : state)
        benchmark::DoNotOptimize(VHItem::fromJSON(json));
}
BENCHMARK(BM_ItemFromJSON);

void BM_FolderArchiveEncode(benchmark::State &state)
{
    auto tree = folder();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->archiveData());
}
BENCHMARK(BM_FolderArchiveEncode)->Unit(benchmark::kMillisecond);

void BM_FolderArchiveDecode(benchmark::State &state)
{
    // The tree is a temporary; only its encoded bytes outlive this line.
    const QByteArray bytes = folder()->archiveData();
    for (auto _ : state)
        benchmark::DoNotOptimize(VHItem::fromArchiveData(bytes));
    // Total over the whole run, from which the library reports bytes per second: 10 iterations of
    // 500,000 bytes count as 5,000,000.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_FolderArchiveDecode)->Unit(benchmark::kMillisecond);

void BM_HostNameFromString(benchmark::State &state)
{
    const QString url = QStringLiteral("https://user@www.login.example.com:8443/path?q=1#frag");
    for (auto _ : state)
        benchmark::DoNotOptimize(VHUtils::hostNameFromString(url));
}
BENCHMARK(BM_HostNameFromString);

} // namespace

BENCHMARK_MAIN();
